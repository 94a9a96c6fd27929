// StartLevel and the level set-ups, held as data: each level's intro texts and board.
// Leans on the game commands for drawing and waiting, and on the title menu's WaitForPlayer.
#include "game/level_setup.h"

#include <vector>

#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/title_menu.h"

namespace {

// One entry of a level table: which block or spot it is, and its top-left pixel.
struct Placement {
    int index;  // block 1..7 or spot 1..35
    double x, y;
    bool active = true;  // blocks only: an inactive block is placed but takes no part
};

// Everything a level's intro screen and board need: the target; the tip heading and two tip lines,
// each with its x position; the avatar, home and finish positions; and the blocks and spots the
// level places.
struct LevelLayout {
    double target;
    const char* tipHeading;
    const char* tip1;
    double tip1X;
    const char* tip2;
    double tip2X;
    double avatarX, avatarY, homeX, homeY, finishX, finishY;
    std::vector<Placement> blocks;
    std::vector<Placement> spots;
};

// Used as the second tip line by both level 1 and level 5.
const char* const kSpotsGainLives = "take away the same amount of lives";

// Levels 1 to 7, in order.
const std::vector<LevelLayout>& Layouts() {
    // Built on the first call and then kept; entry n - 1 holds level n. Each entry lists, in
    // order: target, tip heading, tip 1 and its x, tip 2 and its x, the x and y of avatar, home
    // and finish, then blocks and spots. Block 6 of level 7 sits at (600, 600) with active false,
    // so it is never drawn.
    static const std::vector<LevelLayout> layouts = {
        {8, "Tip: ", "Spots give you points but also", 25, kSpotsGainLives, 20,
         101, 101, 61, 161, 161, 61,
         {},
         {{1, 121, 81}, {10, 41, 61}, {15, 101, 201}, {17, 161, 141}}},
        {11, "Tip: ", "Push blocks back to \"S\"", 25, "to gain more (3) lives!", 20,
         101, 101, 61, 161, 161, 61,
         {{1, 101, 61}, {2, 41, 101}},
         {{1, 121, 81}, {10, 41, 61}, {11, 61, 181}, {14, 81, 21}, {15, 101, 201}, {17, 161, 141}}},
        {15, "Tip: ", "Push blocks off the sides to", 25, "teleport them across the board!", 20,
         101, 101, 61, 161, 161, 61,
         {{1, 21, 41}, {2, 161, 201}, {3, 21, 201}},
         {{1, 121, 81}, {10, 41, 61}, {11, 61, 181}, {14, 81, 21}, {15, 101, 201}, {17, 161, 141}}},
        {25, "Tip: ", "Remember to use", 20, "teleporting tactics!", 25,
         101, 121, 21, 200, 201, 121,
         {{1, 21, 21}, {2, 201, 21}, {3, 21, 41}, {4, 101, 141}, {5, 101, 161}, {6, 201, 201}},
         {{1, 201, 41}, {2, 201, 81}, {3, 121, 101}, {4, 181, 101}, {5, 201, 101}, {6, 81, 121},
          {7, 41, 41}, {8, 21, 161}, {9, 121, 121}, {10, 181, 41}, {11, 121, 141},
          {12, 21, 161}, {13, 21, 181}, {14, 41, 181}, {15, 41, 201}, {16, 61, 201},
          {17, 101, 101}, {18, 61, 121}, {19, 141, 121}, {20, 161, 121}, {21, 181, 121},
          {22, 81, 141}, {23, 181, 141}, {24, 201, 141}, {25, 201, 161}, {26, 181, 181},
          {27, 181, 201}}},
        {15, "Tip : ", "Spots give you points but also", 25, kSpotsGainLives, 20,
         121, 121, 181, 181, 81, 41,
         {{1, 81, 141}, {2, 201, 61}, {3, 61, 81}},
         {{1, 161, 141}, {2, 141, 121}, {3, 81, 121}, {4, 101, 141}, {5, 61, 141}, {6, 181, 161},
          {8, 41, 141}, {9, 121, 141}, {10, 121, 161}, {11, 61, 61}, {12, 41, 141},
          {13, 161, 181}, {14, 201, 41}, {15, 201, 81}, {16, 181, 61}, {17, 21, 181},
          {18, 61, 101}, {19, 201, 21}, {20, 61, 21}, {21, 61, 41}, {22, 121, 41},
          {23, 141, 41}, {24, 101, 61}, {25, 121, 61}, {26, 141, 61}, {27, 181, 41},
          {28, 81, 81}, {29, 181, 81}, {30, 101, 121}, {31, 201, 141}, {32, 21, 201},
          {33, 41, 201}, {34, 61, 201}, {35, 121, 201}}},
        {20, "Tip: ", "Beware of hidden spots ", 20, "underneath blocks!", 25,
         201, 21, 141, 61, 181, 41,
         {{1, 141, 21}, {2, 61, 81}, {3, 101, 161}, {4, 101, 181}},
         {{1, 21, 41}, {2, 41, 41}, {3, 101, 41}, {4, 141, 41}, {5, 61, 61}, {6, 101, 61},
          {7, 161, 21}, {8, 181, 21}, {9, 121, 61}, {10, 181, 61}, {11, 141, 201},
          {12, 161, 41}, {13, 201, 41}, {14, 201, 61}, {15, 121, 101}, {16, 161, 181},
          {17, 161, 61}, {18, 81, 161}, {19, 141, 181}, {20, 121, 61}, {21, 141, 81},
          {22, 101, 81}, {23, 21, 101}, {24, 41, 101}, {25, 61, 101}, {26, 81, 121},
          {27, 101, 141}, {28, 121, 141}, {29, 121, 161}, {30, 181, 181}, {31, 201, 181},
          {32, 101, 201}, {33, 121, 201}, {34, 181, 201}, {35, 101, 101}}},
        {18, "Tip: ", "Watch for hidden spots", 20, "underneath blocks!", 25,
         61, 141, 61, 161, 181, 41,
         {{1, 201, 21}, {2, 81, 161}, {3, 101, 161}, {4, 81, 181}, {6, 600, 600, false}},
         {{1, 61, 21}, {2, 161, 21}, {3, 181, 21}, {4, 61, 41}, {5, 161, 41}, {6, 61, 61},
          {7, 101, 161}, {8, 81, 181}, {9, 61, 81}, {10, 101, 141}, {11, 61, 181},
          {12, 101, 181}, {17, 201, 61}, {18, 61, 201}, {20, 61, 101}, {21, 61, 121},
          {22, 161, 121}, {23, 181, 121}, {24, 201, 121}, {25, 81, 141}, {26, 161, 161},
          {27, 181, 161}, {28, 201, 161}, {29, 181, 181}}},
    };
    return layouts;
}

// Returns the text followed by the number through BasicString's += for a double; "Level " and 3 is
// one example.
BasicString Joined(const char* text, double number) {
    BasicString joined(text);
    joined += number;
    return joined;
}

// Level must be within 1..7, because it indexes Layouts() directly. The routine draws the intro
// screen, waits, loads the background, then places the board and starts play.
void SetUpBoardLevel(int level) {
    GameCommands& commands = Commands();
    const LevelLayout& layout = Layouts()[level - 1];
    gTarget = layout.target;
    commands.DrawTextAt(Joined("Level ", level), 80, 40);
    commands.DrawTextAt(layout.tipHeading, 50, 60);
    commands.DrawTextAt(layout.tip1, layout.tip1X, 70);
    commands.DrawTextAt(layout.tip2, layout.tip2X, 80);
    commands.DrawTextAt(Joined("Target = ", gTarget), 90, 100);
    // LevelCode(1) is null, so level 1 shows no code line. Level 3 shows "Level Code : MEV".
    if (const char* code = LevelCode(level)) {
        BasicString line("Level Code : ");
        line += code;
        commands.DrawTextAt(line, 25, 120);
    }
    commands.FinishFrame();
    WaitForPlayer();
    // Level 1 waits one time more than the other levels.
    if (level == 1) WaitForPlayer();
    commands.LoadBackground("backdrop1.png");

    gAvatarX = layout.avatarX;
    gAvatarY = layout.avatarY;
    gHomeX = layout.homeX;
    gHomeY = layout.homeY;
    gFinishX = layout.finishX;
    gFinishY = layout.finishY;
    // Only the listed blocks and spots are set; the rest keep kOffBoard and the inactive flag from
    // StartLevel. Level 1, for example, lists no blocks, so all seven stay off the board.
    for (const Placement& block : layout.blocks) {
        gBlockX[block.index] = block.x;
        gBlockY[block.index] = block.y;
        gBlockActive[block.index] = block.active ? 1 : 0;
    }
    for (const Placement& spot : layout.spots) {
        gSpotX[spot.index] = spot.x;
        gSpotY[spot.index] = spot.y;
    }
    // This is what keeps PlayLevel's loop running.
    gPlaying = 1;
}

// Shows level 8's code, sets the level back to 1 and returns kTitle, so no board is placed and
// gPlaying is left untouched.
Flow ShowLevel8() {
    GameCommands& commands = Commands();
    commands.DrawTextAt("Level 8 - Coming Soon!", 70, 100);
    BasicString line("Level Code : ");
    line += LevelCode(8);
    commands.DrawTextAt(line, 25, 120);
    commands.FinishFrame();
    WaitForPlayer();
    gLevel = 1;
    return Flow::kTitle;
}

// The eight set-ups, as the game names them; levels 1 to 7 share one routine over the tables.
Flow SetUpLevel1() { SetUpBoardLevel(1); return Flow::kContinue; }
// Each of these returns kContinue, so PlayLevel goes on into play.
Flow SetUpLevel2() { SetUpBoardLevel(2); return Flow::kContinue; }
Flow SetUpLevel3() { SetUpBoardLevel(3); return Flow::kContinue; }
Flow SetUpLevel4() { SetUpBoardLevel(4); return Flow::kContinue; }
Flow SetUpLevel5() { SetUpBoardLevel(5); return Flow::kContinue; }
Flow SetUpLevel6() { SetUpBoardLevel(6); return Flow::kContinue; }
Flow SetUpLevel7() { SetUpBoardLevel(7); return Flow::kContinue; }
// The only set-up that ends the level before play begins.
Flow SetUpLevel8() { return ShowLevel8(); }

}  // namespace

// Codes for levels 2 to 8, in level order. Level 4, for example, gives codes[2], "RAX". Level 1
// and any number outside 2..8 give null.
const char* LevelCode(int level) {
    static const char* const codes[] = {"JUT", "MEV", "RAX", "TOY", "WIF", "GAC", "NUD"};
    return level >= 2 && level <= 8 ? codes[level - 2] : nullptr;
}

Flow StartLevel() {
    // Resets for a fresh attempt: nine lives, no score, every block inactive, and the doors,
    // blocks and spots all moved to kOffBoard before the set-up places what the level lists. No
    // set-up here moves the doors, so they always stay off the board.
    Commands().ClearBackBuffer();
    gLives = 9;
    gScore = 0;
    for (int i = 1; i <= kBlockCount; ++i) gBlockActive[i] = 0;
    gDoorAX = gDoorAY = gDoorBX = gDoorBY = kOffBoard;
    for (int i = 1; i <= kBlockCount; ++i) gBlockX[i] = gBlockY[i] = kOffBoard;
    for (int k = 1; k <= kSpotCount; ++k) gSpotX[k] = gSpotY[k] = kOffBoard;

    using SetUp = Flow (*)();
    // Indexed by level - 1. gLevel 3 runs SetUpLevel3, which reads Layouts()[2] with target 15.
    static const SetUp setUps[] = {SetUpLevel1, SetUpLevel2, SetUpLevel3, SetUpLevel4,
                                   SetUpLevel5, SetUpLevel6, SetUpLevel7, SetUpLevel8};
    // Any other level number runs no set-up (the game never produces one).
    if (gLevel >= 1 && gLevel <= 8 && gLevel == static_cast<int>(gLevel)) return setUps[static_cast<int>(gLevel) - 1]();
    // When no set-up runs, gPlaying keeps whatever value it had.
    return Flow::kContinue;
}
