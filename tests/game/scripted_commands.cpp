// The scripted stand-in for the engine's commands (see scripted_commands.h).
#include "scripted_commands.h"

#include <cmath>

#include "game/game_state.h"

namespace {

// The part of a sprite that counts in overlap tests, offset from the sprite's top-left corner.
struct OpaqueRect {
    int left, top, width, height;  // relative to the sprite's corner
};

// The opaque part of each slot the rules and the menu test against.
OpaqueRect OpaqueRectOf(int slot) {
    // The cursor is 9 x 9 and the selector 24 x 14 from their corners. Every other slot is 18 x 18
    // inset by one pixel, so two 20-pixel pieces side by side never overlap.
    if (slot == kCursorSprite) return {0, 0, 9, 9};
    if (slot == kSelectorSprite) return {0, 0, 24, 14};
    return {1, 1, 18, 18};
}

}  // namespace

// Needs the exact text at the exact position. The doubles are compared with ==, so a position that
// is only close does not match.
bool FrameRecord::HasText(const std::string& text, double x, double y) const {
    for (const DrawnText& drawn : texts) {
        if (drawn.text == text && drawn.x == x && drawn.y == y) return true;
    }
    return false;
}

bool FrameRecord::HasText(const std::string& text) const {
    for (const DrawnText& drawn : texts) {
        if (drawn.text == text) return true;
    }
    return false;
}

ScriptedCommands::ScriptedCommands() {
    ResetGameState();
    UseGameCommands(this);
}

ScriptedCommands::~ScriptedCommands() { UseGameCommands(nullptr); }

// Entry 0 of the schedule applies while no further frame has been presented, and entry i after i
// more frames.
void ScriptedCommands::ScheduleKeys(const std::vector<std::set<int>>& schedule) {
    schedule_ = schedule;
    scheduleStart_ = FrameCount();
}

int ScriptedCommands::CountEvents(const std::string& prefix) const {
    int count = 0;
    for (const std::string& event : events) count += event.compare(0, prefix.size(), prefix) == 0;
    return count;
}

const FrameRecord* ScriptedCommands::LastFrameWith(const std::string& text) const {
    // Searched from the back, so the latest matching frame is returned.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if (frame->HasText(text)) return &*frame;
    }
    return nullptr;
}

// Drops anything drawn since the last presented frame, and marks the new frame as begun on a
// cleared screen.
void ScriptedCommands::ClearBackBuffer() {
    building = FrameRecord{};
    building.cleared = true;
    events.push_back("clear");
}

void ScriptedCommands::DrawSpriteAt(double slot, double x, double y) {
    building.sprites.push_back({static_cast<int>(slot), x, y});
}

void ScriptedCommands::DrawTextAt(const BasicString& text, double x, double y) {
    building.texts.push_back({text.CStr(), x, y});
}

bool ScriptedCommands::SpritesOverlapAt(double slot1, double x1, double y1, double slot2, double x2,
                                        double y2) {
    const OpaqueRect a = OpaqueRectOf(static_cast<int>(slot1));
    const OpaqueRect b = OpaqueRectOf(static_cast<int>(slot2));
    // Positions are truncated before the rectangles are placed. The strict comparisons mean
    // rectangles that only touch do not overlap. For two pieces at x 0 and 18: ax = 1, bx = 19,
    // and 19 < 1 + 18 fails. At x 17, bx = 18 and the test passes.
    const double ax = std::trunc(x1) + a.left, ay = std::trunc(y1) + a.top;
    const double bx = std::trunc(x2) + b.left, by = std::trunc(y2) + b.top;
    return ax < bx + b.width && bx < ax + a.width && ay < by + b.height && by < ay + a.height;
}

// The frame is stored before the limit check, so the frame over the limit is still recorded.
// onFrame sees the count that already includes it.
void ScriptedCommands::FinishFrame() {
    frames.push_back(building);
    building = FrameRecord{};
    if (FrameCount() > frameLimit) throw StopRun{};
    if (onFrame) onFrame(*this);
}

void ScriptedCommands::LoadSprite(const char* file, double slot) {
    events.push_back("sprite " + std::string(file) + " " + std::to_string(static_cast<int>(slot)));
}

void ScriptedCommands::LoadFont(const char* file, double slot) {
    events.push_back("font " + std::string(file) + " " + std::to_string(static_cast<int>(slot)));
}

void ScriptedCommands::SelectFont(double slot) {
    events.push_back("select font " + std::to_string(static_cast<int>(slot)));
}

void ScriptedCommands::LoadBackground(const char* file) {
    events.push_back("background " + std::string(file));
}

// The index counts frames presented since ScheduleKeys, so keys change only when a frame is
// presented. Outside the schedule, heldKeys answers.
bool ScriptedCommands::IsKeyDown(double code) {
    const int index = FrameCount() - scheduleStart_;
    if (index >= 0 && index < static_cast<int>(schedule_.size())) {
        return schedule_[index].count(static_cast<int>(code)) != 0;
    }
    return heldKeys.count(static_cast<int>(code)) != 0;
}

// The second button always reads 0.
void ScriptedCommands::ReadPointer(double* x, double* y, double* button1, double* button2) {
    *x = pointerX;
    *y = pointerY;
    *button1 = pointerDown ? 1 : 0;
    *button2 = 0;
}

// The event is recorded before onWait runs, so the hook already sees it in events.
void ScriptedCommands::Wait(const std::string& name) {
    events.push_back(name);
    if (onWait) onWait(*this, name);
}

void ScriptedCommands::WaitForKey() { Wait("wait key"); }
void ScriptedCommands::WaitForPointerPress() { Wait("wait pointer"); }

void ScriptedCommands::PlayMusic(const char* file) { events.push_back("music " + std::string(file)); }

void ScriptedCommands::SetMusicVolume(double volume) {
    events.push_back("volume " + std::to_string(volume));
}

// Only "DEVICE" is answered, from device. Any other key gets "NO_DATA".
BasicString ScriptedCommands::QueryPlatform(const char* key) {
    return std::string(key) == "DEVICE" ? BasicString(device.c_str()) : BasicString("NO_DATA");
}

// The event is recorded before the throw, so a test catching ProgramEndedNormally still sees
// "end".
void ScriptedCommands::EndProgramNormally() {
    events.push_back("end");
    throw ProgramEndedNormally{};
}
