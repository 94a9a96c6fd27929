// The triangle-level tests: separating axes, line parameter, sphere, angle sum, nearest edge
// point, plane classification and the cone test.
#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/collision_geometry.h"

namespace {

const float kFlat[9] = {0, 0, 0, 4, 0, 0, 0, 4, 0};  // in z = 0

Vec3f V(float x, float y, float z) { return {x, y, z}; }

// A triangle as nine floats (three x, y, z vertices), the line through p0 and p1, and the expected
// result t.
struct LineCase {
    const char* name;
    float triangle[9];
    Vec3f p0, p1;
    float t;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, GivesTheParameter) {
    const LineCase& c = GetParam();
    // t is measured from p0 in steps of p1 − p0: Inside starts at z = 5 moving −1 per step, so it
    // meets z = 0 at t = 5; Behind moves away and gives −3; a miss, a parallel line or a
    // degenerate triangle gives 0, and a hit on a vertex or an edge counts.
    EXPECT_FLOAT_EQ(IntersectLineTriangle(c.triangle, &c.p0, &c.p1), c.t);
}

// The generator names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(LineCase{"Inside", {0, 0, 0, 4, 0, 0, 0, 4, 0}, {1, 1, 5}, {1, 1, 4}, 5.0f},
                      LineCase{"Collinear", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 5}, {0, 0, 4}, 0.0f},
                      LineCase{"Parallel", {0, 0, 0, 4, 0, 0, 0, 4, 0}, {1, 1, 5}, {2, 1, 5}, 0.0f},
                      LineCase{"ThroughAVertex", {0, 0, 0, 4, 0, 0, 0, 4, 0}, {4, 0, 2}, {4, 0, 1}, 2.0f},
                      LineCase{"ThroughAnEdge", {0, 0, 0, 4, 0, 0, 0, 4, 0}, {2, 2, 2}, {2, 2, 1}, 2.0f},
                      LineCase{"Outside", {0, 0, 0, 4, 0, 0, 0, 4, 0}, {3, 3, 2}, {3, 3, 1}, 0.0f},
                      LineCase{"Behind", {0, 0, 0, 4, 0, 0, 0, 4, 0}, {1, 1, -3}, {1, 1, -4}, -3.0f}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

struct BoxCase {
    const char* name;
    Vec3f centre;
    int expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class BoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxTest, SeparatesOrOverlaps) {
    // The triangle in the plane x + y + z = 5; only its normal separates the first box.
    const Vec3f v0 = V(15, -10, 0), v1 = V(-5, 0, 10), v2 = V(5, 10, -10);
    const Vec3f a0 = V(0.5f, 0, 0), a1 = V(0, 0.5f, 0), a2 = V(0, 0, 0.5f);
    // With the three 0.5 vectors the box reaches 1.5/√3 ≈ 0.87 along the plane's normal. The
    // centre (6, 1, 1) is 3/√3 ≈ 1.73 from the plane and is separated; (5.4, 0.4, 0.4) is 1.2/√3 ≈
    // 0.69 away and overlaps.
    EXPECT_EQ(BoxOverlapsTriangle(&GetParam().centre, &a0, &a1, &a2, &v0, &v1, &v2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest,
                         ::testing::Values(BoxCase{"NormalSeparates", {6, 1, 1}, 0},
                                           BoxCase{"Crosses", {5.4f, 0.4f, 0.4f}, 1},
                                           BoxCase{"FarAway", {100, 100, 100}, 0}),
                         [](const ::testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

TEST(BoxTriangleTest, FaceInThePlaneTouches) {
    const Vec3f v0 = V(0, 0, 0), v1 = V(4, 0, 0), v2 = V(0, 4, 0);
    const Vec3f centre = V(1, 1, 0.5f);
    const Vec3f a0 = V(0.5f, 0, 0), a1 = V(0, 0.5f, 0), a2 = V(0, 0, 0.5f);
    // The centre at z = 0.5, with the third vector 0.5 long, puts the box's lower face exactly in
    // the triangle's plane, and that contact counts.
    EXPECT_EQ(BoxOverlapsTriangle(&centre, &a0, &a1, &a2, &v0, &v1, &v2), 1);
    const Vec3f flat = V(0, 0, 0);  // a box of height 0 still touches
    const Vec3f above = V(1, 1, 0);
    EXPECT_EQ(BoxOverlapsTriangle(&above, &a0, &a1, &flat, &v0, &v1, &v2), 1);
}

struct SphereCase {
    const char* name;
    Vec3f centre;
    float radius;
    int expected;
};

void PrintTo(const SphereCase& c, std::ostream* os) { *os << c.name; }

class SphereTest : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereTest, Overlaps) {
    const Vec3f triangle[3] = {V(0, 0, 0), V(4, 0, 0), V(0, 4, 0)};
    // The 3 is the vertex count of the triangle array.
    EXPECT_EQ(SphereOverlapsTriangle(triangle, &GetParam().centre, 3, GetParam().radius), GetParam().expected);
}

// Contact is strict: a centre exactly one radius from the plane gives 0, 0.99 gives 1.
// BesideAnEdge lies 0.5 from the edge on y = 0, within 0.6, while 0.7 is not; BeyondTheHypotenuse
// is (6 − 4)/√2 ≈ 1.41 from the line x + y = 4, beyond 0.5.
INSTANTIATE_TEST_SUITE_P(
    Spheres, SphereTest,
    ::testing::Values(SphereCase{"TouchingThePlaneIsNotEnough", {1, 1, 1}, 1.0f, 0},
                      SphereCase{"JustInside", {1, 1, 0.99f}, 1.0f, 1},
                      SphereCase{"BelowTheFace", {1, 1, -0.5f}, 1.0f, 1},
                      SphereCase{"BesideAnEdge", {2, -0.5f, 0}, 0.6f, 1},  // through the edge test
                      SphereCase{"TooFarBesideAnEdge", {2, -0.7f, 0}, 0.6f, 0},
                      SphereCase{"BeyondTheHypotenuse", {3, 3, 0.1f}, 0.5f, 0}),
    [](const ::testing::TestParamInfo<SphereCase>& row) { return std::string(row.param.name); });

TEST(PolygonTest, AngleSumInsideTest) {
    const Vec3f triangle[3] = {V(0, 0, 0), V(4, 0, 0), V(0, 4, 0)};
    const Vec3f centroid = V(4.0f / 3, 4.0f / 3, 0);
    const Vec3f vertex = V(4, 0, 0);
    const Vec3f outside = V(5, 5, 0);
    const Vec3f above = V(1, 1, 10);
    // The centroid is inside, but a point on a vertex, a point beyond the hypotenuse and a point
    // off the plane above the interior all give 0, as does a vertex count of 0.
    EXPECT_EQ(PointInPolygon(&centroid, triangle, 3), 1);
    EXPECT_EQ(PointInPolygon(&vertex, triangle, 3), 0);
    EXPECT_EQ(PointInPolygon(&outside, triangle, 3), 0);
    EXPECT_EQ(PointInPolygon(&above, triangle, 3), 0);
    EXPECT_EQ(PointInPolygon(&centroid, triangle, 0), 0);
}

TEST(PlaneTest, ClassifiesBySignedDistance) {
    const Vec3f n = V(0, 0, 1), p = V(0, 0, 0);
    float d = 0;
    const Vec3f on = V(0, 0, 2), below = V(0, 0, -2), ahead = V(0, 0, 3), inside = V(0, 0, 1);
    // The result is 0 at a signed distance of exactly ±radius, 2 farther out on the normal's side,
    // and 1 within the radius; d gets the signed distance, 2 here.
    EXPECT_EQ(ClassifySphere(&on, &n, &p, 2, &d), 0);
    EXPECT_EQ(d, 2.0f);
    EXPECT_EQ(ClassifySphere(&below, &n, &p, 2, &d), 0);
    EXPECT_EQ(ClassifySphere(&ahead, &n, &p, 2, &d), 2);
    EXPECT_EQ(ClassifySphere(&inside, &n, &p, 2, &d), 1);
}

TEST(EdgeTest, NearestPoint) {
    Vec3f out;
    const Vec3f a = V(0, 0, 0), b = V(4, 0, 0);
    const Vec3f beyond = V(9, 1, 0), beside = V(2, 3, 0), before = V(-1, 0, 0);
    // A degenerate edge from a to a returns a for any point.
    ClosestPointOnEdge(&out, &a, &a, &beside);
    EXPECT_EQ(out.x, 0.0f);
    // The nearest point is clamped to the segment's ends: (9, 1) gives b and (−1, 0) gives a,
    // while (2, 3) projects straight down to (2, 0).
    ClosestPointOnEdge(&out, &a, &b, &beyond);
    EXPECT_EQ(out.x, 4.0f);
    ClosestPointOnEdge(&out, &a, &b, &beside);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 0.0f);
    ClosestPointOnEdge(&out, &a, &b, &before);
    EXPECT_EQ(out.x, 0.0f);

    const Vec3f triangle[3] = {V(0, 0, 0), V(4, 0, 0), V(0, 4, 0)};
    const Vec3f near = V(2, -0.5f, 0);
    // The point is 0.5 from the edge on y = 0, so a radius of 0.6 touches and 0.4 does not.
    EXPECT_EQ(EdgesTouchSphere(&near, triangle, 3, 0.6f), 1);
    EXPECT_EQ(EdgesTouchSphere(&near, triangle, 3, 0.4f), 0);
}

TEST(SegmentTest, CrossesThePolygon) {
    const Vec3f triangle[3] = {V(0, 0, 0), V(4, 0, 0), V(0, 4, 0)};
    const Vec3f top = V(1, 1, 1), bottom = V(1, 1, -1), onPlane = V(1, 1, 0), outside = V(5, 5, -1);
    const Vec3f outsideTop = V(5, 5, 1);
    EXPECT_EQ(SegmentHitsPolygon(triangle, &top, &bottom, 3), 1);
    EXPECT_EQ(SegmentHitsPolygon(triangle, &top, &onPlane, 3), 0);  // an end in the plane
    EXPECT_EQ(SegmentHitsPolygon(triangle, &outsideTop, &outside, 3), 0);
    Vec3f hit;
    const Vec3f n = V(0, 0, 1);
    // The last argument acts as d in n·p + d = 0: with n = (0, 0, 1), z − 0.5 = 0 gives the hit at
    // z = 0.5.
    LinePlaneIntersection(&hit, &n, &top, &bottom, -0.5f);
    EXPECT_FLOAT_EQ(hit.z, 0.5f);
}

struct ConeCase {
    const char* name;
    Vec3f axis, apex;
    float s;
    float triangle[9];
    int expected;
};

void PrintTo(const ConeCase& c, std::ostream* os) { *os << c.name; }

class ConeTest : public ::testing::TestWithParam<ConeCase> {};

TEST_P(ConeTest, Touches) {
    const ConeCase& c = GetParam();
    EXPECT_EQ(ConeOverlapsTriangle(&c.axis, &c.apex, c.s, c.triangle), c.expected);
}

// The cones of these cases are given the cosine of 10 degrees, about 0.985.
const float kCos10 = std::cos(10.0f * 3.14159265f / 180.0f);

// At z = 5 a 10-degree cone reaches only about 5·tan 10° ≈ 0.88 from its axis, so BesideTheCone
// misses, yet faces and edges crossing the axis hit with every vertex outside. With 0 in place of
// kCos10, the single vertex at z = 0.1 ahead of the apex is enough.
INSTANTIATE_TEST_SUITE_P(
    Cones, ConeTest,
    ::testing::Values(
        ConeCase{"VertexOnTheAxis", {0, 0, 1}, {0, 0, 0}, kCos10, {0, 0, 5, 3, 0, 5, 0, 3, 5}, 1},
        ConeCase{"BehindTheApex", {0, 0, 1}, {0, 0, 0}, kCos10, {-9, -9, -5, 9, -9, -5, 0, 9, -5}, 0},
        ConeCase{"FaceCrossedByTheAxis", {0, 0, 1}, {0, 0, 0}, kCos10, {-50, -50, 5, 50, -50, 5, 0, 50, 5}, 1},
        ConeCase{"EdgeCrossesTheCone", {0, 0, 1}, {0, 0, 0}, kCos10, {-50, 0, 5, 50, 0, 5, 0, -50, 5}, 1},
        ConeCase{"BesideTheCone", {0, 0, 1}, {0, 0, 0}, kCos10, {20, 20, 5, 30, 20, 5, 20, 30, 5}, 0},
        ConeCase{"ZeroCosineTakesAnyVertexAhead", {0, 0, 1}, {0, 0, 0}, 0.0f, {20, 20, 0.1f, 30, 20, 0, 20, 30, 0}, 1}),
    [](const ::testing::TestParamInfo<ConeCase>& row) { return std::string(row.param.name); });

}  // namespace
