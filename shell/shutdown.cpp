// The shutdown: releases the engine services in their order, then writes back a changed INI
// store, closes the open file channels and writes back a changed line file, then ends the
// network session (it may wait a bounded time for its peers, so the saves come first), before
// the process is replaced by the menu (where no exit clean-up would run) and while the exit
// status can still tell of a failure: one of them failing makes runtime error 3 the error the program ends on
// (unless it ends on one already). The 3D context and the drawing surface stay. Safe to call again: it then only prints.
// Its trace on a closed standard output fails quietly and the saves still run; after a quit its
// output is bounded (quit_output.h), so an output that does not drain costs the saves at most a
// short wait.
#include <cstdio>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "shell/engine_lifecycle.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_services.h"
#include "net/network_session.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/archive/shoebox.h"
#include "runtime/lib/core_startup.h"
#include "runtime/lib/runtime_error.h"
#include "runtime/string/basic_string.h"

void ShutdownEngine() {
    // From here the program is ending by its own way: a quit signal's grace must not cut the saves.
    vgp2x::EndUnderWay();
    std::puts("shutdown");
    std::fflush(stdout);
    ReleaseMusic();
    delete gOpenGLRainbows;
    gOpenGLRainbows = nullptr;
    if (gInput) {
        gInput->Close();
        delete gInput;
        gInput = nullptr;
    }
    ReleaseSoundSlotsAndAudio();
    delete gMusicShoebox;
    gMusicShoebox = nullptr;
    delete gGeneralShoebox;
    gGeneralShoebox = nullptr;
    if (!FlushCoreFiles()) NoteFailedEnd();
    // After the saves: ending a session waits (boundedly) for its peers to take its last texts.
    CloseNetworkSession();
}

void EndProgramAndExecute(const BasicString& path) {
    ShutdownEngine();
    vgp2x::Execl(path.CStr(), path.CStr());
    std::printf("failed to call: %s\n", path.CStr());
    EndProgramNormally();
}
