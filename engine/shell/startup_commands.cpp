// The start-up's graphics steps (see startup_commands.h), by the loading command's rules: the
// name is resolved through the general archive record, a font that does not load becomes the
// built-in one.
#include "engine/shell/startup_commands.h"

#include <string>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/blitter_ops.h"
#include "engine/shell/engine_settings.h"
#include "runtime/archive/shoebox.h"

void StartupClearBackBuffer() {
    gOpenGLRainbows->FreeVirtualScreen(0);
    BlitterClearBackBuffer();
}

void StartupLoadFont(const char* name, int32_t slot) {
    slot = slot >= 31 ? 31 : (slot <= 0 ? 0 : slot);
    gCurrentFont = slot;
    std::string path;
    if (ResolveShoeboxFile(gGeneralShoebox, name, path) && gOpenGLRainbows->LoadFontImage(slot, path.c_str())) {
        return;
    }
    gOpenGLRainbows->InstallBuiltinFont(slot);
}

void StartupDrawText(const char* text, double x, double y) {
    gOpenGLRainbows->DrawFontText(gCurrentFont, text, static_cast<float>(x), static_cast<float>(y));
}
