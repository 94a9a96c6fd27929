// Leaving the program with std::exit while a session's network thread runs: the thread must
// never find the networking layer's state gone (the sanitizers report any use after free), and
// the exit status is the one given. Each run is a child process of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/session_fixture.h"

namespace nettest {
namespace {

constexpr int kExitStatus = 3;

// In the child: host a session with a player, then leave through std::exit.
[[noreturn]] void HostThenExit() {
    alarm(20);  // a child that hangs at exit dies by the signal and fails the test
    nlInit();
    nlSelectNetwork(NL_IP);
    const NLaddress loopback = nltest::Loopback();
    nlSetLocalAddr(&loopback);
    gSession = CreateIdleSession();
    gSession->replyPollSleepNs = 2000000;  // the registration's wait, long enough for a busy machine
    if (HostOnFreePort(*gSession) == 0) _exit(90);
    if (AddLocalPlayer(BasicString("Alice")).CStr()[0] == '-') _exit(91);
    std::exit(kExitStatus);
}

struct ChildResult {
    int status = 0;
    std::string errors;
};

ChildResult RunChild() {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    std::fflush(nullptr);  // nothing buffered twice
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDERR_FILENO);
        HostThenExit();
    }
    close(pipeEnds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.errors.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    waitpid(child, &result.status, 0);
    return result;
}

TEST(ProgramExitTest, ExitWhileASessionRunsEndsCleanlyWithItsStatus) {
    for (int run = 0; run < 5; ++run) {
        const ChildResult result = RunChild();
        ASSERT_TRUE(WIFEXITED(result.status)) << "run " << run << "\n" << result.errors;
        EXPECT_EQ(WEXITSTATUS(result.status), kExitStatus) << "run " << run << "\n" << result.errors;
        EXPECT_EQ(result.errors.find("Sanitizer"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("runtime error"), std::string::npos) << result.errors;
    }
}

}  // namespace
}  // namespace nettest
