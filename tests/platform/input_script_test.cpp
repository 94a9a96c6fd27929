// The headless input script: what it accepts, and what it does to buttons, stylus, snapshots and
// expectations as frames are presented and the engine reads input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/input_script.h"

namespace vgp2x {
namespace {

// Stands in for the device: each call the script makes is kept in a public field, so a test reads
// back what the script did after every FramePresented or InputRead.
class RecordingHost : public ScriptHost {
public:
    // Each call replaces the whole word, so the field holds the last combination the script sent,
    // with releases and cancelled arrows already folded in.
    void SetButtons(uint32_t word) override { buttons = word; }
    void SetStylus(bool down, int x, int y) override {
        stylusDown = down;
        stylusX = x;
        stylusY = y;
    }
    // Always reports success and keeps the names in call order, so the tests see every snapshot a
    // frame asked for.
    bool SaveSnapshot(const std::string& file) override {
        snapshots.push_back(file);
        return true;
    }
    // The coordinates are ignored and every pixel reads as shownPixel, so in the expect test both
    // pixel 0,0 and pixel 1,1 read 0xF800.
    bool ShownPixel(int, int, uint16_t* pixel) override {
        *pixel = shownPixel;
        return true;
    }
    // Failures are collected rather than ending the run, so one frame can report a failed
    // expectation and still go on to quit.
    void Fail(const std::string& message) override { failures.push_back(message); }
    // Device time moves only when a test sets now; sleep and taps during a blocked wait are
    // measured against it.
    uint64_t NowMicros() override { return now; }

    uint32_t buttons = 0;
    bool stylusDown = false;
    // -1 marks a stylus the script never set.
    int stylusX = -1, stylusY = -1;
    uint16_t shownPixel = 0;
    uint64_t now = 0;
    std::vector<std::string> snapshots;
    std::vector<std::string> failures;
};

// A parse error fails the calling test with the parser's message, but the script is still returned
// so the test runs on.
InputScript Parsed(const std::string& text) {
    InputScript script;
    std::string error;
    EXPECT_TRUE(script.Parse(text, &error)) << error;
    return script;
}

// The exact button list the parser quotes after an unknown name; string-literal concatenation
// splices it into the expected messages below.
#define BUTTONS "UP DOWN LEFT RIGHT UPLEFT UPRIGHT DOWNLEFT DOWNRIGHT START SELECT A B X Y L R VOLUP VOLDOWN STICK"

TEST(InputScriptTest, RejectsMalformedLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"jump A", "line 1: unknown command \"jump\""},
        {"press", "line 1: expected: press BUTTON"},
        {"# comment\npress TRIANGLE", "line 2: \"TRIANGLE\" is no button (" BUTTONS "); expected: press BUTTON"},
        {"tap start\nrelease Circle", "line 2: \"Circle\" is no button (" BUTTONS "); expected: release BUTTON"},
        {"hold SQUARE 3", "line 1: \"SQUARE\" is no button (" BUTTONS "); expected: hold BUTTON FRAMES"},
        {"hold A", "line 1: expected: hold BUTTON FRAMES"},
        {"hold A -3", "line 1: expected: hold BUTTON FRAMES"},
        {"touch 320 10", "line 1: expected: touch X Y (inside 320 x 240)"},
        {"wait 1 2", "line 1: expected: wait FRAMES"},
        {"snapshot ../escape.png", "line 1: expected: snapshot FILE (a plain name)"},
        {"expect 1 1 0x10000", "line 1: expected: expect X Y RGB565"},
        {"quit now", "line 1: expected: quit"},
        {"sleep", "line 1: expected: sleep MILLISECONDS"},
        {"sleep 1.5", "line 1: expected: sleep MILLISECONDS"},
        {"sleep -1", "line 1: expected: sleep MILLISECONDS"},
        {"sleep 100000001", "line 1: expected: sleep MILLISECONDS"},
        {"model F300", "line 1: expected: model F100 or model F200"},
        {"model f100\nmodel F200", "line 2: another model than line 1 names"},
    };
    // A fresh script for each case, so no error or state carries over from the row before.
    for (const Case& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(InputScriptTest, EveryWrongLineIsListedAndNothingRuns) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse("press A\nfly away\nwait 1\nhold A\n\nsnapshot a/b.png # here\n", &error));
    EXPECT_EQ(error,
              "line 2: unknown command \"fly\"\n"
              "line 4: expected: hold BUTTON FRAMES\n"
              "line 6: expected: snapshot FILE (a plain name)");
    // A script that failed to parse does nothing on a frame, so the buttons stay 0.
    RecordingHost host;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, 0u);

    // A file that is no script is not listed whole.
    std::string junk;
    // 500 lines, each an unknown command; the list stops after 50 of them, and the last line of
    // the error counts the other 450.
    for (int i = 0; i < 500; ++i) junk += "\x7f\x45LF\n";
    EXPECT_FALSE(script.Parse(junk, &error));
    EXPECT_EQ(error.substr(error.rfind('\n') + 1), "and 450 more wrong lines");
}

TEST(InputScriptTest, ModelLineIsReadAtLoadAndRunsNothing) {
    InputScript plain = Parsed("press A\n");
    EXPECT_EQ(plain.model(), ScriptModel::kAny);
    // The keyword and its value are read in any case, and repeating the same model is allowed.
    // modelLine reports the first model line (3), and model lines run nothing, so the single frame
    // presses A and ends the script.
    InputScript script = Parsed("# the demo\npress A\nMODEL f100\nmodel F100\n");
    EXPECT_EQ(script.model(), ScriptModel::kF100);
    EXPECT_EQ(script.modelLine(), 3);
    RecordingHost host;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonA);
    EXPECT_TRUE(script.Finished());
}

TEST(InputScriptTest, SaysWhichLineItWaitsOn) {
    EXPECT_EQ(Parsed("").Waiting(), "");
    // The text after # is trimmed from the line Waiting quotes.
    InputScript script = Parsed("tap START   # the title\nwaitblock\nquit\n");
    RecordingHost host;
    script.FramePresented(host);
    EXPECT_EQ(script.Waiting(), "waiting on script line 1: tap START");
    script.FramePresented(host);
    EXPECT_EQ(script.Waiting(), "waiting on script line 2: waitblock");
    // A blocked read ends the waitblock, and quit then runs, leaving the script past its last
    // line.
    script.InputRead(host, true);
    EXPECT_EQ(script.Waiting(), "after the script's last line (3)");
}

TEST(InputScriptTest, ButtonNamesInAnyCase) {
    EXPECT_EQ(ButtonByName("start"), kButtonStart);
    EXPECT_EQ(ButtonByName("VolDown"), kButtonVolDown);
    EXPECT_EQ(ButtonByName("UPLEFT"), kButtonUpLeft);
    EXPECT_EQ(ButtonByName("stick"), kButtonStickPress);
    // An unknown name gives 0.
    EXPECT_EQ(ButtonByName("Z"), 0u);
}

TEST(InputScriptTest, HoldKeepsTheButtonForItsFramesThenTheScriptGoesOn) {
    // Trace: frame 1 presses A (frame 1 of 2); the read between frames changes nothing, because
    // hold counts presented frames; frame 2 keeps A; frame 3 ends the hold and runs "press B" in
    // that same frame.
    InputScript script = Parsed("hold A 2\npress B\n");
    RecordingHost host;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonA);
    script.InputRead(host, false);
    EXPECT_EQ(host.buttons, kButtonA);
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonA);
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonB) << "A released after two frames, then B pressed";
    EXPECT_TRUE(script.Finished());
}

// The arrows are the stick's one lever, as the window's keys: two neighbouring ones held are the
// diagonal, and letting one go leaves the other's direction.
TEST(InputScriptTest, ArrowsHeldTogetherAreTheirDiagonal) {
    // Trace: frame 1 holds DOWN and RIGHT, giving DownRight; frame 2 releases RIGHT, leaving Down;
    // frame 3 adds UP to the still-held DOWN, and the two opposite arrows give 0.
    InputScript script = Parsed("press DOWN\npress RIGHT\nwait 1\nrelease RIGHT\nwait 1\npress UP\n");
    RecordingHost host;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonDownRight);
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonDown);
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, 0u) << "up and down cancel";
}

TEST(InputScriptTest, TapLastsOneFrame) {
    // The tap and "wait 1" run in frame 1; frame 2 finds the tap over, and releasing START, which
    // is no longer held, still leaves 0.
    InputScript script = Parsed("tap START\nwait 1\nrelease START\n");
    RecordingHost host;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonStart);
    script.InputRead(host, false);
    EXPECT_EQ(host.buttons, kButtonStart);
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, 0u);
}

TEST(InputScriptTest, TapDuringABlockedWaitLastsOneHundredMillisecondsOfDeviceTime) {
    // The second argument of InputRead says the engine is blocked. Trace: frame 1 runs waitblock;
    // an unblocked read keeps waiting; the blocked read at 5000 ends it and taps A; A stays held
    // until exactly 5000 + kTapMicros.
    InputScript script = Parsed("waitblock\ntap A\nwait 1\n");
    RecordingHost host;
    script.FramePresented(host);
    script.InputRead(host, false);
    EXPECT_EQ(host.buttons, 0u) << "not blocked yet";
    host.now = 5000;
    script.InputRead(host, true);
    EXPECT_EQ(host.buttons, kButtonA) << "pressed for the read that is answered now";
    host.now = 5000 + kTapMicros - 1;
    script.InputRead(host, true);
    EXPECT_EQ(host.buttons, kButtonA);
    host.now = 5000 + kTapMicros;
    script.InputRead(host, true);
    EXPECT_EQ(host.buttons, 0u);
    script.FramePresented(host);
    EXPECT_TRUE(script.Finished());
}

// A blocked engine polls input without presenting, so only device time can end the touch.
TEST(InputScriptTest, SleepHoldsATouchThroughABlockingWaitForItsDeviceTime) {
    // Trace: the touch starts at 1000 and sleep 250 lasts 250000 us, ending at 251000; at 250999
    // the stylus is still down; at 251000 untouch runs and the second waitblock holds the buttons
    // at 0 until the next blocked read presses A.
    InputScript script = Parsed("waitblock\ntouch 10 20\nsleep 250\nuntouch\nwaitblock\npress A\n");
    RecordingHost host;
    script.FramePresented(host);
    host.now = 1000;
    script.InputRead(host, true);
    EXPECT_TRUE(host.stylusDown);
    for (uint64_t now : {1001u, 100000u, 250999u}) {
        host.now = now;
        script.InputRead(host, true);
        EXPECT_TRUE(host.stylusDown) << "at " << now << " us";
    }
    host.now = 251000;
    script.InputRead(host, true);
    EXPECT_FALSE(host.stylusDown) << "lifted once 250 ms have passed";
    EXPECT_EQ(host.buttons, 0u);
    script.InputRead(host, true);
    EXPECT_EQ(host.buttons, kButtonA);
    EXPECT_TRUE(script.Finished());
}

TEST(InputScriptTest, SleepAlsoEndsAtAFrameAndZeroWaitsForNothing) {
    // Trace: at now 7, sleep 0 runs straight on, B is pressed and sleep 1 starts, ending at 1007;
    // the frame at 1006 is too early, and the frame at 1007 ends the sleep and releases B.
    InputScript script = Parsed("sleep 0\npress B\nsleep 1\nrelease B\n");
    RecordingHost host;
    host.now = 7;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonB) << "sleep 0 runs straight on";
    host.now = 1006;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, kButtonB);
    host.now = 1007;
    script.FramePresented(host);
    EXPECT_EQ(host.buttons, 0u);
    EXPECT_TRUE(script.Finished());
}

TEST(InputScriptTest, TouchSnapshotExpectAndQuit) {
    // Frame 1 runs touch and wait. Frame 2 runs the rest: 0xF800 and 63488 are the same value, so
    // only the check of 0x001F fails; quit holds both volume keys.
    InputScript script = Parsed(
        "touch 10 20\nwait 1\nuntouch\nsnapshot one.png\nexpect 0 0 0xF800\nexpect 0 0 63488\n"
        "expect 1 1 0x001F\nquit\n");
    RecordingHost host;
    host.shownPixel = 0xF800;
    script.FramePresented(host);
    EXPECT_TRUE(host.stylusDown);
    EXPECT_EQ(host.stylusX, 10);
    EXPECT_EQ(host.stylusY, 20);
    script.FramePresented(host);
    EXPECT_FALSE(host.stylusDown);
    ASSERT_EQ(host.snapshots.size(), 1u);
    EXPECT_EQ(host.snapshots[0], "one.png");
    ASSERT_EQ(host.failures.size(), 1u) << "only the third expectation fails";
    EXPECT_EQ(host.failures[0], "line 7: expected pixel 1,1 to be 0x001F, it is 0xF800");
    EXPECT_EQ(host.buttons, kButtonVolUp | kButtonVolDown);
    EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace vgp2x
