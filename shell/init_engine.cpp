// The engine start-up, InitEngine: every service in its fixed order, the program folder as the
// working folder, the archive records, the first frames and the "Loading..." frame in the
// built-in (then the program's own) font.
#include <string>

#include "engine/commands/graphics_commands.h"
#include "shell/loading_commands.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "shell/program_folder.h"
#include "engine/sound/sound_services.h"
#include "net/network_session.h"
#include "platform/host/integer_convert.h"
#include "runtime/archive/shoebox.h"
#include "runtime/lib/random.h"
#include "scene3d/rainbows3d.h"

int InitEngine(int32_t handle, int32_t, const char*, int32_t, const char* applicationName) {
    // Installed before anything else, so an EndProgram or a process exit during start-up still
    // runs the end-of-program steps.
    InstallEndOfProgram();

    gOpenGLRainbows = new OpenGLRainbows();
    if (!gOpenGLRainbows->InitScreen(handle, gScreenWidth, gScreenHeight, 0, gFrameRate, gVideoOption,
                                     gFullScreen != 0 ? 1 : 0)) {
        // Nothing after the screen has been created yet, and the program cannot go on.
        return -1;
    }
    gApplicationName = applicationName;
    gInput = new InputDevice();
    CreateSoundServices();
    gSession = CreateIdleSession();
    gRainbows3D = new Rainbows3D(gOpenGLRainbows);

    // The frame clock, truncated to 32 bits, seeds the random generator.
    IsaacSeed(static_cast<uint32_t>(ToInt32(gOpenGLRainbows->FrameClock())));
    if (gFullScreen != 0) {
        gOpenGLRainbows->SetFullScreenFlag();
    } else {
        gOpenGLRainbows->ClearFullScreenFlag();
    }
    gInput->Open();
    gCurrentFont = 0;

    const std::string folder = FindProgramFolder();
    // The program folder becomes the working folder, so the relative names below, such as
    // smalfont.bmp, are looked up there.
    ChangeToFolder(folder);
    gMusicShoebox = new Shoebox();
    gGeneralShoebox = new Shoebox();
    ConfigureShoeboxes(folder.c_str(), folder.c_str());

    ClearBackBuffer();
    gFrameTimeNow = gStartClock = gFrameTimePrevious = gOpenGLRainbows->FrameClock();
    gOpenGLRainbows->PresentFrame();
    gOpenGLRainbows->SetDrawArea(0, 0, 0, 0);

    double w = 0, h = 0;
    QueryScreenSize(w, h);
    BasicString noFont("");
    LoadFont(noFont, 0);
    BasicString startFont("smalfont.bmp");
    LoadFont(startFont, 0);
    double cw = 0, ch = 0;
    QueryFontCellSize(cw, ch);
    const BasicString loading("Loading...");
    // Centres the text: with w 320, cw 8 and the 10 characters of "Loading...", x is (320 - 80) *
    // 0.5 = 120.
    DrawTextAt(loading, (w - loading.LengthValue() * cw) * 0.5, (h - ch) * 0.5);
    // Presents the loading frame and resets the per-frame state; holding the quit combination here
    // already ends the program.
    FinishFrame();

    // Both frame times and the start clock restart here, so the program's first frame does not
    // count the start-up.
    gFrameTimePrevious = gFrameTimeNow = gStartClock = gOpenGLRainbows->FrameClock();
    gInput->pointerHidden = gInputOption == 0 ? 1 : 0;
    std::puts("Init OK");
    return 0;
}
