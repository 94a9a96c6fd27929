// A bare X server, with no other client, resets when its last client leaves, and SDL's driver
// probe is such a client: the program must still get its window every time, not fall back to a
// headless run that nothing drives.
#include <gtest/gtest.h>

#include <string>

#include "boxhop_run.h"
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
    // show it almost always.
    for (int start = 1; start <= 6; ++start) {
        std::string out;
        const std::string command = "cd '" + folder_ + "' && env " + DeviceSettingsUnset() +
                                    "-u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy VGP2X_MODE=window DISPLAY='" +
                                    server.display() + "' timeout --foreground --preserve-status -s TERM 1 '" + program_ +
                                    "' >/dev/null 2>err.txt </dev/null";
        EXPECT_EQ(RunCommand(command, out), 0) << "start " << start;
        const std::string err = FileText(folder_ + "/err.txt");
        EXPECT_EQ(err.find("running headless"), std::string::npos) << "start " << start << ":\n" << err;
    }
}

}  // namespace
