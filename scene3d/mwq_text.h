// The text form of a mesh file: "MWQA", a version of at most 1.1, texture-coordinate pairs,
// coloured groups of corner references (each drawn as a fan) and one list of points per frame,
// as blank-separated tokens with '#' comments to the end of the line. A file that ends early
// reads as zeros; what the reader stores is charged to a MeshBudget first, and corner
// references are checked before a mesh is made from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class MeshBudget;
class MeshObject;

constexpr int kMwqTokenSize = 1024;

// Reads the next token into buffer (at most 1023 characters kept, terminated) and returns its
// value as strtod narrowed to float; 0 with an empty buffer when the file has no token left.
float ReadMwqToken(char buffer[kMwqTokenSize], FILE* file);

struct MwqGroup {
    int32_t r = 0, g = 0, b = 0;
    std::vector<int32_t> pointIndices;
    std::vector<int32_t> texIndices;
};

struct MwqPoint {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
};

// Colours a text mesh may use: a record's colour index is one byte, and the fan code takes an
// entry of the table too.
constexpr int32_t kMwqColourLimit = 256;

enum class MwqTextResult {
    kLoaded,
    kRead,    // not a text mesh: no file, no "MWQA", a newer version, or a corner past its list
    kMemory,  // storage past the budget, or not to be had
};

class MwqTextMesh {
public:
    // Parses the file, charging what it keeps to budget; kRead also when a corner names no
    // point of some frame, or no pair while the file lists pairs.
    MwqTextResult Load(const char* name, MeshBudget& budget);
    // The mesh's frames as source vertices: per group a fan code, then its corners. False, with
    // the mesh half made, when they do not fit the budget or storage cannot be had.
    bool FillMesh(MeshObject& mesh, MeshBudget& budget) const;

    char token[kMwqTokenSize] = {};
    std::vector<MwqGroup> groups;
    std::vector<float> texCoords;  // u, v pairs
    std::vector<std::vector<MwqPoint>> frames;
};
