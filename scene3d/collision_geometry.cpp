// The triangle-level collision tests in single-precision floats; only the length guards widen
// a value to double (1e-7 on squared lengths, 1e-8 on lengths and their products).
#include "scene3d/collision_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSquaredGuard = 1e-7;
constexpr double kLengthGuard = 1e-8;
// The angles of a point inside the polygon add to 2π; accepting 99% of that leaves room for float
// rounding in the acos sum.
constexpr float kFullTurnShare = 6.2203536f;  // the float nearest 0.99 x 2 pi

Vec3f VertexOf(const float* t, int i) { return {t[3 * i], t[3 * i + 1], t[3 * i + 2]}; }

// Returns 0 for tiny vectors so that PointInPolygon's product of lengths falls under kLengthGuard
// and that term is skipped.
float GuardedLength(const Vec3f& v) {
    const float squared = Dot(v, v);
    return static_cast<double>(squared) > kSquaredGuard ? std::sqrt(squared) : 0.0f;
}

}  // namespace

Vec3f NormaliseGuarded(const Vec3f& v) {
    const float squared = Dot(v, v);
    if (static_cast<double>(squared) > kSquaredGuard) {
        const float length = std::sqrt(squared);
        if (length != 0.0f) return {v.x / length, v.y / length, v.z / length};
    }
    return v;
}

// Separating-axis test over 13 axes: the three box axes, the triangle normal and the nine products
// of a box axis with an edge. The axes need not be unit length, since both sides of the test scale
// alike. A zero axis, from an edge parallel to a box axis, never separates.
int BoxOverlapsTriangle(const Vec3f* c, const Vec3f* a0, const Vec3f* a1, const Vec3f* a2, const Vec3f* v0,
                        const Vec3f* v1, const Vec3f* v2) {
    const Vec3f e0 = Sub(*v1, *v0);
    const Vec3f e1 = Sub(*v2, *v1);
    const Vec3f e2 = Sub(*v0, *v2);
    const Vec3f axes[13] = {*a0,
                            *a1,
                            *a2,
                            Cross(Sub(*v1, *v0), Sub(*v2, *v0)),
                            Cross(*a0, e0),
                            Cross(*a0, e1),
                            Cross(*a0, e2),
                            Cross(*a1, e0),
                            Cross(*a1, e1),
                            Cross(*a1, e2),
                            Cross(*a2, e0),
                            Cross(*a2, e1),
                            Cross(*a2, e2)};
    for (const Vec3f& l : axes) {
        const float r = (std::fabs(Dot(l, *a0)) + std::fabs(Dot(l, *a1))) + std::fabs(Dot(l, *a2));
        const float centre = Dot(l, *c);
        const float p0 = Dot(l, *v0);
        const float p1 = Dot(l, *v1);
        const float p2 = Dot(l, *v2);
        const float high = std::max(p0, std::max(p1, p2));
        const float low = std::min(p0, std::min(p1, p2));
        // The strict comparisons keep touching shapes overlapping: with l = (1,0,0), centre 0, r =
        // 1 and a triangle whose x runs from 1 to 3, low = 1 is not above 1.
        if (high < centre - r || low > centre + r) return 0;
    }
    return 1;
}

// t is taken on the infinite line and is not limited to 0..1, so hits before p0 come back
// negative. A degenerate triangle or a line parallel to the plane gives 0.
float IntersectLineTriangle(const float triangle[9], const Vec3f* p0, const Vec3f* p1) {
    const Vec3f v0 = VertexOf(triangle, 0);
    const Vec3f e1 = Sub(VertexOf(triangle, 1), v0);
    const Vec3f e2 = Sub(VertexOf(triangle, 2), v0);
    const Vec3f n = Cross(e1, e2);
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return 0.0f;
    const Vec3f d = Sub(*p1, *p0);
    const float num = Dot(n, Sub(*p0, v0));
    const float den = Dot(n, d);
    if (den == 0.0f) return 0.0f;
    // With normal (0,0,k), p0 at z = 2 and p1 at z = 1: num = 2k and den = −k, so t = 2, and p0 +
    // 2d lies at z = 0.
    const float t = -num / den;
    const Vec3f w = Sub(Add(*p0, Scale(d, t)), v0);
    const float uu = Dot(e1, e1);
    const float uv = Dot(e1, e2);
    const float vv = Dot(e2, e2);
    const float wu = Dot(e1, w);
    const float wv = Dot(e2, w);
    const float denominator = uv * uv - uu * vv;
    const float s = (uv * wv - vv * wu) / denominator;
    if (s < 0.0f || s > 1.0f) return 0.0f;
    const float q = (uv * wu - uu * wv) / denominator;
    if (q < 0.0f || s + q > 1.0f) return 0.0f;
    return t;
}

// Sums the angles each edge subtends at q. For a point inside a planar polygon they make a full
// turn; outside or off the plane they make less. A vertex lying at q has length 0, so its terms
// are skipped.
int PointInPolygon(const Vec3f* q, const Vec3f* polygon, int n) {
    if (n < 1) return 0;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Vec3f a = Sub(polygon[i], *q);
        const Vec3f b = Sub(polygon[(i + 1) % n], *q);
        const float m = GuardedLength(a) * GuardedLength(b);
        if (static_cast<double>(m) > kLengthGuard) sum += std::acos(Dot(a, b) / m);
    }
    return sum >= kFullTurnShare ? 1 : 0;
}

// Clamps the projection of p to the edge. With a = (0,0,0) and b = (2,0,0), p = (1,5,0) gives
// (1,0,0); p = (3,1,0) gives t = 3, beyond the length 2, so the result is b.
void ClosestPointOnEdge(Vec3f* out, const Vec3f* a, const Vec3f* b, const Vec3f* p) {
    const Vec3f edge = Sub(*b, *a);
    const Vec3f v = NormaliseGuarded(edge);
    const float length = std::sqrt(Dot(edge, edge));
    if (static_cast<double>(length) < kLengthGuard) {
        *out = *a;
        return;
    }
    const float t = Dot(v, Sub(*p, *a));
    if (t <= 0.0f) {
        *out = *a;
    } else if (t >= length) {
        *out = *b;
    } else {
        *out = Add(*a, Scale(v, t));
    }
}

// d is normal·(centre − point), the signed distance when the normal is unit. A sphere exactly
// touching the plane (|d| equal to radius) falls through to 0, as does any sphere behind it.
int ClassifySphere(const Vec3f* centre, const Vec3f* normal, const Vec3f* point, float radius, float* distance) {
    const float d = Dot(*normal, *centre) - Dot(*normal, *point);
    *distance = d;
    if (std::fabs(d) < radius) return 1;
    if (d > radius) return 2;
    return 0;
}

// The normal's sign does not matter: case 1 needs only |d|, and centre − normal·distance reaches
// the plane either way. The edge loop catches spheres whose foot on the plane lies outside the
// triangle.
int SphereOverlapsTriangle(const Vec3f* triangle, const Vec3f* centre, int n, float radius) {
    if (n < 3) return 0;
    const Vec3f normal = NormaliseGuarded(Cross(Sub(triangle[2], triangle[0]), Sub(triangle[1], triangle[0])));
    float distance = 0.0f;
    if (ClassifySphere(centre, &normal, &triangle[0], radius, &distance) != 1) return 0;
    const Vec3f projected = Sub(*centre, Scale(normal, distance));
    if (PointInPolygon(&projected, triangle, n)) return 1;
    for (int i = 0; i < n; ++i) {
        Vec3f nearest;
        ClosestPointOnEdge(&nearest, &triangle[i], &triangle[(i + 1) % n], centre);
        const Vec3f gap = Sub(*centre, nearest);
        if (radius > std::sqrt(Dot(gap, gap))) return 1;
    }
    return 0;
}

int EdgesTouchSphere(const Vec3f* centre, const Vec3f* polygon, int n, float radius) {
    for (int i = 0; i < n; ++i) {
        Vec3f nearest;
        ClosestPointOnEdge(&nearest, &polygon[i], &polygon[(i + 1) % n], centre);
        const Vec3f gap = Sub(*centre, nearest);
        if (std::sqrt(Dot(gap, gap)) < radius) return 1;
    }
    return 0;
}

// The product of the two end distances must be strictly negative, so an end lying on the plane
// never counts. With a unit direction, −s0/den is the distance from p0 to the plane.
int SegmentHitsPolygon(const Vec3f* polygon, const Vec3f* p0, const Vec3f* p1, int n) {
    if (n < 3) return 0;
    const Vec3f normal = NormaliseGuarded(Cross(Sub(polygon[2], polygon[0]), Sub(polygon[1], polygon[0])));
    const float d = -Dot(normal, polygon[0]);
    const float s0 = d + Dot(normal, *p0);
    const float s1 = d + Dot(normal, *p1);
    if (!(s0 * s1 < 0.0f)) return 0;
    const Vec3f direction = NormaliseGuarded(Sub(*p1, *p0));
    const float den = Dot(normal, direction);
    const Vec3f hit = den == 0.0f ? *p0 : Add(*p0, Scale(direction, -s0 / den));
    return PointInPolygon(&hit, polygon, n);
}

void LinePlaneIntersection(Vec3f* out, const Vec3f* normal, const Vec3f* p0, const Vec3f* p1, float d) {
    const Vec3f direction = NormaliseGuarded(Sub(*p1, *p0));
    const float num = Dot(*normal, *p0) + d;
    const float den = Dot(*normal, direction);
    *out = den == 0.0f ? *p0 : Add(*p0, Scale(direction, -num / den));
}

// A point P is in the cone when a·D ≥ 0 and (a·D)² ≥ s²|D|², where D = P − apex. Vertices are
// tried first; a vertex ahead of the apex but outside the cone sets its bit in side (1, 2 or 4).
// Edges are then tried only when one of their ends has its bit set, and the face only when side is
// non-zero.
int ConeOverlapsTriangle(const Vec3f* axis, const Vec3f* apex, float s, const float triangle[9]) {
    const Vec3f& a = *axis;
    const float cs = s * s;
    const Vec3f p0 = VertexOf(triangle, 0);
    const Vec3f p1 = VertexOf(triangle, 1);
    const Vec3f p2 = VertexOf(triangle, 2);
    int side = 0;
    float t0 = 0.0f, t1 = 0.0f;

    const Vec3f d0 = Sub(p0, *apex);
    const float a0 = Dot(a, d0);
    if (a0 >= 0.0f) {
        t0 = a0 * a0 - cs * Dot(d0, d0);
        if (t0 >= 0.0f) return 1;
        side |= 1;
    }
    const Vec3f e0 = Sub(p1, p0);
    const Vec3f d1 = Add(d0, e0);
    const float a1 = Dot(a, d1);
    if (a1 >= 0.0f) {
        t1 = a1 * a1 - cs * Dot(d1, d1);
        if (t1 >= 0.0f) return 1;
        side |= 2;
    }
    const Vec3f e1 = Sub(p2, p0);
    const Vec3f d2 = Add(d0, e1);
    const float a2 = Dot(a, d2);
    if (a2 >= 0.0f) {
        const float t2 = a2 * a2 - cs * Dot(d2, d2);
        if (t2 >= 0.0f) return 1;
        side |= 4;
    }

    struct Edge {
        Vec3f e, d;
        float ai, aj, ti;
        int bi, bj;
    };
    const Edge edges[3] = {{e0, d0, a0, a1, t0, 1, 2}, {e1, d0, a0, a2, t0, 1, 4}, {Sub(e1, e0), d1, a1, a2, t1, 2, 4}};
    for (const Edge& edge : edges) {
        if ((side & (edge.bi | edge.bj)) == 0) continue;
        // Along an edge, F(t) = c2 t² + 2 c1 t + c0, with c0 the start's value (ti, or f0 when the
        // start is behind). With c2 < 0, F peaks at t = −c1/c2, and that peak is ≥ 0 exactly when
        // c1² ≥ c0·c2. The tests c1 ≥ 0 and c1 ≤ −c2 place the peak within 0..1, and ai·c2 ≤ ae·c1
        // places it ahead of the apex.
        const float ae = edge.aj - edge.ai;
        const float c2 = ae * ae - cs * Dot(edge.e, edge.e);
        if (!(c2 < 0.0f)) continue;
        const float c1 = edge.ai * ae - cs * Dot(edge.d, edge.e);
        const bool startOnSide = (side & edge.bi) != 0;
        const bool endOnSide = (side & edge.bj) != 0;
        if (!startOnSide) {
            if (c1 <= -c2 && edge.ai * c2 <= ae * c1) {
                const float f0 = edge.ai * edge.ai - cs * Dot(edge.d, edge.d);
                if (c1 * c1 >= f0 * c2) return 1;
            }
        } else if (!endOnSide) {
            if (c1 >= 0.0f && edge.ai * c2 <= ae * c1) {
                if (c1 * c1 >= edge.ti * c2) return 1;
            }
        } else {
            if (c1 >= 0.0f && c1 <= -c2) {
                if (c1 * c1 >= edge.ti * c2) return 1;
            }
        }
    }

    // u / nA is the point, relative to p0, where the axis line meets the triangle's plane. The
    // tests on w0, w1 and w2 place that point in the triangle; they are written multiplied through
    // by nA, whose sign picks the branch.
    if (side != 0) {
        const Vec3f n = Cross(e0, e1);
        const float nA = Dot(n, a);
        const float nD = Dot(n, d0);
        const Vec3f u = Sub(Scale(a, nD), Scale(d0, nA));
        const Vec3f w = Cross(n, u);
        const float w0 = Dot(w, e0);
        const float w1 = Dot(w, e1);
        const float w2 = w1 - w0;
        const float nn = Dot(n, n);
        if (nA >= 0.0f) {
            if (w0 <= 0.0f && w1 >= 0.0f) return w2 <= nA * nn ? 1 : 0;
        } else {
            if (w0 >= 0.0f && w1 <= 0.0f) return w2 >= nA * nn ? 1 : 0;
        }
    }
    return 0;
}
