// Mesh frames and objects: clearing, copying, decoding the stored records into triangles and
// recording one display list per frame with the render front end. A build is charged to a
// MeshBudget before it allocates; a build that does not fit, or whose storage cannot be had,
// leaves the mesh empty.
#include "scene3d/mesh_object.h"

#include <cstdio>
#include <new>
#include <vector>

#include "render/fx.h"
#include "scene3d/mesh_budget.h"
#include "scene3d/normal_table.h"

void ColourChannels(uint32_t word, float* r, float* g, float* b) {
    if (IsGroupCode(word)) {
        *r = *g = *b = 1.0f;
        return;
    }
    *r = static_cast<float>(word & 0xFF) / 255.0f;
    *g = static_cast<float>((word >> 8) & 0xFF) / 255.0f;
    *b = static_cast<float>((word >> 16) & 0xFF) / 255.0f;
}

void MeshFrame::Clear() {
    records.Release();
    sourceVertices.Release();
    vertices.Release();
}

void MeshFrame::CopyFrom(const MeshFrame& other) {
    sourceVertices.Clear();
    records.Clear();
    vertices.Clear();
    sourceVertices.Reserve(other.sourceVertices.Count());
    records.Reserve(other.records.Count());
    vertices.Reserve(other.vertices.Count());
    for (const MeshVertex& v : other.sourceVertices) sourceVertices.Append(v);
    for (const PackedVertex& p : other.records) records.Append(p);
    for (const MeshVertex& v : other.vertices) vertices.Append(v);
    for (int a = 0; a < 3; ++a) {
        translate[a] = other.translate[a];
        scale[a] = other.scale[a];
    }
}

void MeshObject::Clear(bool freeStorage) {
    texU.Clear();
    texV.Clear();
    colours.Clear();
    for (MeshFrame& frame : frames) {
        frame.records.Clear();
        frame.sourceVertices.Clear();
        frame.vertices.Clear();
        if (freeStorage) frame.Clear();
    }
    frames.Clear();
    hasNormals = 0;
    if (freeStorage) {
        texU.Release();
        texV.Release();
        colours.Release();
        frames.Release();
    }
}

MeshVertex MeshObject::DecodeRecord(const MeshFrame& frame, int32_t k) const {
    const PackedVertex& p = frame.records[k];
    MeshVertex v;
    // Indices past the tables (only an in-memory mesh can hold them; the file readers refuse
    // them) decode to a white vertex, the zero normal and texture coordinates 0.
    const uint32_t word = p.colourIndex < colours.Count() ? colours[p.colourIndex] : kWhite;
    v.x = (static_cast<float>(p.x) - frame.translate[0]) * frame.scale[0];
    v.y = (static_cast<float>(p.y) - frame.translate[1]) * frame.scale[1];
    v.z = (static_cast<float>(p.z) - frame.translate[2]) * frame.scale[2];
    if (p.normalIndex < kNormalTableSize) {
        v.nx = NormalIndexTable[p.normalIndex][0];
        v.ny = NormalIndexTable[p.normalIndex][1];
        v.nz = NormalIndexTable[p.normalIndex][2];
    }
    if (k < texU.Count()) v.u = texU[k];
    if (k < texV.Count()) v.v = -texV[k];
    v.colour = word;
    v.colourIndex = p.colourIndex;
    ColourChannels(word, &v.r, &v.g, &v.b);
    return v;
}

void MeshObject::DeleteLists() {
    for (int32_t id : listIds) FxDeleteLists(id, 1);
}

void MeshObject::ClearWithLists() {
    DeleteLists();
    listIds.Release();
    Clear(true);
}

void ReportMeshFailure(const char* message, const char* name) {
    std::puts(message);
    std::puts(name);
}

namespace {

enum class GroupMode { kList, kStrip, kFan, kReserved };

// Calls emit(k0, k1, k2) for every triangle that the records of frame form by the group codes,
// in order, with the record positions of its corners.
template <class Emit>
void ForEachTriangle(const MeshObject& mesh, const MeshFrame& frame, Emit emit) {
    GroupMode mode = GroupMode::kList;
    int j = 0;
    int parity = 0;
    int32_t slot[3] = {0, 0, 0};
    for (int32_t k = 0; k < frame.records.Count(); ++k) {
        const uint8_t index = frame.records[k].colourIndex;
        const uint32_t word = index < mesh.colours.Count() ? mesh.colours[index] : kWhite;
        if (word == kStripCode) {
            mode = GroupMode::kStrip;
            j = 0;
            parity = 0;
            continue;
        }
        if (word == kListCode) {
            mode = GroupMode::kList;
            j = 0;
            continue;
        }
        if (word == kFanCode) {
            mode = GroupMode::kFan;
            j = 0;
            continue;
        }
        if (word == kReservedCode) {
            mode = GroupMode::kReserved;
            j = 0;
            continue;
        }
        slot[j++] = k;
        if (j < 3) continue;
        emit(slot[0], slot[1], slot[2]);
        switch (mode) {
            case GroupMode::kList:
                j = 0;
                break;
            case GroupMode::kStrip:
                parity = 1 - parity;
                if (parity == 1) {
                    slot[0] = slot[2];
                } else {
                    slot[1] = slot[2];
                }
                j = 2;
                break;
            case GroupMode::kFan:
                slot[1] = slot[2];
                j = 2;
                break;
            case GroupMode::kReserved:
                slot[0] = slot[1];
                slot[1] = slot[2];
                j = 2;
                break;
        }
    }
}

int64_t TriangleCount(const MeshObject& mesh, const MeshFrame& frame) {
    int64_t count = 0;
    ForEachTriangle(mesh, frame, [&count](int32_t, int32_t, int32_t) { ++count; });
    return count;
}

// Decodes a frame's records into its triangle array, sized exactly for its triangles; false
// when that storage cannot be had.
bool DecodeTriangles(const MeshObject& mesh, MeshFrame& frame, int64_t triangles) {
    frame.vertices.Clear();
    frame.vertices.SetGrowth(1, 0);  // exact: an empty frame holds no storage
    if (!frame.vertices.TryReserve(3 * triangles)) return false;
    ForEachTriangle(mesh, frame, [&](int32_t k0, int32_t k1, int32_t k2) {
        frame.vertices.Append(mesh.DecodeRecord(frame, k0));
        frame.vertices.Append(mesh.DecodeRecord(frame, k1));
        frame.vertices.Append(mesh.DecodeRecord(frame, k2));
    });
    return true;
}

// Gives the mesh one list number per frame: its own numbers first, new ones for the rest; lists
// past the frame count are deleted. A list table that has to grow for the new numbers is
// charged to budget. False when numbers or storage cannot be had.
bool AssignListNumbers(MeshObject& mesh, MeshBudget& budget) {
    const int32_t frameCount = mesh.frames.Count();
    const int32_t reused = mesh.listIds.Count() < frameCount ? mesh.listIds.Count() : frameCount;
    if (!mesh.listIds.TryReserve(frameCount)) return false;
    for (int32_t i = frameCount; i < mesh.listIds.Count(); ++i) FxDeleteLists(mesh.listIds[i], 1);
    mesh.listIds.SetCount(reused);
    if (reused == frameCount) return true;
    if (!budget.Take(static_cast<int64_t>(FxGenListsNewBytes(frameCount - reused)), 1)) return false;
    const int base = FxGenLists(frameCount - reused);
    if (base < 0) return false;
    mesh.listIds.SetCount(frameCount);
    for (int32_t i = reused; i < frameCount; ++i) mesh.listIds[i] = base + (i - reused);
    return true;
}

// Records every frame's triangles into its list, converted to 12 floats a vertex: x, y, z,
// nx, ny, nz, u, v, r, g, b, 1.
bool RecordLists(const MeshObject& mesh, size_t largest) {
    std::vector<float> buffer(largest * 12);
    for (int32_t i = 0; i < mesh.frames.Count(); ++i) {
        const MeshFrame& frame = mesh.frames[i];
        int hasColour = 0;
        float* out = buffer.data();
        for (const MeshVertex& v : frame.vertices) {
            const float values[12] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.r, v.g, v.b, 1.0f};
            for (float value : values) *out++ = value;
            if (v.r != 1.0f || v.g != 1.0f || v.b != 1.0f) hasColour = 1;
        }
        FxNewList(mesh.listIds[i]);
        FxDrawArrays(kFxTriangles, frame.vertices.Count(), buffer.data(), 1, 1, 1, hasColour, 1);
        FxEndList();
    }
    return FxGetError() == kFxNoError;
}

}  // namespace

bool MeshObjectX::BuildWithin(MeshBudget& budget) {
    const int32_t frameCount = frames.Count();
    if (frameCount == 0) return true;

    // The triangles are counted first, so that the whole build is charged before it allocates.
    int64_t decoded = 0;
    int64_t largest = 0;
    std::vector<int64_t> triangles;
    bool built = false;
    FxGetError();  // an error of an earlier draw is not this build's
    try {
        triangles.resize(static_cast<size_t>(frameCount));
        for (int32_t i = 0; i < frameCount; ++i) {
            triangles[i] = TriangleCount(*this, frames[i]);
            decoded += 3 * triangles[i];
            if (3 * triangles[i] > largest) largest = 3 * triangles[i];
        }
        built = budget.Take(frameCount, kFrameListBytes) && budget.Take(decoded, kDecodedVertexBytes) &&
                budget.Take(largest, kConvertedVertexBytes);
        for (int32_t i = 0; built && i < frameCount; ++i) built = DecodeTriangles(*this, frames[i], triangles[i]);
        if (built) {
            colourFlag = 0;
            for (uint32_t word : colours) {
                if (word != kWhite && !IsGroupCode(word)) colourFlag = 1;
            }
            // A rebuilt mesh records into the lists it already has, so reloading and rebuilding
            // do not pile up list storage in the front end.
            built = AssignListNumbers(*this, budget) && RecordLists(*this, static_cast<size_t>(largest));
        }
    } catch (const std::bad_alloc&) {
        built = false;
    }
    if (!built) ClearWithLists();
    return built;
}

void MeshObjectX::Build() {
    MeshBudget budget(kMaxMeshBytes);
    if (!BuildWithin(budget)) std::puts("# malloc error");
}
