// A stand-in for the engine's commands in the game's tests: it records every frame (texts and
// sprites drawn, whether it began on a cleared screen) and every wait, load and music call, and
// answers key, pointer and overlap queries from the test's script. Sprites overlap when their
// opaque rectangles share a pixel: pieces are 20 x 20 with a one-pixel transparent border, as
// the game's own pictures are.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_commands.h"

struct DrawnText {
    std::string text;
    double x, y;
};

struct DrawnSprite {
    int slot;
    double x, y;
};

struct FrameRecord {
    bool cleared = false;  // a ClearBackBuffer came before the frame's drawing
    std::vector<DrawnText> texts;
    std::vector<DrawnSprite> sprites;
    bool HasText(const std::string& text, double x, double y) const;
    bool HasText(const std::string& text) const;
};

// Thrown to leave the game's loops once a test has seen what it needs.
struct StopRun {};
// Thrown by the stand-in's EndProgramNormally.
struct ProgramEndedNormally {};

class ScriptedCommands : public GameCommands {
public:
    // Puts itself in place of the engine's commands and the game state to its start values.
    ScriptedCommands();
    ~ScriptedCommands() override;

    // ---- the script
    std::set<int> heldKeys;                // keys down whenever no schedule entry applies
    double pointerX = 400, pointerY = 400;
    bool pointerDown = false;
    std::string device = "F100";           // the "DEVICE" answer
    // Called after every presented frame and at every wait (with the wait's name).
    std::function<void(ScriptedCommands&)> onFrame;
    std::function<void(ScriptedCommands&, const std::string& wait)> onWait;
    int frameLimit = 200000;  // a runaway loop ends the test with StopRun

    // Keys per frame from the current frame on: schedule[i] holds during frame count + i.
    void ScheduleKeys(const std::vector<std::set<int>>& schedule);

    // ---- what was recorded
    std::vector<FrameRecord> frames;      // presented frames
    FrameRecord building;                 // the frame being drawn
    std::vector<std::string> events;      // waits, loads, music, volume, clears, in order
    int FrameCount() const { return static_cast<int>(frames.size()); }
    int CountEvents(const std::string& prefix) const;
    const FrameRecord& LastFrame() const { return frames.back(); }
    // The last presented frame that shows text, nullptr when none.
    const FrameRecord* LastFrameWith(const std::string& text) const;

    // ---- GameCommands
    void ClearBackBuffer() override;
    void DrawSpriteAt(double slot, double x, double y) override;
    void DrawTextAt(const BasicString& text, double x, double y) override;
    bool SpritesOverlapAt(double slot1, double x1, double y1, double slot2, double x2, double y2) override;
    void FinishFrame() override;
    void LoadSprite(const char* file, double slot) override;
    void LoadFont(const char* file, double slot) override;
    void SelectFont(double slot) override;
    void LoadBackground(const char* file) override;
    bool IsKeyDown(double code) override;
    void ReadPointer(double* x, double* y, double* button1, double* button2) override;
    void WaitForKey() override;
    void WaitForPointerPress() override;
    void PlayMusic(const char* file) override;
    void SetMusicVolume(double volume) override;
    BasicString QueryPlatform(const char* key) override;
    void EndProgramNormally() override;

private:
    void Wait(const std::string& name);
    std::vector<std::set<int>> schedule_;
    int scheduleStart_ = 0;
};
