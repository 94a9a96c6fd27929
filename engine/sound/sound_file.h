// How sounds and music are opened: the mixer is handed a stream over a regular file the engine
// opened itself, never a name, so a FIFO or device (/dev/zero) at the name, or behind a link, is
// never waited on nor decoded for ever; the check is made on the opened file, so a name that
// changes between the look-up and the open is caught too.
#pragma once

#include <SDL_mixer.h>

// A stream over the regular file at `path` (no case look-up), closed with the stream; null when
// it is no regular file or cannot be opened.
SDL_RWops* OpenSoundFile(const char* path);

// Loads the music at `path` as the mixer's own name load would (its kind guessed from the
// extension first), through OpenSoundFile. Null, with the mixer's error set, when it fails.
Mix_Music* LoadMusicFile(const char* path);
