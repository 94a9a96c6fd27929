// The device log's own file and what its lines show: a FIFO nobody reads is refused at once,
// control bytes a line quotes reach the terminal escaped, and every value from outside that the
// device echoes is one line, cut.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/device_log.h"
#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/quit_output.h"
#include "support/child_process.h"

namespace vgp2x {
namespace {

std::string TempFolder() {
    char pattern[] = "/tmp/device-log-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DeviceLog, AFifoNobodyReadsFallsBackToStandardErrorAtOnce) {
    const std::string folder = TempFolder();
    const std::string fifo = folder + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    {
        DeviceLog log(fifo);  // would wait for a reader for ever if opened plainly
        log.Line("still logged");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot write the log " + fifo), std::string::npos) << said;
    EXPECT_NE(said.find("vgp2x: still logged\n"), std::string::npos) << said;
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

// Standard error a file that a program line was left unfinished in: the log line starts below it.
TEST(DeviceLog, ALineAfterAnUnfinishedProgramLineStartsOnANewLine) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(write(STDERR_FILENO, "Loading...", 10), 10);
    DeviceLog(std::string()).Line("first");
    DeviceLog(std::string()).Line("second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading...\nvgp2x: first\nvgp2x: second\n");
}

// Standard output and error one file, stdio holding the rest of a program line when a log line
// comes (it writes a file in blocks, which end inside lines), before a quit and after one: the
// log line follows the program's lines, each whole and in the order printed.
class BesideBufferedText : public testing::TestWithParam<bool> {};

TEST_P(BesideBufferedText, FollowsTheProgramsWholeLines) {
    const bool quit = GetParam();
    const std::string folder = TempFolder();
    const std::string path = folder + "/out.txt";
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "out " + std::to_string(i) + "\n";
    ChildProcess child;
    ASSERT_TRUE(child.Start([&] {
        if (!std::freopen(path.c_str(), "w", stdout) || fileno(stdout) != STDOUT_FILENO ||
            dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) {
            return 1;
        }
        PrepareQuitOutput();
        std::fputs(expected.c_str(), stdout);
        if (quit) BoundOutputForQuit();
        DeviceLog(std::string()).Line("beside");
        FinishQuitOutput(AfterQuitOutput::kDiscard);
        return 0;
    }));
    ASSERT_TRUE(child.Wait(60.0));
    EXPECT_EQ(child.status(), 0);
    const std::string text = Read(path);
    const size_t at = std::min(text.find("vgp2x"), text.size());
    EXPECT_TRUE(text == expected + "vgp2x: beside\n") << "around the log line: " << text.substr(at - std::min<size_t>(at, 20), 40);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Quit, BesideBufferedText, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "AfterAQuit" : "BeforeAQuit"; });

struct Shown {
    const char* given;
    const char* shown;
};

// C0 and C1 controls alike, whether as bytes or as UTF-8 characters; other UTF-8 passes whole.
const Shown kShown[] = {
    {"on\x1b[31mred\x7f\ttab", "on\\x1B[31mred\\x7F\ttab"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // bytes 0x80-0x9F inside
    {"csi\x9b" "31m nel\x85", "csi\\x9B31m nel\\x85"},
    {"csi\xc2\x9b" "31m nel\xc2\x85 nbsp\xc2\xa0", "csi\\xC2\\x9B31m nel\\xC2\\x85 nbsp\xc2\xa0"},
    {"cut\xe2\x82 overlong\xc1\x9b", "cut\xe2\\x82 overlong\xc1\\x9B"},
};

TEST(DeviceLog, ControlBytesAreShownEscaped) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/device.log";
    std::string expected;
    {
        DeviceLog log(path);
        for (const Shown& row : kShown) {
            log.Line("value=%s", row.given);
            expected += std::string("vgp2x: value=") + row.shown + "\n";
        }
    }
    EXPECT_EQ(Read(path), expected);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(DeviceLog, AnEchoedValueIsCutAtACharacterAndSaysSo) {
    const std::string fits(kEchoedValueBytes, 'x');
    EXPECT_EQ(Echoed(fits), fits);
    std::string accents = "a";
    for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(Echoed(accents), accents.substr(0, kEchoedValueBytes - 1) + "... (301 bytes in all)");
}

// A value from outside as a hostile user gives it: a forged log line after a line feed, and long.
const std::string kHostile = "F300\nvgp2x: FORGED LINE " + std::string(100000, 'x');

// How the device comes to echo one kind of outside value; `log` is its log file.
struct OutsideValue {
    const char* name;
    std::function<void(const std::string& folder, const std::string& log)> echo;
};

Settings LoggingTo(const std::string& log) {
    Settings settings;
    settings.logPath = log;
    return settings;
}

const OutsideValue kOutsideValues[] = {
    {"RejectedSetting",
     [](const std::string&, const std::string& log) {
         SettingsWarnings warnings;
         ReadSettings([](const char* name) { return std::string(name) == "VGP2X_MODEL" ? kHostile.c_str() : nullptr; },
                      "", &warnings);
         Device device(LoggingTo(log), false, warnings);
     }},
    {"LogThatCannotBeOpened",
     [](const std::string& folder, const std::string&) { DeviceLog log(folder + "/no-folder/" + kHostile); }},
    {"SnapshotFolder",
     [](const std::string& folder, const std::string& log) {
         std::vector<uint16_t> frame(kFrameWidth * kFrameHeight);
         std::string error;
         EXPECT_FALSE(WriteFramePng(frame.data(), folder + "/" + kHostile + "/frame.png", &error));
         DeviceLog(log).Line("snapshot failed: %s", error.c_str());
     }},
    {"VideoDriver",
     [](const std::string&, const std::string& log) {
         setenv("SDL_VIDEODRIVER", kHostile.c_str(), 1);
         Settings settings = LoggingTo(log);
         settings.frontEnd = FrontEndKind::kWindow;
         { Device device(settings, true); }
         unsetenv("SDL_VIDEODRIVER");
     }},
};

void PrintTo(const OutsideValue& row, std::ostream* out) { *out << row.name; }

class EchoedOutsideValue : public testing::TestWithParam<OutsideValue> {};

TEST_P(EchoedOutsideValue, IsOneLineCutWithItsLength) {
    const std::string folder = TempFolder();
    const std::string log = folder + "/device.log";
    testing::internal::CaptureStderr();
    GetParam().echo(folder, log);
    const std::string said = testing::internal::GetCapturedStderr() + Read(log);
    EXPECT_NE(said.find("F300\\x0Avgp2x: FORGED LINE xxx"), std::string::npos) << said.substr(0, 2000);
    EXPECT_NE(said.find(" bytes in all)"), std::string::npos) << said.substr(0, 2000);
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("vgp2x: ", 0), 0u) << line.substr(0, 200);
        EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
    }
    unlink(log.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Values, EchoedOutsideValue, testing::ValuesIn(kOutsideValues),
                         [](const testing::TestParamInfo<OutsideValue>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vgp2x
