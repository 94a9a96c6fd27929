// The per-frame step and the small commands around it. Blend level, blend factor, draw area and
// the 3D texture option last one frame; every frame starts on the background picture.
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "engine/screen/screen_surface.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "platform/host/integer_convert.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/runtime_error.h"
#include "scene3d/rainbows3d.h"

void FinishFrame() {
    gFrameTimePrevious = gFrameTimeNow;
    gFrameTimeNow = gOpenGLRainbows->FrameClock();
    PollQuitCombo();
    gInput->touchRefresh = 1;
    // The frame step's quit is a clean end, recorded as error 0; the waits' quit keeps the record.
    if (QuitComboHeld()) {
        gErrorNumber = kNoError;
        gErrorLine = gCurrentLine;
        EndProgram(0);
    }
    if (gRainbows3D) gRainbows3D->SetFrameFlag(0);
    if (gOpenGLRainbows->PresentFrame() == 0.0) {
        gErrorNumber = kNoError;
        gErrorLine = gCurrentLine;
        EndProgram(0);
    }
    gScreen.SetBlendLevel(0);
    gOpenGLRainbows->blendFactor = 1.0f;
    gOpenGLRainbows->DrawVirtualScreen(0);
    gOpenGLRainbows->SetDrawArea(0, 0, 0, 0);
    StoreTextureOption3D(0);
}

void SetQuitCombo(double on) { gQuitCombo = on != 0 ? 1 : 0; }

namespace {

bool BothVolumeKeys(const JoystickState& joystick) {
    return joystick.buttons[kJoyVolumeDown] && joystick.buttons[kJoyVolumeUp];
}

}  // namespace

bool QuitComboHeld() {
    if (!gQuitCombo) return false;
    JoystickState joystick = {};
    gInput->ReadJoystick(0, &joystick);
    if (!BothVolumeKeys(joystick)) return false;
    vgp2x::QuitKeysHeld();  // the end that follows is a quit: its output is bounded
    return true;
}

// The check acts on both volume keys alone, so it takes no press: a single volume key's tap stays
// for the program's own look at it.
void PollQuitCombo() {
    static const uint32_t kVolumeKeys = ButtonsAskedBy(BothVolumeKeys);
    gInput->PeekButtons(kVolumeKeys);
}

void SetScreenMode(double width, double height, double fullScreen) {
    gScreenWidth = ToInt32(width);
    gScreenHeight = ToInt32(height);
    gFullScreen = ToInt32(fullScreen);
    gOpenGLRainbows->ChangeScreenMode(gScreenWidth, gScreenHeight, 0, gFullScreen);
    for (int i = 0; i < 5; ++i) FinishFrame();
}
