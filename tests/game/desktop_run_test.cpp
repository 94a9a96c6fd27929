// The whole program as a desktop player starts it from a folder of their own: relative names
// mean that folder, not the game's; a headless run that nothing drives says so; a script that
// cannot be used ends the run at once with status 2 and names every wrong line; a snapshot that
// cannot be written ends it with status 4; the demonstration script plays on the model it names;
// each setting that cannot be used is one line; a plain run says only what a player needs, and
// a missing sound device is one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "boxhop_run.h"
#include "engine/gfx2d/decoded_image.h"

namespace {

namespace fs = std::filesystem;

class DesktopRunTest : public ProgramFolderTest {
protected:
    DesktopRunTest() : ProgramFolderTest("boxhop-desktop") {}

    // Runs the program headless from folder_ with the given settings (no other VGP2X_* ones); its
    // standard error goes to err.txt. A run that hangs is ended after a minute.
    int Run(const std::string& settings) {
        std::string out;
        const std::string command = "cd '" + folder_ + "' && env " + DeviceSettingsUnset() +
                                    "VGP2X_MODE=headless SDL_AUDIODRIVER=dummy " + settings + " timeout 60 '" + program_ +
                                    "' 2>err.txt >out.txt </dev/null";
        return RunCommand(command, out);
    }
    std::string Err() const { return FileText(folder_ + "/err.txt"); }
    void Script(const std::string& text) const { std::ofstream(folder_ + "/input.script") << text; }
};

// A snapshot named like one of the game's files lands in the start folder, with the log; the
// game's own file is left as it was.
TEST_F(DesktopRunTest, RelativeNamesMeanTheStartFolder) {
    const std::string gameLogo = BuildFolder() + "/game/logo.png";
    const std::string before = FileText(gameLogo);
    ASSERT_FALSE(before.empty());
    Script("waitblock\nsnapshot logo.png\nquit\n");
    ASSERT_EQ(Run("VGP2X_SCRIPT=input.script VGP2X_LOG=device.log"), 0) << Err();
    DecodedImage shot;
    EXPECT_EQ(shot.DecodePngFile((folder_ + "/logo.png").c_str(), kNoColourKey), 1);
    EXPECT_EQ(shot.width, 320);
    EXPECT_NE(FileText(folder_ + "/device.log").find("vgp2x: snapshot " + folder_ + "/logo.png"), std::string::npos);
    EXPECT_EQ(FileText(gameLogo), before) << "the game's logo.png was written over";
    EXPECT_EQ(FileText(folder_ + "/out.txt").find("logo.png"), std::string::npos)
        << "the device's snapshot shows in the engine's trace";
}

// Nothing drives a headless run without a script: it says so at start, and the watchdog says
// what the run was waiting on.
TEST_F(DesktopRunTest, UndrivenRunsSayWhatTheyWaitOn) {
    EXPECT_EQ(Run("VGP2X_TIME_LIMIT=3"), 124);
    EXPECT_NE(Err().find("vgp2x: headless with no input script: nothing will press a key or touch the screen "
                         "(VGP2X_SCRIPT names a script)\n"),
              std::string::npos)
        << Err();
    EXPECT_NE(Err().find("frames, with no input script; ending it\n"), std::string::npos) << Err();

    Script("waitblock\ntap START\nwaitblock\nwait 100000   # longer than the limit\n");
    EXPECT_EQ(Run("VGP2X_TIME_LIMIT=3 VGP2X_SCRIPT=input.script"), 124);
    EXPECT_NE(Err().find("frames, waiting on script line 4: wait 100000; ending it\n"), std::string::npos) << Err();
}

TEST_F(DesktopRunTest, ScriptWithWrongLinesEndsTheRunAtOnceNamingEachLine) {
    Script("waitblock\npress TRIANGLE\nwait 3\nfly away\nquit\n");
    EXPECT_EQ(Run("VGP2X_SCRIPT=input.script VGP2X_LOG=device.log"), 2);
    const std::string path = folder_ + "/input.script";
    const std::string expected = "vgp2x: input script " + path + ": line 2: \"TRIANGLE\" is no button (UP DOWN LEFT " +
                                 "RIGHT UPLEFT UPRIGHT DOWNLEFT DOWNRIGHT START SELECT A B X Y L R VOLUP VOLDOWN " +
                                 "STICK); expected: press BUTTON\n" +
                                 "vgp2x: input script " + path + ": line 4: unknown command \"fly\"\n" +
                                 "vgp2x: the input script cannot be used; the run ends with status 2\n";
    EXPECT_EQ(Err(), expected) << "on standard error although the log goes to a file";
    EXPECT_EQ(FileText(folder_ + "/device.log").find("frame"), std::string::npos) << "nothing was presented";
}

TEST_F(DesktopRunTest, SnapshotThatCannotBeWrittenEndsTheRunWithStatusFour) {
    Script("waitblock\nsnapshot title.png\nquit\n");
    EXPECT_EQ(Run("VGP2X_SCRIPT=input.script VGP2X_SNAPSHOT_DIR=missing VGP2X_LOG=device.log"), 4) << Err();
    const std::string line = "vgp2x: snapshot failed: " + folder_ + "/missing/title.png: cannot be written (" + folder_ +
                             "/missing: No such file or directory); the run ends with status 4\n";
    EXPECT_EQ(Err(), line) << "on standard error although the log goes to a file";
    EXPECT_NE(FileText(folder_ + "/device.log").find(line), std::string::npos);
}

// Started and quit, the run tells the player one thing on standard error: that the GP2X menu is
// not started, once, although the engine tries four names and ends twice. The register settings
// go only to a log file.
TEST_F(DesktopRunTest, PlainRunSaysOnlyWhatAPlayerNeeds) {
    Script("waitblock\nquit\n");
    ASSERT_EQ(Run("VGP2X_SCRIPT=input.script"), 0) << Err();
    EXPECT_EQ(Err(), "vgp2x: refused to start the GP2X menu (\"gp2xmenu.pge\"); the program ends by its own way out\n");

    ASSERT_EQ(Run("VGP2X_SCRIPT=input.script VGP2X_LOG=device.log"), 0) << Err();
    EXPECT_EQ(Err(), "");
    const std::string log = FileText(folder_ + "/device.log");
    EXPECT_NE(log.find("vgp2x: CPU clock register 0x"), std::string::npos) << log;
    EXPECT_EQ(log.find("refused to start"), log.rfind("refused to start")) << log;
}

// An unknown driver, and ALSA where the machine has no sound card: ALSA's own reasons stay off
// the player's terminal.
TEST_F(DesktopRunTest, NoSoundDeviceIsOneLineAndTheGamePlaysOn) {
    Script("waitblock\nquit\n");
    std::vector<std::string> drivers = {"no-such-driver"};
    if (!fs::exists("/dev/snd")) drivers.push_back("alsa");
    for (const std::string& driver : drivers) {
        ASSERT_EQ(Run("VGP2X_SCRIPT=input.script SDL_AUDIODRIVER=" + driver), 0) << Err();
        const std::string err = Err();
        const std::string start = "vgp2x: no sound: ";
        const size_t at = err.find(start);
        ASSERT_EQ(at, 0u) << driver << ":\n" << err;
        EXPECT_EQ(err.find(start, at + 1), std::string::npos) << err;
        EXPECT_NE(err.find("; the game plays silent\n", at), std::string::npos) << err;
    }
}

// The demonstration needs the F100: it names it, plays to its end without VGP2X_MODEL, and is
// refused with the reason when VGP2X_MODEL names the other model.
TEST_F(DesktopRunTest, DemonstrationPlaysOnTheModelItNames) {
    const char* source = std::getenv("QUORBEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    fs::copy_file(std::string(source) + "/scripts/demo.script", folder_ + "/input.script");
    EXPECT_EQ(Run("VGP2X_SCRIPT=input.script"), 0) << Err();
    EXPECT_TRUE(fs::exists(folder_ + "/09-level-2.png")) << "the demonstration stopped early";

    EXPECT_EQ(Run("VGP2X_SCRIPT=input.script VGP2X_MODEL=F200"), 2);
    EXPECT_NE(Err().find("line 5: the script plays on the F100, but VGP2X_MODEL names the F200\n"), std::string::npos)
        << Err();
}

TEST_F(DesktopRunTest, EachIgnoredOrShortenedSettingIsOneLine) {
    Script("wait 3\nquit\n");
    ASSERT_EQ(Run("VGP2X_SCRIPT=input.script VGP2X_LOG_FRAMES=2 VGP2X_EEPROM_ID=ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0) << Err();
    const std::string err = Err();
    const std::string lines =
        "vgp2x: settings: ignored VGP2X_LOG_FRAMES=2 (accepted: 1/0, yes/no, on/off, true/false)\n"
        "vgp2x: settings: shortened VGP2X_EEPROM_ID to its first 24 of 26 bytes (accepted: up to 24 bytes)\n"
        "vgp2x: ";
    EXPECT_EQ(err.substr(0, lines.size()), lines) << err;
}

}  // namespace
