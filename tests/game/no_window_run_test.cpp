// The whole program started as on a desktop whose DISPLAY points at no X server, or with SDL's
// dummy video driver, which shows nothing: no window opens, so the run is the headless one. It follows its script to the quit combination, ends at once
// with status 0, and standard output carries the engine's trace and nothing else (no frames
// drawn as text, no terminal control sequences).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "boxhop_run.h"
#include "support/display_without_server.h"

namespace {

namespace fs = std::filesystem;

class NoWindowRunTest : public ProgramFolderTest {
protected:
    NoWindowRunTest() : ProgramFolderTest("boxhop-nowindow") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        std::ofstream(folder_ + "/quit.script") << "wait 3\nquit\n";
    }

    // Runs the program with the quit script under the given environment settings; its standard
    // error goes to err.txt. A run that hangs is ended after a minute.
    int Run(const std::string& environment, std::string& out) const {
        const std::string command = "env " + DeviceSettingsUnset() + "-u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy VGP2X_SCRIPT='" +
                                    folder_ + "/quit.script' " + environment + " timeout 60 '" + program_ + "' 2>'" +
                                    folder_ + "/err.txt' </dev/null";
        return RunCommand(command, out);
    }

    std::string ErrorText() const { return FileText(folder_ + "/err.txt"); }
};

// The trace without the addresses it prints, which differ from run to run.
std::string WithoutAddresses(const std::string& trace) {
    return std::regex_replace(trace, std::regex("0x[0-9a-fA-F]+"), "0x");
}

TEST_F(NoWindowRunTest, RunsTheScriptHeadlessAndPrintsOnlyTheTrace) {
    std::string headless;
    ASSERT_EQ(Run("VGP2X_MODE=headless", headless), 0);
    ASSERT_NE(headless.find("exit\n"), std::string::npos) << headless;

    std::string out;
    const auto start = std::chrono::steady_clock::now();
    const int status = Run("DISPLAY=" + DisplayWithoutServer(), out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0) << "124: it hung and was ended";
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "terminal control sequences on standard output";
    EXPECT_EQ(WithoutAddresses(out), WithoutAddresses(headless)) << "the same trace as a headless run";
    const std::string err = ErrorText();
    EXPECT_NE(err.find("vgp2x: no window could be opened; running headless\n"), std::string::npos) << err;
}

// The dummy driver would open a "window" nobody sees and no one could end: the run is headless,
// with its script, and says so.
TEST_F(NoWindowRunTest, DummyVideoDriverGivesTheHeadlessRun) {
    std::string out;
    const std::string log = folder_ + "/device.log";
    EXPECT_EQ(Run("SDL_VIDEODRIVER=dummy DISPLAY=" + DisplayWithoutServer() + " VGP2X_LOG='" + log + "'", out), 0)
        << "124: it hung and was ended";
    EXPECT_NE(out.find("exit\n"), std::string::npos) << out;
    EXPECT_EQ(ErrorText(), "vgp2x: no window could be opened; running headless\n");
    EXPECT_NE(FileText(log).find("vgp2x: SDL video (dummy): this driver shows no window\n"), std::string::npos)
        << FileText(log);
}

// With the device log in a file, the person is still told on standard error.
TEST_F(NoWindowRunTest, SaysSoOnStandardErrorWhenTheLogGoesToAFile) {
    std::string out;
    const std::string log = folder_ + "/device.log";
    ASSERT_EQ(Run("DISPLAY=" + DisplayWithoutServer() + " VGP2X_LOG='" + log + "'", out), 0);
    EXPECT_EQ(ErrorText(), "vgp2x: no window could be opened; running headless\n");
    EXPECT_NE(FileText(log).find("vgp2x: no window could be opened; running headless\n"), std::string::npos);
}

}  // namespace
