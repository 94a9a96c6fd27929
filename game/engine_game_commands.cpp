// The game's commands bound to the engine: its graphics, loading, input, music and platform
// commands and the frame step. Graphics and loading go to the 2D device the way the language's
// wrappers do (numbers truncated to integers, coordinates rounded to floats, names resolved
// through the general packed-archive record).
#include <cstdio>
#include <string>

#include "engine/commands/input_commands.h"
#include "engine/commands/sound_commands.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/shell/engine_lifecycle.h"
#include "engine/shell/engine_settings.h"
#include "engine/shell/startup_commands.h"
#include "game/game_commands.h"
#include "runtime/archive/shoebox.h"
#include "runtime/lib/integer_convert.h"
#include "runtime/lib/platform_query.h"
#include "runtime/lib/runtime_error.h"

namespace {

float ToFloat(double value) { return static_cast<float>(value); }

// The name as the general archive record resolves it; false when it is found nowhere.
bool ResolveFile(const char* name, std::string& path) {
    return ResolveShoeboxFile(gGeneralShoebox, name, path) != 0;
}

class EngineCommands final : public GameCommands {
public:
    void ClearBackBuffer() override { StartupClearBackBuffer(); }

    void DrawSpriteAt(double slot, double x, double y) override {
        gOpenGLRainbows->DrawSprite(ToInt32(slot), ToFloat(x), ToFloat(y));
    }

    void DrawTextAt(const BasicString& text, double x, double y) override {
        StartupDrawText(text.CStr(), ToFloat(x), ToFloat(y));
    }

    bool SpritesOverlapAt(double slot1, double x1, double y1, double slot2, double x2,
                          double y2) override {
        return gOpenGLRainbows->SpritesOverlap(ToInt32(slot1), ToInt32(slot2), ToInt32(x1),
                                               ToInt32(y1), ToInt32(x2), ToInt32(y2)) != 0;
    }

    void FinishFrame() override { ::FinishFrame(); }

    void LoadSprite(const char* file, double slot) override {
        const int32_t n = ToInt32(slot);
        gOpenGLRainbows->FreeSprite(n);
        std::string path;
        if (!ResolveFile(file, path)) {
            std::printf("LOADSPRITE: failed to open file: %s\n", file);
            return;
        }
        gOpenGLRainbows->LoadSpriteFile(n, path.c_str(), static_cast<int32_t>(gOpenGLRainbows->transparentColour));
    }

    void LoadFont(const char* file, double slot) override { StartupLoadFont(file, ToInt32(slot)); }

    void SelectFont(double slot) override {
        const int32_t n = ToInt32(slot);
        gCurrentFont = n >= 31 ? 31 : (n <= 0 ? 0 : n);
    }

    void LoadBackground(const char* file) override {
        std::puts("Loadbmp");
        std::puts("Shoeboxing");
        std::string path;
        if (!ResolveFile(file, path)) {
            std::puts("failed");
        } else {
            std::puts("OK?");
            if (gOpenGLRainbows->LoadVirtualScreen(0, path.c_str())) {
                gOpenGLRainbows->DrawVirtualScreen(0);
                return;
            }
        }
        StartupClearBackBuffer();
    }

    bool IsKeyDown(double code) override { return ::IsKeyDown(code) != 0; }

    void ReadPointer(double* x, double* y, double* button1, double* button2) override {
        ::ReadPointer(*x, *y, *button1, *button2);
    }

    void WaitForKey() override { ::WaitForKey(); }
    void WaitForPointerPress() override { ::WaitForPointerPress(); }

    void PlayMusic(const char* file) override { PLAYMUSIC(BasicString(file)); }
    void SetMusicVolume(double volume) override { ::SetMusicVolume(volume); }

    BasicString QueryPlatform(const char* key) override {
        BasicString query(key);
        return ::QueryPlatform(query);
    }

    void EndProgramNormally() override { ::EndProgramNormally(); }
};

}  // namespace

GameCommands& EngineGameCommands() {
    static EngineCommands commands;
    return commands;
}
