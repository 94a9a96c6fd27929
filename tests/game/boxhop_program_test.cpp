// Whole-program tests: the real boxhop run headless on the virtual GP2X with input scripts, as a
// player would play it; its snapshots are compared with the game's own font and pictures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "boxhop_run.h"
#include "boxhop_scripts.h"
#include "level_routes.h"

namespace {

// Level 1: the spots of 4, 3 and 1, then the flag (score 8, one life left).
const Moves kLevel1Win = {{"DOWN", 5}, {"UP", 7}, {"LEFT", 3}, {"DOWN", 1}, {"RIGHT", 4}, {"UP", 1}, {"RIGHT", 2}};
// The same three spots, then the spot of 2 as well: no lives left.
const Moves kLevel1Lose = {{"DOWN", 5}, {"UP", 7}, {"LEFT", 3}, {"DOWN", 1}, {"RIGHT", 4}, {"DOWN", 3}, {"RIGHT", 2}};

// Saves the screen once the program blocks in a wait for the player.
std::string AtWait(const std::string& shot) { return "waitblock\nsnapshot " + shot + "\n"; }
// Saves the menu's screen after a few of its frames (the menu never blocks).
std::string InMenu(const std::string& shot) { return "wait 9\nsnapshot " + shot + "\n"; }
// From the start through "New Game" by the buttons: the program then blocks on level 1's intro.
std::string NewGame() { return script::TitleToMenu(false) + script::MenuKey("B"); }
// As NewGame, then on through the intro's waits to level 1's first board frame.
std::string NewGameToBoard() { return NewGame() + script::PassWaits(2); }

// Each test runs the real program through BoxhopProgram and then checks its snapshots. SetUp fails
// the test early if the program or its assets are not in place.
class BoxhopProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.Present()) << "boxhop and its assets in " << program.GameFolder(); }

    // A snapshot of the run. A missing one ends the test as failed (an exception, since the
    // checks take the picture inline), with the end of what the program printed.
    const DecodedImage& Shot(const BoxhopRun& run, const std::string& name) {
        // The key is the run's folder plus the name, so runs sharing a snapshot name keep separate
        // pictures. operator[] creates an empty entry on the first lookup.
        std::unique_ptr<DecodedImage>& image = shots_[run.folder + "/" + name];
        if (!image) {
            auto shot = std::make_unique<DecodedImage>();
            // On a failed snapshot the entry stays empty, so a later call for the same name tries
            // again before throwing.
            if (!run.Snapshot(name, *shot)) {
                // The output is cut to its last 1500 characters; the size comparison keeps the
                // unsigned subtraction from wrapping when the output is shorter.
                throw std::runtime_error(name + " missing (exit status " + std::to_string(run.status) +
                                         "); the program printed:\n" +
                                         run.out.substr(run.out.size() > 1500 ? run.out.size() - 1500 : 0));
            }
            // Stored only once decoded, so each picture is decoded once per run and name however
            // often it is checked.
            image = std::move(shot);
        }
        // The map owns each picture through unique_ptr, so the returned reference stays valid for
        // the fixture's life even as more shots are added.
        return *image;
    }

    // The end of a run that quit through the menu or the quit keys: a normal end, with every
    // picture and the music loaded on the way.
    static void ExpectNormalEnd(const BoxhopRun& run) {
        EXPECT_EQ(run.status, 0);
        // Any of these three lines means a picture, the music or the background failed to load.
        EXPECT_EQ(run.out.find("LOADSPRITE: failed"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("PLAYMUSIC:"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("failed\n"), std::string::npos) << "the background loads";
        // Both the shutdown and the exit line must appear for a run to count as a normal end.
        EXPECT_NE(run.out.find("shutdown\n"), std::string::npos);
        EXPECT_NE(run.out.find("exit\n"), std::string::npos);
    }

    // Runs the script on the given model and expects the program to end normally.
    BoxhopRun RunToNormalEnd(const std::string& input, const std::string& model = "F100") {
        // F100 is the button model: its device screen reports touch controls disabled.
        BoxhopRun run = program.Run(input, model);
        ExpectNormalEnd(run);
        return run;
    }

    BoxhopProgram program;

private:
    // Decoded snapshots, filled only by Shot.
    std::map<std::string, std::unique_ptr<DecodedImage>> shots_;
};

// Menu entries sit 15 pixels apart at y 175, 190, 205 and 220, with the selector one pixel above:
// 174 on New Game, then 189 after one DOWN onto Instructions. B there shows three help pages, each
// passed with two waits. Back in the menu, Instructions is still chosen, so one more DOWN reaches
// Quit and B ends the program.
TEST_F(BoxhopProgramTest, TitleMenuHelpAndQuit) {
    const std::string input = script::TitleToMenu(false) + InMenu("menu.png") + "tap DOWN\n" +
                              InMenu("menu-down.png") + "tap B\n" +
                              AtWait("help1.png") + script::PassWaits(2) +
                              AtWait("help2.png") + script::PassWaits(2) +
                              AtWait("help3.png") + script::PassWaits(2) +
                              InMenu("menu-again.png") + "tap DOWN\n" + script::MenuKey("B");
    const BoxhopRun run = RunToNormalEnd(input);

    const DecodedImage& splash = Shot(run, "splash.png");
    EXPECT_PICTURE(program, splash, "gp2x-f200-quorbel-compo.png", 0, 0);
    const DecodedImage& title = Shot(run, "title.png");
    EXPECT_PICTURE(program, title, "logo.png", 0, 36);
    EXPECT_TEXT(program, title, "Press Start", 100, 210);
    EXPECT_TEXT(program, title, "v0.7", 280, 230);
    EXPECT_TEXT(program, title, "Velmora Presents", 50, 10);
    // The button model's device screen names the model and says touch is off.
    const DecodedImage& device = Shot(run, "device.png");
    EXPECT_TEXT(program, device, "F100", 70, 70);
    EXPECT_TEXT(program, device, "F100 detected - touch controls disabled", 30, 100);

    const DecodedImage& menu = Shot(run, "menu.png");
    EXPECT_PICTURE(program, menu, "logo.png", 0, 0);
    EXPECT_PICTURE(program, menu, "select.bmp", 75, 174);
    EXPECT_TEXT(program, menu, "New Game", 112, 175);
    EXPECT_TEXT(program, menu, "Instructions", 100, 190);
    EXPECT_TEXT(program, menu, "Quit", 122, 205);
    EXPECT_TEXT(program, menu, "Level Select", 100, 220);
    EXPECT_PICTURE(program, Shot(run, "menu-down.png"), "select.bmp", 75, 189);
    EXPECT_PICTURE(program, Shot(run, "help1.png"), "help1.bmp", 0, 0);
    EXPECT_PICTURE(program, Shot(run, "help2.png"), "help2.bmp", 0, 0);
    EXPECT_PICTURE(program, Shot(run, "help3.png"), "help3.bmp", 0, 0);
    EXPECT_PICTURE(program, Shot(run, "menu-again.png"), "select.bmp", 75, 189) << "the entry stays chosen";
}

// NewGame leaves the program blocked on level 1's intro, and two waits reach the board. kLevel1Win
// ends with score 8, level 1's target, so reaching the flag completes the level, and one wait on
// the complete screen leads to level 2's intro.
TEST_F(BoxhopProgramTest, LevelOneWonThenTheIntroOfLevelTwo) {
    const std::string input = NewGame() + AtWait("intro1.png") + script::PassWaits(2) + "snapshot board.png\n" +
                              script::Steps(kLevel1Win, true) + AtWait("complete.png") + script::PassWaits(1) +
                              AtWait("intro2.png") + "quit\n";
    const BoxhopRun run = RunToNormalEnd(input);

    const DecodedImage& intro = Shot(run, "intro1.png");
    EXPECT_TEXT(program, intro, "Level 1", 80, 40);
    EXPECT_TEXT(program, intro, "Tip: ", 50, 60);
    EXPECT_TEXT(program, intro, "Spots give you points but also", 25, 70);
    EXPECT_TEXT(program, intro, "take away the same amount of lives", 20, 80);
    EXPECT_TEXT(program, intro, "Target = 8", 90, 100);

    const DecodedImage& board = Shot(run, "board.png");
    EXPECT_PICTURE(program, board, "ava1.bmp", 101, 101);
    EXPECT_PICTURE(program, board, "home1.bmp", 61, 161);
    EXPECT_PICTURE(program, board, "fin1.bmp", 161, 61);
    EXPECT_PICTURE(program, board, "4.bmp", 101, 201);
    EXPECT_TEXT(program, board, "Score : 0", 240, 50);
    EXPECT_TEXT(program, board, "Lives : 9", 240, 70);
    EXPECT_TEXT(program, board, "Target : 8", 240, 90);
    // A new game shows 50%, the volume the volume-key test counts from.
    EXPECT_TEXT(program, board, "Vol : 50%", 240, 200);

    const DecodedImage& complete = Shot(run, "complete.png");
    EXPECT_TEXT(program, complete, "Level Complete!", 100, 100);
    // Pixel 0 at 10,10 shows the screen was cleared before the message was drawn.
    EXPECT_EQ(ShotPixel(complete, 10, 10), 0) << "drawn on a cleared screen";

    const DecodedImage& next = Shot(run, "intro2.png");
    EXPECT_TEXT(program, next, "Level 2", 80, 40);
    EXPECT_TEXT(program, next, "Push blocks back to \"S\"", 25, 70);
    EXPECT_TEXT(program, next, "to gain more (3) lives!", 20, 80);
    EXPECT_TEXT(program, next, "Target = 11", 90, 100);
    EXPECT_TEXT(program, next, "Level Code : JUT", 25, 120);
}

// kLevel1Lose differs from the winning route at its sixth move, DOWN 3 instead of UP 1, which also
// takes the spot of 2 and leaves no lives. Game over returns to the splash, and after START and
// two waits the menu offers New Game again.
TEST_F(BoxhopProgramTest, GameOverLeadsToANewTitleSequence) {
    const std::string input = NewGameToBoard() + script::Steps(kLevel1Lose, true) + AtWait("over.png") +
                              script::PassWaits(1) + AtWait("splash-again.png") + "tap START\n" +
                              script::PassWaits(2) + InMenu("menu.png") + "quit\n";
    const BoxhopRun run = RunToNormalEnd(input);
    const DecodedImage& over = Shot(run, "over.png");
    EXPECT_TEXT(program, over, "Game Over", 100, 100);
    // Game Over is also drawn on a cleared screen.
    EXPECT_EQ(ShotPixel(over, 10, 10), 0);
    EXPECT_PICTURE(program, Shot(run, "splash-again.png"), "gp2x-f200-quorbel-compo.png", 0, 0);
    EXPECT_TEXT(program, Shot(run, "menu.png"), "New Game", 112, 175) << "level 1 was lost";
}

// Each volume key moves the shown volume by 10 points from 50%: up twice to 70%, then down three
// times to 40%.
TEST_F(BoxhopProgramTest, VolumeKeysInPlayShowInTheStatus) {
    const std::string input = NewGameToBoard() +
                              "tap VOLUP\nsnapshot up1.png\ntap VOLUP\nsnapshot up2.png\n"
                              "tap VOLDOWN\ntap VOLDOWN\ntap VOLDOWN\nsnapshot down3.png\nquit\n";
    const BoxhopRun run = RunToNormalEnd(input);
    EXPECT_TEXT(program, Shot(run, "up1.png"), "Vol : 60%", 240, 200);
    EXPECT_TEXT(program, Shot(run, "up2.png"), "Vol : 70%", 240, 200);
    EXPECT_TEXT(program, Shot(run, "down3.png"), "Vol : 40%", 240, 200);
}

// UP from New Game selects Level Select, the last entry, and B opens the code screen. BOX is
// refused and the title sequence follows. JUT, level 2's code as its intro shows, is accepted, and
// after START and three waits the first entry reads Continue Game. The stack route then brings the
// health and safety screen, and level 2 starts over.
TEST_F(BoxhopProgramTest, CodesRefusedAndAcceptedThenStackedBlocksRestartLevelTwo) {
    // Level 2: block 2 pushed up twice, then block 1 pushed left onto it.
    const Moves stack = {{"DOWN", 1}, {"LEFT", 3}, {"UP", 2}, {"RIGHT", 4}, {"UP", 1}, {"LEFT", 3}};
    const std::string input =
        script::TitleToMenu(false) + "wait 9\ntap UP\n" + script::MenuKey("B") + AtWait("code.png") +
        script::EnterCode("BOX") + AtWait("refused.png") + "tap START\n" + script::PassWaits(2) +
        InMenu("menu-level1.png") + "tap UP\n" + script::MenuKey("B") + script::EnterCode("JUT") +
        AtWait("accepted.png") + "tap START\n" + script::PassWaits(3) + InMenu("menu-level2.png") + "tap B\n" +
        AtWait("intro2.png") + script::PassWaits(1) + script::Steps(stack, true) +
        AtWait("stacked.png") + script::PassWaits(2) + AtWait("restart.png") +
        script::PassWaits(1) + "wait 20\nsnapshot fresh.png\nquit\n";
    const BoxhopRun run = RunToNormalEnd(input);

    const DecodedImage& code = Shot(run, "code.png");
    EXPECT_TEXT(program, code, "Please enter code", 90, 40);
    EXPECT_TEXT(program, code, "Up and Down to change letter", 70, 60);
    const DecodedImage& letter = Shot(run, "first-letter.png");
    EXPECT_TEXT(program, letter, "B", 100, 100);
    EXPECT_TEXT(program, letter, "Press X or tap screen to begin", 100, 80);
    // A refused code shows no message: B ends the code's own wait and the title follows.
    EXPECT_PICTURE(program, Shot(run, "refused.png"), "gp2x-f200-quorbel-compo.png", 0, 0);
    // After the refused code the first entry still reads New Game.
    EXPECT_TEXT(program, Shot(run, "menu-level1.png"), "New Game", 112, 175);
    const DecodedImage& accepted = Shot(run, "accepted.png");
    EXPECT_TEXT(program, accepted, "JUT", 100, 100);
    EXPECT_TEXT(program, accepted, "Code for Level 2 accepted", 70, 110);
    // An accepted code turns the first entry into Continue Game, 99 pixels in.
    EXPECT_TEXT(program, Shot(run, "menu-level2.png"), "Continue Game", 99, 175);
    EXPECT_TEXT(program, Shot(run, "intro2.png"), "Level 2", 80, 40);

    const DecodedImage& stacked = Shot(run, "stacked.png");
    EXPECT_TEXT(program, stacked, "Sorry Health and Saftey says", 20, 70);
    EXPECT_TEXT(program, stacked, "you can't stack boxes. Not", 20, 80);
    EXPECT_TEXT(program, stacked, "even having Boxhop will", 20, 90);
    EXPECT_TEXT(program, stacked, "get you out of this one!", 20, 100);
    const DecodedImage& restart = Shot(run, "restart.png");
    EXPECT_TEXT(program, restart, "Level 2", 80, 40);
    EXPECT_TEXT(program, restart, "Level Code : JUT", 25, 120);
    // The step in progress goes on with the fresh level: lives 9, score 0, the blocks back.
    const DecodedImage& fresh = Shot(run, "fresh.png");
    EXPECT_TEXT(program, fresh, "Lives : 9", 240, 70);
    EXPECT_TEXT(program, fresh, "Score : 0", 240, 50);
    // The two blocks at 101,61 and 41,101 show the level's blocks were put back.
    EXPECT_PICTURE(program, fresh, "block1.bmp", 101, 61);
    EXPECT_PICTURE(program, fresh, "block1.bmp", 41, 101);
}

// Five frames into level 1, the quit keys must still give the normal end, with shutdown and exit
// printed.
TEST_F(BoxhopProgramTest, QuitKeysEndTheProgramInPlay) {
    RunToNormalEnd(NewGameToBoard() + "wait 5\nquit\n");
}

// The F200 run has touch enabled, and the touch at 80,180, held three frames, starts a new game.
// The route's third numbers 5, 7, 3, 1, 4, 1, 2 are kLevel1Win's counts, each point lying far
// toward that move's direction from the board's middle.
TEST_F(BoxhopProgramTest, LevelOnePlayedByTouch) {
    const std::vector<script::TouchSegment> route = {
        {111, 235, 5}, {111, 15, 7}, {5, 71, 3}, {51, 235, 1}, {235, 91, 4}, {131, 15, 1}, {235, 71, 2}};
    const std::string input = script::TitleToMenu(true) + "snapshot menu.png\n" + script::Frames(6) +
                              "touch 80 180\n" + script::Frames(3) + "untouch\n" +
                              AtWait("intro1.png") + script::PassWaits(2, true) +
                              "wait 2\nsnapshot board.png\n" + script::TouchSteps(route) +
                              AtWait("complete.png") + script::PassWaits(1, true) +
                              AtWait("intro2.png") + "quit\n";
    // Run on the F200 model, the touch model.
    const BoxhopRun run = RunToNormalEnd(input, "F200");
    const DecodedImage& device = Shot(run, "device.png");
    EXPECT_TEXT(program, device, "F200", 70, 70);
    EXPECT_TEXT(program, device, "F200 detected - touch controls enabled", 30, 100);
    EXPECT_TEXT(program, Shot(run, "intro1.png"), "Level 1", 80, 40);
    EXPECT_TEXT(program, Shot(run, "board.png"), "Lives : 9", 240, 70);
    EXPECT_TEXT(program, Shot(run, "complete.png"), "Level Complete!", 100, 100);
    EXPECT_TEXT(program, Shot(run, "intro2.png"), "Level 2", 80, 40);
}

// Levels 1 to 7 are played by LevelRoutes, whose entry level - 1 is that level's route. Only level
// 1's intro takes two waits. After level 7 come the level 8 screen and the splash, and the menu
// shows New Game again.
TEST_F(BoxhopProgramTest, PlaysTheWholeGameByButtonsToTheLevelEightScreen) {
    std::string input = NewGame();
    for (int level = 1; level <= 7; ++level) {
        const std::string n = std::to_string(level);
        input += AtWait("intro" + n + ".png") + script::PassWaits(level == 1 ? 2 : 1) +
                 script::Steps(LevelRoutes()[level - 1], true) + AtWait("complete" + n + ".png") +
                 script::PassWaits(1);
    }
    input += AtWait("level8.png") + script::PassWaits(1) + AtWait("splash.png") + "tap START\n" +
             script::PassWaits(2) + InMenu("menu.png") + "quit\n";
    const BoxhopRun run = RunToNormalEnd(input);

    // Entry level - 1 holds the code shown on that level's intro. Level 1 has none, so its null
    // skips the check. Level 8's code, NUD, is checked on its own screen below.
    const char* const codes[] = {nullptr, "JUT", "MEV", "RAX", "TOY", "WIF", "GAC"};
    for (int level = 1; level <= 7; ++level) {
        const std::string n = std::to_string(level);
        const DecodedImage& intro = Shot(run, "intro" + n + ".png");
        EXPECT_TEXT(program, intro, "Level " + n, 80, 40);
        if (codes[level - 1] != nullptr) {
            EXPECT_TEXT(program, intro, std::string("Level Code : ") + codes[level - 1], 25, 120);
        }
        EXPECT_TEXT(program, Shot(run, "complete" + n + ".png"), "Level Complete!", 100, 100) << "level " << n;
    }
    const DecodedImage& eight = Shot(run, "level8.png");
    // After level 7 the program shows this screen instead of an eighth board.
    EXPECT_TEXT(program, eight, "Level 8 - Coming Soon!", 70, 100);
    EXPECT_TEXT(program, eight, "Level Code : NUD", 25, 120);
    EXPECT_PICTURE(program, Shot(run, "splash.png"), "gp2x-f200-quorbel-compo.png", 0, 0);
    EXPECT_TEXT(program, Shot(run, "menu.png"), "New Game", 112, 175) << "back at level 1";
}

}  // namespace
