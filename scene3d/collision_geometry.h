// Triangle-level tests behind the 3D collision and picking queries: box against triangle by
// separating axes, line against triangle, sphere against triangle, cone against triangle, and
// the small routines they share. Plain functions on single-precision float data; they know
// nothing of meshes or transforms.
#pragma once

#include <cstdint>

struct Vec3f {
    float x, y, z;
};

// 1 when the box (centre c, half-extent vectors a0..a2) and the triangle overlap; touching counts.
int BoxOverlapsTriangle(const Vec3f* c, const Vec3f* a0, const Vec3f* a1, const Vec3f* a2, const Vec3f* v0,
                        const Vec3f* v1, const Vec3f* v2);
// The parameter t of the hit on p0 + t (p1 - p0) with the triangle (nine floats), 0 for none.
float IntersectLineTriangle(const float triangle[9], const Vec3f* p0, const Vec3f* p1);
// 1 when the sphere reaches into the triangle (its first n vertices, n at least 3).
int SphereOverlapsTriangle(const Vec3f* triangle, const Vec3f* centre, int n, float radius);
// 1 when q lies inside the polygon by the angle-sum test.
int PointInPolygon(const Vec3f* q, const Vec3f* polygon, int n);
// 1 when the sphere crosses the plane, 2 when it lies wholly in front, else 0; writes the
// signed distance of the centre.
int ClassifySphere(const Vec3f* centre, const Vec3f* normal, const Vec3f* point, float radius, float* distance);
// The point of segment a-b nearest p.
void ClosestPointOnEdge(Vec3f* out, const Vec3f* a, const Vec3f* b, const Vec3f* p);
// 1 when an edge of the polygon comes closer to the centre than the radius.
int EdgesTouchSphere(const Vec3f* centre, const Vec3f* polygon, int n, float radius);
// 1 when segment p0-p1 crosses the polygon's plane inside the polygon.
int SegmentHitsPolygon(const Vec3f* polygon, const Vec3f* p0, const Vec3f* p1, int n);
// The point where the line p0-p1 meets the plane N.x + d = 0 (p0 for a parallel line).
void LinePlaneIntersection(Vec3f* out, const Vec3f* normal, const Vec3f* p0, const Vec3f* p1, float d);
// 1 when the cone (unit axis, apex, s = cosine of the half-opening) touches the triangle.
int ConeOverlapsTriangle(const Vec3f* axis, const Vec3f* apex, float s, const float triangle[9]);

// Vector helpers in the summation order of the tests.
inline Vec3f Sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f Add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f Scale(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3f& a, const Vec3f& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline Vec3f Cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Normalised when |v|^2 passes the 1e-7 guard and the length is not 0, else unchanged.
Vec3f NormaliseGuarded(const Vec3f& v);
