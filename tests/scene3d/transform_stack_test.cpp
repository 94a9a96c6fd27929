// The transform stack: lazy composition order, single-axis and general rotations, restarts,
// push and pop, queued matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/array/number_array.h"
#include "scene3d/commands_3d.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;

struct Point {
    float x, y, z;
};

// Multiplies a column-major 4x4 matrix by the point with w = 1. Indices 12 to 14 carry the
// translation, and the bottom row is not read.
Point Apply(const float m[16], Point p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

class TransformTest : public SceneTest {
protected:
    // UpdateTransform runs first because queued translations, scales and rotations are composed
    // into the level's matrix only then; the matrix read without it may be stale.
    Point Composed(Point p) {
        context().UpdateTransform();
        return Apply(context().CurrentLevel().matrix, p);
    }
    // Each coordinate is compared within 1e-5, since rotated results carry rounding error.
    void ExpectMaps(Point from, Point to) {
        const Point got = Composed(from);
        EXPECT_NEAR(got.x, to.x, 1e-5f);
        EXPECT_NEAR(got.y, to.y, 1e-5f);
        EXPECT_NEAR(got.z, to.z, 1e-5f);
    }
};

TEST_F(TransformTest, NothingQueuedComposesToTheIdentity) {
    SetTranslation3D(0, 0, 0);
    SetScale3D(1, 1, 1);
    context().UpdateTransform();
    const float* m = context().CurrentLevel().matrix;
    // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4x4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

struct RotationCase {
    float angle, x, y, z;
    Point from, to;
};

// Lets gtest name a failing case by its angle and axis instead of dumping the struct's bytes.
void PrintTo(const RotationCase& c, std::ostream* os) {
    *os << c.angle << " degrees about (" << c.x << ", " << c.y << ", " << c.z << ")";
}

class RotationTest : public TransformTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, TurnsThePoint) {
    const RotationCase& c = GetParam();
    AddRotation3D(c.angle, c.x, c.y, c.z);
    ExpectMaps(c.from, c.to);
}

// An axis along x, y or z counts only by its sign, while other axes are normalised. A zero axis,
// or one as short as (0.00005, 0.00005, 0), adds no rotation.
INSTANTIATE_TEST_SUITE_P(
    Axes, RotationTest,
    ::testing::Values(RotationCase{90, 0, 0, 1, {1, 0, 0}, {0, 1, 0}},   // about z, counter-clockwise
                      RotationCase{90, 0, 0, 5, {1, 0, 0}, {0, 1, 0}},   // only the sign counts
                      RotationCase{90, 0, 0, -1, {1, 0, 0}, {0, -1, 0}},  // negative axis turns back
                      RotationCase{90, 1, 0, 0, {0, 1, 0}, {0, 0, 1}},
                      RotationCase{90, 0, 1, 0, {0, 0, 1}, {1, 0, 0}},
                      RotationCase{90, 0, -2, 0, {0, 0, 1}, {-1, 0, 0}},
                      RotationCase{180, 1, 1, 0, {1, 0, 0}, {0, 1, 0}},   // general axis, normalised
                      RotationCase{120, 1, 1, 1, {1, 0, 0}, {0, 1, 0}},
                      RotationCase{90, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},    // no axis: skipped
                      RotationCase{90, 0.00005f, 0.00005f, 0, {1, 2, 3}, {1, 2, 3}}));

TEST_F(TransformTest, RotationsActInTheOrderAdded) {
    AddRotation3D(90, 0, 0, 1);  // x -> y
    AddRotation3D(90, 1, 0, 0);  // then y -> z
    ExpectMaps({1, 0, 0}, {0, 0, 1});
}

TEST_F(TransformTest, ScaleKeepsTranslationAndActsFirst) {
    SetTranslation3D(1, 2, 3);
    SetScale3D(2, 2, 2);
    // Scale acts on the point first and the translation is kept: (1,0,0) times 2 is (2,0,0), plus
    // (1,2,3) gives (3,2,3).
    ExpectMaps({1, 0, 0}, {3, 2, 3});
}

TEST_F(TransformTest, RestartDropsQueuedRotations) {
    AddRotation3D(90, 0, 0, 1);
    // SetScale3D restarts the queue, so the rotation added before it is dropped.
    SetScale3D(1, 1, 1);
    ExpectMaps({1, 0, 0}, {1, 0, 0});
}

TEST_F(TransformTest, SeventeenthRotationIsIgnored) {
    for (int i = 0; i < 16; ++i) AddRotation3D(90, 0, 0, 1);  // four full turns
    AddRotation3D(90, 0, 0, 1);
    // A level queues at most 16 rotations. The 17th is not kept, so the sixteen quarter turns
    // bring (1,0,0) back to itself.
    EXPECT_EQ(context().CurrentLevel().rotationCount, 16);
    ExpectMaps({1, 0, 0}, {1, 0, 0});
}

TEST_F(TransformTest, EntryQueuedAfterACompositionIsAppliedOnce) {
    AddRotation3D(90, 0, 0, 1);
    // The first rotation is composed here. The second must go on top of that result without the
    // first being composed again.
    context().UpdateTransform();
    AddRotation3D(90, 0, 0, 1);
    ExpectMaps({1, 0, 0}, {-1, 0, 0});  // 180 degrees in all, not 270
}

TEST_F(TransformTest, PushPopKeepsTheOuterMatrix) {
    SetTranslation3D(1, 0, 0);
    PushTransform();
    ExpectMaps({0, 0, 0}, {1, 0, 0});  // the pushed level starts from the one below
    SetTranslation3D(0, 0, 5);
    ExpectMaps({0, 0, 0}, {1, 0, 5});
    PopTransform();
    ExpectMaps({0, 0, 0}, {1, 0, 0});
    PopTransform();  // at level 0: reset to the identity
    ExpectMaps({4, 5, 6}, {4, 5, 6});
}

TEST_F(TransformTest, PushAtTheTopLevelStaysThere) {
    for (int i = 0; i < 20; ++i) PushTransform();
    // Extra pushes leave currentLevel at the last level instead of going past it.
    EXPECT_EQ(context().currentLevel, kTransformLevels - 1);
}

TEST_F(TransformTest, QueuedMatrixComesAfterTranslation) {
    NumberArray m;
    m.Dimension(16);
    for (int i = 0; i < 16; ++i) m.At(i) = (i % 5 == 0) ? 2.0 : 0.0;  // scale by 2
    // The diagonal is set to 2, then m[15] goes back to 1 so w stays unchanged.
    m.At(15) = 1.0;
    SetTranslation3D(1, 0, 0);
    AddMatrix3D(m);
    // start x Q x T: the point is translated, then scaled by the queued matrix.
    ExpectMaps({0, 0, 0}, {2, 0, 0});
}

TEST_F(TransformTest, MatrixOfAnotherShapeIsIgnored) {
    NumberArray wrong[3];
    wrong[0].Dimension(15);
    wrong[1].Dimension(17);
    // Only a one-dimensional array of exactly 16 numbers is taken. Sizes of 15 and 17 and a 16 by
    // 2 array are dropped, with the matrix count left at 0 and the level still marked up to date.
    wrong[2].Dimension(16, 2);
    for (NumberArray& a : wrong) {
        AddMatrix3D(a);
        EXPECT_EQ(context().CurrentLevel().matrixCount, 0);
        EXPECT_EQ(context().CurrentLevel().upToDate, 1);
    }
}

TEST_F(TransformTest, Begin3DDropsEarlierTransforms) {
    SetTranslation3D(3, 3, 3);
    PushTransform();
    // Begin3D returns to level 0 with an empty queue, so the earlier translation and push leave no
    // trace.
    Begin3D(1, 100, 60);
    EXPECT_EQ(context().currentLevel, 0);
    ExpectMaps({1, 2, 3}, {1, 2, 3});
}

}  // namespace
