// The 2D device of a test program on the headless virtual GP2X: made and its 320 x 240 screen
// opened on first use (the screen can be opened once per process), then installed as
// gOpenGLRainbows. The opening's console lines are swallowed.
#pragma once

#include <gtest/gtest.h>

#include "engine/gfx2d/opengl_rainbows.h"
#include "platform/vgp2x/device.h"

namespace testsupport {

inline OpenGLRainbows& Device2D() {
    static OpenGLRainbows* device = [] {
        vgp2x::Settings s;
        s.frontEnd = vgp2x::FrontEndKind::kHeadless;
        s.logPath = "/dev/null";
        vgp2x::Device::Configure(s);
        testing::internal::CaptureStdout();
        OpenGLRainbows* made = new OpenGLRainbows();
        made->InitScreen(0, 320, 240, 0, 60, 0);
        testing::internal::GetCapturedStdout();
        gOpenGLRainbows = made;
        return made;
    }();
    return *device;
}

}  // namespace testsupport
