// Clearing the temporary files that killed saves left beside a target. A process looks through a
// folder once, at its first save there, and remembers the leftovers it found by target: looking
// through the folder at every save would cost a run that saves many files into one folder (a
// snapshot of every frame) time growing with the square of their number. A leftover made after
// that look, by a save killed while the run goes on, waits for a later run.
//
// The memory holds at most 4096 names a folder, beside a save's own. For leftovers beyond those it
// keeps only which targets they belong to (8 bytes a target): the first save of such a target
// looks through the folder again and takes all of its own leftovers, and those of the other
// waiting targets while there is room. So every target's own leftovers go at its save, whatever
// else the folder holds, and a run looks through a folder at most once more for each such target
// it saves.
#pragma once

#include <string>

// Removes the leftovers of earlier saves of this target whose lock can be taken (a save still
// running holds its own), never any other file.
void RemoveLeftovers(const std::string& target);
