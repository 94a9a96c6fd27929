// The engine commands the game uses, behind one small interface: the game knows the engine only
// through these calls. The program binds them to the engine's command wrappers
// (engine_game_commands.cpp); the game's tests bind a scripted stand-in.
#pragma once

#include "runtime/string/basic_string.h"

class GameCommands {
public:
    virtual ~GameCommands() = default;

    // Graphics: the background is freed and the back buffer cleared; sprites and texts drawn at
    // their top-left corner with the current font; the pixel-exact overlap of two sprites.
    virtual void ClearBackBuffer() = 0;
    virtual void DrawSpriteAt(double slot, double x, double y) = 0;
    virtual void DrawTextAt(const BasicString& text, double x, double y) = 0;
    virtual bool SpritesOverlapAt(double slot1, double x1, double y1, double slot2, double x2,
                                  double y2) = 0;
    // Ends the frame: presents it, paces it and starts the next on the background picture.
    virtual void FinishFrame() = 0;

    // Loading (a missing file leaves the slot empty, the built-in font, or no background).
    virtual void LoadSprite(const char* file, double slot) = 0;
    virtual void LoadFont(const char* file, double slot) = 0;
    virtual void SelectFont(double slot) = 0;
    virtual void LoadBackground(const char* file) = 0;

    // Input, polled when asked: a key by its scan code, the pointer, and the blocking waits.
    virtual bool IsKeyDown(double code) = 0;
    virtual void ReadPointer(double* x, double* y, double* button1, double* button2) = 0;
    virtual void WaitForKey() = 0;
    virtual void WaitForPointerPress() = 0;

    // Music.
    virtual void PlayMusic(const char* file) = 0;
    virtual void SetMusicVolume(double volume) = 0;

    // The platform query ("DEVICE" answers the model) and the normal end of the program.
    virtual BasicString QueryPlatform(const char* key) = 0;
    virtual void EndProgramNormally() = 0;
};

// The commands the game calls: the engine's unless a test put others in place.
GameCommands& Commands();
// Puts commands in place (nullptr: the engine's again). The caller keeps ownership.
void UseGameCommands(GameCommands* commands);
