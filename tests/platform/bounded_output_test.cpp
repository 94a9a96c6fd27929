// Bounded writes into outputs whose reader does not read (a pipe, a socket, a terminal): the
// write gives up and the text is dropped, the descriptor stays blocking, later text is dropped
// without waiting, and once the reader drains, text goes out again and says what was dropped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/device_log.h"

namespace vgp2x {
namespace {

// An output and its reader: writer, the descriptor the program writes (blocking); reader, the
// other end, read only to drain it.
struct Output {
    int writer = -1;
    int reader = -1;
    ~Output() {
        if (writer >= 0) close(writer);
        if (reader >= 0) close(reader);
    }
};

struct OutputKind {
    const char* name;
    std::function<bool(Output&)> make;
};

void PrintTo(const OutputKind& kind, std::ostream* out) { *out << kind.name; }

// Writes without waiting on a description of its own until the output takes no more.
bool Fill(int fd) {
    const std::string block(1024, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    return errno == EAGAIN;
}

bool MakePipe(Output& out) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    out.reader = ends[0];
    out.writer = ends[1];
    const int filler = fcntl(out.writer, F_DUPFD_CLOEXEC, 0);
    // A dup shares the flags: set for the fill only, as a second program on the pipe might.
    if (fcntl(filler, F_SETFL, O_NONBLOCK) != 0 || !Fill(filler)) return false;
    return fcntl(filler, F_SETFL, 0) == 0 && close(filler) == 0;
}

bool MakeSocket(Output& out) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
    out.reader = ends[0];
    out.writer = ends[1];
    const std::string block(1024, 'x');
    while (send(out.writer, block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    return errno == EAGAIN;
}

bool MakeTerminal(Output& out) {
    out.reader = posix_openpt(O_RDWR | O_NOCTTY);
    if (out.reader < 0 || grantpt(out.reader) != 0 || unlockpt(out.reader) != 0) return false;
    const char* name = ptsname(out.reader);
    out.writer = open(name, O_WRONLY | O_NOCTTY);
    const int filler = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    // The kernel moves a terminal's text on to its reader's side a moment later, which makes
    // room again: filled until it stays without room.
    bool full = filler >= 0;
    for (pollfd p{filler, POLLOUT, 0}; full && poll(&p, 1, 200) == 1;) full = Fill(filler);
    if (filler >= 0) close(filler);
    return out.writer >= 0 && full;
}

void Drain(int fd) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1 || read(fd, buffer, sizeof buffer) <= 0) return;
    }
}

class BoundedOutputTest : public ::testing::TestWithParam<OutputKind> {};

TEST_P(BoundedOutputTest, AnOutputThatDoesNotDrainDropsTextUntilItDrains) {
    Output out;
    ASSERT_TRUE(GetParam().make(out));
    const std::string line = "a line\n";
    constexpr std::chrono::milliseconds kWait{20};
    Dropped resumed;
    EXPECT_FALSE(WriteBounded(out.writer, line.data(), line.size(), kWait, &resumed));
    EXPECT_FALSE(WriteBounded(out.writer, line.data(), line.size(), kWait, &resumed));  // stalled: no wait
    EXPECT_EQ(fcntl(out.writer, F_GETFL) & O_NONBLOCK, 0) << "the shared description's flags changed";
    EXPECT_EQ(resumed.writes, 0u);

    Drain(out.reader);
    EXPECT_TRUE(WriteBounded(out.writer, line.data(), line.size(), kWait, &resumed));
    EXPECT_EQ(resumed.writes, 2u);
    EXPECT_EQ(resumed.bytes, 2 * line.size());
    EXPECT_TRUE(WriteBounded(out.writer, line.data(), line.size(), kWait, &resumed));
    EXPECT_EQ(resumed.writes, 2u) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Outputs, BoundedOutputTest,
                         ::testing::Values(OutputKind{"Pipe", MakePipe}, OutputKind{"Socket", MakeSocket},
                                           OutputKind{"Terminal", MakeTerminal}),
                         [](const ::testing::TestParamInfo<OutputKind>& row) { return std::string(row.param.name); });

// The device log on a standard error that does not drain: lines are dropped, and the first line
// that goes out once it drains is followed by how many were dropped.
TEST(BoundedDeviceLogTest, SaysHowManyLinesWereDropped) {
    Output out;
    ASSERT_TRUE(MakePipe(out));
    const int savedError = dup(STDERR_FILENO);
    ASSERT_GE(savedError, 0);
    ASSERT_EQ(dup2(out.writer, STDERR_FILENO), STDERR_FILENO);
    {
        DeviceLog log("");
        for (int frame = 1; frame <= 3; ++frame) log.Line("frame %d", frame);
        Drain(out.reader);
        log.Line("frame 4");
    }
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    char buffer[256] = {};
    ASSERT_GT(read(out.reader, buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "vgp2x: frame 4\nvgp2x: 3 log lines were dropped: the output took no text\n");
}

}  // namespace
}  // namespace vgp2x
