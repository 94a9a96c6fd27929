// GameMain, PlayLevel and the screen loop (see game_main.h). Leans on the title menu, the level
// set-ups, board drawing and moves.
#include "game/game_main.h"

#include "game/board.h"
#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/level_setup.h"
#include "game/moves.h"
#include "game/title_menu.h"

void LoadGameResources() {
    GameCommands& commands = Commands();
    // The font goes into slot 99 before that slot is made current.
    commands.LoadFont("font.bmp", 99);
    commands.SelectFont(99);
    static const struct {
        int slot;
        const char* file;
    } sprites[] = {
        {kBoardSprite, "grid1.bmp"},         {kAvatarSprite, "ava1.bmp"},
        {kBlockSprite, "block1.bmp"},        {kHomeSprite, "home1.bmp"},
        {kFinishSprite, "fin1.bmp"},         {kSpareBlockSprite, "block2.bmp"},
        {kDoorSprite, "teleport_door"},      {kCursorSprite, "cursor1.bmp"},
        {kCursorUpSprite, "cursor_up.bmp"},  {kCursorDownSprite, "cursor_down.bmp"},
        {kCursorLeftSprite, "cursor_left.bmp"}, {kCursorRightSprite, "cursor_right.bmp"},
        {kSpotSprite1, "1.bmp"},             {kSpotSprite1 + 1, "2.bmp"},
        {kSpotSprite1 + 2, "3.bmp"},         {kSpotSprite1 + 3, "4.bmp"},
    };
    // Sprites load in table order. The four spot pictures go to slots 11 to 14, one for each spot
    // value.
    for (const auto& sprite : sprites) commands.LoadSprite(sprite.file, sprite.slot);
}

Flow PlayLevel() {
    // StartLevel can end the level before any play; the level-8 screen does this by handing back
    // kTitle.
    const Flow flow = StartLevel();
    if (flow != Flow::kContinue) return flow;
    // Each pass draws one board frame and handles one input step. The loop stops when gPlaying
    // leaves 1 or a move hands back another flow.
    while (gPlaying == 1) {
        DrawBoard();
        const Flow moved = HandleMove();
        if (moved != Flow::kContinue) return moved;
    }
    return Flow::kContinue;
}

void RunGameScreens(Flow first) {
    Flow next = first;
    for (;;) {
        // kPlayLevel runs the level and kTitle runs the title menu. For example, a menu that hands
        // back kPlayLevel starts the level, and a level that ends with kTitle returns to the menu.
        // A screen that hands back kContinue ends the loop.
        const Flow ended = next == Flow::kPlayLevel ? PlayLevel() : RunTitleMenu();
        if (ended == Flow::kContinue) return;
        next = ended;
    }
}

double GameMain() {
    LoadGameResources();
    // The pointer starts at (400, 400), with level 1 and volume 0.5, before the first title
    // screen.
    gPointerY = 400;
    gLevel = 1;
    gVolume = 0.5;
    gPointerX = 400;
    RunGameScreens(Flow::kTitle);
    return 0;
}
