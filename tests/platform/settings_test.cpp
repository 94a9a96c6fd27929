// Settings from VGP2X_* variables: defaults, each setting, paths against the start folder, and
// values that cannot be used kept at their default or cut, each reported with what is accepted.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/vgp2x/settings.h"

namespace vgp2x {
namespace {

// The start folder handed to ReadSettings; any relative path in the variables is joined onto it,
// so "run.txt" becomes "/home/player/run.txt".
constexpr const char* kStart = "/home/player";

// Turns the map into the lookup ReadSettings calls: an absent name gives nullptr, which counts as
// unset, and a present one gives a pointer into the map's own string, valid while env lives, which
// covers the whole call. Pass warnings only when a test checks them.
Settings Read(const std::map<std::string, std::string>& env, SettingsWarnings* warnings = nullptr) {
    return ReadSettings(
        [&env](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        kStart, warnings);
}

TEST(SettingsTest, DefaultsNeedNoVariables) {
    // An empty environment has no DISPLAY, so the front end is headless, and with no snapshot
    // folder set, SnapshotPath falls back to kStart.
    const Settings s = Read({});
    EXPECT_EQ(s.frontEnd, FrontEndKind::kHeadless);
    EXPECT_TRUE(s.touchScreen);
    EXPECT_TRUE(s.mmuHack);
    EXPECT_TRUE(s.pointercal.empty());
    EXPECT_TRUE(s.eepromId.empty());
    EXPECT_FALSE(s.logFrames);
    EXPECT_EQ(s.refreshHz, 60.0);
    EXPECT_EQ(s.timeLimitSeconds, 600.0);
    EXPECT_EQ(s.SnapshotPath("shot.png"), "/home/player/shot.png") << "snapshots go to the start folder";
}

// An empty DISPLAY counts as none, VGP2X_MODE wins over DISPLAY, "auto" defers to DISPLAY, and the
// mode matches in any case, as "HEADLESS" shows.
TEST(SettingsTest, FrontEndFollowsTheDisplayUnlessAsked) {
    struct Case {
        std::map<std::string, std::string> env;
        FrontEndKind expected;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, FrontEndKind::kWindow},
        {{{"DISPLAY", ""}}, FrontEndKind::kHeadless},
        {{{"DISPLAY", ":0"}, {"VGP2X_MODE", "headless"}}, FrontEndKind::kHeadless},
        {{{"VGP2X_MODE", "window"}}, FrontEndKind::kWindow},
        {{{"DISPLAY", ":0"}, {"VGP2X_MODE", "auto"}}, FrontEndKind::kWindow},
        {{{"VGP2X_MODE", "HEADLESS"}}, FrontEndKind::kHeadless},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.env).frontEnd, c.expected);
}

TEST(SettingsTest, EachVariableSetsItsField) {
    // One value for every variable, none at its default, so a field left unchanged or filled from
    // the wrong variable shows.
    const Settings s = Read({{"VGP2X_MODEL", "f100"},
                             {"VGP2X_MMUHACK", "0"},
                             {"VGP2X_POINTERCAL", "/fixture"},
                             {"VGP2X_EEPROM_ID", "012345678901234567890123"},
                             {"VGP2X_DRIVE_ID", "DRIVE"},
                             {"VGP2X_LOG", "/tmp/log"},
                             {"VGP2X_LOG_FRAMES", "yes"},
                             {"VGP2X_SCRIPT", "run.txt"},
                             {"VGP2X_SNAPSHOT_DIR", "/tmp/shots"},
                             {"VGP2X_SNAPSHOT_EVERY", "30"},
                             {"VGP2X_REFRESH_HZ", "50"},
                             {"VGP2X_TIME_LIMIT", "12.5"}});
    // The model matches in lower case too: "f100" turns the touch screen off, and modelChosen
    // records that a usable model was given.
    EXPECT_FALSE(s.touchScreen);
    EXPECT_TRUE(s.modelChosen);
    EXPECT_FALSE(s.mmuHack);
    EXPECT_EQ(s.pointercal, "/fixture");
    EXPECT_EQ(s.eepromId, "012345678901234567890123");
    EXPECT_EQ(s.driveId, "DRIVE");
    EXPECT_EQ(s.logPath, "/tmp/log");
    EXPECT_TRUE(s.logFrames);
    EXPECT_EQ(s.script, "/home/player/run.txt") << "a relative path means the start folder";
    EXPECT_EQ(s.snapshotDir, "/tmp/shots");
    EXPECT_EQ(s.snapshotEvery, 30u);
    EXPECT_EQ(s.refreshHz, 50.0);
    EXPECT_EQ(s.timeLimitSeconds, 12.5);
    // SnapshotPath puts the file name inside snapshotDir with a slash between them.
    EXPECT_EQ(s.SnapshotPath("shot.png"), "/tmp/shots/shot.png");
}

TEST(SettingsTest, RelativePathsMeanTheStartFolder) {
    const Settings s = Read({{"VGP2X_POINTERCAL", "cal/pointercal"},
                             {"VGP2X_LOG", "device.log"},
                             {"VGP2X_SCRIPT", "../demo.script"},
                             {"VGP2X_SNAPSHOT_DIR", "shots"}});
    EXPECT_EQ(s.pointercal, "/home/player/cal/pointercal");
    EXPECT_EQ(s.logPath, "/home/player/device.log");
    // The ".." is kept as written: the path is joined onto the start folder, not normalised.
    EXPECT_EQ(s.script, "/home/player/../demo.script");
    EXPECT_EQ(s.SnapshotPath("logo.png"), "/home/player/shots/logo.png");
}

// Each case gives both flags the same text, in mixed case, and every accepted form must leave no
// warning.
TEST(SettingsTest, FlagsTakeTheUsualForms) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true},   {"yes", true},  {"On", true},   {"TRUE", true},   {"true", true},
                 {"0", false},  {"no", false},  {"OFF", false}, {"false", false}, {"False", false}};
    for (const auto& c : cases) {
        SettingsWarnings warnings;
        const Settings s = Read({{"VGP2X_LOG_FRAMES", c.value}, {"VGP2X_MMUHACK", c.value}}, &warnings);
        EXPECT_EQ(s.logFrames, c.on) << c.value;
        EXPECT_EQ(s.mmuHack, c.on) << c.value;
        EXPECT_TRUE(warnings.empty()) << c.value;
    }
}

// Every value that cannot be used gives exactly one line, naming what the setting accepts.
TEST(SettingsTest, IgnoredValuesKeepTheDefaultAndSayWhatIsAccepted) {
    // Each bad value is out of range, unparsable or, for the frame count, not a whole number;
    // "nan" and "1e30" parse as numbers but fall outside the range.
    const struct {
        const char* name;
        const char* value;
        const char* accepted;
    } cases[] = {
        {"VGP2X_MODE", "fullscreen", "window, headless, auto"},
        {"VGP2X_MODEL", "F300", "F200, F100"},
        {"VGP2X_MMUHACK", "maybe", "1/0, yes/no, on/off, true/false"},
        {"VGP2X_LOG_FRAMES", "2", "1/0, yes/no, on/off, true/false"},
        {"VGP2X_REFRESH_HZ", "0", "a number of hertz from 1 to 1000"},
        {"VGP2X_REFRESH_HZ", "nan", "a number of hertz from 1 to 1000"},
        {"VGP2X_TIME_LIMIT", "-5", "a number of virtual seconds above 0, at most 10000000"},
        {"VGP2X_TIME_LIMIT", "1e30", "a number of virtual seconds above 0, at most 10000000"},
        {"VGP2X_SNAPSHOT_EVERY", "ten", "a whole number of frames from 0 to 1000000000"},
        {"VGP2X_SNAPSHOT_EVERY", "2.5", "a whole number of frames from 0 to 1000000000"},
        // A line feed stays inside its own warning, which the log shows escaped.
        {"VGP2X_MODEL", "F300\nvgp2x: FORGED LINE", "F200, F100"},
    };
    // Defaults read with nothing set, so every rejected value can be compared against them.
    const Settings d = Read({});
    for (const auto& c : cases) {
        SettingsWarnings warnings;
        const Settings s = Read({{c.name, c.value}}, &warnings);
        // Exactly one line, "ignored NAME=VALUE (accepted: ...)", with the value copied verbatim,
        // so the line-feed case keeps its line feed inside the string.
        EXPECT_EQ(warnings,
                  SettingsWarnings{std::string("ignored ") + c.name + "=" + c.value + " (accepted: " + c.accepted + ")"});
        EXPECT_EQ(s.frontEnd, d.frontEnd);
        EXPECT_EQ(s.touchScreen, d.touchScreen);
        // A rejected model leaves modelChosen false, as though VGP2X_MODEL were unset.
        EXPECT_FALSE(s.modelChosen);
        EXPECT_EQ(s.mmuHack, d.mmuHack);
        EXPECT_EQ(s.refreshHz, d.refreshHz);
        EXPECT_EQ(s.timeLimitSeconds, d.timeLimitSeconds);
        EXPECT_EQ(s.snapshotEvery, d.snapshotEvery);
        EXPECT_EQ(s.logFrames, d.logFrames);
    }
}

// The EEPROM ID keeps its first 24 bytes and the drive ID its first 101. Each cut adds one warning
// that gives the kept and the given lengths, EEPROM first, then drive.
TEST(SettingsTest, IdentitiesTooLongAreCutWithALine) {
    SettingsWarnings warnings;
    const Settings s = Read({{"VGP2X_EEPROM_ID", std::string(30, 'E')}, {"VGP2X_DRIVE_ID", std::string(150, 'D')}}, &warnings);
    EXPECT_EQ(s.eepromId, std::string(24, 'E'));
    EXPECT_EQ(s.driveId, std::string(101, 'D'));
    EXPECT_EQ(warnings, (SettingsWarnings{"shortened VGP2X_EEPROM_ID to its first 24 of 30 bytes (accepted: up to 24 bytes)",
                                          "shortened VGP2X_DRIVE_ID to its first 101 of 150 bytes (accepted: up to 101 "
                                          "bytes)"}));
}

}  // namespace
}  // namespace vgp2x
