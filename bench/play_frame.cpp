// One frame of Boxhop's play on the headless virtual GP2X, pacing off: the board, the squares,
// spots and blocks of level 4 (the fullest board), the avatar, the four status texts, and the
// frame step with its present, exactly as the game draws every frame (DrawBoard). Pacing off
// means no frame deadline (frame time 0) and a display refresh fast enough (20 kHz) that the
// flip's wait for the vertical blank costs a few status reads. The engine starts as the program
// does; the game's pictures are read from the game's build folder (../game beside bench/).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "game/board.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/level_setup.h"
#include "platform/vgp2x/device.h"

namespace {

bool StartGameOnce() {
    static const bool started = [] {
        vgp2x::Settings settings;
        settings.frontEnd = vgp2x::FrontEndKind::kHeadless;
        settings.logPath = "/dev/null";
        settings.refreshHz = 20000.0;
        vgp2x::Device::Configure(settings);
        gScreenWidth = 320;
        gScreenHeight = 240;
        gFrameRate = 60;
        gInputOption = 1;
        gFullScreen = 1;
        if (InitEngine(0, 0, "", 0, "Boxhop") != 0) return false;
        if (chdir("../game") != 0) return false;  // InitEngine went into the program's folder
        LoadGameResources();
        gControlMode = 0;  // no waits for the player: the level's intro passes at once
        gLevel = 4;
        StartLevel();
        gOpenGLRainbows->frameTime = 0.0;
        std::fflush(stdout);
        return true;
    }();
    return started;
}

void BM_PlayFrame(benchmark::State& state) {
    if (!StartGameOnce()) {
        state.SkipWithError("the engine or the game's pictures (build the boxhop target) are missing");
        return;
    }
    for (auto _ : state) DrawBoard();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
