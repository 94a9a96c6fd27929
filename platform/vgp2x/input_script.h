// The headless input script: one command a line, '#' starts a comment, names in any case.
//
//   press BUTTON          hold a button down          release BUTTON   let it go
//   tap BUTTON            press, then release after the next frame or after 100 ms of device
//                         time, whichever comes first (a blocking wait presents no frames)
//   hold BUTTON N         press for N frames, then release
//   touch X Y             put the stylus down at screen pixel (X, Y)   untouch   lift it
//   wait N                let N frames be presented
//   waitblock             wait until the engine blocks in a wait (says it waits for input and
//                         has presented nothing since)
//   sleep MS              let MS milliseconds of device time pass (seen at frames and input
//                         reads), so a touch or a key can be held through a blocking wait
//   snapshot FILE         save the shown frame as a PNG (in the snapshot folder)
//   expect X Y COLOUR     the shown frame's pixel (X, Y) must be RGB565 COLOUR (0xF800, 63488)
//   quit                  hold both volume keys, the engine's quit combination
//   model F100|F200       the model the script plays on: the run becomes that model, and a
//                         VGP2X_MODEL naming another is an error (read when the script loads)
//
// BUTTON is one of UP DOWN LEFT RIGHT UPLEFT UPRIGHT DOWNLEFT DOWNRIGHT START SELECT A B X Y L R
// VOLUP VOLDOWN STICK. The script advances on the engine's own thread, at every presented frame
// and every input read. Its buttons reach the program as the window's keys do: UP, DOWN, LEFT and
// RIGHT held together are the stick's one lever (stick_lever.h), and a tap no read saw while it
// was down is kept for a look at that button (button_latch.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vgp2x {

// What the script acts on.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual void SetButtons(uint32_t word) = 0;
    virtual void SetStylus(bool down, int x, int y) = 0;
    virtual bool SaveSnapshot(const std::string& file) = 0;
    // The shown frame's pixel; false when nothing has been shown.
    virtual bool ShownPixel(int x, int y, uint16_t* pixel) = 0;
    // An expectation failed (the headless front end ends the run).
    virtual void Fail(const std::string& message) = 0;
    // Device time in microseconds (without moving it).
    virtual uint64_t NowMicros() = 0;
};

struct ScriptCommand {
    enum Kind { kPress, kRelease, kTap, kHold, kTouch, kUntouch, kWait, kWaitBlock, kSleep, kSnapshot, kExpect, kQuit };
    Kind kind;
    uint32_t buttons = 0;  // button bits
    int x = 0, y = 0;
    uint32_t count = 0;    // frames, milliseconds of sleep, or the colour of expect
    std::string file;
    int line = 0;
    std::string text;      // the line as written, without its comment
};

enum class ScriptModel { kAny, kF100, kF200 };

// Button bits of a name (case-insensitive); 0 when unknown.
uint32_t ButtonByName(const std::string& name);

class InputScript {
public:
    // Parses text; when any line is wrong returns false with "line N: ..." in *error for each
    // wrong line, one a line.
    bool Parse(const std::string& text, std::string* error);
    // The model the script's model line names (kAny without one) and that line's number.
    ScriptModel model() const { return model_; }
    int modelLine() const { return modelLine_; }

    // Events from the engine's thread.
    void FramePresented(ScriptHost& host);
    void InputRead(ScriptHost& host, bool blocked);

    bool Finished() const { return next_ >= commands_.size() && state_ == State::kIdle; }
    // What the script waits on ("waiting on script line 7: waitblock"), or that it has ended;
    // empty for an empty script.
    std::string Waiting() const;

private:
    enum class State { kIdle, kWaitFrames, kWaitBlock, kSleep, kTap, kHold };
    void Run(ScriptHost& host);
    // The buttons the script holds now, its arrows as the stick's one lever (stick_lever.h).
    void Hold(ScriptHost& host, uint32_t buttons);

    std::vector<ScriptCommand> commands_;
    ScriptModel model_ = ScriptModel::kAny;
    int modelLine_ = 0;
    size_t next_ = 0;
    State state_ = State::kIdle;
    uint32_t framesLeft_ = 0;
    uint32_t held_ = 0;         // what the script holds
    uint32_t heldButtons_ = 0;  // what its tap or hold lets go of
    uint64_t tapStart_ = 0;
    uint64_t sleepEnd_ = 0;  // device time at which a sleep ends
};

// How long a tap holds its button when no frame comes first.
constexpr uint64_t kTapMicros = 100000;

}  // namespace vgp2x
