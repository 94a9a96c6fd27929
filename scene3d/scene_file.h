// The ";MWR" scene file: INI text whose [textures] and [objects] sections name image and mesh
// files relative to the scene file's folder, with per-object texture numbers.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/file/ini_store.h"

class Rainbows3D;

// Most textures or objects a scene may list; larger counts are cut to it.
constexpr int32_t kMaxSceneEntries = 4096;

// The name up to and including its last '/' or '\\'; "" without either.
std::string SceneFolder(const char* name);
// A scene file as read: its INI store (sections and keys matched ignoring case) and the folder
// its file names are relative to.
class MwrScene {
public:
    explicit MwrScene(const char* name);

    // A value read as a number and truncated ("NO_DATA" reads 0).
    int32_t Integer(const char* section, const std::string& key) const;
    // The folder followed by a value: the path of a file the scene lists.
    std::string Path(const char* section, const std::string& key) const;

private:
    IniStore ini_;
    std::string folder_;
};

// Fills slot n as a compound slot from the scene file; 1 (0 only for a slot number outside
// the table).
int LoadMwrScene(Rainbows3D& context, const char* name, int32_t n, uint32_t colourKey);
