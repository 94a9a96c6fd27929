// Other commands: sleeps through the virtual GP2X's clock, the 2D device's millisecond clock
// against the engine's frame clocks, system(3) through the device facade, and the small queries.
#include "engine/commands/other_commands.h"

#include <cstdio>
#include <ctime>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/settings/engine_settings.h"
#include "platform/host/integer_convert.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/command_line.h"

uint8_t gOptionFlag = 1;

namespace {

int32_t gPlatformHandle = 0;  // nothing on this platform sets it

}  // namespace

void SleepMs(int32_t ms) {
    const struct timespec request = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    vgp2x::NanoSleep(&request, nullptr);  // a negative time is refused and returns at once
}

void BusyWaitMs(double ms) {
    const double target = (gOpenGLRainbows->FrameClock() - gStartClock) + ms;
    while (target > gOpenGLRainbows->FrameClock() - gStartClock) {
    }
}

double GetFrameDuration() {
    const double d = gFrameTimeNow - gFrameTimePrevious;
    return d <= 0.0 ? 1.0 : d;
}

double GetElapsedTime() { return gOpenGLRainbows->FrameClock() - gStartClock; }

double ShellCommand(BasicString& command, double wait, double, double& status) {
    const bool fullScreen = gOpenGLRainbows->fullScreenFlag != 0;
    gOpenGLRainbows->ClearFullScreenFlag();
    if (wait == 0) command.Append(" &");
    status = vgp2x::System(command.CStr());
    if (fullScreen) gOpenGLRainbows->SetFullScreenFlag();
    return 1.0;
}

BasicString GetCommandLine() { return GetCommandLineText(); }

BasicString CharacterString(double code) {
    const char text[2] = {static_cast<char>(ToUInt32(code) & 0xFFu), '\0'};
    return BasicString(text);
}

int ReportMoviesUnsupported() {
    std::puts("PLAYMOVIE + LOOPMOVIE only on Win32");
    return 0;
}

void PLAYMOVIE(const BasicString&) { ReportMoviesUnsupported(); }

void LOOPMOVIE(const BasicString&) { ReportMoviesUnsupported(); }

int32_t GetPlatformHandle() { return gPlatformHandle; }

void StoreOptionFlag(double flag) { gOptionFlag = flag != 0 ? 1 : 0; }
