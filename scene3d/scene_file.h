// The ";MWR" scene file: INI text whose [textures] and [objects] sections name image and mesh
// files relative to the scene file's folder, with per-object texture numbers.
#pragma once

#include <cstdint>
#include <string>

class Rainbows3D;

// Most textures or objects a scene may list; larger counts are cut to it.
constexpr int32_t kMaxSceneEntries = 4096;

// The name up to and including its last '/' or '\\'; "" without either.
std::string SceneFolder(const char* name);
// Fills slot n as a compound slot from the scene file; 1 (0 only for a slot number outside
// the table).
int LoadMwrScene(Rainbows3D& context, const char* name, int32_t n, uint32_t colourKey);
