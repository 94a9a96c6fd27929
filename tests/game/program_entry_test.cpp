// The project settings the program stores before the engine starts: a 320 x 240 screen at 60
// frames a second, pointer shown, full screen, video option 0 and no end-of-program report.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/settings/engine_settings.h"
#include "game/program_entry.h"
#include "runtime/lib/debug_report.h"

namespace {

TEST(ProgramEntry, ProjectSettingsReplaceWhatWasThere) {
    int32_t* const settings[] = {&gScreenWidth, &gScreenHeight, &gFrameRate, &gInputOption,
                                 &gFullScreen,  &gVideoOption,  &gDebugReport};
    int32_t saved[7];
    for (int i = 0; i < 7; ++i) {
        saved[i] = *settings[i];
        *settings[i] = -7;  // none of the stored values
    }

    ApplyProjectSettings();

    EXPECT_EQ(gScreenWidth, 320);
    EXPECT_EQ(gScreenHeight, 240);
    EXPECT_EQ(gFrameRate, 60);
    EXPECT_EQ(gInputOption, 1) << "the pointer is not hidden";
    EXPECT_EQ(gFullScreen, 1);
    EXPECT_EQ(gVideoOption, 0);
    EXPECT_EQ(gDebugReport, 0) << "no end-of-program report";
    for (int i = 0; i < 7; ++i) *settings[i] = saved[i];
}

}  // namespace
