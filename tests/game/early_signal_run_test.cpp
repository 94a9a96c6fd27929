// A quit signal that comes at the program's very first sign of life, while its window is still
// being opened, or even right after its first code ran, before its static objects are made, is
// a quit like any other: the program ends by its own way (its shutdown runs) with status 0,
// instead of being killed by the signal's default action. Under a window manager that takes the
// window's map request and never answers, the window's start never ends: the device log says the
// window is not shown, and a signal still ends the run, by the grace, the program being unable to
// begin its end; the X server gone there, or the window destroyed at its map request, ends the
// run with status 1 and one line, never a crash or Xlib's own message; a window destroyed as soon
// as it is mapped is a closed one.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

#include "boxhop_run.h"
#include "support/child_process.h"
#include "support/x_server.h"

namespace {

class EarlySignalRunTest : public ProgramFolderTest {
protected:
    EarlySignalRunTest() : ProgramFolderTest("boxhop-early-signal") {}

    // Starts the window manager that never maps a window (how: "" or "destroy") on the server;
    // false when it does not hold the server's root.
    bool StartNeverMappingManager(ChildProcess& manager, const XServer& server, const std::string& how) {
        return manager.StartCommand("exec env DISPLAY='" + server.display() + "' '" + BuildFolder() +
                                    "/tests/never_mapping_window_manager' " + how + " >'" + ManagerSaid() + "'") &&
               manager.WaitUntil([&] { return FileText(ManagerSaid()).find("ready\n") != std::string::npos; }, 60.0);
    }
    std::string ManagerSaid() const { return folder_ + "/manager.txt"; }
    bool MapRequested() const { return FileText(ManagerSaid()).find("map request\n") != std::string::npos; }
};

TEST_F(EarlySignalRunTest, ASignalBeforeTheWindowIsAQuit) {
    XServer server;
    REQUIRE_X_SERVER(server);
    const std::string log = folder_ + "/device.log";
    const std::string command = WindowRunCommand(folder_, program_, server.display(), "", ">out.txt 2>err.txt");
    ChildProcess program;
    ASSERT_TRUE(program.StartCommand(command));
    // The first sign of life: the device creates its log, before it opens the window.
    struct stat file;
    ASSERT_TRUE(program.WaitUntil([&] { return stat(log.c_str(), &file) == 0; }, 60.0)) << FileText(folder_ + "/err.txt");
    ASSERT_TRUE(program.Signal(SIGTERM));

    ASSERT_TRUE(program.Wait(60.0)) << "the program did not end";
    EXPECT_TRUE(program.exited()) << "ended by signal " << program.endSignal();
    EXPECT_EQ(program.status(), 0) << FileText(folder_ + "/err.txt");
    EXPECT_NE(FileText(log).find("SIGTERM: quitting as the quit keys do"), std::string::npos) << FileText(log);
    EXPECT_NE(FileText(folder_ + "/out.txt").find("shutdown\n"), std::string::npos) << FileText(folder_ + "/out.txt");
}

TEST_F(EarlySignalRunTest, ASignalWhileNoWindowManagerMapsTheWindowEndsTheRunAfterTheGrace) {
    XServer server;
    REQUIRE_X_SERVER(server);
    if (!server.owned()) GTEST_SKIP() << "the test's window manager needs an X server of its own";
    ChildProcess manager;
    ASSERT_TRUE(StartNeverMappingManager(manager, server, "")) << FileText(ManagerSaid());

    const std::string log = folder_ + "/device.log";
    ChildProcess program;
    ASSERT_TRUE(program.StartCommand(WindowRunCommand(folder_, program_, server.display(), "", ">out.txt 2>err.txt")));
    ASSERT_TRUE(program.WaitUntil(
        [&] { return FileText(log).find("the window was not shown within 5 s") != std::string::npos; }, 60.0))
        << FileText(log);
    EXPECT_TRUE(MapRequested()) << FileText(ManagerSaid());
    ASSERT_TRUE(program.Signal(SIGTERM));

    ASSERT_TRUE(program.Wait(30.0)) << "the program did not end";  // the grace is 5 s
    EXPECT_FALSE(program.exited()) << "exited with status " << program.status();
    EXPECT_EQ(program.endSignal(), SIGTERM);
}

// While the window waits for its map: the X server ends, or the manager destroys the window.
struct LostAtMap {
    const char* name;
    const char* manager;  // how the window manager treats the map request
    bool serverEnds;
    const char* line;     // what the device says, once
    int status;
};

void PrintTo(const LostAtMap& row, std::ostream* out) { *out << row.name; }

class LostAtMapRunTest : public EarlySignalRunTest, public ::testing::WithParamInterface<LostAtMap> {};

TEST_P(LostAtMapRunTest, EndsTheRunWithOneLineNeverXlibsOwn) {
    const LostAtMap row = GetParam();
    XServer server;
    REQUIRE_X_SERVER(server);
    if (!server.owned()) GTEST_SKIP() << "the test's window manager needs an X server of its own";
    ChildProcess manager;
    ASSERT_TRUE(StartNeverMappingManager(manager, server, row.manager)) << FileText(ManagerSaid());
    ChildProcess program;
    ASSERT_TRUE(program.StartCommand(WindowRunCommand(folder_, program_, server.display(), "", ">out.txt 2>err.txt")));
    ASSERT_TRUE(program.WaitUntil([&] { return MapRequested(); }, 60.0)) << FileText(ManagerSaid());
    if (row.serverEnds) server.Stop();

    ASSERT_TRUE(program.Wait(60.0)) << "the program did not end";
    const std::string err = FileText(folder_ + "/err.txt");
    const std::string log = FileText(folder_ + "/device.log");
    EXPECT_TRUE(program.exited()) << "ended by signal " << program.endSignal() << "\n" << err << log;
    EXPECT_EQ(program.status(), row.status) << err << log;
    size_t said = 0;
    for (size_t at = log.find(row.line); at != std::string::npos; at = log.find(row.line, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << log;
    EXPECT_EQ(log.find("still waiting"), std::string::npos) << log;
    EXPECT_EQ(err.find("X connection to"), std::string::npos) << err;
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LostAtMapRunTest,
    ::testing::Values(
        LostAtMap{"ServerEnds", "", true, "the connection to the X display was lost; the run ends (status 1)", 1},
        LostAtMap{"WindowDestroyed", "destroy", false,
                  "the window was destroyed before it was shown; quitting as closing the window does", 1},
        // Boxhop ends by its own quit: status 0.
        LostAtMap{"WindowDestroyedAsItIsMapped", "map-destroy", false, "quitting as closing the window does", 0}),
    [](const ::testing::TestParamInfo<LostAtMap>& row) { return std::string(row.param.name); });

struct StartSignal {
    const char* name;
    int number;
};

void PrintTo(const StartSignal& s, std::ostream* out) { *out << s.name; }

class SignalAtStartRunTest : public ProgramFolderTest, public ::testing::WithParamInterface<StartSignal> {
protected:
    SignalAtStartRunTest() : ProgramFolderTest("boxhop-signal-at-start") {}
};

// The program is boxhop with a constructor that sends the signal right after the program's first
// code (tests/programs/signal_at_start.cpp): it is held until the handlers are in.
TEST_P(SignalAtStartRunTest, IsHeldUntilTheHandlersAreIn) {
    const StartSignal s = GetParam();
    const std::string program = BuildFolder() + "/tests/boxhop_signal_at_start";
    const std::string command = "cd '" + folder_ + "' && exec env " + DeviceSettingsUnset() +
                                "VGP2X_MODE=headless VGP2X_LOG=device.log SDL_AUDIODRIVER=dummy SIGNAL_AT_START=" +
                                std::to_string(s.number) + " '" + program + "' >out.txt 2>err.txt </dev/null";
    ChildProcess run;
    ASSERT_TRUE(run.StartCommand(command));
    ASSERT_TRUE(run.Wait(60.0)) << "the program did not end";
    EXPECT_TRUE(run.exited()) << "ended by signal " << run.endSignal();
    EXPECT_EQ(run.status(), 0) << FileText(folder_ + "/err.txt");
    const std::string log = FileText(folder_ + "/device.log");
    EXPECT_NE(log.find(std::string(s.name) + ": quitting as the quit keys do"), std::string::npos) << log;
    EXPECT_NE(FileText(folder_ + "/out.txt").find("shutdown\n"), std::string::npos) << FileText(folder_ + "/out.txt");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtStartRunTest,
                         ::testing::Values(StartSignal{"SIGTERM", SIGTERM}, StartSignal{"SIGHUP", SIGHUP},
                                           StartSignal{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<StartSignal>& row) { return std::string(row.param.name); });

}  // namespace
