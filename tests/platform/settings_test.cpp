// Settings from VGP2X_* variables: defaults, each setting, and malformed values kept at default.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/vgp2x/settings.h"

namespace vgp2x {
namespace {

Settings Read(const std::map<std::string, std::string>& env, std::string* warnings = nullptr) {
    return ReadSettings(
        [&env](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        warnings);
}

TEST(SettingsTest, DefaultsNeedNoVariables) {
    const Settings s = Read({});
    EXPECT_EQ(s.frontEnd, FrontEndKind::kHeadless);
    EXPECT_TRUE(s.touchScreen);
    EXPECT_TRUE(s.mmuHack);
    EXPECT_TRUE(s.pointercal.empty());
    EXPECT_TRUE(s.eepromId.empty());
    EXPECT_FALSE(s.logFrames);
    EXPECT_EQ(s.refreshHz, 60.0);
    EXPECT_EQ(s.timeLimitSeconds, 600.0);
}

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
    const Settings s = Read({{"VGP2X_MODEL", "f100"},
                             {"VGP2X_MMUHACK", "0"},
                             {"VGP2X_POINTERCAL", "/fixture"},
                             {"VGP2X_EEPROM_ID", "0123456789012345678901234567"},
                             {"VGP2X_DRIVE_ID", "DRIVE"},
                             {"VGP2X_LOG", "/tmp/log"},
                             {"VGP2X_LOG_FRAMES", "yes"},
                             {"VGP2X_SCRIPT", "run.txt"},
                             {"VGP2X_SNAPSHOT_DIR", "/tmp/shots"},
                             {"VGP2X_SNAPSHOT_EVERY", "30"},
                             {"VGP2X_REFRESH_HZ", "50"},
                             {"VGP2X_TIME_LIMIT", "12.5"}});
    EXPECT_FALSE(s.touchScreen);
    EXPECT_FALSE(s.mmuHack);
    EXPECT_EQ(s.pointercal, "/fixture");
    EXPECT_EQ(s.eepromId, "012345678901234567890123") << "the EEPROM holds 24 bytes";
    EXPECT_EQ(s.driveId, "DRIVE");
    EXPECT_EQ(s.logPath, "/tmp/log");
    EXPECT_TRUE(s.logFrames);
    EXPECT_EQ(s.script, "run.txt");
    EXPECT_EQ(s.snapshotDir, "/tmp/shots");
    EXPECT_EQ(s.snapshotEvery, 30u);
    EXPECT_EQ(s.refreshHz, 50.0);
    EXPECT_EQ(s.timeLimitSeconds, 12.5);
}

TEST(SettingsTest, MalformedValuesKeepTheDefaultAndAreReported) {
    const char* names[] = {"VGP2X_MODE", "VGP2X_MODEL", "VGP2X_MMUHACK", "VGP2X_REFRESH_HZ",
                           "VGP2X_TIME_LIMIT", "VGP2X_SNAPSHOT_EVERY", "VGP2X_LOG_FRAMES"};
    const char* values[] = {"fullscreen", "F300", "maybe", "0", "-5", "ten", "2"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        std::string warnings;
        const Settings s = Read({{names[i], values[i]}}, &warnings);
        const Settings d = Read({});
        EXPECT_NE(warnings.find(names[i]), std::string::npos) << names[i];
        EXPECT_EQ(s.frontEnd, d.frontEnd);
        EXPECT_EQ(s.touchScreen, d.touchScreen);
        EXPECT_EQ(s.mmuHack, d.mmuHack);
        EXPECT_EQ(s.refreshHz, d.refreshHz);
        EXPECT_EQ(s.timeLimitSeconds, d.timeLimitSeconds);
        EXPECT_EQ(s.snapshotEvery, d.snapshotEvery);
        EXPECT_EQ(s.logFrames, d.logFrames);
    }
}

}  // namespace
}  // namespace vgp2x
