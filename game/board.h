// Board drawing: one frame of the play with the board, squares, spots, doors, avatar, blocks,
// the touch cursor and the status column (score, lives, target, volume), then the frame step.
#pragma once

void DrawBoard();
