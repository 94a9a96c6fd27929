// Building a mesh vertex by vertex into an object slot: begin, vertices and group codes into
// the first frame's source vertices, then quantisation, normals by the context's normals mode,
// display lists and bounds. The source vertices' storage doubles as it fills and is charged to
// the build's budget as it grows; the finish charges the rest of the build to the same budget.
// A build that would pass the budget, or whose storage cannot be had, prints "# malloc error",
// empties the mesh and ends.
#include <algorithm>
#include <cstdio>
#include <new>

#include "scene3d/mesh_budget.h"
#include "scene3d/rainbows3d.h"

namespace {

// The budget of the build in progress, made afresh by every begin.
MeshBudget& BuildBudget() {
    static MeshBudget budget(kMaxMeshBytes);
    return budget;
}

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

// Room for one more source vertex, the storage added charged to the budget: doubled storage
// when the budget has room for it, else all the room the budget has left, else just the room
// needed. False when even that would pass the budget or cannot be had.
bool MakeRoomForOneMore(GrowArray<MeshVertex>& source, MeshBudget& budget) {
    const int64_t needed = int64_t{source.Count()} + 1;
    if (needed < source.Capacity()) return true;
    const int64_t step = source.GrowthStep();
    const int64_t affordable = source.Capacity() + budget.Left() / kSourceVertexBytes;
    for (const int64_t wanted : {std::max(needed, int64_t{source.Capacity()} * 2), affordable - step, needed}) {
        if (wanted < needed) continue;
        const int64_t capacity = GrowArrayCapacityFor(wanted, source.GrowthStep(), source.FirstCapacity());
        const int64_t added = capacity - source.Capacity();
        if (!budget.Fits(added * kSourceVertexBytes)) continue;
        if (!source.TryReserve(wanted)) return false;
        budget.Take(added, kSourceVertexBytes);
        return true;
    }
    return false;
}

// Appends a source vertex to the build's frame; a vertex that cannot be stored fails the build.
void AppendToBuild(Rainbows3D& context, const MeshVertex& vertex) {
    MeshFrame* frame = BuildFrame(context);
    if (frame == nullptr) return;
    if (!MakeRoomForOneMore(frame->sourceVertices, BuildBudget())) {
        FailBuild(context.Slot(gBuildSlot)->meshes[0]);
        return;
    }
    frame->sourceVertices.Append(vertex);
}

// Quantisation, normals by the normals mode, display lists and bounds, within what the
// build's budget has left; false when storage cannot be had.
bool FinishMesh(MeshObjectX& mesh, int32_t normalsMode, MeshBudget& budget) {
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
    BuildBudget() = MeshBudget(kMaxMeshBytes);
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
    if (!FinishMesh(mesh, normalsMode, BuildBudget())) FailBuild(mesh);
}
