// The engine start-up, InitEngine: every service in its fixed order, the program folder as the
// working folder, the archive records, the first frames and the "Loading..." frame in the
// built-in (then the program's own) font.
#include <string>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "engine/shell/device_links_setup.h"
#include "engine/shell/engine_lifecycle.h"
#include "engine/shell/engine_settings.h"
#include "engine/shell/program_folder.h"
#include "engine/shell/scene3d_standin.h"
#include "engine/shell/session_standin.h"
#include "engine/shell/sound_services.h"
#include "engine/shell/startup_commands.h"
#include "runtime/archive/shoebox.h"
#include "runtime/lib/integer_convert.h"
#include "runtime/lib/random.h"

// Returns 0 once every service is up, or -1 when the screen does not open, before the name, input,
// sound, session or 3D context exist; the three unnamed arguments are ignored.
int InitEngine(int32_t handle, int32_t, const char*, int32_t, const char* applicationName) {
    InstallEndOfProgram();

    gOpenGLRainbows = new OpenGLRainbows();
    if (!gOpenGLRainbows->InitScreen(handle, gScreenWidth, gScreenHeight, 0, gFrameRate, gVideoOption,
                                     gFullScreen != 0 ? 1 : 0)) {
        return -1;
    }
    gApplicationName = applicationName;
    gInput = new InputDevice();
    CreateSoundServices();
    gSession = CreateIdleSession();
    gRainbows3D = new Rainbows3D(gOpenGLRainbows);
    LinkRuntimeToDevice();

    IsaacSeed(static_cast<uint32_t>(ToInt32(gOpenGLRainbows->FrameClock())));
    if (gFullScreen != 0) {
        gOpenGLRainbows->SetFullScreenFlag();
    } else {
        gOpenGLRainbows->ClearFullScreenFlag();
    }
    gInput->Open();
    gCurrentFont = 0;

    // The working folder becomes the program folder before the archive records exist, and both
    // records are configured on that same folder.
    const std::string folder = FindProgramFolder();
    ChangeToFolder(folder);
    gMusicShoebox = new Shoebox();
    gGeneralShoebox = new Shoebox();
    ConfigureShoeboxes(folder.c_str(), folder.c_str());

    StartupClearBackBuffer();
    gFrameTimeNow = gStartClock = gFrameTimePrevious = gOpenGLRainbows->FrameClock();
    gOpenGLRainbows->PresentFrame();
    gOpenGLRainbows->SetDrawArea(0, 0, 0, 0);

    const double w = gOpenGLRainbows->screenWidth;
    const double h = gOpenGLRainbows->screenHeight;
    // Both loads use slot 0, so the second replaces the first; either one falls back to the
    // built-in font when its file does not load.
    StartupLoadFont("", 0);
    StartupLoadFont("smalfont.bmp", 0);
    int32_t cw = 0, ch = 0;
    gOpenGLRainbows->GetGlyphSize(gCurrentFont, &cw, &ch);
    const char* loading = "Loading...";
    // Centred on the glyph cells: with 8 x 8 cells on 320 x 240, the ten characters span 80 pixels
    // and start at x 120, y 116.
    StartupDrawText(loading, (w - static_cast<double>(std::char_traits<char>::length(loading)) * cw) * 0.5,
                    (h - ch) * 0.5);
    FinishFrame();

    // The clocks are set again after the loading frame, so the first frame step does not count the
    // font loading and drawing as frame time.
    gFrameTimePrevious = gFrameTimeNow = gStartClock = gOpenGLRainbows->FrameClock();
    gInput->pointerHidden = gInputOption == 0 ? 1 : 0;
    std::puts("Init OK");
    return 0;
}
