// Presses as a player makes them, through the headless script into the real boxhop: each read of
// the buttons finds them as they are, plus one press per button that came and went since the
// game last looked at that button, and nothing later. One row a pattern: the script from the
// start, and what the shots it saved must show.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "boxhop_run.h"
#include "boxhop_scripts.h"

namespace {

struct PressPattern {
    const char* name;
    std::string script;
    // "" when the run's shots show what they must, else what differs.
    std::function<std::string(const BoxhopProgram&, const BoxhopRun&)> check;
};

void PrintTo(const PressPattern& row, std::ostream* out) { *out << row.name; }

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

// The menu's first frame of a tick; the game on the first board frame of level 1.
const std::string kMenu = script::TitleToMenu(false);
const std::string kBoard = kMenu + script::MenuKey("B") + script::PassWaits(2);

// Ten taps of a frame each, 60 ms apart.
std::string TenTaps(const std::string& key) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "tap " + key + "\nsleep 43\n";
    return text;
}

class PressPatternTest : public ::testing::TestWithParam<PressPattern> {};

TEST_P(PressPatternTest, ShowsWhatTheGameFinds) {
    BoxhopProgram program;
    ASSERT_TRUE(program.Present()) << "boxhop and its assets in " << program.GameFolder();
    const BoxhopRun run = program.Run(GetParam().script, "F100");
    EXPECT_EQ(GetParam().check(program, run), "") << run.out.substr(run.out.size() > 1500 ? run.out.size() - 1500 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boxhop, PressPatternTest,
    ::testing::Values(
        // Two volume taps five frames apart are never both held: no quit, on the board or in a move.
        PressPattern{"VolumeTapsApartNeverQuit",
                     kBoard + "tap VOLUP\nwait 5\ntap VOLDOWN\nwait 5\nsnapshot still.png\n"
                              "tap DOWN\nwait 2\ntap VOLUP\nwait 5\ntap VOLDOWN\nwait 20\nsnapshot moved.png\nquit\n",
                     [](const BoxhopProgram&, const BoxhopRun& run) {
                         DecodedImage shot;
                         return Shot(run, "still.png", shot) + Shot(run, "moved.png", shot);
                     }},
        // Down, then B 60 ms later, both before the menu's look: the look at Down leaves B's
        // press for the look at B, which chooses the entry below, the instructions.
        PressPattern{"DownThenBChooseTheEntryBelow",
                     kMenu + "wait 3\ntap DOWN\nsleep 43\ntap B\nwaitblock\nsnapshot help.png\nquit\n",
                     [](const BoxhopProgram& program, const BoxhopRun& run) {
                         DecodedImage shot;
                         const std::string missing = Shot(run, "help.png", shot);
                         return missing.empty() ? PictureMismatch(program, shot, "help1.bmp", 0, 0) : missing;
                     }},
        // Up let go just before the menu looks, Down pressed just after: Up moves first.
        PressPattern{"UpBeforeTheLookDownAfterMovesUpFirst",
                     kMenu + "wait 8\ntap UP\nwait 1\ntap DOWN\nwait 3\nsnapshot first.png\n"
                             "wait 12\nsnapshot second.png\nquit\n",
                     [](const BoxhopProgram& program, const BoxhopRun& run) {
                         return SelectorOn(program, run, "first.png", 4) + SelectorOn(program, run, "second.png", 1);
                     }},
        // Ten Right taps 60 ms apart in play: no move starts more than one move after the last
        // release, so from 0.9 s after it the board stands still.
        PressPattern{"TapsInPlayEndWithinAMove",
                     kBoard + "snapshot board.png\n" + TenTaps("RIGHT") +
                         "sleep 900\nsnapshot late.png\nsleep 1000\nsnapshot later.png\nquit\n",
                     [](const BoxhopProgram&, const BoxhopRun& run) {
                         const std::string moved = SameShots(run, "board.png", "late.png");
                         return (moved.empty() ? std::string("the taps moved nothing; ") : "") +
                                SameShots(run, "late.png", "later.png");
                     }}),
    [](const ::testing::TestParamInfo<PressPattern>& row) { return std::string(row.param.name); });

}  // namespace
