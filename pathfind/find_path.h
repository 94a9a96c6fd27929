// FindPath: the language's path command. Builds an A* planner for one call over a cost map in
// a two-dimensional NumberArray and writes the route into another NumberArray.
#pragma once

#include "runtime/array/number_array.h"

class Planner;

// Finds a route over `map` (cell (x, y) = map(x, y); values of 0 or less are blocked, others
// cost 1 + value / largest value to enter) with four-neighbour steps and heuristic weight 0..1.
// Returns the number of route cells and dimensions `result` as [count][2] with row i the i-th
// cell (x, y) from the start; 0 with `result` untouched when the call is refused (start or goal
// off the map, start equal to goal, no positive cell), and 0 with `result` emptied when no
// route exists.
double FindPath(const NumberArray& map, NumberArray& result, double weight, double startX, double startY,
                double goalX, double goalY);

// Whether the search a planner was set up for (Setup returned 1) can reach its goal: 1 yes, 0
// no, -1 when there is no memory to tell. Moves as the search makes them (inside the grid, onto
// cells not blocked, diagonals when the planner has them on); time and memory linear in the cells.
int GoalReachable(const Planner& planner);
