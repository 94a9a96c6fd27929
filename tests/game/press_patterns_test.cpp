// Presses as a player makes them, through the headless script into the real boxhop: each read of
// the buttons finds them as they are, plus a press no read saw, once, to a read of its own button
// on the screen and at the moment it was made, or not at all. One row a pattern: the script from
// the start, and what the shots it saved must show, or the run they must match screen for
// screen: the same script without the extra press (marked {with|without} in the row's text).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "boxhop_run.h"
#include "boxhop_scripts.h"
#include "level_routes.h"

namespace {

struct PressPattern {
    const char* name;
    std::string script;
    // A script whose run shows the same shots and ends the same way; "" for none.
    std::string same;
    // "" when the run's shots show what they must, else what differs; empty for none.
    std::function<std::string(const BoxhopProgram&, const BoxhopRun&)> check;
    const char* model = "F100";
    const char* settings = "";  // more device settings, "NAME=value " each
};

void PrintTo(const PressPattern& row, std::ostream* out) { *out << row.name; }

// `text` with each {with|without} as the run with the extra press (with) or without it.
std::string Pick(const std::string& text, bool with) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find('{', at);
        if (open == std::string::npos) return out + text.substr(at);
        const size_t bar = text.find('|', open), close = text.find('}', open);
        out += text.substr(at, open - at) + (with ? text.substr(open + 1, bar - open - 1) : text.substr(bar + 1, close - bar - 1));
        at = close + 1;
    }
    return out;
}

std::string Shot(const BoxhopRun& run, const std::string& name, DecodedImage& image) {
    return run.Snapshot(name, image) ? "" : name + " missing (exit status " + std::to_string(run.status) + ")";
}

// The menu's selector on row 1 to 4.
std::string SelectorOn(const BoxhopProgram& program, const BoxhopRun& run, const std::string& name, int row) {
    static const int kRows[] = {174, 189, 204, 219};
    DecodedImage shot;
    const std::string missing = Shot(run, name, shot);
    if (!missing.empty()) return missing;
    const std::string mismatch = PictureMismatch(program, shot, "select.bmp", 75, kRows[row - 1]);
    return mismatch.empty() ? "" : name + ": not on row " + std::to_string(row) + ": " + mismatch;
}

// Two shots of the same frame (the same PNG bytes).
std::string SameShots(const BoxhopRun& run, const std::string& first, const std::string& second) {
    const std::string a = FileText(run.folder + "/" + first), b = FileText(run.folder + "/" + second);
    if (a.empty() || b.empty()) return first + " or " + second + " missing (exit status " + std::to_string(run.status) + ")";
    return a == b ? "" : first + " and " + second + " differ";
}

// Every shot `script` saves is the same frame in both runs, and both end with the same status.
std::string SameScreens(const std::string& script, const BoxhopRun& run, const BoxhopRun& same) {
    std::string differs;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("snapshot ", 0) != 0) continue;
        const std::string name = line.substr(9);
        const std::string a = FileText(run.folder + "/" + name), b = FileText(same.folder + "/" + name);
        if (b.empty()) differs += name + " missing without the press; ";
        else if (a != b) differs += name + (a.empty() ? " missing" : " differs") + "; ";
    }
    if (run.status != same.status) {
        differs += "exit status " + std::to_string(run.status) + ", without the press " + std::to_string(same.status);
    }
    return differs;
}

// The menu's first frame of a tick; the game on the first board frame of level 1.
const std::string kMenu = script::TitleToMenu(false);
const std::string kBoard = kMenu + script::MenuKey("B") + script::PassWaits(2);
// The F200's screen that waits for the stylus (the model found), waiting.
const std::string kStylusScreen = "waitblock\ntap START\nwaitblock\ntap A\nwaitblock\n";

// Ten taps of a frame each, 60 ms apart.
std::string TenTaps(const std::string& key) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "tap " + key + "\nsleep 43\n";
    return text;
}

// A row that must match the run without its extra press.
PressPattern Extra(const char* name, const std::string& text, const char* model = "F100") {
    return PressPattern{name, Pick(text, true), Pick(text, false), nullptr, model};
}

class PressPatternTest : public ::testing::TestWithParam<PressPattern> {};

TEST_P(PressPatternTest, ShowsWhatTheGameFinds) {
    BoxhopProgram program;
    ASSERT_TRUE(program.Present()) << "boxhop and its assets in " << program.GameFolder();
    const PressPattern& row = GetParam();
    const BoxhopRun run = program.Run(row.script, row.model, row.settings);
    const std::string tail = run.out.substr(run.out.size() > 1500 ? run.out.size() - 1500 : 0);
    if (row.check) {
        EXPECT_EQ(row.check(program, run), "") << tail;
    }
    if (!row.same.empty()) {
        EXPECT_EQ(SameScreens(row.script, run, program.Run(row.same, row.model, row.settings)), "") << tail;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxhop, PressPatternTest,
    ::testing::Values(
        // Two volume taps five frames apart are never both held: no quit, on the board or in a move.
        PressPattern{"VolumeTapsApartNeverQuit",
                     kBoard + "tap VOLUP\nwait 5\ntap VOLDOWN\nwait 5\nsnapshot still.png\n"
                              "tap DOWN\nwait 2\ntap VOLUP\nwait 5\ntap VOLDOWN\nwait 20\nsnapshot moved.png\nquit\n",
                     "", [](const BoxhopProgram&, const BoxhopRun& run) {
                         DecodedImage shot;
                         return Shot(run, "still.png", shot) + Shot(run, "moved.png", shot);
                     }},
        // Down, then B 60 ms later, both before the menu's look: the look at Down leaves B's
        // press for the look at B, which chooses the entry below, the instructions.
        PressPattern{"DownThenBChooseTheEntryBelow",
                     kMenu + "wait 3\ntap DOWN\nsleep 43\ntap B\nwaitblock\nsnapshot help.png\nquit\n",
                     "", [](const BoxhopProgram& program, const BoxhopRun& run) {
                         DecodedImage shot;
                         const std::string missing = Shot(run, "help.png", shot);
                         return missing.empty() ? PictureMismatch(program, shot, "help1.bmp", 0, 0) : missing;
                     }},
        // Up let go just before the menu looks, Down pressed just after: Up moves first.
        PressPattern{"UpBeforeTheLookDownAfterMovesUpFirst",
                     kMenu + "wait 8\ntap UP\nwait 1\ntap DOWN\nwait 3\nsnapshot first.png\n"
                             "wait 12\nsnapshot second.png\nquit\n",
                     "", [](const BoxhopProgram& program, const BoxhopRun& run) {
                         return SelectorOn(program, run, "first.png", 4) + SelectorOn(program, run, "second.png", 1);
                     }},
        // Ten Right taps 60 ms apart in play: no move starts more than one move after the last
        // release, so from 0.9 s after it the board stands still.
        PressPattern{"TapsInPlayEndWithinAMove",
                     kBoard + "snapshot board.png\n" + TenTaps("RIGHT") +
                         "sleep 900\nsnapshot late.png\nsleep 1000\nsnapshot later.png\nquit\n",
                     "", [](const BoxhopProgram&, const BoxhopRun& run) {
                         const std::string moved = SameShots(run, "board.png", "late.png");
                         return (moved.empty() ? std::string("the taps moved nothing; ") : "") +
                                SameShots(run, "late.png", "later.png");
                     }},
        // The same key twice on the level's two waits back to back: two keys, as START then A.
        PressPattern{"OneKeyTwiceOnBackToBackWaitsIsTwo",
                     kMenu + script::MenuKey("B") + "waitblock\ntap START\nsleep 150\ntap START\nwait 2\nsnapshot board.png\nquit\n",
                     kMenu + script::MenuKey("B") + "waitblock\ntap START\nsleep 150\ntap A\nwait 2\nsnapshot board.png\nquit\n",
                     nullptr},
        // A key the menu never reads, tapped just before B chooses New Game: the level's
        // introduction waits for a key pressed on it, the first of its two waits too.
        Extra("KeyTappedAtTheMenuNeverEndsTheIntroductionsWait",
              kMenu + "wait 7\n{tap LEFT|wait 1}\nwait 1\ntap B\nwaitblock\nsnapshot introduction.png\ntap START\n"
                      "sleep 300\nsnapshot after-one-key.png\nquit\n"),
        // Start, which play never reads, tapped on the board: "Level Complete!" waits for a key.
        Extra("KeyTappedInPlayNeverEndsLevelComplete",
              kBoard + "{tap START|wait 1}\n" + script::Steps(LevelRoutes()[0], true) +
                  "waitblock\nsnapshot complete.png\nsleep 300\nsnapshot still-complete.png\nquit\n"),
        // F200: B held through the stylus screen, whose wait saw it, and let go 60 ms into the
        // menu: no new press, no game.
        Extra("KeyHeldThroughTheStylusScreenStartsNothing",
              kStylusScreen + "{press B|}\n" + script::PassWaits(1, true).substr(std::string("waitblock\n").size()) +
                  "sleep 40\n{release B|}\nwait 30\nsnapshot menu.png\nquit\n",
              "F200"),
        // B tapped while Down is held, which moves the arrow at every look and so leaves B
        // unread, then Down let go 0.67 s later: B never acts on the entry the arrow reached.
        Extra("TapLeftUnreadWhileTheStickMovesTheMenuNeverActsLater",
              kMenu + "press DOWN\nwait 12\n{tap B|wait 1}\nwait 40\nrelease DOWN\nsleep 700\nsnapshot menu.png\nquit\n"),
        // Volume up tapped and volume down pressed before the frame's look at both (a roll over
        // the two keys): never held together, so no quit.
        Extra("RolledVolumeKeysNeverQuit",
              kMenu + "wait 3\n{press VOLUP\nrelease VOLUP|}\npress VOLDOWN\nwait 3\nrelease VOLDOWN\nwait 20\n"
                      "snapshot menu.png\nquit\n"),
        // On Instructions, B tapped, then Down, both before the look: the look acts on Down and
        // drops B, which Down overtook; the arrow moves to Quit and the game goes on.
        Extra("BThenDownMovesAndNeverConfirms",
              kMenu + script::MenuKey("DOWN") + "wait 5\n{tap B|wait 1}\nwait 1\ntap DOWN\nsleep 700\n"
                      "snapshot menu.png\nquit\n"),
        // Down held across a look with B tapped before it, Down let go after it: the look that
        // moved the arrow drops B, which never acts on the entry the arrow reached.
        Extra("TapDuringAHoldNeverActsOnTheEntryItReached",
              kMenu + "press DOWN\nwait 5\n{tap B|wait 1}\nwait 4\nrelease DOWN\nsleep 700\nsnapshot menu.png\nquit\n"),
        // One volume-down tap of a frame in the middle of a tick, which the frame step's quit
        // check sees held: the menu's look still finds it, as it finds the key held across it.
        PressPattern{"VolumeTapAtTheMenuCountsOnAnyFrame",
                     kMenu + "wait 4\ntap VOLDOWN\nwait 5\nwait 1\n" + script::MenuKey("B") + script::PassWaits(2) +
                         "snapshot board.png\nquit\n",
                     kMenu + "wait 8\npress VOLDOWN\nwait 2\nrelease VOLDOWN\n" + script::MenuKey("B") +
                         script::PassWaits(2) + "snapshot board.png\nquit\n",
                     nullptr},
        // At 20 frames a second, a one-frame Down tap three frames after the menu's look: the
        // look 0.3 s after its release still finds it.
        PressPattern{"TapCountsAtTwentyFramesASecond", kMenu + "wait 2\ntap DOWN\nwait 9\nsnapshot menu.png\nquit\n", "",
                     [](const BoxhopProgram& program, const BoxhopRun& run) {
                         return SelectorOn(program, run, "menu.png", 2);
                     },
                     "F100", "VGP2X_REFRESH_HZ=20 "},
        // Down and Right held across a look, Right let go 10 ms before Down: the stick went
        // from down-right to down, one push, one move.
        Extra("DiagonalLetGoArmByArmIsOnePush",
              kMenu + "wait 5\npress DOWN\n{press RIGHT|}\nwait 10\n{release RIGHT|}\nsleep 10\nrelease DOWN\nwait 30\n"
                      "snapshot menu.png\nquit\n")),
    [](const ::testing::TestParamInfo<PressPattern>& row) { return std::string(row.param.name); });

}  // namespace
