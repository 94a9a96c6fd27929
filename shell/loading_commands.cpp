// The loading commands (loading_commands.h) and their messages. The resolved path is kept in
// a std::string of its own length, so archive temporary names of any length fit, and is then
// stored back into the caller's string.
#include "shell/loading_commands.h"

#include <cstdio>
#include <string>

#include "engine/commands/graphics_commands.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/blitter_ops.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "platform/host/integer_convert.h"
#include "runtime/archive/shoebox.h"
#include "runtime/string/basic_string.h"

namespace {

OpenGLRainbows& Device() { return *gOpenGLRainbows; }

// Resolves name through the general archive record; on success name becomes the path.
bool ResolveName(BasicString& name, std::string& path) {
    if (!ResolveShoeboxFile(gGeneralShoebox, name.CStr(), path)) return false;
    name.Assign(path.c_str());
    return true;
}

void LoadSprite(BasicString& name, int32_t slot, bool quiet, uint32_t key) {
    Device().FreeSprite(slot);
    std::string path;
    if (!ResolveName(name, path)) {
        if (!quiet) PrintSpriteLoadFailure(name.CStr());
        return;
    }
    Device().LoadSpriteFile(slot, path.c_str(), static_cast<int32_t>(key));
}

}  // namespace

void LOADSPRITE(BasicString& name, double n) { LoadSprite(name, ToInt32(n), false, Device().transparentColour); }

void LoadSpriteDefaultKey(BasicString& name, double n) {
    LoadSprite(name, ToInt32(n), true, kDefaultTransparentColour);
}

void LoadAnimation(const BasicString& name, double n, double frameWidth, double frameHeight) {
    BasicString copy(name);
    LOADSPRITE(copy, n);
    int32_t w = 0, h = 0;
    Device().GetSpriteDims(ToInt32(n), &w, &h);
    if (w > 0) Device().SetSpriteFrameSize(ToInt32(n), ToInt32(frameWidth), ToInt32(frameHeight));
}

void LoadFont(BasicString& name, double n) {
    const int32_t v = ToInt32(n);
    const int32_t slot = v >= 31 ? 31 : (v <= 0 ? 0 : v);
    gCurrentFont = slot;
    std::string path;
    if (ResolveName(name, path) && Device().LoadFontImage(slot, path.c_str())) return;
    Device().InstallBuiltinFont(slot);
}

void Loadbmp(BasicString& name) {
    std::puts("Loadbmp");
    std::puts("Shoeboxing");
    std::string path;
    if (!ResolveName(name, path)) {
        std::puts("failed");
    } else {
        std::puts("OK?");
        if (Device().LoadVirtualScreen(0, path.c_str())) {
            Device().DrawVirtualScreen(0);
            return;
        }
    }
    Device().FreeVirtualScreen(0);
    BlitterClearBackBuffer();
}

void LoadBackgroundFaded(BasicString& name) {
    std::string path;
    if (!ResolveName(name, path)) return;
    OpenGLRainbows& device = Device();
    device.CopyScreenToVirtualScreen(2);
    device.LoadVirtualScreen(1, path.c_str());
    device.FreeVirtualScreen(0);
    BlitterClearBackBuffer();
    const double end = device.FrameClock() + 1500.0;
    float t = 0.9f;
    do {
        // old x t + new x (1 - t), channel-wise and saturated, through the additive writer
        ApplyBlendFactor(t);
        device.DrawVirtualScreen(2);
        ApplyBlendFactor(1.0f - t);
        device.DrawVirtualScreen(1);
        FinishFrame();
        t = static_cast<float>((end - device.FrameClock()) / 1500.0);
    } while (t > 0.0f && t < 1.0f);
    device.FreeVirtualScreen(1);
    device.FreeVirtualScreen(2);
    device.LoadVirtualScreen(0, path.c_str());
    ApplyBlendFactor(0.0f);
    device.DrawVirtualScreen(0);
    FinishFrame();
}
