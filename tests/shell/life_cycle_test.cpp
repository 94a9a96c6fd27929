// The engine's life cycle in child processes (death tests): the start-up trace, the end of
// program with its second run as exit handler, the exit status after a normal end and after a
// runtime error, the debug report, the quit combination, the shutdown's write-back of the INI
// store (once, into the folder it came from) and its closing of the file channels (a failure
// named on standard error and in the exit status), and the small commands around the frame step.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "engine/screen/screen_surface.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "platform/vgp2x/device.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/file_system.h"
#include "runtime/file/ini_store.h"
#include "runtime/lib/debug_report.h"
#include "runtime/lib/runtime_error.h"
#include "support/file_size_limit.h"

namespace {

// Each child writes its standard output to a file that the parent reads afterwards.
class LifeCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorbel-lifecycle-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        outPath_ = pattern;
    }
    void TearDown() override { std::remove(outPath_.c_str()); }

    // In the child: headless device, standard output to the file, engine started.
    void StartInChild() {
        vgp2x::Settings s;
        s.frontEnd = vgp2x::FrontEndKind::kHeadless;
        s.logPath = "/dev/null";
        vgp2x::Device::Configure(s);
        if (!std::freopen(outPath_.c_str(), "w", stdout)) _exit(90);
        if (InitEngine(0, 0, "", 0, "LifeCycleTest") != 0) _exit(91);
    }
    std::string Output() const {
        std::ifstream in(outPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static int Count(const std::string& text, const std::string& line) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

    std::string outPath_;
};

}  // namespace

TEST_F(LifeCycleTest, StartUpPrintsItsTraceInOrder) {
    EXPECT_EXIT(
        {
            StartInChild();
            std::fflush(stdout);
            _exit(gOpenGLRainbows && gInput && gCurrentFont == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const std::string out = Output();
    // (Upper memory is mapped once per process, so "Got /dev/mem" may have come earlier.)
    const char* order[] = {"Got blitter at: ", "BackBuffer is 0x", "get pid\n",
                           "read link\n", "exepath via /proc/ = /", "chdir(\"/", "\") = 1\n", "Init OK\n"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after byte " << at << " in\n" << out;
        at = found;
    }
}

TEST_F(LifeCycleTest, NormalEndExitsZeroAndTheExitHandlerRunsOnceMore) {
    EXPECT_EXIT(
        {
            StartInChild();
            EndProgram(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string out = Output();
    const std::string end = out.substr(out.find("Init OK\n") + 8);
    EXPECT_EQ(Count(end, "shutdown\n"), 2) << end;
    EXPECT_EQ(Count(end, "\nexit\n"), 2) << end;
    EXPECT_EQ(Count(end, "chdir(\"/usr/gp2x\") = 0\n"), 2) << end;
    EXPECT_EQ(Count(end, "Cleaning up..."), 1) << end;
    EXPECT_LT(end.rfind("exit\n"), end.find("Cleaning up..."));  // the surface's clean-up comes last
}

TEST_F(LifeCycleTest, RuntimeErrorExitsNonZeroWithOneLineOnStandardError) {
    EXPECT_EXIT(
        {
            StartInChild();
            gCurrentLine = 12;
            RaiseRuntimeError(9);
        },
        testing::ExitedWithCode(1), "(^|\n)runtime error 9 at line 12\n");
    EXPECT_EQ(Count(Output(), "shutdown\n"), 2);
}

TEST_F(LifeCycleTest, DebugReportPrintsTheMarkers) {
    EXPECT_EXIT(
        {
            StartInChild();
            gDebugReport = 1;
            EndProgramNormally();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_NE(Output().find("shutdown\n-End On Line\n0\n-1\n0\n0\nget pid\n"), std::string::npos) << Output();
}

TEST_F(LifeCycleTest, QuitCombinationEndsTheProgramAtTheNextFrame) {
    EXPECT_EXIT(
        {
            StartInChild();
            vgp2x::Device::Get().SetButtons(kGpioVolumeUp | kGpioVolumeDown);
            FinishFrame();
            _exit(7);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_NE(Output().find("shutdown\n"), std::string::npos);
}

// The frame step's quit records error 0 over an error the program went on after.
TEST_F(LifeCycleTest, QuitCombinationAtAFrameRecordsNoError) {
    EXPECT_EXIT(
        {
            StartInChild();
            gDebugReport = 1;
            SetRuntimeError(kErrorFileAccess);  // a line file that could not be read
            vgp2x::Device::Get().SetButtons(kGpioVolumeUp | kGpioVolumeDown);
            FinishFrame();
            _exit(7);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_NE(Output().find("shutdown\n-End On Line\n0\n"), std::string::npos) << Output();
}

TEST_F(LifeCycleTest, QuitCombinationCanBeSwitchedOff) {
    EXPECT_EXIT(
        {
            StartInChild();
            SetQuitCombo(0);
            vgp2x::Device::Get().SetButtons(kGpioVolumeUp | kGpioVolumeDown);
            FinishFrame();
            vgp2x::Device::Get().SetButtons(kGpioVolumeUp);
            // The press of both is over (a kept press of the two, held together, would quit).
            for (uint64_t frame = 0; frame <= vgp2x::ButtonLatch::kKeptPressFrames; ++frame) FinishFrame();
            SetQuitCombo(1);
            FinishFrame();  // one volume key alone does not end it either
            _exit(7);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(LifeCycleTest, ShutdownWritesBackAChangedIniStoreAndCanRunTwice) {
    const std::string iniPath = outPath_ + ".ini";
    EXPECT_EXIT(
        {
            StartInChild();
            gIni->Open(iniPath.c_str());
            gIni->Put("scores", "best", "42");
            ShutdownEngine();
            const bool written = access(iniPath.c_str(), F_OK) == 0;
            ShutdownEngine();
            std::fflush(stdout);
            _exit(written && !gOpenGLRainbows && !gInput ? 5 : 6);
        },
        testing::ExitedWithCode(5), "");
    std::ifstream ini(iniPath);
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_NE(text.str().find("best=42"), std::string::npos) << text.str();
    std::remove(iniPath.c_str());
    const std::string out = Output();
    EXPECT_EQ(Count(out.substr(out.find("Init OK")), "shutdown\n"), 2);
}

// The program changed into a folder of its own and loaded "<name>.ini" there. The end saves it
// there once: the second run, after the change into the program's folder, writes nothing, so a
// file of that name in the program's folder is never touched.
TEST_F(LifeCycleTest, TheEndSavesAnIniStoreOnceIntoTheFolderItCameFrom) {
    char pattern[] = "/tmp/quorbel-lifecycle-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string name = folder.substr(folder.rfind('/') + 1) + ".ini";
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string programFolderCopy = std::string(exe).substr(0, std::string(exe).rfind('/') + 1) + name;
    EXPECT_EXIT(
        {
            StartInChild();
            ChangeDirectory(folder.c_str());
            gIni->Open(name.c_str());
            gIni->Put("scores", "best", "42");
            EndProgram(0);
        },
        testing::ExitedWithCode(0), "");
    std::ifstream ini(folder + "/" + name);
    std::stringstream text;
    text << ini.rdbuf();
    EXPECT_EQ(text.str(), "[scores]\r\nbest=42\r\n");
    EXPECT_NE(access(programFolderCopy.c_str(), F_OK), 0) << "written into the program's folder too";
    std::remove(programFolderCopy.c_str());
    std::remove((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    const std::string out = Output();
    EXPECT_EQ(Count(out.substr(out.find("Init OK")), "ok, write mode - simply fopen now (1)\n"), 1) << out;
}

// 3,000 bytes still buffered on a channel when the program ends on a full disk: the shutdown
// closes the channel, names the file on standard error, and the exit status is not 0.
TEST_F(LifeCycleTest, AChannelThatCannotBeClosedAtTheEndFailsTheExitStatus) {
    const std::string path = outPath_ + ".dat";
    EXPECT_EXIT(
        {
            StartInChild();
            OpenChannel(3, path.c_str(), 0);
            WriteChannelString(3, std::string(3000, 'x').c_str());
            std::fflush(stdout);
            static FileSizeLimit full(1000);  // room for the messages, not for the bytes
            EndProgram(0);
        },
        testing::ExitedWithCode(1), "can't close file: " + path + "\n");
    std::remove(path.c_str());
}

TEST_F(LifeCycleTest, ScreenModeStoresTheSettingsAndPresentsFiveFrames) {
    EXPECT_EXIT(
        {
            StartInChild();
            const uint64_t before = vgp2x::Device::Get().framesPresented();
            SetScreenMode(640, 480.7, 0);
            const uint64_t frames = vgp2x::Device::Get().framesPresented() - before;
            const bool stored = gScreenWidth == 640 && gScreenHeight == 480 && gFullScreen == 0;
            const bool surfaceKept = gScreen.width == 320 && gScreen.height == 240;
            _exit(frames == 5 && stored && surfaceKept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LifeCycleTest, FailedExecuteGoesOnToTheNormalEnd) {
    EXPECT_EXIT(
        {
            StartInChild();
            EndProgramAndExecute(BasicString("/nonexistent/quorbel/program"));
        },
        testing::ExitedWithCode(0), "");
    const std::string out = Output();
    EXPECT_NE(out.find("shutdown\nfailed to call: /nonexistent/quorbel/program\nshutdown\n"), std::string::npos)
        << out;
}

TEST_F(LifeCycleTest, FrameStepResetsBlendAndDrawArea) {
    EXPECT_EXIT(
        {
            StartInChild();
            gScreen.SetBlendLevel(100);
            gOpenGLRainbows->blendFactor = 0.25f;
            gOpenGLRainbows->SetDrawArea(10, 10, 50, 50);
            const double before = gFrameTimeNow;
            FinishFrame();
            const bool reset = gScreen.blendLevel == 0 && gOpenGLRainbows->blendFactor == 1.0f &&
                               gScreen.viewW == 320 && gScreen.viewX == 0;
            const bool clocks = gFrameTimePrevious == before && gFrameTimeNow > before;
            _exit(reset && clocks ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
