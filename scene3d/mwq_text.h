// The text form of a mesh file: "MWQA", a version of at most 1.1, texture-coordinate pairs,
// coloured groups of corner references (each drawn as a fan) and one list of points per frame,
// as blank-separated tokens with '#' comments to the end of the line. The reader checks every
// count and reference before a mesh is made from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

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

class MwqTextMesh {
public:
    // 1 when the file was parsed and every corner names an existing point in every frame (and
    // an existing pair when the file lists pairs), else 0.
    int Load(const char* name);
    // The mesh's frames as source vertices: per group a fan code, then its corners.
    void FillMesh(MeshObject& mesh) const;

    char token[kMwqTokenSize] = {};
    std::vector<MwqGroup> groups;
    std::vector<float> texCoords;  // u, v pairs
    std::vector<std::vector<MwqPoint>> frames;
};
