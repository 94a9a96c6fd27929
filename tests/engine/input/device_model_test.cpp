// The model answer and the start-up messages of the input object on an F100 and an F200, and the
// calibration read from /etc/pointercal. The virtual device is made once per process, so every
// case runs in a fresh process of its own (the threadsafe death-test style re-runs this test).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/input/input_device.h"
#include "headless_device.h"
#include "runtime/lib/platform_query.h"

namespace {

// Exit codes of the child: 0 all as expected; 2 the device existed already; 1 a mismatch
// (printed to standard error).
[[noreturn]] void Finish(const std::string& mismatch) {
    if (!mismatch.empty()) std::fprintf(stderr, "%s\n", mismatch.c_str());
    std::fflush(stdout);
    std::exit(mismatch.empty() ? 0 : 1);
}

struct ModelCase {
    const char* name;
    bool touchScreen;
    const char* model;
    const char* printed;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class DeviceModel : public testing::TestWithParam<ModelCase> {};

[[noreturn]] void OpenOnModel(const ModelCase& c) {
    vgp2x::Settings settings = HeadlessTestSettings();
    settings.touchScreen = c.touchScreen;
    if (!vgp2x::Device::Configure(settings)) std::exit(2);
    InputDevice input;
    gInput = &input;
    testing::internal::CaptureStdout();
    input.Open();
    const std::string printed = testing::internal::GetCapturedStdout();
    BasicString key("device");
    const std::string model = QueryPlatform(key).CStr();
    std::string mismatch;
    if (printed != c.printed) mismatch += "printed \"" + printed + "\"; ";
    if (model != c.model) mismatch += "model " + model;
    Finish(mismatch);
}

TEST_P(DeviceModel, TouchScreenDecidesTheModelAnswer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenOnModel(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Models, DeviceModel,
                         testing::Values(ModelCase{"F100", false, "F100", "wm97xx device not present\n\n"},
                                         ModelCase{"F200", true, "F200", ""}),
                         [](const testing::TestParamInfo<ModelCase>& row) { return std::string(row.param.name); });

[[noreturn]] void TouchWithPointercal(const std::string& fixture) {
    vgp2x::Settings settings = HeadlessTestSettings();
    settings.pointercal = fixture;
    if (!vgp2x::Device::Configure(settings)) std::exit(2);
    InputDevice input;
    input.Open();
    std::string mismatch;
    const TouchCalibration expected = {{131072, 0, 65536 * 3, 0, 65536, 0, 65536}};
    for (int i = 0; i < 7; ++i) {
        if (gTouchCalibration.a[i] != expected.a[i]) mismatch += "a" + std::to_string(i) + " differs; ";
    }
    vgp2x::Device::Get().SetStylus(true, 103, 50);
    PointerState state{};
    input.ReadTouch(&state);
    if (state.button1 != 1 || input.pointerX != 103 || input.pointerY != 50) {
        mismatch += "touch read at " + std::to_string(input.pointerX) + "," + std::to_string(input.pointerY);
    }
    Finish(mismatch);
}

TEST(Pointercal, CalibratesTheTouchScreen) {
    const std::string fixture = testing::TempDir() + "input_pointercal_fixture";
    std::FILE* file = std::fopen(fixture.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("131072 0 196608 0 65536 0 65536\n", file);
    std::fclose(file);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TouchWithPointercal(fixture), testing::ExitedWithCode(0), "");
    std::remove(fixture.c_str());
}

}  // namespace
