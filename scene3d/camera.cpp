// Camera, projection and the 3D frame set-up: the perspective projection with the 2D draw
// area's aspect, the look-at camera, the up vector and the cull mode.
#include "engine/gfx2d/opengl_rainbows.h"
#include "render/fx.h"
#include "scene3d/rainbows3d.h"

void Rainbows3D::SetProjection(float zNear, float zFar, float fov) {
    if (frameFlag != 0) frameFlag = 0;
    SetUpVector(0.0f, 1.0f, 0.0f);
    const float aspect = static_cast<float>(device->drawWidth) / static_cast<float>(device->drawHeight);
    FxPerspective(fov, aspect, zNear, zFar);
    FxSetDepthTest(1);
    ResetStack();
    cullMode = 0;
    FxCullFace(0);
    device->SetPolygonTexture(-1);
}

int Rainbows3D::PlaceCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ) {
    FxLookAt(eyeX, eyeY, eyeZ, targetX, targetY, targetZ, up[0], up[1], up[2]);
    ResetStack();
    return 1;
}

void Rainbows3D::SetUpVector(float x, float y, float z) {
    up[0] = x;
    up[1] = y;
    up[2] = z;
}

void Rainbows3D::SelectCulling(int32_t mode) {
    cullMode = static_cast<int8_t>(mode);
    if (mode == 0) {
        FxCullFace(0);
    } else if (mode == 1) {
        FxCullFace(kFxCullCounterClockwise);
    } else if (mode == -1) {
        FxCullFace(kFxCullClockwise);
    }
}
