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

TEST(DeviceLog, ControlBytesAreShownEscaped) {
    const std::string folder = TempFolder();
    const std::string path = folder + "/device.log";
    {
        DeviceLog log(path);
        log.Line("ignored VGP2X_MODE=%s", "on\x1b[31mred\x7f\ttab");
        log.Line("accented %s", "caf\xc3\xa9");
    }
    EXPECT_EQ(Read(path), "vgp2x: ignored VGP2X_MODE=on\\x1B[31mred\\x7F\ttab\nvgp2x: accented caf\xc3\xa9\n");
    unlink(path.c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace vgp2x
