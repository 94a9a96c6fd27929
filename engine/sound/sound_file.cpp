// Sound and music files opened by the engine itself (see sound_file.h).
#include "engine/sound/sound_file.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/host/regular_file.h"

namespace {

// The music kind a file's extension names, as the mixer guesses it from a name; MUS_NONE leaves
// it to the mixer's look at the first bytes.
Mix_MusicType MusicTypeOfName(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strchr(dot, '/')) return MUS_NONE;
    struct Extension {
        const char* name;
        Mix_MusicType type;
    };
    static const Extension kExtensions[] = {
        {"WAV", MUS_WAV}, {"MID", MUS_MID},  {"MIDI", MUS_MID}, {"KAR", MUS_MID}, {"OGG", MUS_OGG},
        {"FLAC", MUS_FLAC}, {"MPG", MUS_MP3}, {"MPEG", MUS_MP3}, {"MP3", MUS_MP3}, {"MAD", MUS_MP3},
    };
    for (const Extension& e : kExtensions) {
        if (strcasecmp(dot + 1, e.name) == 0) return e.type;
    }
    return MUS_NONE;
}

}  // namespace

SDL_RWops* OpenSoundFile(const char* path) {
    int error = 0;
    const int fd = OpenRegular(path, error);
    if (fd < 0) {
        SDL_SetError("Couldn't open '%s': %s", path, std::strerror(error));
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        SDL_SetError("Couldn't open '%s'", path);
        close(fd);
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file, 1);
    if (!stream) std::fclose(file);
    return stream;
}

Mix_Music* LoadMusicFile(const char* path) {
    SDL_RWops* stream = OpenSoundFile(path);
    if (!stream) return nullptr;
    return Mix_LoadMUSType_RW(stream, MusicTypeOfName(path), 1);  // the stream is freed with the music
}
