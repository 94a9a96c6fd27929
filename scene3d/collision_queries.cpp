// Sphere, box and ray queries against an object slot at a frame. The query shape is carried
// into object space through the rigid inverse of the current transform level's matrix, the
// frame's bounding sphere rejects early (sphere and box), then every whole triangle of the
// frame's decoded vertices is tested.
#include "scene3d/collision_queries.h"

#include <cmath>
#include <cstring>

#include "scene3d/rainbows3d.h"

// Inverts a column-major matrix, with translation at 12..14, by transposing the 3×3 part and
// setting the translation to −Rᵀt. This holds only when that part is a pure rotation. A pure
// translation by (5,0,0) gives −5 at i[12].
void InvertRigidMatrix(float m[16]) {
    float i[16];
    i[0] = m[0];
    i[1] = m[4];
    i[2] = m[8];
    i[3] = 0.0f;
    i[4] = m[1];
    i[5] = m[5];
    i[6] = m[9];
    i[7] = 0.0f;
    i[8] = m[2];
    i[9] = m[6];
    i[10] = m[10];
    i[11] = 0.0f;
    i[12] = -(m[0] * m[12]) - m[1] * m[13] - m[2] * m[14];
    i[13] = -(m[4] * m[12]) - m[5] * m[13] - m[6] * m[14];
    i[14] = -(m[8] * m[12]) - m[9] * m[13] - m[10] * m[14];
    i[15] = 1.0f;
    std::memcpy(m, i, sizeof(i));
}

// Transforms a column-major point with w = 1. x, y and z are copied first because p is overwritten
// in place.
void TransformPoint(const float m[16], Vec3f* p) {
    const float x = p->x, y = p->y, z = p->z;
    p->x = m[0] * x + m[4] * y + m[8] * z + m[12];
    p->y = m[1] * x + m[5] * y + m[9] * z + m[13];
    p->z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

int ProjectPoint(float, float, float, float*, float*, float*) { return 0; }
int UnprojectPoint(float, float, float, float*, float*, float*) { return 0; }

namespace {

// The frame a per-mesh test works on, or null when the mesh lacks it or it has no triangle.
const MeshFrame* TestFrame(const MeshObjectX& mesh, int32_t frame) {
    // The unsigned cast folds negative frames into the range check: −1 becomes 4294967295.
    if (static_cast<uint32_t>(frame) >= static_cast<uint32_t>(mesh.frames.Count())) return nullptr;
    const MeshFrame& f = mesh.frames[frame];
    if (f.vertices.Count() < 3) return nullptr;
    return &f;
}

Vec3f Position(const MeshVertex& v) { return {v.x, v.y, v.z}; }

float SquaredDistance(const Vec3f& a, const float b[3]) {
    const Vec3f d = {a.x - b[0], a.y - b[1], a.z - b[2]};
    return Dot(d, d);
}

// The better of two ray distances: the nearest hit ahead, else the nearest behind.
void KeepBest(float t, float* ahead, float* behind) {
    if (t > 0.0f && (*ahead == 0.0f || t < *ahead)) *ahead = t;
    if (t < 0.0f && (*behind == 0.0f || t > *behind)) *behind = t;
}

}  // namespace

// UpdateTransform runs before the level's matrix is copied; the inverse then carries world points
// into object space.
void Rainbows3D::LevelInverse(float inverse[16]) {
    UpdateTransform();
    std::memcpy(inverse, levels[currentLevel].matrix, 16 * sizeof(float));
    InvertRigidMatrix(inverse);
}

int Rainbows3D::SphereHitsMesh(const MeshObjectX& mesh, int32_t frame, float radius, float x, float y, float z) {
    const MeshFrame* f = TestFrame(mesh, frame);
    if (f == nullptr) return 0;
    float inverse[16];
    LevelInverse(inverse);
    Vec3f c = {x, y, z};
    TransformPoint(inverse, &c);
    // Early reject: radius 1, frame radius 2 and a centre distance of 4 give 9 < 16, so no
    // triangle is read. The radius is not rescaled, which suits a rigid inverse.
    const float reach = radius + f->radius;
    if (reach * reach < SquaredDistance(c, f->centre)) return 0;
    const Vec3f first = Position(f->vertices[0]);
    const float firstPos[3] = {first.x, first.y, first.z};
    // A first vertex inside the sphere counts as a hit without any triangle test.
    if (radius * radius >= SquaredDistance(c, firstPos)) return 1;
    // Vertices are taken three at a time. With 8 vertices, triangles start at 0 and 3, and
    // vertices 6 and 7 are ignored.
    for (int32_t i = 0; i + 2 < f->vertices.Count(); i += 3) {
        const Vec3f triangle[3] = {Position(f->vertices[i]), Position(f->vertices[i + 1]),
                                   Position(f->vertices[i + 2])};
        if (SphereOverlapsTriangle(triangle, &c, 3, radius)) return 1;
    }
    return 0;
}

int Rainbows3D::BoxHitsMesh(const MeshObjectX& mesh, int32_t frame, const Vec3f* centre, const Vec3f* a0,
                            const Vec3f* a1, const Vec3f* a2) {
    const MeshFrame* f = TestFrame(mesh, frame);
    if (f == nullptr) return 0;
    float inverse[16];
    LevelInverse(inverse);
    Vec3f c = *centre;
    TransformPoint(inverse, &c);
    const Vec3f s = Add(Add(*a0, *a1), *a2);
    // Half-extents (1,0,0), (0,1,0) and (0,0,1) give |s|² = 3. With frame radius 2 the bound is 7,
    // so a centre at distance 3 (9 > 7) is rejected.
    if (Dot(s, s) + f->radius * f->radius < SquaredDistance(c, f->centre)) return 0;
    // The axes are directions, so each centre + ai goes through the full transform and then c is
    // subtracted, which leaves only the rotation applied.
    Vec3f axes[3] = {Add(*centre, *a0), Add(*centre, *a1), Add(*centre, *a2)};
    for (Vec3f& axis : axes) {
        TransformPoint(inverse, &axis);
        axis = Sub(axis, c);
    }
    for (int32_t i = 0; i + 2 < f->vertices.Count(); i += 3) {
        const Vec3f v0 = Position(f->vertices[i]);
        const Vec3f v1 = Position(f->vertices[i + 1]);
        const Vec3f v2 = Position(f->vertices[i + 2]);
        if (BoxOverlapsTriangle(&c, &axes[0], &axes[1], &axes[2], &v0, &v1, &v2)) return 1;
    }
    return 0;
}

float Rainbows3D::RayHitsMesh(const MeshObjectX& mesh, int32_t frame, float sx, float sy, float sz, float dx,
                              float dy, float dz) {
    const MeshFrame* f = TestFrame(mesh, frame);
    if (f == nullptr) return 0.0f;
    // The direction is made unit before transforming, and the rigid inverse keeps lengths, so a
    // returned t is a distance in world units along the ray.
    const Vec3f d = NormaliseGuarded({dx, dy, dz});
    float inverse[16];
    LevelInverse(inverse);
    Vec3f start = {sx, sy, sz};
    Vec3f end = Add(start, d);
    TransformPoint(inverse, &start);
    TransformPoint(inverse, &end);
    float ahead = 0.0f, behind = 0.0f;
    for (int32_t i = 0; i + 2 < f->vertices.Count(); i += 3) {
        float triangle[9];
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = f->vertices[i + k];
            triangle[3 * k] = v.x;
            triangle[3 * k + 1] = v.y;
            triangle[3 * k + 2] = v.z;
        }
        KeepBest(IntersectLineTriangle(triangle, &start, &end), &ahead, &behind);
    }
    // A hit ahead wins; otherwise the result is the nearest hit behind, which is negative, or 0
    // when nothing was hit.
    return ahead != 0.0f ? ahead : behind;
}

int Rainbows3D::SphereQuery(int32_t n, int32_t frame, float radius, float x, float y, float z) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) return 0;
    // Stops at the first mesh that hits; a missing slot reads as no hit.
    for (const MeshObjectX& mesh : slot->meshes) {
        if (SphereHitsMesh(mesh, frame, radius, x, y, z)) return 1;
    }
    return 0;
}

int Rainbows3D::BoxQuery(int32_t n, int32_t frame, const Vec3f* centre, const Vec3f* a0, const Vec3f* a1,
                         const Vec3f* a2) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) return 0;
    for (const MeshObjectX& mesh : slot->meshes) {
        if (BoxHitsMesh(mesh, frame, centre, a0, a1, a2)) return 1;
    }
    return 0;
}

float Rainbows3D::RayQuery(int32_t n, int32_t frame, float sx, float sy, float sz, float dx, float dy, float dz) {
    ObjectSlot* slot = Slot(n);
    if (slot == nullptr) return 0.0f;
    float ahead = 0.0f, behind = 0.0f;
    // Each mesh's best result is merged with the same rule, so any mesh hit ahead beats every hit
    // behind.
    for (const MeshObjectX& mesh : slot->meshes) {
        KeepBest(RayHitsMesh(mesh, frame, sx, sy, sz, dx, dy, dz), &ahead, &behind);
    }
    return ahead != 0.0f ? ahead : behind;
}
