// Meshes built vertex by vertex against the build as it first stood, whose source vertices grew
// 128 at a time and whose finish had a budget of its own: seeded builds give the same mesh. A
// build whose source vertices would pass the mesh budget ends on the "# malloc error" path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "scene3d/commands_3d.h"
#include "scene3d/mesh_budget.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameVertex(const MeshVertex& a, const MeshVertex& b) {
    const float fa[] = {a.x, a.y, a.z, a.nx, a.ny, a.nz, a.u, a.v, a.r, a.g, a.b};
    const float fb[] = {b.x, b.y, b.z, b.nx, b.ny, b.nz, b.u, b.v, b.r, b.g, b.b};
    for (size_t i = 0; i < sizeof fa / sizeof fa[0]; ++i) ASSERT_TRUE(SameBits(fa[i], fb[i])) << "field " << i;
    ASSERT_EQ(a.colour, b.colour);
    ASSERT_EQ(a.colourIndex, b.colourIndex);
}

void ExpectSameMesh(const MeshObjectX& built, const MeshObjectX& model) {
    ASSERT_EQ(built.frames.Count(), model.frames.Count());
    ASSERT_EQ(built.hasNormals, model.hasNormals);
    ASSERT_EQ(built.colourFlag, model.colourFlag);
    ASSERT_EQ(std::vector<uint32_t>(built.colours.begin(), built.colours.end()),
              std::vector<uint32_t>(model.colours.begin(), model.colours.end()));
    ASSERT_EQ(built.texU.Count(), model.texU.Count());
    for (int32_t i = 0; i < built.texU.Count(); ++i) {
        ASSERT_TRUE(SameBits(built.texU[i], model.texU[i]) && SameBits(built.texV[i], model.texV[i])) << i;
    }
    for (int32_t f = 0; f < built.frames.Count(); ++f) {
        const MeshFrame& a = built.frames[f];
        const MeshFrame& b = model.frames[f];
        ASSERT_EQ(a.records.Count(), b.records.Count());
        for (int32_t i = 0; i < a.records.Count(); ++i) {
            const PackedVertex& p = a.records[i];
            const PackedVertex& q = b.records[i];
            ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && p.normalIndex == q.normalIndex && p.colourIndex == q.colourIndex) << i;
        }
        ASSERT_EQ(a.vertices.Count(), b.vertices.Count());
        for (int32_t i = 0; i < a.vertices.Count(); ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            ExpectSameVertex(a.vertices[i], b.vertices[i]);
        }
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(SameBits(a.translate[k], b.translate[k]) && SameBits(a.scale[k], b.scale[k]));
            ASSERT_TRUE(SameBits(a.centre[k], b.centre[k]));
        }
        ASSERT_TRUE(SameBits(a.radius, b.radius));
    }
}

// One step of a seeded build: a vertex, or now and then a group code of some kind.
struct BuildStep {
    bool code;
    int32_t kind;
    float x, y, z, u, v;
    uint32_t colour;
};

// The build as it first stood, on a mesh of its own: the begin's code and the steps appended
// one by one to the source vertices, then the finish with a budget made for it.
void ModelBuild(MeshObjectX& mesh, int32_t beginKind, const std::vector<BuildStep>& steps, int32_t normalsMode) {
    const auto codeFor = [](int32_t kind) { return kind == 0 ? kListCode : kind == 2 ? kFanCode : kStripCode; };
    mesh.frames.Append(MeshFrame());
    GrowArray<MeshVertex>& source = mesh.frames[0].sourceVertices;
    MeshVertex code;
    code.colour = codeFor(beginKind);
    code.r = code.g = code.b = 1.0f;
    source.Append(code);
    for (const BuildStep& s : steps) {
        MeshVertex v;
        if (s.code) {
            v.colour = codeFor(s.kind);
            v.r = v.g = v.b = 1.0f;
        } else {
            v.x = s.x;
            v.y = s.y;
            v.z = s.z;
            v.u = s.u;
            v.v = s.v;
            v.colour = s.colour;
            ColourChannels(s.colour, &v.r, &v.g, &v.b);
        }
        source.Append(v);
    }
    if (source.Count() < 3) {
        mesh.Clear(false);
        return;
    }
    ASSERT_TRUE(mesh.QuantizeFrames());
    if (normalsMode == 1) mesh.ComputeNormals(false);
    if (normalsMode == 2) mesh.ComputeNormals(true);
    MeshBudget budget(kMaxMeshBytes);
    ASSERT_TRUE(mesh.BuildWithin(budget));
    mesh.ComputeBounds();
}

}  // namespace

TEST_F(SceneTest, BuiltMeshesMatchTheStepwiseGrownBuild) {
    std::mt19937 random(20261215);
    const uint32_t colours[] = {kWhite, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFFFE};
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const uint32_t sizeKind = random() % 4;
        const uint32_t count = sizeKind == 0 ? random() % 8 : sizeKind == 3 ? random() % 6000 : random() % 900;
        std::vector<BuildStep> steps;
        for (uint32_t i = 0; i < count; ++i) {
            BuildStep s{};
            s.code = random() % 25 == 0;
            s.kind = static_cast<int32_t>(random() % 3);
            s.x = static_cast<float>(random() % 9) - 4.0f;  // few positions: shared normals meet
            s.y = static_cast<float>(random() % 7) * 0.5f;
            s.z = static_cast<float>(random() % 1000) / 37.0f;
            s.u = static_cast<float>(random() % 64) / 64.0f;
            s.v = static_cast<float>(random() % 64) / 64.0f;
            s.colour = colours[random() % 6];
            steps.push_back(s);
        }
        const int32_t normalsMode = static_cast<int32_t>(random() % 3);
        const int32_t beginKind = static_cast<int32_t>(random() % 3);

        context().normalsMode = normalsMode;
        context().BeginMeshBuild(6, beginKind);
        MeshObjectX model;
        model.colourFlag = slot(6).meshes[0].colourFlag;  // what a build too short to finish leaves
        for (const BuildStep& s : steps) {
            if (s.code) {
                context().AppendGroupMarker(s.kind);
            } else {
                context().AppendBuildVertex(s.x, s.y, s.z, s.u, s.v, s.colour);
            }
        }
        context().FinishMeshBuild();
        ASSERT_EQ(slot(6).meshes.Count(), 1);

        ModelBuild(model, beginKind, steps, normalsMode);
        ExpectSameMesh(slot(6).meshes[0], model);
    }
}

// Source vertices up to the mesh budget: their storage stays within it, nearly all of it is
// used, and the vertex that would pass it prints "# malloc error" once, empties the mesh and
// ends the build; what follows is ignored.
TEST_F(SceneTest, ABuildPastTheMeshBudgetTakesTheMallocErrorPath) {
    const int64_t most = kMaxMeshBytes / kSourceVertexBytes;
    BeginMesh3D(7);
    const GrowArray<MeshVertex>& source = slot(7).meshes[0].frames[0].sourceVertices;
    testing::internal::CaptureStdout();
    int64_t stored = 1;  // the begin's code
    int64_t largestCapacity = 0;
    while (gBuildSlot == 7 && stored <= most) {
        AddMeshVertex3D(static_cast<double>(stored % 100), 0, 0, 0, 0, 0xFF);
        if (gBuildSlot == 7) {
            ++stored;
            largestCapacity = std::max<int64_t>(largestCapacity, source.Capacity());
        }
    }
    AddMeshVertex3D(1, 2, 3, 0, 0, 0xFF);
    EndMesh3D();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# malloc error\n");
    EXPECT_EQ(gBuildSlot, -1);
    EXPECT_EQ(slot(7).meshes[0].frames.Count(), 0);
    EXPECT_LE(largestCapacity * kSourceVertexBytes, kMaxMeshBytes);
    EXPECT_GT(stored, most - 2 * 128);
}
