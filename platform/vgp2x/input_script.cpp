// Parsing and stepping of the headless input script (see input_script.h).
#include "platform/vgp2x/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/vgp2x/device_log.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/stick_lever.h"

namespace vgp2x {

namespace {

// At most this many wrong lines are listed one by one; any beyond it are counted and summed up in
// one closing line.
constexpr int kListedErrors = 50;
// Shown back when a word names no button; the table in ButtonByName is what decides which names
// are accepted.
constexpr const char* kButtonNames =
    "UP DOWN LEFT RIGHT UPLEFT UPRIGHT DOWNLEFT DOWNRIGHT START SELECT A B X Y L R VOLUP VOLDOWN STICK";

// Each char is cast to unsigned char before std::tolower, since a negative char value (a byte
// above 0x7F) is undefined input for it.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A whole token as an unsigned number (decimal or 0x hex) no larger than limit.
bool ParseUnsigned(const std::string& token, uint32_t limit, uint32_t* out) {
    // strtoul takes a leading minus and wraps the value, so a sign is refused outright; "-0" would
    // otherwise read as 0.
    if (token.empty() || token[0] == '-') return false;
    char* end = nullptr;
    // errno is cleared so that an ERANGE seen below comes from this call alone.
    errno = 0;
    // Base 0 picks the base from the prefix: "0xF800" is hex, "63488" decimal, and a leading 0
    // means octal, so "010" reads as 8.
    unsigned long v = std::strtoul(token.c_str(), &end, 0);
    // Trailing characters fail the whole token ("12px"), as does any value over limit: with limit
    // 319, "320" is refused.
    if (*end != '\0' || errno != 0 || v > limit) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// A linear, case-insensitive match against a fixed table; 0 means no match, which Parse's button
// check takes as an unknown name.
uint32_t ButtonByName(const std::string& name) {
    struct Entry {
        const char* name;
        uint32_t bits;
    };
    static const Entry kButtons[] = {
        {"up", kButtonUp},         {"down", kButtonDown},           {"left", kButtonLeft},
        {"right", kButtonRight},   {"upleft", kButtonUpLeft},       {"upright", kButtonUpRight},
        {"downleft", kButtonDownLeft}, {"downright", kButtonDownRight}, {"start", kButtonStart},
        {"select", kButtonSelect}, {"a", kButtonA},                 {"b", kButtonB},
        {"x", kButtonX},           {"y", kButtonY},                 {"l", kButtonL},
        {"r", kButtonR},           {"volup", kButtonVolUp},         {"voldown", kButtonVolDown},
        {"stick", kButtonStickPress},
    };
    const std::string lower = Lower(name);
    for (const Entry& e : kButtons) {
        if (lower == e.name) return e.bits;
    }
    return 0;
}

// All state is reset first, so a second Parse starts clean; on failure no commands are kept and
// the model is back to kAny.
bool InputScript::Parse(const std::string& text, std::string* error) {
    commands_.clear();
    next_ = 0;
    state_ = State::kIdle;
    model_ = ScriptModel::kAny;
    modelLine_ = 0;
    std::string errors;
    int wrongLines = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment-only lines are counted too, so "line N" in messages matches the file.
        ++number;
        // A '#' anywhere cuts the rest of the line, even in the middle of a word.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        ScriptCommand c{};
        c.line = number;
        // The words are rejoined with single spaces: "  tap   A  # go" is kept as "tap A".
        for (const std::string& word : w) c.text += (c.text.empty() ? "" : " ") + word;
        const std::string verb = Lower(w[0]);
        // True when exactly n words follow the verb.
        auto args = [&](size_t n) { return w.size() == n + 1; };
        auto button = [&](size_t i) {
            c.buttons = ButtonByName(w[i]);
            return c.buttons != 0;
        };
        auto coordinates = [&](size_t i) {
            uint32_t x = 0, y = 0;
            // X must lie in 0..kFrameWidth-1 and Y in 0..kFrameHeight-1; the check stops at the
            // first bad one.
            if (!ParseUnsigned(w[i], kFrameWidth - 1, &x) || !ParseUnsigned(w[i + 1], kFrameHeight - 1, &y)) return false;
            c.x = static_cast<int>(x);
            c.y = static_cast<int>(y);
            return true;
        };

        std::string problem;  // what is wrong with the line; empty when it is right
        // A word in a button's place that names none is named back, with the buttons there are.
        auto noButton = [&](const std::string& expected) {
            return "\"" + Echoed(w[1]) + "\" is no button (" + kButtonNames + "); expected: " + expected;
        };
        // The kind is set even for a wrong line; such a line never reaches commands_, so it does
        // no harm.
        if (verb == "press" || verb == "release" || verb == "tap") {
            if (!args(1)) problem = "expected: " + verb + " BUTTON";
            else if (!button(1)) problem = noButton(verb + " BUTTON");
            c.kind = verb == "press" ? ScriptCommand::kPress
                                     : verb == "release" ? ScriptCommand::kRelease : ScriptCommand::kTap;
        } else if (verb == "hold") {
            // A count of 0 is accepted here; Run then presses and releases at once.
            if (!args(2) || !ParseUnsigned(w[2], 1000000, &c.count)) problem = "expected: hold BUTTON FRAMES";
            else if (!button(1)) problem = noButton("hold BUTTON FRAMES");
            c.kind = ScriptCommand::kHold;
        } else if (verb == "touch") {
            if (!args(2) || !coordinates(1)) problem = "expected: touch X Y (inside 320 x 240)";
            c.kind = ScriptCommand::kTouch;
        } else if (verb == "untouch") {
            if (!args(0)) problem = "expected: untouch";
            c.kind = ScriptCommand::kUntouch;
        } else if (verb == "wait") {
            if (!args(1) || !ParseUnsigned(w[1], 100000000, &c.count)) problem = "expected: wait FRAMES";
            c.kind = ScriptCommand::kWait;
        } else if (verb == "waitblock") {
            if (!args(0)) problem = "expected: waitblock";
            c.kind = ScriptCommand::kWaitBlock;
        } else if (verb == "sleep") {
            if (!args(1) || !ParseUnsigned(w[1], 100000000, &c.count)) problem = "expected: sleep MILLISECONDS";
            c.kind = ScriptCommand::kSleep;
        } else if (verb == "snapshot") {
            // A '/' is refused, so the name stays a plain file inside the snapshot folder.
            if (!args(1) || w[1].find('/') != std::string::npos) problem = "expected: snapshot FILE (a plain name)";
            c.kind = ScriptCommand::kSnapshot;
            c.file = args(1) ? w[1] : std::string();
        } else if (verb == "expect") {
            // The colour is kept in count: "expect 10 20 0xF800" and "expect 10 20 63488" are the
            // same check.
            if (!args(3) || !coordinates(1) || !ParseUnsigned(w[3], 0xFFFF, &c.count)) problem = "expected: expect X Y RGB565";
            c.kind = ScriptCommand::kExpect;
        } else if (verb == "quit") {
            if (!args(0)) problem = "expected: quit";
            c.kind = ScriptCommand::kQuit;
        } else if (verb == "model") {
            // Read here, at load: the model is fixed before the engine opens the touch screen.
            const std::string name = args(1) ? Lower(w[1]) : std::string();
            const ScriptModel m = name == "f100" ? ScriptModel::kF100 : name == "f200" ? ScriptModel::kF200 : ScriptModel::kAny;
            // A second model line naming the same model is accepted and keeps the first line's
            // number; one naming the other model is an error.
            if (m == ScriptModel::kAny) problem = "expected: model F100 or model F200";
            else if (model_ != ScriptModel::kAny && model_ != m) problem = "another model than line " + std::to_string(modelLine_) + " names";
            else if (model_ == ScriptModel::kAny) {
                model_ = m;
                modelLine_ = number;
            }
        } else {
            problem = "unknown command \"" + Echoed(w[0]) + "\"";
        }
        // wrongLines keeps counting past the cap, so the summary line can give the full total;
        // model lines are never kept as commands.
        if (!problem.empty()) {
            // A file that is no script at all is not listed whole.
            if (++wrongLines <= kListedErrors) errors += "line " + std::to_string(number) + ": " + problem + "\n";
        } else if (verb != "model") commands_.push_back(c);
    }
    if (wrongLines == 0) return true;
    if (wrongLines > kListedErrors) errors += "and " + std::to_string(wrongLines - kListedErrors) + " more wrong lines\n";
    // This drops the last newline. errors cannot be empty here, because at least one wrong line
    // was listed.
    errors.pop_back();
    if (error) *error = errors;
    commands_.clear();
    model_ = ScriptModel::kAny;
    return false;
}

// Run advances next_ before it acts, so while the script waits, next_ - 1 is the command that set
// the wait.
std::string InputScript::Waiting() const {
    if (commands_.empty()) return {};
    if (state_ != State::kIdle) {
        const ScriptCommand& c = commands_[next_ - 1];
        return "waiting on script line " + std::to_string(c.line) + ": " + Echoed(c.text);
    }
    return "after the script's last line (" + std::to_string(commands_.back().line) + ")";
}

// Frames count down wait and hold, and a tap ends at the first frame after it. Then Run goes on
// from the next command.
void InputScript::FramePresented(ScriptHost& host) {
    switch (state_) {
    case State::kSleep:
        if (host.NowMicros() >= sleepEnd_) state_ = State::kIdle;
        break;
    case State::kWaitFrames:
        // The guard keeps framesLeft_ from wrapping below zero.
        if (framesLeft_ > 0) --framesLeft_;
        if (framesLeft_ == 0) state_ = State::kIdle;
        break;
    case State::kHold:
        if (framesLeft_ > 0) --framesLeft_;
        if (framesLeft_ == 0) {
            // Only the tap's or hold's own buttons are let go. After "press A" and "hold B 3", A
            // stays down.
            Hold(host, held_ & ~heldButtons_);
            state_ = State::kIdle;
        }
        break;
    case State::kTap:
        Hold(host, held_ & ~heldButtons_);
        state_ = State::kIdle;
        break;
    default:
        break;
    }
    Run(host);
}

// Only a blocked read ends a waitblock. A tap also ends here once kTapMicros of device time has
// passed: tapped at 5000 µs, it is released at a read at 105000 µs or later.
void InputScript::InputRead(ScriptHost& host, bool blocked) {
    if (state_ == State::kWaitBlock && blocked) {
        state_ = State::kIdle;
    } else if (state_ == State::kSleep && host.NowMicros() >= sleepEnd_) {
        state_ = State::kIdle;
    } else if (state_ == State::kTap && host.NowMicros() - tapStart_ >= kTapMicros) {
        Hold(host, held_ & ~heldButtons_);
        state_ = State::kIdle;
    }
    Run(host);
}

// Every change sends the whole button word, with the arrows turned into one lever by
// StickOfArrows.
void InputScript::Hold(ScriptHost& host, uint32_t buttons) {
    held_ = buttons;
    host.SetButtons(StickOfArrows(held_));
}

// Runs commands until one has to wait for frames, device time or the engine.
void InputScript::Run(ScriptHost& host) {
    // This stops at the first command that leaves a non-idle state, or after the last command.
    while (state_ == State::kIdle && next_ < commands_.size()) {
        const ScriptCommand& c = commands_[next_++];
        switch (c.kind) {
        case ScriptCommand::kPress:
            Hold(host, held_ | c.buttons);
            break;
        case ScriptCommand::kRelease:
            Hold(host, held_ & ~c.buttons);
            break;
        case ScriptCommand::kTap:
            Hold(host, held_ | c.buttons);
            // Only this command's buttons are recorded, so a button that was already pressed is
            // also released when the tap ends.
            heldButtons_ = c.buttons;
            tapStart_ = host.NowMicros();
            state_ = State::kTap;
            break;
        case ScriptCommand::kHold:
            Hold(host, held_ | c.buttons);
            heldButtons_ = c.buttons;
            framesLeft_ = c.count;
            state_ = c.count > 0 ? State::kHold : State::kIdle;
            // With hold 0, the press and the release both reach SetButtons within this one step.
            if (c.count == 0) Hold(host, held_ & ~c.buttons);
            break;
        case ScriptCommand::kTouch:
            host.SetStylus(true, c.x, c.y);
            break;
        case ScriptCommand::kUntouch:
            host.SetStylus(false, 0, 0);
            break;
        case ScriptCommand::kWait:
            framesLeft_ = c.count;
            // wait 0 leaves the state idle, so it has no effect.
            if (c.count > 0) state_ = State::kWaitFrames;
            break;
        case ScriptCommand::kWaitBlock:
            state_ = State::kWaitBlock;
            break;
        case ScriptCommand::kSleep:
            // The milliseconds are widened to 64 bits before scaling, since 100000000 ms is 1e11
            // µs, more than 32 bits hold; "sleep 250" ends 250000 µs from now.
            sleepEnd_ = host.NowMicros() + uint64_t{c.count} * 1000u;
            if (c.count > 0) state_ = State::kSleep;
            break;
        case ScriptCommand::kSnapshot:
            // The result is not checked here; the headless host ends the run itself when a
            // snapshot fails.
            host.SaveSnapshot(c.file);
            break;
        case ScriptCommand::kExpect: {
            uint16_t pixel = 0;
            const bool shown = host.ShownPixel(c.x, c.y, &pixel);
            // When nothing has been shown, pixel stays 0 and the check fails with "nothing shown,
            // taken as 0x0000".
            if (!shown || pixel != c.count) {
                char text[160];
                std::snprintf(text, sizeof text, "line %d: expected pixel %d,%d to be 0x%04X, %s 0x%04X", c.line, c.x,
                              c.y, c.count, shown ? "it is" : "nothing shown, taken as", pixel);
                host.Fail(text);
            }
            break;
        }
        case ScriptCommand::kQuit:
            // Both volume keys are added to what is held, and nothing in the script releases them
            // later.
            Hold(host, held_ | kButtonVolUp | kButtonVolDown);
            break;
        }
    }
}

}  // namespace vgp2x
