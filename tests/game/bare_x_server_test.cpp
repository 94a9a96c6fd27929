// A bare X server, with no other client, resets when its last client leaves, and SDL's driver
// probe is such a client: the program must still get its window every time, not fall back to a
// headless run that nothing drives.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "boxhop_run.h"
#include "support/child_process.h"
#include "support/x_server.h"

namespace {

class BareXServerTest : public ProgramFolderTest {
protected:
    BareXServerTest() : ProgramFolderTest("boxhop-bare-x") {}
};

TEST_F(BareXServerTest, EveryStartOpensItsWindow) {
    XServer server(/*resetsWhenIdle=*/true);
    REQUIRE_X_SERVER(server);
    // The reset raced the program's own connection in about one start of four: six starts
    // show it almost always. Each start is ended once it shows its first frame.
    const std::string log = folder_ + "/device.log";
    for (int start = 1; start <= 6; ++start) {
        std::remove(log.c_str());
        const std::string command =
            WindowRunCommand(folder_, program_, server.display(), "VGP2X_LOG_FRAMES=1 ", ">/dev/null 2>err.txt");
        ChildProcess program;
        ASSERT_TRUE(program.StartCommand(command));
        const bool shown =
            program.WaitUntil([&] { return FileText(log).find("vgp2x: frame 1 ") != std::string::npos; }, 60.0);
        EXPECT_TRUE(shown) << "start " << start << ": no first frame\n" << FileText(log);
        program.Signal(SIGTERM);
        ASSERT_TRUE(program.Wait(60.0)) << "start " << start << " did not end";
        EXPECT_TRUE(program.exited() && program.status() == 0)
            << "start " << start << ": status " << program.status() << ", signal " << program.endSignal();
        const std::string err = FileText(folder_ + "/err.txt");
        EXPECT_EQ(err.find("running headless"), std::string::npos) << "start " << start << ":\n" << err;
    }
}

}  // namespace
