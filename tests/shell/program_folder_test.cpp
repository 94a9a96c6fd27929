// The program folder: cutting an executable path at its last separator, and the search's trace.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "shell/program_folder.h"

TEST(ProgramFolder, CutsAtTheLastSeparatorAfterTheFirstCharacter) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/mnt/sd/game/boxhop.gpe", "/mnt/sd/game"},
        {"./", "."},
        {"/boxhop", "/boxhop"},  // the only separator is index 0: not cut
        {"boxhop", "boxhop"},
        {"c:\\games\\boxhop.gpe", "c:\\games"},
        {"/a/b/", "/a/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CutAtLastSeparator(c.path), c.folder) << c.path;
}

TEST(ProgramFolder, FindsTheRunningExecutablesFolder) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    testing::internal::CaptureStdout();
    const std::string folder = FindProgramFolder();
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(folder, CutAtLastSeparator(self));
    EXPECT_EQ(trace, "get pid\nread link\nexepath via /proc/ = " + std::string(self) + "\n");
}
