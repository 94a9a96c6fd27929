// Mesh frames and objects: clearing, copying, decoding the stored records into triangles and
// recording one display list per frame with the render front end.
#include "scene3d/mesh_object.h"

#include <vector>

#include "render/fx.h"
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

namespace {

enum class GroupMode { kList, kStrip, kFan, kReserved };

// Decodes a frame's records into its triangle array, by the group codes in the colour table.
void DecodeTriangles(const MeshObject& mesh, MeshFrame& frame) {
    frame.vertices.Clear();
    frame.vertices.Reserve(frame.records.Count() / 3);
    GroupMode mode = GroupMode::kList;
    int j = 0;
    int parity = 0;
    MeshVertex slot[3];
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
        slot[j++] = mesh.DecodeRecord(frame, k);
        if (j < 3) continue;
        frame.vertices.Append(slot[0]);
        frame.vertices.Append(slot[1]);
        frame.vertices.Append(slot[2]);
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

}  // namespace

void MeshObjectX::Build() {
    const int32_t frameCount = frames.Count();
    if (frameCount == 0) return;

    size_t largest = 0;
    for (MeshFrame& frame : frames) {
        DecodeTriangles(*this, frame);
        if (static_cast<size_t>(frame.vertices.Count()) > largest) largest = frame.vertices.Count();
    }

    colourFlag = 0;
    for (uint32_t word : colours) {
        if (word != kWhite && !IsGroupCode(word)) colourFlag = 1;
    }

    // A rebuilt mesh records into the lists it already has and frees the ones it no longer
    // needs, so reloading and rebuilding do not pile up list storage in the front end.
    const int32_t reused = listIds.Count() < frameCount ? listIds.Count() : frameCount;
    for (int32_t i = frameCount; i < listIds.Count(); ++i) FxDeleteLists(listIds[i], 1);
    listIds.Reserve(frameCount);
    listIds.SetCount(frameCount);
    if (reused < frameCount) {
        const int base = FxGenLists(frameCount - reused);
        for (int32_t i = reused; i < frameCount; ++i) listIds[i] = base + (i - reused);
    }

    std::vector<float> buffer(largest * 12);
    for (int32_t i = 0; i < frameCount; ++i) {
        const MeshFrame& frame = frames[i];
        int hasColour = 0;
        float* out = buffer.data();
        for (const MeshVertex& v : frame.vertices) {
            const float values[12] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.r, v.g, v.b, 1.0f};
            for (float value : values) *out++ = value;
            if (v.r != 1.0f || v.g != 1.0f || v.b != 1.0f) hasColour = 1;
        }
        FxNewList(listIds[i]);
        FxDrawArrays(kFxTriangles, frame.vertices.Count(), buffer.data(), 1, 1, 1, hasColour, 1);
        FxEndList();
    }
}
