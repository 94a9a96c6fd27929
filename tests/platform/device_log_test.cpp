// The device log's own file and what its lines show: a FIFO nobody reads is refused at once, and
// control bytes a line quotes reach the terminal escaped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/vgp2x/device_log.h"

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

}  // namespace
}  // namespace vgp2x
