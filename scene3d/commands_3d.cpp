// The 3D command wrappers: argument conversion and the calls on the 3D context and the 2D
// device. Leans on the runtime's conversions and arrays.
#include "scene3d/commands_3d.h"

#include <cmath>
#include <string>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/settings/engine_settings.h"
#include "platform/host/integer_convert.h"
#include "platform/host/regular_file.h"
#include "runtime/archive/shoebox.h"
#include "runtime/array/byte_array.h"
#include "runtime/lib/debug_report.h"
#include "runtime/lib/runtime_error.h"
#include "scene3d/collision_queries.h"
#include "scene3d/rainbows3d.h"

namespace {

// Sizes below 1 become 1 and sizes above 512 become 512. The negated test also sends NaN to 1,
// because NaN >= 1 is false. Examples: 0.3 gives 1, 600 gives 512, 7.5 stays 7.5.
float ClampSize(double size) {
    const float s = ToFloat(size);
    if (!(s >= 1.0f)) return 1.0f;
    return s > 512.0f ? 512.0f : s;
}

// Every command reads the global context again through this. Commands issued before gRainbows3D is
// set return early, and queries answer 0.
Rainbows3D* Context() { return gRainbows3D; }

}  // namespace

// Besides the projection, this turns culling off and sets both remembered textures to -1. It does
// so in the globals and on the device, so a frame never starts with culling or a polygon texture
// left over from the last frame.
void Begin3D(double zNear, double zFar, double fov) {
    Rainbows3D* c = Context();
    if (c == nullptr) return;
    c->SetProjection(ToFloat(zNear), ToFloat(zFar), ToFloat(fov));
    // gCullMode3D is what DrawSpriteCulled3D restores after its temporary culling. It must always
    // be set together with SelectCulling, or the sprite command would bring back a stale mode.
    gCullMode3D = 0;
    c->SelectCulling(0);
    gTexture3D.textureA = -1;
    gTexture3D.textureB = -1;
    c->device->SetPolygonTexture(-1);
}

void End3D() {
    if (Context() != nullptr) Context()->device->SetDrawArea(0, 0, 0, 0);
}

void PlaceCamera3D(double eyeX, double eyeY, double eyeZ, double targetX, double targetY, double targetZ) {
    if (Context() == nullptr) return;
    Context()->PlaceCamera(ToFloat(eyeX), ToFloat(eyeY), ToFloat(eyeZ), ToFloat(targetX), ToFloat(targetY),
                           ToFloat(targetZ));
}

void SetCameraUp3D(double x, double y, double z) {
    if (Context() != nullptr) Context()->SetUpVector(ToFloat(x), ToFloat(y), ToFloat(z));
}

void SetCulling3D(double mode) {
    if (Context() == nullptr) return;
    // Only the sign of mode counts: 0 gives 0, 2.5 gives 1 and -0.1 gives -1. NaN fails both
    // comparisons and so gives -1.
    const int32_t c = mode == 0.0 ? 0 : (mode > 0.0 ? 1 : -1);
    gCullMode3D = c;
    Context()->SelectCulling(c);
}

void SetTranslation3D(double x, double y, double z) {
    if (Context() != nullptr) Context()->SetTranslation(ToFloat(x), ToFloat(y), ToFloat(z));
}

void SetScale3D(double x, double y, double z) {
    if (Context() != nullptr) Context()->SetScale(ToFloat(x), ToFloat(y), ToFloat(z));
}

void AddRotation3D(double angle, double x, double y, double z) {
    if (Context() != nullptr) Context()->AddRotation(ToFloat(angle), ToFloat(x), ToFloat(y), ToFloat(z));
}

void AddMatrix3D(const NumberArray& matrix) {
    if (Context() == nullptr) return;
    // Only a one-dimensional array of exactly 16 elements is accepted. Any other shape returns
    // without touching the transform. Elements are passed in array order.
    if (matrix.dimensions != 1 || matrix.d1 != 16 || matrix.d2 != 0) return;
    float m[16];
    for (int32_t i = 0; i < 16; ++i) m[i] = ToFloat(matrix.At(i));
    Context()->AddMatrix(m);
}

void PushTransform() {
    if (Context() != nullptr) Context()->PushTransform();
}

void PopTransform() {
    if (Context() != nullptr) Context()->PopTransform();
}

void SetTextures3D(double a, double b) {
    if (Context() == nullptr) return;
    // Both numbers are kept in gTexture3D, but only texture A reaches the device, here and again
    // before each DrawObject3D.
    gTexture3D.textureA = ToInt32(a);
    gTexture3D.textureB = ToInt32(b);
    Context()->device->SetPolygonTexture(gTexture3D.textureA);
}

void DrawObject3D(double slot, double frame) {
    if (Context() == nullptr) return;
    // Texture A is reapplied before every draw. RenderSlot sets the device texture to -1 for each
    // mesh of a compound slot with an empty texture list, so a texture set earlier would otherwise
    // not survive.
    Context()->device->SetPolygonTexture(gTexture3D.textureA);
    Context()->RenderSlot(ToInt32(slot), ToInt32(frame));
}

void DrawObjectEx3D(double slot, double frame, double, double, double) { DrawObject3D(slot, frame); }

void LoadObject3D(const BasicString& name, double slot) {
    if (Context() == nullptr) return;
    // Resolved into a copy: the program's own variable keeps the name it gave.
    std::string resolved;
    // A device or FIFO is refused by the load itself, unresolved (resolving opens the name).
    if (NamesNoRegularFile(name.CStr())) {
        // Device and FIFO names pass through exactly as given.
        resolved = name.CStr();
    } else if (!ResolveShoeboxFile(gGeneralShoebox, name.CStr(), resolved)) {
        // A name the shoebox cannot resolve ends the command with nothing loaded and no error
        // raised.
        return;
    }
    Context()->LoadSlotFile(resolved.c_str(), ToInt32(slot));
}

void SaveObject3D(const BasicString& name, double slot) {
    // Unlike LoadObject3D, the name goes to the writer unresolved and the device check is not
    // made.
    if (Context() != nullptr) Context()->WriteSlotMwq(name.CStr(), ToInt32(slot));
}

void BeginMesh3D(double slot) {
    // The build opened here is filled by AddMeshVertex3D and StartMeshStrip3D and closed by
    // EndMesh3D. Those calls take no slot number, so they act on whatever build BeginMeshBuild
    // opened.
    if (Context() != nullptr) Context()->BeginMeshBuild(ToInt32(slot), 1);
}

void AddMeshVertex3D(double x, double y, double z, double u, double v, double colour) {
    if (Context() == nullptr) return;
    // Colour is converted unsigned, so a negative colour becomes 0.
    Context()->AppendBuildVertex(ToFloat(x), ToFloat(y), ToFloat(z), ToFloat(u), ToFloat(v), ToUInt32(colour));
}

void StartMeshStrip3D() {
    if (Context() != nullptr) Context()->AppendGroupMarker(1);
}

void EndMesh3D() {
    if (Context() != nullptr) Context()->FinishMeshBuild();
}

void SetNormalsMode3D(double mode) {
    // C++ remainder takes the sign of the dividend, so the stored mode lies in -2..2. For example,
    // 4 gives 1, -4 gives -1 and 2.9 gives 2.
    if (Context() != nullptr) Context()->normalsMode = ToInt32(mode) % 3;
}

void ClearDepthBuffer3D() {
    if (Context() != nullptr) Context()->ClearDepthBuffer();
}

double CollideSphere3D(double slot, double frame, double radius, double x, double y, double z) {
    if (Context() == nullptr) return 0.0;
    const Vec3f centre = {ToFloat(x), ToFloat(y), ToFloat(z)};
    const int hit = Context()->SphereQuery(ToInt32(slot), ToInt32(frame), ToFloat(radius), centre.x, centre.y,
                                           centre.z);
    if (gDebugReport != 0) {
        // With the debug report on, the tested sphere is drawn. A hit uses colour 0xFF and weight
        // 5, a miss colour 0xFF00 and weight 1.
        Context()->DrawDebugSphere(centre, ToFloat(radius), hit ? 0xFFu : 0xFF00u, hit ? 5 : 1);
    }
    return hit ? 1.0 : 0.0;
}

double CollideBox3D(double slot, double frame, double x, double y, double z, double width, double height) {
    if (Context() == nullptr) return 0.0;
    const Vec3f centre = {ToFloat(x), ToFloat(y), ToFloat(z)};
    // The box is square in x and z: both horizontal half-axes take half the width, and the
    // vertical half-axis takes half the height. Width 4 and height 2 give half-axes (2,0,0),
    // (0,0,2) and (0,1,0).
    const float halfWidth = ToFloat(width) / 2.0f;
    const Vec3f a0 = {halfWidth, 0.0f, 0.0f};
    const Vec3f a1 = {0.0f, 0.0f, halfWidth};
    const Vec3f a2 = {0.0f, ToFloat(height) / 2.0f, 0.0f};
    const int hit = Context()->BoxQuery(ToInt32(slot), ToInt32(frame), &centre, &a0, &a1, &a2);
    if (gDebugReport != 0) Context()->DrawDebugBox(centre, a0, a1, a2, hit ? 0xFFu : 0xFF00u, hit ? 5 : 1);
    return hit ? 1.0 : 0.0;
}

double PickRay3D(double slot, double frame, double sx, double sy, double sz, double dx, double dy, double dz) {
    if (Context() == nullptr) return 0.0;
    const Vec3f start = {ToFloat(sx), ToFloat(sy), ToFloat(sz)};
    const Vec3f direction = {ToFloat(dx), ToFloat(dy), ToFloat(dz)};
    const float distance = Context()->RayQuery(ToInt32(slot), ToInt32(frame), start.x, start.y, start.z,
                                               direction.x, direction.y, direction.z);
    if (gDebugReport != 0) {
        // A zero distance draws a 1000-unit line, so a ray with no distance is still visible.
        // Otherwise the line ends at the returned distance along the normalised direction. For
        // example, direction (0,0,5) with distance 3 ends at start plus (0,0,3).
        const float length = distance != 0.0f ? distance : 1000.0f;
        const Vec3f end = Add(start, Scale(NormaliseGuarded(direction), length));
        const float from[3] = {start.x, start.y, start.z};
        const float to[3] = {end.x, end.y, end.z};
        // The line colour has three cases by the sign of the distance: positive, negative or zero.
        // The weight is 5 for any nonzero distance and 1 for zero.
        const uint32_t colour = distance > 0.0f ? 0xFF00u : (distance < 0.0f ? 0xFFFFu : 0xFFu);
        Context()->DrawLineSegment(from, to, colour, distance != 0.0f ? 5.0f : 1.0f);
    }
    return distance;
}

double GetFaceData3D(double slot, double frame, double face, NumberArray& out) {
    // The array is reshaped to 3 x 9 before any check, so a call that returns 0.0 still leaves it
    // with that shape.
    out.Dimension(3, 9);
    if (Context() == nullptr) return 0.0;
    ObjectSlot* s = Context()->Slot(ToInt32(slot));
    // A negative (or NaN) face number names no face.
    if (s == nullptr || !(face >= 0.0)) return 0.0;
    const int32_t f = ToInt32(frame);
    double total = 0.0;
    // Face numbers run across the slot's meshes in order. Each mesh adds its triangle count at the
    // frame, and the first mesh whose running total passes face holds it. With 4 and 6 triangles,
    // face 5 gives totals 4 (not > 5), then 10, so k = 5 - 4 = 1 in the second mesh.
    for (const MeshObjectX& mesh : s->meshes) {
        if (mesh.frames.Count() == 0) continue;
        // A frame the mesh lacks holds no faces.
        const bool hasFrame = f >= 0 && f < mesh.frames.Count();
        // A mesh lacking the frame adds 0. Its total therefore cannot newly pass face, and its
        // frames are never indexed.
        const int32_t faces = hasFrame ? mesh.frames[f].vertices.Count() / 3 : 0;
        const double before = total;
        total += faces;
        if (!(total > face)) continue;
        // A fractional face is truncated: face 5.7 with before 4 reads k = 1.
        const int32_t k = ToInt32(face - before);
        const MeshFrame& fr = mesh.frames[f];
        for (int32_t r = 0; r < 3; ++r) {
            const MeshVertex& v = fr.vertices[3 * k + r];
            // Each row of the array holds one corner in this column order: position, u, v, colour
            // word, then normal.
            const double values[9] = {v.x, v.y, v.z, v.u, v.v, static_cast<double>(v.colour), v.nx, v.ny, v.nz};
            for (int32_t column = 0; column < 9; ++column) out.At(r, column) = values[column];
        }
        return 1.0;
    }
    return 0.0;
}

double CountFaces3D(double slot) {
    if (Context() == nullptr) return 0.0;
    ObjectSlot* s = Context()->Slot(ToInt32(slot));
    if (s == nullptr) return 0.0;
    // Only frame 0 of each mesh is counted, whatever frame is drawn. Vertices are summed over all
    // meshes in 64 bits before one division by 3, so meshes with 7 and 8 vertices give 15 / 3 = 5.
    int64_t vertices = 0;
    for (const MeshObjectX& mesh : s->meshes) {
        if (mesh.frames.Count() > 0) vertices += mesh.frames[0].vertices.Count();
    }
    return static_cast<double>(vertices / 3);
}

void ProjectPoint3D(double x, double y, double z, double& outX, double& outY, double& outZ) {
    float a = 0, b = 0, c = 0;
    // The outputs are written only when the projection returns nonzero; otherwise the caller's
    // variables keep their values.
    if (ProjectPoint(ToFloat(x), ToFloat(y), ToFloat(z), &a, &b, &c) != 0) {
        outX = a;
        outY = b;
        outZ = c;
    }
}

void UnprojectPoint3D(double x, double y, double z, double& outX, double& outY, double& outZ) {
    if (Context() == nullptr) return;
    // The y coordinate is flipped to rows counted up from the bottom: on a 480-row screen, y 0
    // becomes 479 and y 479 becomes 0.
    const float rowsUp = static_cast<float>(Context()->device->screenHeight - 1) - ToFloat(y);
    float a = 0, b = 0, c = 0;
    if (UnprojectPoint(ToFloat(x), rowsUp, ToFloat(z), &a, &b, &c) != 0) {
        outX = a;
        outY = b;
        outZ = c;
    }
}

void SetByteTable3D(const NumberArray& table) {
    ByteArray bytes;
    bytes.Dimension(table.d1);
    // Each element is scaled by 255, converted unsigned (negatives become 0) and cut to its low
    // byte. So 1.0 gives 255 and 2.0 gives 510 & 0xFF = 254.
    for (int32_t i = 0; i < table.d1; ++i) bytes.At(i) = static_cast<uint8_t>(ToUInt32(table.At(i) * 255.0) & 0xFF);
    // A table with no elements raises the index-range runtime error before anything reaches the
    // context.
    if (table.d1 < 1) RaiseRuntimeError(kErrorIndexRange);
    if (Context() != nullptr) Context()->SetByteTable(bytes.data);
}

void DrawSpriteCulled3D(double sprite, double a, double b, double c, double d) {
    if (Context() == nullptr) return;
    // The sprite is drawn with front faces culled; afterwards the culling the program selected
    // last is back.
    Context()->SelectCulling(-1);
    Context()->device->DrawSpriteWithCulling(ToInt16Wrap(ToInt32(sprite)), ToFloat(a), ToFloat(b), ToFloat(c),
                                             ToFloat(d));
    Context()->SelectCulling(gCullMode3D);
}

void DrawText3D(const BasicString& text, double a, double b, double c, double d) {
    if (Context() == nullptr) return;
    Context()->device->Draw3DText(gCurrentFont, text.CStr(), ToFloat(a), ToFloat(b), ToFloat(c), ToFloat(d));
}

void DrawLine3D(double fromX, double fromY, double fromZ, double toX, double toY, double toZ, double size,
                double colour) {
    if (Context() == nullptr) return;
    const float from[3] = {ToFloat(fromX), ToFloat(fromY), ToFloat(fromZ)};
    const float to[3] = {ToFloat(toX), ToFloat(toY), ToFloat(toZ)};
    // The size goes through ClampSize, so it always reaches the context within 1..512.
    Context()->DrawLineSegment(from, to, ToUInt32(colour), ClampSize(size));
}

void DrawPoint3D(double x, double y, double z, double size, double colour) {
    if (Context() == nullptr) return;
    const float position[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
    Context()->DrawPoint(position, ToUInt32(colour), ClampSize(size));
}

void SetLightSource3D(double n, double colour, double a, double b, double c, double d, double e, double f,
                      double g) {
    if (Context() == nullptr) return;
    // The debug-report setting is passed on with the light parameters.
    Context()->SetLightSource(ToInt32(n), ToUInt32(colour), ToFloat(a), ToFloat(b), ToFloat(c), ToFloat(d),
                              ToFloat(e), ToFloat(f), ToFloat(g), gDebugReport);
}

void SetIgnoredVector3D(double a, double b, double c) {
    if (Context() != nullptr) Context()->SetIgnoredVector(ToFloat(a), ToFloat(b), ToFloat(c));
}

void SetIgnoredColorRange3D(double colour, double n, double a, double b) {
    if (Context() != nullptr) Context()->SetIgnoredColorRange(ToUInt32(colour), ToInt32(n), ToFloat(a), ToFloat(b));
}

void SetIgnoredPair3D(double n, double u) {
    if (Context() != nullptr) Context()->SetIgnoredPair(ToInt32(n), ToUInt32(u));
}

void SetScalarPair3D(double a, double b) {
    if (Context() != nullptr) Context()->SetScalarPair(ToFloat(a), ToFloat(b));
}

void SetIgnoredFlag3D(double flag) {
    // Any nonzero flag, NaN included, stores 1.
    if (Context() != nullptr) Context()->ignoredFlag = flag != 0.0 ? 1 : 0;
}

// These accept their arguments and do nothing, and the query always answers 0.0.
void EmptyCommand3D() {}

double IgnoredTextQuery3D(double, const BasicString&, const BasicString&) { return 0.0; }

void IgnoredTextCommand3D(const BasicString&) {}
