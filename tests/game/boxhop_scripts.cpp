// Input-script pieces for the whole-program tests (see boxhop_scripts.h).
#include "boxhop_scripts.h"

namespace script {

std::string Frames(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "tap SELECT\n";
    return text;
}

std::string PassWaits(int n, bool touch) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "waitblock\n";
        if (touch) {
            // Held until the wait has read it, then let go long enough for the next wait's
            // release check to see it lifted.
            text += "touch 305 235\n" + Frames(1) + "untouch\n" + Frames(1);
        } else {
            text += i % 2 == 0 ? "tap START\n" : "tap A\n";
        }
    }
    return text;
}

std::string TitleToMenu(bool touch) {
    return "waitblock\nsnapshot splash.png\ntap START\n"
           "waitblock\nsnapshot title.png\ntap A\n"
           "waitblock\nsnapshot device.png\n" +
           PassWaits(1, touch).substr(std::string("waitblock\n").size());
}

std::string MenuKey(const std::string& key) { return "wait 9\ntap " + key + "\n"; }

std::string Steps(const Moves& moves, bool lastEndsTheLevel) {
    std::string text;
    for (size_t m = 0; m < moves.size(); ++m) {
        for (int i = 0; i < moves[m].second; ++i) {
            text += "tap " + moves[m].first + "\n";
            const bool last = m + 1 == moves.size() && i + 1 == moves[m].second;
            if (!(last && lastEndsTheLevel)) text += "wait 15\n";
        }
    }
    return text;
}

std::string EnterCode(const std::string& code) {
    // Two waits on the instructions, one on the first letter; the letters follow the empty frame.
    std::string text = PassWaits(2) + "waitblock\nsnapshot first-letter.png\ntap START\n";
    for (size_t i = 0; i < code.size(); ++i) {
        const int steps = (code[i] - 'B' + 26) % 26;  // every letter starts at B
        if (steps > 0) {
            text += "hold DOWN " + std::to_string((steps - 1) * 10 + 1) + "\nwait 11\n";
        } else {
            text += "wait 1\n";
        }
        text += "tap B\n";
        if (i + 1 < code.size()) text += "wait 19\n";  // the pause between letters
    }
    return text;
}

std::string TouchSteps(const std::vector<TouchSegment>& segments) {
    std::string text;
    for (const TouchSegment& segment : segments) {
        // The pointer is read once every 32 ms: held into the middle of the last step.
        text += "touch " + std::to_string(segment.x) + " " + std::to_string(segment.y) + "\n";
        text += Frames(16 * (segment.steps - 1) + 9) + "untouch\n" + Frames(16);
    }
    return text;
}

}  // namespace script
