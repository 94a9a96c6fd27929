// Building a mesh vertex by vertex into an object slot: begin, vertices and group codes into
// the first frame's source vertices, then quantisation, normals by the context's normals mode,
// display lists and bounds. Storage that cannot be had prints "# malloc error", empties the
// mesh and ends the build.
#include <cstdio>
#include <new>

#include "scene3d/mesh_budget.h"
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

void FailBuild(MeshObjectX& mesh) {
    std::puts("# malloc error");
    mesh.ClearWithLists();
    gBuildSlot = -1;
}

// Appends a source vertex to the build's frame; a vertex that cannot be stored fails the build.
void AppendToBuild(Rainbows3D& context, const MeshVertex& vertex) {
    MeshFrame* frame = BuildFrame(context);
    if (frame == nullptr) return;
    if (!frame->sourceVertices.TryReserve(int64_t{frame->sourceVertices.Count()} + 1)) {
        FailBuild(context.Slot(gBuildSlot)->meshes[0]);
        return;
    }
    frame->sourceVertices.Append(vertex);
}

// Quantisation, normals by the normals mode, display lists and bounds; false when storage
// cannot be had.
bool FinishMesh(MeshObjectX& mesh, int32_t normalsMode) {
    if (!mesh.QuantizeFrames()) return false;
    try {
        if (normalsMode == 1) {
            mesh.ComputeNormals(false);
        } else if (normalsMode == 2) {
            mesh.ComputeNormals(true);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    MeshBudget budget(kMaxMeshBytes);
    if (!mesh.BuildWithin(budget)) return false;
    mesh.ComputeBounds();
    return true;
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
    slot->meshes.Clear();
    slot->loaded = 0;
    slot->compound = 0;
    slot->textureList.Clear();

    if (!slot->ResizeMeshes(1)) {
        std::puts("# malloc error");
        gBuildSlot = -1;
        return;
    }
    slot->meshes.SetCount(1);
    gBuildSlot = n;
    MeshObjectX& mesh = slot->meshes[0];
    if (!mesh.frames.TryReserve(1)) {
        FailBuild(mesh);
        return;
    }
    mesh.frames.Append(MeshFrame());
    AppendGroupMarker(kind);
}

void Rainbows3D::AppendBuildVertex(float x, float y, float z, float u, float v, uint32_t colour) {
    MeshVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.u = u;
    vertex.v = v;
    vertex.colour = colour;
    ColourChannels(colour, &vertex.r, &vertex.g, &vertex.b);
    AppendToBuild(*this, vertex);
}

void Rainbows3D::AppendGroupMarker(int32_t kind) {
    MeshVertex code;
    code.colour = GroupCodeFor(kind);
    code.r = code.g = code.b = 1.0f;
    AppendToBuild(*this, code);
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
    if (!FinishMesh(mesh, normalsMode)) FailBuild(mesh);
}
