// The blocking waits and the line editor in a started engine on the headless virtual GP2X, with
// the device's input script pressing buttons and touching the screen while the engine waits.
// "waitblock" goes on only once the engine sleeps between polls, so a wait that spins without
// sleeping never sees its input and is stopped by the device's watchdog.
// Each case runs in a child process of its own (death tests), since the device is made once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "shell/input_commands.h"
#include "engine/input/input_device.h"
#include "shell/engine_lifecycle.h"
#include "support/scripted_engine_child.h"
#include "support/temp_script_file.h"

namespace {

constexpr int kReturned = 0;
constexpr int kMismatch = 1;
constexpr int kEndedProgram = 0;  // the end of program finds no menu and exits with 0
constexpr int kWaitedOn = 5;      // a wait returned that should have ended the program

struct WaitCase {
    const char* name;
    const char* script;
    // Runs the wait in the started engine; "" when all is as expected.
    std::string (*run)();
    int exitCode;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

std::string KeyWait() {
    WaitForKey();
    return "";
}

// Two waits with a frame between, as a program shows its next screen: the key that ended the
// first is still down when the second begins.
std::string TwoKeyWaits() {
    WaitForKey();
    FinishFrame();
    WaitForKey();
    return "";
}

std::string KeyWaitThatMustNotReturn() {
    WaitForKey();
    _exit(kWaitedOn);
}

std::string PointerAt(int x, int y) {
    if (gInput->pointerX == x && gInput->pointerY == y) return "";
    return "pointer at " + std::to_string(gInput->pointerX) + "," + std::to_string(gInput->pointerY);
}

std::string PointerWait() {
    WaitForPointerPress();
    return PointerAt(120, 80);
}

std::string PointerWaitThatMustNotReturn() {
    WaitForPointerPress();
    _exit(kWaitedOn);
}

std::string Expect(const BasicString& got, const char* expected) {
    return std::string(got.CStr()) == expected ? "" : std::string("text \"") + got.CStr() + "\"";
}

std::string FileNameInput() { return Expect(InputFileName(), "File:, "); }

std::string LineInputKeepsTextOnEnter() {
    BasicString text("abc");
    InputLine(text, 10, 20);
    return Expect(text, "abc");
}

std::string NumberInput() {
    double value = 0;
    InputNumber(value, 0, 0);
    return value == 99.0 ? "" : "number " + std::to_string(value);
}

class BlockingWaits : public testing::TestWithParam<WaitCase> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        script_ = std::make_unique<TempScriptFile>(GetParam().script, "quorbel-waits");
        ASSERT_FALSE(script_->path().empty());
    }

    // In the child: the device with the script and a virtual time limit (a wait that never
    // ends is stopped by the watchdog), the engine started, then the case.
    [[noreturn]] void RunInChild() {
        StartScriptedEngine(script_->path(), 10, "BlockingWaits");
        script_.reset();  // read by the started device; the child's own copy goes now
        const std::string mismatch = GetParam().run();
        if (!mismatch.empty()) {
            std::fprintf(stderr, "%s\n", mismatch.c_str());
            _exit(kMismatch);
        }
        _exit(kReturned);
    }

    std::unique_ptr<TempScriptFile> script_;
};

TEST_P(BlockingWaits, EndAsTheScriptedInputSays) {
    EXPECT_EXIT(RunInChild(), testing::ExitedWithCode(GetParam().exitCode), "");
}

INSTANTIATE_TEST_SUITE_P(
    Script, BlockingWaits,
    testing::Values(
        WaitCase{"KeyWaitEndsOnAPress", "waitblock\npress START\n", KeyWait, kReturned},
        WaitCase{"KeyWaitEndsOnATap", "waitblock\ntap START\n", KeyWait, kReturned},
        // A key held into a wait, one that types nothing or one already typed, does not keep the
        // wait from sleeping between its polls; its release and the next press end it.
        WaitCase{"KeyWaitWithAHeldKeySleeps", "press X\nwaitblock\ntap START\n", KeyWait, kReturned},
        WaitCase{"TypedKeyHeldIntoTheNextWait",
                 "waitblock\npress START\nwait 1\nwaitblock\nrelease START\nsleep 50\ntap START\n", TwoKeyWaits,
                 kReturned},
        WaitCase{"KeyWaitEndsTheProgramOnQuit", "waitblock\nquit\n", KeyWaitThatMustNotReturn, kEndedProgram},
        WaitCase{"PointerWaitEndsOnATouch", "waitblock\ntouch 120 80\n", PointerWait, kReturned},
        WaitCase{"PointerReleaseWaitEndsTheProgramOnQuit", "touch 50 50\nwaitblock\nquit\n",
                 PointerWaitThatMustNotReturn, kEndedProgram},
        WaitCase{"FileNameTakesTypedCharacters", "wait 5\ntap A\nwait 2\ntap B\nwait 2\ntap START\n",
                 FileNameInput, kReturned},
        WaitCase{"EnterAtOnceKeepsTheText", "wait 5\ntap START\n", LineInputKeepsTextOnEnter, kReturned},
        WaitCase{"NumberFromTypedDigits", "wait 5\ntap STICK\nwait 2\ntap STICK\nwait 2\ntap START\n",
                 NumberInput, kReturned}),
    [](const testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.name); });

}  // namespace
