// Building a mesh vertex by vertex into an object slot: begin, vertices and group codes into
// the first frame's source vertices, then quantisation, normals by the context's normals mode,
// display lists and bounds.
#include "scene3d/rainbows3d.h"

namespace {

uint32_t GroupCodeFor(int32_t kind) {
    if (kind == 0) return kListCode;
    if (kind == 2) return kFanCode;
    return kStripCode;
}

// The frame vertices of the build go to, or null when the slot lost its mesh meanwhile (it was
// loaded anew during the build).
MeshFrame* BuildFrame(Rainbows3D& context) {
    if (gBuildSlot == -1) return nullptr;
    ObjectSlot* slot = context.Slot(gBuildSlot);
    if (slot == nullptr || slot->meshes.Count() == 0) return nullptr;
    MeshObjectX& mesh = slot->meshes[0];
    if (mesh.frames.Count() == 0) return nullptr;
    return &mesh.frames[0];
}

}  // namespace

void Rainbows3D::BeginMeshBuild(int32_t n, int32_t kind) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) {
        gBuildSlot = -1;
        return;
    }
    for (int32_t i = 0; i < slot->meshes.Count(); ++i) {
        MeshObjectX& mesh = slot->meshes[i];
        mesh.Clear(false);
        // Meshes past the first are dropped from the slot; their lists go with them.
        if (i > 0) {
            mesh.DeleteLists();
            mesh.listIds.Clear();
        }
    }
    slot->meshes.SetCount(0);
    slot->loaded = 0;
    slot->compound = 0;
    slot->textureList.Clear();

    slot->ResizeMeshes(1);
    slot->meshes.SetCount(1);
    gBuildSlot = n;
    slot->meshes[0].frames.Append(MeshFrame());
    AppendGroupMarker(kind);
}

void Rainbows3D::AppendBuildVertex(float x, float y, float z, float u, float v, uint32_t colour) {
    MeshFrame* frame = BuildFrame(*this);
    if (frame == nullptr) return;
    MeshVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.u = u;
    vertex.v = v;
    vertex.colour = colour;
    ColourChannels(colour, &vertex.r, &vertex.g, &vertex.b);
    frame->sourceVertices.Append(vertex);
}

void Rainbows3D::AppendGroupMarker(int32_t kind) {
    MeshFrame* frame = BuildFrame(*this);
    if (frame == nullptr) return;
    MeshVertex code;
    code.colour = GroupCodeFor(kind);
    code.r = code.g = code.b = 1.0f;
    frame->sourceVertices.Append(code);
}

void Rainbows3D::FinishMeshBuild() {
    if (gBuildSlot == -1) return;
    ObjectSlot* slot = Slot(gBuildSlot);
    gBuildSlot = -1;
    if (slot == nullptr || slot->meshes.Count() == 0) return;
    slot->loaded = 1;
    slot->compound = 0;
    MeshObjectX& mesh = slot->meshes[0];
    if (mesh.frames.Count() == 0 || mesh.frames[0].sourceVertices.Count() < 3) {
        mesh.Clear(false);
        return;
    }
    mesh.QuantizeFrames();
    if (normalsMode == 1) {
        mesh.ComputeNormals(false);
    } else if (normalsMode == 2) {
        mesh.ComputeNormals(true);
    }
    mesh.Build();
    mesh.ComputeBounds();
}
