// The game's commands bound to the engine's command wrappers: graphics, loading, input, music,
// the platform query, the frame step and the normal end.
#include "engine/commands/graphics_commands.h"
#include "shell/input_commands.h"
#include "shell/loading_commands.h"
#include "engine/commands/sound_commands.h"
#include "shell/engine_lifecycle.h"
#include "game/game_commands.h"
#include "runtime/lib/platform_query.h"
#include "runtime/lib/runtime_error.h"

namespace {

// Each override forwards to the engine's global command of the same role. It converts between the
// interface's types and the wrapper's: char pointers become BasicString, nonzero results become
// bool, and pointers become references.
class EngineCommands final : public GameCommands {
public:
    void ClearBackBuffer() override { ::ClearBackBuffer(); }
    void DrawSpriteAt(double slot, double x, double y) override { ::DrawSpriteAt(slot, x, y); }
    void DrawTextAt(const BasicString& text, double x, double y) override { ::DrawTextAt(text, x, y); }
    bool SpritesOverlapAt(double slot1, double x1, double y1, double slot2, double x2,
                          double y2) override {
        // The wrapper's result is numeric, and any nonzero value counts as an overlap.
        return ::SpritesOverlapAt(slot1, x1, y1, slot2, x2, y2) != 0;
    }
    void FinishFrame() override { ::FinishFrame(); }

    // The loaders write the resolved path into the name, so each gets a string of its own.
    void LoadSprite(const char* file, double slot) override {
        BasicString name(file);
        LOADSPRITE(name, slot);
    }
    void LoadFont(const char* file, double slot) override {
        BasicString name(file);
        ::LoadFont(name, slot);
    }
    void SelectFont(double slot) override { ::SelectFont(slot); }
    void LoadBackground(const char* file) override {
        BasicString name(file);
        Loadbmp(name);
    }

    bool IsKeyDown(double code) override { return ::IsKeyDown(code) != 0; }
    // The wrapper writes through references, so all four pointers must be non-null.
    void ReadPointer(double* x, double* y, double* button1, double* button2) override {
        ::ReadPointer(*x, *y, *button1, *button2);
    }
    void WaitForKey() override { ::WaitForKey(); }
    void WaitForPointerPress() override { ::WaitForPointerPress(); }

    // The music command is handed a temporary string built from the file name.
    void PlayMusic(const char* file) override { PLAYMUSIC(BasicString(file)); }
    void SetMusicVolume(double volume) override { ::SetMusicVolume(volume); }

    // The key gets a string of its own, and the wrapper's answer is returned by value.
    BasicString QueryPlatform(const char* key) override {
        BasicString query(key);
        return ::QueryPlatform(query);
    }
    void EndProgramNormally() override { ::EndProgramNormally(); }
};

}  // namespace

// A function-local static, built on the first call and kept until the process exits. Commands()
// falls back to it whenever no test commands are in place.
GameCommands& EngineGameCommands() {
    static EngineCommands commands;
    return commands;
}
