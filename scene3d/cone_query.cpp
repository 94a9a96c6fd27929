// The cone query: whether a cone (apex, axis, half-opening angle in degrees) touches an object
// slot at a frame. Apex and axis are carried into object space like the other queries' shapes
// and the axis is made a unit vector there, so the bounding-sphere rejection and the triangle
// test see the cone in the triangles' own coordinates.
#include <cmath>

#include "scene3d/collision_queries.h"
#include "scene3d/rainbows3d.h"

namespace {

constexpr float kDegreesToRadians = 0.0174532924f;

}  // namespace

float Rainbows3D::ConeHitsMesh(const MeshObjectX& mesh, int32_t frame, float ax, float ay, float az, float dx,
                               float dy, float dz, float angle) {
    if (static_cast<uint32_t>(frame) >= static_cast<uint32_t>(mesh.frames.Count())) return 0.0f;
    const MeshFrame& f = mesh.frames[frame];
    if (f.vertices.Count() < 3) return 0.0f;
    const float radians = angle * kDegreesToRadians;

    float inverse[16];
    LevelInverse(inverse);
    Vec3f apex = {ax, ay, az};
    Vec3f ahead = Add(apex, NormaliseGuarded({dx, dy, dz}));
    TransformPoint(inverse, &apex);
    TransformPoint(inverse, &ahead);
    const Vec3f axis = NormaliseGuarded(Sub(ahead, apex));

    // Bounding sphere against the cone's widening at the sphere centre's distance along the axis.
    const Vec3f u = NormaliseGuarded(Scale(axis, 10000.0f));
    const Vec3f c = Sub({f.centre[0], f.centre[1], f.centre[2]}, apex);
    const float h = Dot(c, u);
    const Vec3f p = Scale(u, h);
    const float r2 = f.radius * f.radius;
    if (h < 0.0f) {
        if (r2 < Dot(c, c)) return 0.0f;
    } else {
        const Vec3f w = NormaliseGuarded(Sub(c, p));
        const float k = std::tan(radians) * std::sqrt(Dot(p, p));
        const Vec3f wk = Scale(w, k);
        const Vec3f gap = Sub(p, c);
        if (!(Dot(gap, gap) < r2 + Dot(wk, wk))) return 0.0f;
    }

    const float s = std::cos(radians);
    for (int32_t i = 0; i + 2 < f.vertices.Count(); i += 3) {
        float triangle[9];
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = f.vertices[i + k];
            triangle[3 * k] = v.x;
            triangle[3 * k + 1] = v.y;
            triangle[3 * k + 2] = v.z;
        }
        if (ConeOverlapsTriangle(&axis, &apex, s, triangle)) return 1.0f;
    }
    return 0.0f;
}

float Rainbows3D::ConeQuery(int32_t n, int32_t frame, float ax, float ay, float az, float dx, float dy, float dz,
                            float angle) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) return 0.0f;
    for (const MeshObjectX& mesh : slot->meshes) {
        if (ConeHitsMesh(mesh, frame, ax, ay, az, dx, dy, dz, angle) != 0.0f) return 1.0f;
    }
    return 0.0f;
}
