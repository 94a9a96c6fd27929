// Which commands the game calls (see game_commands.h).
#include "game/game_commands.h"

GameCommands& EngineGameCommands();  // engine_game_commands.cpp

namespace {
GameCommands* gGameCommandsInUse = nullptr;
}

GameCommands& Commands() {
    return gGameCommandsInUse != nullptr ? *gGameCommandsInUse : EngineGameCommands();
}

void UseGameCommands(GameCommands* commands) { gGameCommandsInUse = commands; }
