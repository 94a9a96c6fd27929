// The Fx state calls: render target, texture and colour key, depth test, culling, viewport, the
// model-view stack and the projections, all on gFxContext. Floats become 16.16 here.
#include "render/fx.h"

#include <algorithm>

#include "render/fx_context.h"

namespace {

constexpr uint16_t kDefaultColourKey = 0xF810;

struct Vec3 {
    Fixed16_16 x, y, z;
};

// The squares of a 16.16 vector summed in 64 bits; each square is below 2^62, so the sum of
// three fits unsigned.
uint64_t SquaredLength64(const Vec3& v) {
    return static_cast<uint64_t>(Mul64(v.x, v.x)) + static_cast<uint64_t>(Mul64(v.y, v.y)) +
           static_cast<uint64_t>(Mul64(v.z, v.z));
}

// Scales v to unit length by the reciprocal square root of its squared length. A vector too
// long for its squared length to fit 16.16 is first halved until it fits, which keeps its
// direction; shorter vectors are not touched by that and come out as they always did.
void Normalise(Vec3& v) {
    uint64_t squared = SquaredLength64(v);
    while ((squared >> 16) > static_cast<uint64_t>(INT32_MAX)) {
        v = {v.x >> 1, v.y >> 1, v.z >> 1};
        squared = SquaredLength64(v);
    }
    const Fixed16_16 scale = FixedInvSqrt(static_cast<int32_t>(squared >> 16));
    v = {FixedMul(v.x, scale), FixedMul(v.y, scale), FixedMul(v.z, scale)};
}

// a x b, each component a 64-bit difference of two products shifted once.
Vec3 Cross(const Vec3& a, const Vec3& b) {
    auto component = [](Fixed16_16 p, Fixed16_16 q, Fixed16_16 r, Fixed16_16 s) {
        return Low32(WrapSub64(Mul64(p, q), Mul64(r, s)) >> 16);
    };
    return {component(a.y, b.z, a.z, b.y), component(a.z, b.x, a.x, b.z),
            component(a.x, b.y, a.y, b.x)};
}

int32_t ClampToRange(int64_t v, int32_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit));
}

// The rasterizer's clip rectangle for the viewport: each edge at 0 or more, as the rasterizer's
// own setter does, and kept inside the render target.
void ApplyClipRect(FxContext& c) {
    const int64_t x = c.viewport[0], y = c.viewport[1], w = c.viewport[2], h = c.viewport[3];
    const int32_t width = c.rasterState.targetWidth, height = c.rasterState.targetHeight;
    c.rasterizer.clipX0 = ClampToRange(x, width);
    c.rasterizer.clipY0 = ClampToRange(y, height);
    c.rasterizer.clipX1 = ClampToRange(x + w, width);
    c.rasterizer.clipY1 = ClampToRange(y + h, height);
}

}  // namespace

void FxInitContext(uint16_t* colourBuffer, uint16_t* depthBuffer, int pitch, int height) {
    FxContext& c = gFxContext;
    c.rasterState.colourKey = kDefaultColourKey;
    c.rasterState.colourKeyEnabled = 1;
    c.currentList = kNoList;
    c.rasterState.colourBuffer = colourBuffer;
    c.rasterState.depthBuffer = depthBuffer;
    c.rasterState.pitch = pitch;
    c.rasterState.targetWidth = std::max(pitch, 0);
    c.rasterState.targetHeight = std::max(height, 0);
    c.depthTestEnabled = 0;
    c.ReleaseLists();
    c.rasterizer.subdivide = 0;
    c.initialised = true;
    if (c.viewportSet) ApplyClipRect(c);
}

void FxSetRenderTarget(uint16_t* colourBuffer, uint16_t* depthBuffer) {
    gFxContext.rasterState.colourBuffer = colourBuffer;
    gFxContext.rasterState.depthBuffer = depthBuffer;
}

void FxSetColorKey(uint16_t key, uint8_t enable) {
    gFxContext.rasterState.colourKey = key;
    gFxContext.rasterState.colourKeyEnabled = enable;
}

void FxBindTexture(const uint16_t* pixels, int width, int height) {
    gFxContext.rasterState.texturePixels = pixels;
    gFxContext.rasterState.textureWidth = width;
    gFxContext.rasterState.textureHeight = height;
}

void FxSetDepthTest(int on) { gFxContext.depthTestEnabled = on != 0; }

void FxCullFace(int mode) {
    const int32_t cull = mode == kFxCullClockwise           ? kCullClockwise
                         : mode == kFxCullCounterClockwise ? kCullCounterClockwise
                                                           : kCullNone;
    gFxContext.geometry.SetCullMode(cull);
}

void FxViewport(int x, int y, int w, int h) {
    FxContext& c = gFxContext;
    c.geometry.SetViewport(x, y, w, h);
    c.viewport[0] = x;
    c.viewport[1] = y;
    c.viewport[2] = w;
    c.viewport[3] = h;
    c.viewportSet = true;
    ApplyClipRect(c);
}

void FxLoadIdentity() { MakeIdentityMatrix(gFxContext.CurrentModelView()); }

// A push beyond the last entry is ignored rather than writing past the stack.
void FxPushMatrix() {
    FxContext& c = gFxContext;
    if (c.stackTop + 1 >= kModelViewDepth) return;
    c.modelView[c.stackTop + 1] = c.modelView[c.stackTop];
    ++c.stackTop;
}

void FxPopMatrix() {
    if (gFxContext.stackTop > 0) --gFxContext.stackTop;
}

void FxMultMatrix(const float m[16]) {
    FxMatrix operand;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) operand.at(row, col) = FloatToFixed(m[row + 4 * col]);
    }
    const FxMatrix current = gFxContext.CurrentModelView();
    MultiplyMatrices(gFxContext.CurrentModelView(), current, operand);
}

void FxOrtho(int left, int right, int bottom, int top, float zNear, float zFar) {
    MakeOrthoMatrix(gFxContext.projection, WrapShl(left, 16), WrapShl(right, 16),
                    WrapShl(bottom, 16), WrapShl(top, 16), FloatToFixed(zNear), FloatToFixed(zFar));
}

void FxFrustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    MakeFrustumMatrix(gFxContext.projection, FloatToFixed(left), FloatToFixed(right),
                      FloatToFixed(bottom), FloatToFixed(top), FloatToFixed(zNear),
                      FloatToFixed(zFar));
}

void FxPerspective(float fovy, float aspect, float zNear, float zFar) {
    MakePerspectiveMatrix(gFxContext.projection, FloatToFixed(fovy), FloatToFixed(aspect),
                          FloatToFixed(zNear), FloatToFixed(zFar));
}

void FxLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
              float upX, float upY, float upZ) {
    const Vec3 eye{FloatToFixed(eyeX), FloatToFixed(eyeY), FloatToFixed(eyeZ)};
    const Vec3 up{FloatToFixed(upX), FloatToFixed(upY), FloatToFixed(upZ)};
    Vec3 f{WrapSub(FloatToFixed(centreX), eye.x), WrapSub(FloatToFixed(centreY), eye.y),
           WrapSub(FloatToFixed(centreZ), eye.z)};
    Normalise(f);
    Vec3 s = Cross(f, up);
    Normalise(s);
    const Vec3 u = Cross(s, f);

    FxMatrix rotation{};
    const Vec3 rows[3] = {s, u, {WrapNeg(f.x), WrapNeg(f.y), WrapNeg(f.z)}};
    for (int r = 0; r < 3; ++r) {
        rotation.at(r, 0) = rows[r].x;
        rotation.at(r, 1) = rows[r].y;
        rotation.at(r, 2) = rows[r].z;
    }
    rotation.at(3, 3) = kFixedOne;
    FxMatrix translation;
    MakeIdentityMatrix(translation);
    translation.at(0, 3) = WrapNeg(eye.x);
    translation.at(1, 3) = WrapNeg(eye.y);
    translation.at(2, 3) = WrapNeg(eye.z);
    MultiplyMatrices(gFxContext.CurrentModelView(), rotation, translation);
}
