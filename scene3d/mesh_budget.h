// The memory a mesh load or build may take. Mesh files are outside input: a few kilobytes of
// text can ask for millions of records, so every stage of a load charges what it is about to
// store (parsed text, source vertices, records, decoded triangles, display lists and the growth
// of the list table) against a budget before it allocates, and a load whose charges do not fit
// takes the "# malloc error" path. A mesh built vertex by vertex charges its source vertices'
// storage as it grows, and its finish the rest, to one budget in the same way. No model made for this system comes near the caps.
#pragma once

#include <cstdint>

#include "render/display_list.h"
#include "scene3d/mesh_object.h"

// All that one mesh load or build may charge, transient storage included: as much as the
// whole memory of the handheld this system was made for.
constexpr int64_t kMaxMeshBytes = int64_t{64} << 20;
// All that the meshes of one scene may charge together.
constexpr int64_t kMaxSceneBytes = int64_t{96} << 20;

// What each stored element is charged, in bytes.
constexpr int64_t kRecordBytes = sizeof(PackedVertex);
constexpr int64_t kSourceVertexBytes = sizeof(MeshVertex);
constexpr int64_t kFrameBytes = sizeof(MeshFrame);
// A frame's display list and list number.
constexpr int64_t kFrameListBytes = sizeof(DisplayList) + sizeof(int32_t);
// A decoded vertex: the frame's triangle array and its place in the recorded list.
constexpr int64_t kDecodedVertexBytes = sizeof(MeshVertex) + sizeof(ListVertex) + sizeof(VertexIndex);
// A vertex of the largest frame once more: the conversion buffer and the front end's scratch list.
constexpr int64_t kConvertedVertexBytes = 12 * sizeof(float) + sizeof(ListVertex) + sizeof(VertexIndex);

class MeshBudget {
public:
    explicit MeshBudget(int64_t bytes) : total_(bytes < 0 ? 0 : bytes), left_(total_) {}

    // Charges count elements of bytesEach; false, charging nothing, when they do not fit.
    // A count of 0 or less costs nothing.
    bool Take(int64_t count, int64_t bytesEach) {
        if (count <= 0) return true;
        if (count > left_ / bytesEach) return false;
        left_ -= count * bytesEach;
        return true;
    }
    // Whether bytes more would still fit.
    bool Fits(int64_t bytes) const { return bytes <= left_; }
    int64_t Left() const { return left_; }
    int64_t Used() const { return total_ - left_; }

private:
    int64_t total_;
    int64_t left_;
};
