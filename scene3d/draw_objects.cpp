// Drawing object slots: each mesh's display list for the requested frame under the current
// transform level's matrix, on top of the camera's model-view matrix.
#include "engine/gfx2d/opengl_rainbows.h"
#include "render/fx.h"
#include "scene3d/rainbows3d.h"

void Rainbows3D::RenderSlot(int32_t n, int32_t frame) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) return;
    if (slot->compound) {
        for (MeshObjectX& mesh : slot->meshes) {
            if (slot->textureList.Count() == 0) device->SetPolygonTexture(-1);
            RenderMesh(mesh, frame);
        }
    } else if (slot->meshes.Count() > 0) {
        RenderMesh(slot->meshes[0], frame);
    }
}

void Rainbows3D::RenderMesh(MeshObjectX& mesh, int32_t frame) {
    if (mesh.frames.Count() == 0) return;
    // A frame the mesh does not have draws nothing.
    if (frame < 0 || frame >= mesh.listIds.Count()) return;
    FxPushMatrix();
    UpdateTransform();
    FxMultMatrix(levels[currentLevel].matrix);
    FxCallLists(mesh.listIds[frame], 1);
    FxPopMatrix();
}
