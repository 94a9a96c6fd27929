// The 3D context: construction with its 4096 object slots, slot clearing and sizing, the
// per-frame hooks, the depth-buffer clear and the globals of the 3D commands.
#include "scene3d/rainbows3d.h"

#include <algorithm>

#include "engine/screen/screen_surface.h"
#include "platform/host/integer_convert.h"

Rainbows3D* gRainbows3D = nullptr;
Texture3D gTexture3D = {-1, -1, 0};
int32_t gBuildSlot = -1;
int32_t gCullMode3D = 0;

void ObjectSlot::Clear() {
    for (MeshObjectX& mesh : meshes) mesh.ClearWithLists();
    meshes.Release();
    loaded = 0;
    compound = 0;
    textureList.Release();
}

bool ObjectSlot::ResizeMeshes(int32_t n) { return meshes.TryReserve(n); }

Rainbows3D::Rainbows3D(OpenGLRainbows* device2D) : objects(128, 512), device(device2D) {
    currentLevel = 0;
    normalsMode = 2;
    frameFlag = 0;
    objects.Reserve(kObjectSlots);
    objects.SetCount(kObjectSlots);
    // The stack and camera get the values Begin3D gives them, so nothing reads unset state.
    ResetStack();
    up[0] = 0.0f;
    up[1] = 1.0f;
    up[2] = 0.0f;
    cullMode = 0;
}

Rainbows3D::~Rainbows3D() {
    for (int32_t i = objects.Count(); i-- > 0;) objects[i].Clear();
    objects.Release();
}

ObjectSlot* Rainbows3D::Slot(int32_t n) {
    if (n < 0 || n >= objects.Count()) return nullptr;
    return &objects[n];
}

void Rainbows3D::SetFrameFlag(int32_t flag) {
    const uint8_t low = static_cast<uint8_t>(flag & 0xFF);
    if (low != frameFlag) frameFlag = low;
}

void Rainbows3D::ClearDepthBuffer() {
    if (gScreen.depthBuffer == nullptr) return;
    const size_t count = static_cast<size_t>(std::max(gScreen.width, 0)) * static_cast<size_t>(std::max(gScreen.height, 0));
    std::fill(gScreen.depthBuffer, gScreen.depthBuffer + count, uint16_t{0});
}

void StoreTextureOption3D(double option) { gTexture3D.option = ToInt32(option); }
