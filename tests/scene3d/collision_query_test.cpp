// Collision, picking and face queries against object slots, through the transform stack.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/array/number_array.h"
#include "scene3d/collision_queries.h"
#include "scene3d/commands_3d.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;

struct Tri {
    float v[9];
};

// A square of two triangles in the plane z = depth, from -1 to 1 in x and y.
std::vector<Tri> Square(float depth) {
    return {{{-1, -1, depth, 1, -1, depth, 1, 1, depth}}, {{-1, -1, depth, 1, 1, depth, -1, 1, depth}}};
}

class QueryTest : public SceneTest {
protected:
    // Appends a mesh of one frame holding the triangles (decoded form) to slot n.
    MeshObjectX& AddMesh(int n, const std::vector<Tri>& triangles, uint32_t colour = 0x00123456u) {
        ObjectSlot& s = slot(n);
        s.ResizeMeshes(s.meshes.Count() + 1);
        s.meshes.SetCount(s.meshes.Count() + 1);
        MeshObjectX& mesh = s.meshes[s.meshes.Count() - 1];
        mesh.Clear(true);
        mesh.frames.Append(MeshFrame());
        for (const Tri& t : triangles) {
            for (int k = 0; k < 3; ++k) {
                MeshVertex v;
                v.x = t.v[3 * k];
                v.y = t.v[3 * k + 1];
                v.z = t.v[3 * k + 2];
                v.u = 0.25f * k;
                v.v = -0.5f;
                v.colour = colour;
                v.nz = 1.0f;
                mesh.frames[0].vertices.Append(v);
            }
        }
        mesh.ComputeBounds();
        s.loaded = 1;
        return mesh;
    }
};

TEST_F(QueryTest, EmptySlotAnswersNothing) {
    EXPECT_EQ(CollideSphere3D(1, 0, 100, 0, 0, 0), 0.0);
    EXPECT_EQ(CollideBox3D(1, 0, 0, 0, 0, 100, 100), 0.0);
    EXPECT_EQ(PickRay3D(1, 0, 0, 0, 5, 0, 0, -1), 0.0);
    EXPECT_EQ(CountFaces3D(1), 0.0);
    NumberArray face;
    GetFaceData3D(1, 0, 0, face);
    EXPECT_EQ(face.d1, 3);
    EXPECT_EQ(face.d2, 9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 9; ++c) EXPECT_EQ(face.At(r, c), 0.0);
}

TEST_F(QueryTest, SphereFollowsTheTransform) {
    AddMesh(2, Square(0));
    EXPECT_EQ(CollideSphere3D(2, 0, 0.5, 0.5, 0.2, 0.4), 1.0);
    EXPECT_EQ(CollideSphere3D(2, 0, 0.5, 0.5, 0.2, 0.6), 0.0);
    SetTranslation3D(0, 0, 10);  // the object moves to z = 10
    EXPECT_EQ(CollideSphere3D(2, 0, 0.5, 0.5, 0.2, 0.4), 0.0);
    EXPECT_EQ(CollideSphere3D(2, 0, 0.5, 0.5, 0.2, 10.4), 1.0);
    AddRotation3D(90, 1, 0, 0);  // the square now stands in y = 0 at z = 10
    EXPECT_EQ(CollideSphere3D(2, 0, 0.5, 0.5, 0.3, 10.5), 1.0);
    EXPECT_EQ(CollideSphere3D(2, 0, 0.5, 0.5, 0.6, 10.5), 0.0);
}

TEST_F(QueryTest, SphereReachingTheFirstVertexHitsAtOnce) {
    // A degenerate triangle that no triangle test reports: the first vertex decides.
    AddMesh(3, {{{0, 0, 0, 0, 0, 0, 0, 0, 0}}});
    EXPECT_EQ(context().SphereQuery(3, 0, 1.0f, 0.5f, 0, 0), 1);
    EXPECT_EQ(context().SphereQuery(3, 0, 0.4f, 0.5f, 0, 0), 0);
}

TEST_F(QueryTest, FramesOutsideTheMeshGiveNoHit) {
    AddMesh(4, Square(5));
    AddMesh(4, Square(0));
    for (double frame : {1.0, -1.0}) EXPECT_EQ(CollideSphere3D(4, frame, 0.5, 0, 0, 0.2), 0.0);
    // Both meshes are tested: the second one is touched.
    EXPECT_EQ(CollideSphere3D(4, 0, 0.5, 0, 0, 0.2), 1.0);
}

TEST_F(QueryTest, BoxCommandUsesWidthForDepth) {
    AddMesh(5, Square(0));
    EXPECT_EQ(CollideBox3D(5, 0, 0, 0, 0.9, 2, 0.1), 1.0);  // depth 2 reaches z = 0
    EXPECT_EQ(CollideBox3D(5, 0, 0, 0, 1.1, 2, 10), 0.0);   // the height does not
    EXPECT_EQ(CollideBox3D(5, 0, 0, 0, 0, 1, 0), 1.0);      // a flat box still touches
    SetTranslation3D(3, 0, 0);
    EXPECT_EQ(CollideBox3D(5, 0, 3, 0, 0.5, 2, 1), 1.0);
    EXPECT_EQ(CollideBox3D(5, 0, 0, 0, 0.5, 2, 1), 0.0);
}

TEST_F(QueryTest, RayPrefersTheNearestHitAhead) {
    AddMesh(6, Square(-2));
    AddMesh(6, Square(-5));
    AddMesh(6, Square(1));
    EXPECT_FLOAT_EQ(PickRay3D(6, 0, 0.2, 0.3, 0, 0, 0, -1), 2.0);
    EXPECT_FLOAT_EQ(PickRay3D(6, 0, 0.2, 0.3, 0, 0, 0, -10), 2.0);  // direction normalised
    EXPECT_EQ(PickRay3D(6, 0, 0.2, 0.3, 0, 0, 0, 0), 0.0);           // no direction, no hit
    EXPECT_EQ(PickRay3D(6, 0, 5, 5, 0, 0, 0, -1), 0.0);              // beside the squares
}

TEST_F(QueryTest, RayBehindOnlyGivesTheNearestBehind) {
    AddMesh(7, Square(1));
    AddMesh(7, Square(3));
    EXPECT_FLOAT_EQ(PickRay3D(7, 0, 0.2, 0.3, 0, 0, 0, -1), -1.0);
}

TEST_F(QueryTest, FacesAcrossSubMeshes) {
    MeshObjectX& first = AddMesh(8, Square(0), 0x000000FFu);
    AddMesh(8, {Square(0)[0], Square(1)[0], Square(2)[1]}, 0xFFFFFFFCu);
    EXPECT_EQ(first.frames[0].vertices.Count(), 6);
    EXPECT_EQ(CountFaces3D(8), 5.0);
    NumberArray face;
    GetFaceData3D(8, 0, 3, face);  // the second mesh's face 1: the square at depth 1
    EXPECT_EQ(face.At(0, 2), 1.0);
    EXPECT_EQ(face.At(1, 0), 1.0);
    EXPECT_EQ(face.At(2, 3), 0.5);
    EXPECT_EQ(face.At(2, 4), -0.5);
    EXPECT_EQ(face.At(0, 5), 4294967292.0);
    EXPECT_EQ(face.At(0, 8), 1.0);
    GetFaceData3D(8, 0, 2.7, face);  // face 2 = the second mesh's first
    EXPECT_EQ(face.At(0, 2), 0.0);
    EXPECT_EQ(face.At(0, 5), 4294967292.0);
    GetFaceData3D(8, 0, 1, face);
    EXPECT_EQ(face.At(0, 5), 255.0);
}

TEST_F(QueryTest, FaceNumbersOutsideTheObjectLeaveZeros) {
    AddMesh(9, Square(4));
    NumberArray face;
    for (double f : {2.0, 100.0, -1.0}) {
        EXPECT_EQ(GetFaceData3D(9, 0, f, face), 0.0);
        EXPECT_EQ(face.At(0, 2), 0.0) << f;
    }
    EXPECT_EQ(GetFaceData3D(9, 3, 0, face), 0.0);  // a frame the mesh lacks
    EXPECT_EQ(face.At(0, 2), 0.0);
}

TEST_F(QueryTest, ProjectionsLeaveTheirOutputs) {
    double x = 7, y = 8, z = 9;
    ProjectPoint3D(1, 2, 3, x, y, z);
    UnprojectPoint3D(1, 2, 3, x, y, z);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, 8.0);
    EXPECT_EQ(z, 9.0);
}

TEST(RigidInverseTest, UndoesRotationAndTranslation) {
    // Rotation by 90 degrees about z, then translation (1, 2, 3).
    float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    Vec3f p = {5, 6, 7};
    TransformPoint(m, &p);
    InvertRigidMatrix(m);
    TransformPoint(m, &p);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.y, 6.0f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
}

TEST_F(QueryTest, ConeQueryInObjectSpace) {
    AddMesh(10, Square(0));
    EXPECT_EQ(context().ConeQuery(10, 0, 0, 0, 5, 0, 0, -1, 10), 1.0f);
    EXPECT_EQ(context().ConeQuery(10, 0, 0, 0, 5, 0, 0, 1, 10), 0.0f);    // pointing away
    EXPECT_EQ(context().ConeQuery(10, 0, 20, 0, 5, 0, 0, -1, 10), 0.0f);  // beside the object
    EXPECT_EQ(context().ConeQuery(10, 1, 0, 0, 5, 0, 0, -1, 10), 0.0f);   // missing frame
    // Moved by the transform, the object is found where it now is.
    SetTranslation3D(20, 0, 0);
    EXPECT_EQ(context().ConeQuery(10, 0, 20, 0, 5, 0, 0, -1, 10), 1.0f);
    EXPECT_EQ(context().ConeQuery(10, 0, 0, 0, 5, 0, 0, -1, 10), 0.0f);
    // An axis of any length is made a unit vector.
    EXPECT_EQ(context().ConeQuery(10, 0, 20, 0, 5, 0, 0, -50, 10), 1.0f);
}

}  // namespace
