// Building meshes: quantisation, colour and normal lookup, computed normals, bounds and the
// build commands.
#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/commands_3d.h"
#include "scene3d/normal_table.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;

// Gives a plain source vertex at a position, in white unless told otherwise; every other field
// keeps the MeshVertex default.
MeshVertex Vertex(float x, float y, float z, uint32_t colour = kWhite) {
    MeshVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.colour = colour;
    return v;
}

// Gives a group-code entry: the code rides in the colour word and r, g and b are set to 1, as the
// build commands give their own code entries.
MeshVertex Code(uint32_t code) {
    MeshVertex v;
    v.colour = code;
    v.r = v.g = v.b = 1.0f;
    return v;
}

// Gives one frame whose source vertices are the given list in order; nothing is quantised or
// built, so each test calls QuantizeFrames and then Build itself.
MeshObjectX SourceMesh(const std::vector<MeshVertex>& vertices) {
    MeshObjectX mesh;
    MeshFrame frame;
    for (const MeshVertex& v : vertices) frame.sourceVertices.Append(v);
    mesh.frames.Append(frame);
    return mesh;
}

// Every x is 2, so the axis has no span: scale is 1 and translate is -2, which puts each record's
// x at 0 and decodes back to 2. Build also empties the source vertices, and with no ComputeNormals
// call hasNormals stays 0.
TEST_F(SceneTest, FlatAxisQuantisesToItsValue) {
    MeshObjectX mesh = SourceMesh({Code(kListCode), Vertex(2, 0, 0), Vertex(2, 1, 0), Vertex(2, 0, 1)});
    mesh.QuantizeFrames();
    const MeshFrame& f = mesh.frames[0];
    EXPECT_EQ(f.scale[0], 1.0f);
    EXPECT_EQ(f.translate[0], -2.0f);
    EXPECT_EQ(f.records[1].x, 0);
    mesh.Build();
    EXPECT_EQ(mesh.frames[0].vertices[0].x, 2.0f);
    EXPECT_EQ(mesh.frames[0].sourceVertices.Count(), 0);
    EXPECT_EQ(mesh.hasNormals, 0);
}

// x spans 0 to 10, so scale is 10/255 and translate is 0. Record 2 (x = 10) is 10 / (10/255),
// which is 254.99998 in float and is stored as 254; it decodes to 254 * 10/255 = 9.9607844, not
// 10.
TEST_F(SceneTest, QuantisationTruncates) {
    MeshObjectX mesh = SourceMesh({Code(kListCode), Vertex(0, 0, 0), Vertex(10, 0, 0), Vertex(5, 0, 0)});
    mesh.QuantizeFrames();
    const MeshFrame& f = mesh.frames[0];
    EXPECT_EQ(f.scale[0], 10.0f / 255.0f);
    EXPECT_EQ(f.translate[0], 0.0f);
    EXPECT_EQ(f.records[1].x, 0);
    EXPECT_EQ(f.records[2].x, 254);  // 254.99998 in float, truncated
    mesh.Build();
    EXPECT_NEAR(mesh.frames[0].vertices[1].x, 9.9607844f, 1e-6f);
    // Code records carry no position; texture coordinates follow record positions.
    EXPECT_EQ(mesh.texU.Count(), 4);
    EXPECT_EQ(f.records[0].x, 0);
}

// Colour table index 0 is the list code and colour c sits at index c + 1, so 299 sits at 300. A
// record keeps that index in a byte: 300 % 256 = 44. The closing vertex of colour 5 reuses index 6
// and adds no entry.
TEST_F(SceneTest, ColoursAreSharedAndWrapPast255) {
    std::vector<MeshVertex> vertices = {Code(kListCode)};
    for (uint32_t c = 0; c < 300; ++c) vertices.push_back(Vertex(0, 0, 0, c));
    vertices.push_back(Vertex(0, 0, 0, 5));
    MeshObjectX mesh = SourceMesh(vertices);
    mesh.QuantizeFrames();
    EXPECT_EQ(mesh.colours.Count(), 301);  // the list code and 300 colours
    EXPECT_EQ(mesh.frames[0].records[300].colourIndex, 300 % 256);
    EXPECT_EQ(mesh.frames[0].records[301].colourIndex, 6);  // equal word, one entry
}

// A direction given to NearestNormalIndex and the table index it must pick.
struct NormalCase {
    float x, y, z;
    int index;
};

void PrintTo(const NormalCase& c, std::ostream* os) { *os << "normal (" << c.x << ", " << c.y << ", " << c.z << ")"; }

class NearestNormalTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NearestNormalTest, PicksTheEntry) {
    const NormalCase& c = GetParam();
    EXPECT_EQ(NearestNormalIndex(c.x, c.y, c.z), c.index);
}

// Table entry 5 must map to itself. The last two inputs are not unit length, so their expected
// indices show the length is ignored.
INSTANTIATE_TEST_SUITE_P(Table, NearestNormalTest,
                         ::testing::Values(NormalCase{0, 0, 0, 0},  // zero normal: every d is 0
                                           NormalCase{NormalIndexTable[5][0], NormalIndexTable[5][1],
                                                      NormalIndexTable[5][2], 5},
                                           NormalCase{0, 2, 0, 32},    // (0, 1, 0) after normalising
                                           NormalCase{0, 0, -3, 84}));  // (0, 0, -1)

// Checks two fixed entries and that each of the kNormalTableSize entries is within 1e-4 of unit
// length.
TEST(NormalTableTest, HoldsUnitVectorsFromTheFormat) {
    EXPECT_FLOAT_EQ(NormalIndexTable[0][0], -0.525731f);
    EXPECT_FLOAT_EQ(NormalIndexTable[161][2], -0.425325f);
    for (int i = 0; i < kNormalTableSize; ++i) {
        const float* n = NormalIndexTable[i];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f) << i;
    }
}

// Four strip vertices after the code make two triangles, so Build gives six vertices. Passing true
// to ComputeNormals gives the shared-normal path.
TEST_F(SceneTest, SharedNormalsAverageStripFaces) {
    // A strip of two triangles folded along the edge 1-2: faces facing +z and +x.
    MeshObjectX mesh = SourceMesh({Code(kStripCode), Vertex(0, 0, 0), Vertex(0, 10, 0), Vertex(10, 0, 0),
                                   Vertex(10, 10, 10)});
    mesh.QuantizeFrames();
    mesh.ComputeNormals(true);
    EXPECT_EQ(mesh.hasNormals, 1);
    mesh.Build();
    const MeshFrame& f = mesh.frames[0];
    ASSERT_EQ(f.vertices.Count(), 6);
    // Decoded normals of the first triangle's corners: the outer ones take one face, the shared
    // edge the sum of both.
    const MeshVertex& outer = f.vertices[0];
    EXPECT_NEAR(outer.nz, 1.0f, 0.1f);
    const MeshVertex& shared = f.vertices[1];
    EXPECT_GT(shared.nz, 0.3f);
    EXPECT_GT(std::fabs(shared.nx) + std::fabs(shared.ny), 0.3f);
    // A second computation is refused once the mesh has normals.
    const uint8_t before = f.records[1].normalIndex;
    mesh.frames[0].records[1].normalIndex = 0;
    mesh.ComputeNormals(true);
    EXPECT_EQ(f.records[1].normalIndex, 0);
    mesh.frames[0].records[1].normalIndex = before;
}

// A fan of the apex and four rim vertices makes three triangles; built vertex 0 is the apex and
// vertex 1 is the first rim corner.
TEST_F(SceneTest, FanCentreTakesEveryFace) {
    // Fan around a centre over three faces of a pyramid's side; normals mode 1 (per record).
    MeshObjectX mesh = SourceMesh({Code(kFanCode), Vertex(0, 0, 10), Vertex(-10, -10, 0), Vertex(10, -10, 0),
                                   Vertex(10, 10, 0), Vertex(-10, 10, 0)});
    mesh.QuantizeFrames();
    mesh.ComputeNormals(false);
    mesh.Build();
    // The apex's normal is the sum of three faces leaning different ways: it points along z.
    const MeshVertex& apex = mesh.frames[0].vertices[0];
    EXPECT_GT(std::fabs(apex.nz), 0.8f);
    // A rim vertex of the first face only: leans toward -y.
    const MeshVertex& rim = mesh.frames[0].vertices[1];
    EXPECT_GT(std::fabs(rim.ny), 0.5f);
}

// Vertices are set directly, with no quantise or build. The centre is the mean, (0 + 2 + 0) / 3 =
// 2/3 on x and y. The radius reaches the farthest corner (2, 0): sqrt((4/3)^2 + (2/3)^2) =
// sqrt(20/9).
TEST_F(SceneTest, BoundsOfATriangle) {
    MeshObjectX mesh;
    mesh.frames.Append(MeshFrame());
    for (const MeshVertex& v : {Vertex(0, 0, 0), Vertex(2, 0, 0), Vertex(0, 2, 0)}) mesh.frames[0].vertices.Append(v);
    mesh.ComputeBounds();
    const MeshFrame& f = mesh.frames[0];
    EXPECT_NEAR(f.centre[0], 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(f.centre[1], 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(f.centre[2], 0.0f);
    EXPECT_NEAR(f.radius, std::sqrt(20.0f / 9.0f), 1e-5f);
}

// Runs the command path. With no group marker the build begins with the strip code, so there are 5
// records, and two triangles give 6 vertices. EndMesh3D resets gBuildSlot to -1 and marks the slot
// loaded.
TEST_F(SceneTest, BuildCommandsFillTheSlot) {
    BeginMesh3D(3);
    AddMeshVertex3D(0, 0, 0, 0, 0, 0xFF);
    AddMeshVertex3D(1, 0, 0, 1, 0, 0xFF);
    AddMeshVertex3D(0, 1, 0, 0, 1, 0xFF);
    AddMeshVertex3D(1, 1, 0, 1, 1, 0xFF);
    EndMesh3D();
    EXPECT_EQ(gBuildSlot, -1);
    EXPECT_EQ(slot(3).loaded, 1);
    EXPECT_EQ(slot(3).compound, 0);
    ASSERT_EQ(slot(3).meshes.Count(), 1);
    const MeshObjectX& mesh = slot(3).meshes[0];
    EXPECT_EQ(mesh.frames[0].records.Count(), 5);  // strip code and four vertices
    EXPECT_EQ(mesh.frames[0].vertices.Count(), 6);
    EXPECT_EQ(mesh.hasNormals, 1);  // normals mode 2 at start
    EXPECT_EQ(mesh.colours[0], kStripCode);
    EXPECT_FLOAT_EQ(mesh.frames[0].vertices[0].r, 1.0f);
    EXPECT_GT(mesh.frames[0].radius, 0.0f);
}

// A code entry and two vertices make three entries: enough to quantise into a frame but not a
// triangle. A code entry and one vertex make two, so the mesh is cleared while the slot still
// counts as loaded. Vertices sent after EndMesh3D change nothing.
TEST_F(SceneTest, ShortBuilds) {
    BeginMesh3D(1);
    AddMeshVertex3D(0, 0, 0, 0, 0, 0);
    AddMeshVertex3D(1, 0, 0, 0, 0, 0);
    EndMesh3D();
    ASSERT_EQ(slot(1).meshes[0].frames.Count(), 1);  // three entries: quantised, no triangle
    EXPECT_EQ(slot(1).meshes[0].frames[0].vertices.Count(), 0);

    BeginMesh3D(2);
    AddMeshVertex3D(0, 0, 0, 0, 0, 0);
    EndMesh3D();
    EXPECT_EQ(slot(2).loaded, 1);
    EXPECT_EQ(slot(2).meshes[0].frames.Count(), 0);  // cleared

    AddMeshVertex3D(0, 0, 0, 0, 0, 0);  // no build in progress: ignored
    EndMesh3D();
    EXPECT_EQ(slot(2).meshes[0].frames.Count(), 0);
}

// The second begin moves gBuildSlot to 5. Slot 4 keeps its code entry and one vertex as source
// vertices and is never marked loaded.
TEST_F(SceneTest, SecondBeginLeavesTheFirstUnfinished) {
    BeginMesh3D(4);
    AddMeshVertex3D(0, 0, 0, 0, 0, 0);
    BeginMesh3D(5);
    EXPECT_EQ(gBuildSlot, 5);
    EXPECT_EQ(slot(4).loaded, 0);
    EXPECT_EQ(slot(4).meshes[0].frames[0].sourceVertices.Count(), 2);
}

// The slot is cleared between begin and end, so EndMesh3D builds nothing into it and still ends
// the build.
TEST_F(SceneTest, BuildIntoASlotThatIsLoadedMeanwhileIsDropped) {
    BeginMesh3D(6);
    slot(6).Clear();
    AddMeshVertex3D(0, 0, 0, 0, 0, 0);
    EndMesh3D();
    EXPECT_EQ(slot(6).meshes.Count(), 0);
    EXPECT_EQ(gBuildSlot, -1);
}

struct NormalsModeCase {
    double argument;
    int32_t mode;
};

void PrintTo(const NormalsModeCase& c, std::ostream* os) { *os << "argument " << c.argument; }

class NormalsModeTest : public SceneTest, public ::testing::WithParamInterface<NormalsModeCase> {};

TEST_P(NormalsModeTest, KeepsTheSignedRemainder) {
    SetNormalsMode3D(GetParam().argument);
    EXPECT_EQ(context().normalsMode, GetParam().mode);
}

// The mode is the argument's remainder by 3 with the sign of the argument, as C++ % gives: 7 → 1,
// -1 → -1 and -4 → -1, never 2.
INSTANTIATE_TEST_SUITE_P(Modes, NormalsModeTest,
                         ::testing::Values(NormalsModeCase{5, 2}, NormalsModeCase{3, 0}, NormalsModeCase{-1, -1},
                                           NormalsModeCase{7, 1}, NormalsModeCase{-4, -1}));

// In mode 0 no normals are computed, so hasNormals stays 0 and record 1's normal index stays at 0.
TEST_F(SceneTest, NormalsModeZeroKeepsQuantisedNormals) {
    SetNormalsMode3D(0);
    BeginMesh3D(7);
    for (int i = 0; i < 3; ++i) AddMeshVertex3D(i, i * i, 0, 0, 0, 0);
    EndMesh3D();
    EXPECT_EQ(slot(7).meshes[0].hasNormals, 0);
    EXPECT_EQ(slot(7).meshes[0].frames[0].records[1].normalIndex, 0);
}

}  // namespace
