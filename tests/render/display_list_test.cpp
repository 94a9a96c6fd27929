// Display lists: index building per primitive kind, source layouts, recording, list numbers
// that do not exist, freed numbers handed out again, storage reuse and the shader variant a
// draw picks.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "raster/rasterizer.h"
#include "render/fx.h"
#include "render/fx_context.h"
#include "support/fx_fixture.h"

namespace {

constexpr Fixed16_16 kOne = kFixedOne;

using DisplayListTest = FxFixture;

// Records one FxDrawArrays into a fresh list and returns that list.
const DisplayList& Record(int kind, int n, const float* data, int hasZ, int hasNormal, int hasUv,
                          int hasColour, int colourInSource) {
    const int list = FxGenLists(1);
    FxNewList(list);
    FxDrawArrays(kind, n, data, hasZ, hasNormal, hasUv, hasColour, colourInSource);
    FxEndList();
    return gFxContext.lists[list];
}

struct KindCase {
    int kind;
    int n;
    std::vector<VertexIndex> indices;
};

TEST_F(DisplayListTest, KindsBuildTheirTriangles) {
    const KindCase cases[] = {
        {6, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {4, 7, {0, 1, 2, 3, 4, 5}},
        {5, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {6, 2, {}},
        {4, 2, {}},
        {7, 6, {}},
        {0, 3, {}},
    };
    std::vector<float> data(4 * 8, 0.0f);
    for (const KindCase& c : cases) {
        const DisplayList& list = Record(c.kind, c.n, data.data(), 0, 0, 1, 0, 0);
        EXPECT_EQ(list.indices, c.indices) << "kind " << c.kind << " n " << c.n;
        EXPECT_EQ(list.vertices.size(), static_cast<size_t>(c.n));
    }
}

TEST_F(DisplayListTest, SourceLayoutFollowsTheFlags) {
    // x y u v: 4 floats a vertex; z 0 and white.
    const float xyuv[] = {1, 2, 0.25f, 0.5f, 3, 4, 0.75f, 1};
    const DisplayList& a = Record(4, 2, xyuv, 0, 0, 1, 0, 0);
    EXPECT_EQ(a.vertices[1].x, 3 * kOne);
    EXPECT_EQ(a.vertices[1].y, 4 * kOne);
    EXPECT_EQ(a.vertices[1].z, 0);
    EXPECT_EQ(a.vertices[1].u, 3 * kOne / 4);
    EXPECT_EQ(a.vertices[1].v, kOne);
    EXPECT_EQ(a.vertices[1].r, kOne);
    EXPECT_EQ(a.vertices[1].b, kOne);

    // x y u v r g b a with the colour only in the source: 8 floats, colour ignored.
    const float withColour[] = {1, 2, 0, 0, 0.5f, 0.5f, 0.5f, 1, 5, 6, 0, 0, 0.5f, 0.5f, 0.5f, 1};
    const DisplayList& b = Record(4, 2, withColour, 0, 0, 1, 0, 1);
    EXPECT_EQ(b.vertices[1].x, 5 * kOne);
    EXPECT_EQ(b.vertices[1].g, kOne);
    EXPECT_EQ(b.hasColour, 0);

    // x y z nx ny nz u v r g b a: 12 floats.
    const float mesh[] = {1, 2, 3, 0, 0, 1, 0.5f, 0.25f, 0.5f, 0.25f, 0.125f, 1,
                          7, 8, 9, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    const DisplayList& c = Record(4, 2, mesh, 1, 1, 1, 1, 1);
    EXPECT_EQ(c.vertices[0].z, 3 * kOne);
    EXPECT_EQ(c.vertices[0].nz, kOne);
    EXPECT_EQ(c.vertices[0].u, kOne / 2);
    EXPECT_EQ(c.vertices[0].v, kOne / 4);
    EXPECT_EQ(c.vertices[0].r, kOne / 2);
    EXPECT_EQ(c.vertices[0].g, kOne / 4);
    EXPECT_EQ(c.vertices[0].b, kOne / 8);
    EXPECT_EQ(c.vertices[1].x, 7 * kOne);
    EXPECT_EQ(c.vertices[1].nx, kOne);
    EXPECT_EQ(c.hasNormal, 1);
    EXPECT_EQ(c.hasUv, 1);
    EXPECT_EQ(c.hasColour, 1);
}

TEST_F(DisplayListTest, RecordingDrawsNothingAndKeepsOnlyTheLastCall) {
    RecordPrimitives();
    const float first[] = {0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0};
    const float second[] = {0, 0, 0, 0, 0, 20, 0, 0, 20, 20, 0, 0, 20, 0, 0, 0};
    const int list = FxGenLists(1);
    FxNewList(list);
    FxDrawArrays(6, 3, first, 0, 0, 1, 0, 0);
    FxDrawArrays(6, 4, second, 0, 0, 1, 0, 0);
    FxEndList();
    EXPECT_TRUE(recorder.triangles.empty());
    EXPECT_EQ(gFxContext.lists[list].vertices.size(), 4u);
    EXPECT_EQ(gFxContext.lists[list].vertices[1].y, 20 * kOne);
    FxCallLists(list, 1);
    EXPECT_EQ(recorder.triangles.size(), 2u);
}

TEST_F(DisplayListTest, ReRecordingReusesTheListStorage) {
    std::vector<float> big(600 * 4, 0.0f), small(30 * 4, 0.0f);
    const int list = FxGenLists(1);
    FxNewList(list);
    FxDrawArrays(4, 600, big.data(), 0, 0, 1, 0, 0);
    FxEndList();
    const ListVertex* vertices = gFxContext.lists[list].vertices.data();
    const VertexIndex* indices = gFxContext.lists[list].indices.data();
    for (int round = 0; round < 3; ++round) {
        FxNewList(list);
        FxDrawArrays(4, round == 1 ? 600 : 30, round == 1 ? big.data() : small.data(), 0, 0, 1, 0, 0);
        FxEndList();
        EXPECT_EQ(gFxContext.lists[list].vertices.data(), vertices);
        EXPECT_EQ(gFxContext.lists[list].indices.data(), indices);
    }
    FxDeleteLists(list, 1);
    EXPECT_EQ(gFxContext.lists[list].vertices.capacity(), 0u);
    EXPECT_EQ(gFxContext.lists[list].indices.capacity(), 0u);
}

TEST_F(DisplayListTest, ListNumbersThatDoNotExistAreIgnored) {
    RecordPrimitives();
    const float quad[] = {0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0};
    const int list = FxGenLists(2);
    FxNewList(list);
    FxDrawArrays(6, 4, quad, 0, 0, 1, 0, 0);
    FxEndList();
    const int missing[] = {-1, 2, 1000, INT32_MIN, INT32_MAX};
    for (int n : missing) {
        EXPECT_EQ(FxNewList(n), n);
        FxDrawArrays(6, 4, quad, 0, 0, 1, 0, 0);  // neither drawn nor stored
        FxEndList();
        FxCallLists(n, 1);
        FxDeleteLists(n, 1);
    }
    EXPECT_TRUE(recorder.triangles.empty());
    EXPECT_EQ(gFxContext.lists.size(), 2u);
    FxCallLists(-1, 3);  // -1 and 1 are skipped, 0 is drawn
    EXPECT_EQ(recorder.triangles.size(), 2u);
    FxCallLists(INT32_MAX, INT32_MAX);
    FxCallLists(0, 0);
    FxCallLists(0, -5);
    EXPECT_EQ(recorder.triangles.size(), 2u);
}

// Numbers freed by FxDeleteLists come back from FxGenLists, lowest run first, as runs of
// consecutive numbers; the table grows only when no freed run is long enough.
TEST_F(DisplayListTest, FreedNumbersAreHandedOutAgain) {
    ASSERT_EQ(FxGenLists(6), 0);
    FxDeleteLists(3, 1);
    FxDeleteLists(1, 1);
    FxDeleteLists(2, 1);  // joins 1 and 3 into the run 1..3
    FxDeleteLists(2, 1);  // already free: nothing changes
    EXPECT_EQ(FxGenListsNewBytes(3), 0u);
    EXPECT_EQ(FxGenLists(3), 1);
    EXPECT_EQ(FxGenLists(1), 6);  // nothing freed is left
    FxDeleteLists(0, 1);
    FxDeleteLists(5, 1);
    EXPECT_EQ(FxGenLists(2), 7);  // no run of two: the table grows
    EXPECT_EQ(FxGenLists(1), 0);
    EXPECT_EQ(FxGenLists(1), 5);
    EXPECT_EQ(gFxContext.lists.size(), 9u);
}

TEST_F(DisplayListTest, RecordingIntoAFreedNumberTakesItBack) {
    const float tri[] = {0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0};
    ASSERT_EQ(FxGenLists(3), 0);
    FxDeleteLists(0, 3);
    FxNewList(1);
    FxDrawArrays(6, 3, tri, 0, 0, 1, 0, 0);
    FxEndList();
    EXPECT_EQ(gFxContext.lists[1].vertices.size(), 3u);
    EXPECT_EQ(FxGenLists(1), 0);
    EXPECT_EQ(FxGenLists(1), 2);
    EXPECT_EQ(FxGenLists(1), 3);
}

// Deleting visits only the lists that exist, however large the count; the numbers of a table
// that the context released are not handed out again.
TEST_F(DisplayListTest, DeletingAllAndReleasingTheTable) {
    ASSERT_EQ(FxGenLists(4), 0);
    FxDeleteLists(INT32_MIN, INT32_MAX);
    FxDeleteLists(-2, 2);
    FxDeleteLists(0, INT32_MAX);
    EXPECT_EQ(FxGenLists(4), 0);
    FxDeleteLists(1, 2);
    FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
    EXPECT_EQ(FxGenLists(1), 0);
    EXPECT_EQ(FxGenLists(2), 1);
    EXPECT_EQ(gFxContext.lists.size(), 3u);
}

// What FxGenLists would newly allocate: nothing while freed numbers or spare room take the
// lists, the grown table's storage otherwise.
TEST_F(DisplayListTest, NewBytesOfAGrowingTable) {
    ASSERT_EQ(FxGenLists(0), 0);
    ASSERT_EQ(gFxContext.lists.capacity(), 512u);
    EXPECT_EQ(FxGenListsNewBytes(0), 0u);
    EXPECT_EQ(FxGenListsNewBytes(512), 0u);  // fills the first capacity exactly
    EXPECT_EQ(FxGenListsNewBytes(513), 640 * sizeof(DisplayList));
    ASSERT_EQ(FxGenLists(600), 0);
    FxDeleteLists(10, 200);
    EXPECT_EQ(FxGenListsNewBytes(200), 0u);
    EXPECT_EQ(FxGenListsNewBytes(201), 896 * sizeof(DisplayList));
}

TEST_F(DisplayListTest, InitContextDiscardsTheLists) {
    RecordPrimitives();
    const float tri[] = {0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0};
    const int list = FxGenLists(1);
    FxNewList(list);
    FxDrawArrays(6, 3, tri, 0, 0, 1, 0, 0);
    FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
    FxCallLists(list, 1);
    EXPECT_TRUE(recorder.triangles.empty());
    FxDrawArrays(6, 3, tri, 0, 0, 1, 0, 0);  // recording ended: drawn at once
    EXPECT_EQ(recorder.triangles.size(), 1u);
}

TEST_F(DisplayListTest, DrawingBeforeInitDoesNothing) {
    RecordPrimitives();
    gFxContext.initialised = false;  // the state static construction leaves
    gFxContext.currentList = 0;
    std::vector<DisplayList>().swap(gFxContext.lists);
    const float tri[] = {0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0};
    FxDrawArrays(6, 3, tri, 0, 0, 1, 0, 0);
    FxCallLists(0, 1);
    EXPECT_TRUE(recorder.triangles.empty());
    EXPECT_TRUE(gFxContext.lists.empty());
}

struct VariantCase {
    const char* name;
    int hasUv, hasColour, hasNormal;
    bool texture, lighting, depthTest;
    int variant;
};

TEST_F(DisplayListTest, DrawPicksTheVariant) {
    static const uint16_t texels[4] = {1, 2, 3, 4};
    const VariantCase cases[] = {
        {"plain", 0, 0, 0, false, false, false, 0},
        {"uv without texture", 1, 1, 0, false, false, false, 4},
        {"uv without texture, depth", 1, 0, 0, false, false, true, 1},
        {"textured", 1, 0, 0, true, false, false, 8},
        {"textured coloured depth", 1, 1, 0, true, false, true, 13},
        {"normals without lighting", 0, 0, 1, false, false, false, 0},
        {"lit", 0, 0, 1, false, true, false, 2},
        {"everything", 1, 1, 1, true, true, true, 15},
    };
    RecordPrimitives();
    for (const VariantCase& c : cases) {
        DisplayList list;
        list.vertices.resize(3);
        list.indices = {0, 1, 2};
        list.hasUv = c.hasUv;
        list.hasColour = c.hasColour;
        list.hasNormal = c.hasNormal;
        FxBindTexture(c.texture ? texels : nullptr, 2, 2);
        FxSetDepthTest(c.depthTest);
        gFxContext.lightingEnabled = c.lighting;
        list.Draw(gFxContext);
        const swr::ShaderVariantDrawers& drawers = swr::GetShaderVariantDrawers(c.variant);
        EXPECT_EQ(gFxContext.rasterizer.triangleDrawer, drawers.triangle) << c.name;
        EXPECT_EQ(gFxContext.rasterizer.varyingCount, drawers.varyingCount) << c.name;
        const bool t = c.hasUv && c.texture, col = c.hasColour, l = c.hasNormal && c.lighting;
        EXPECT_EQ(gFxContext.geometry.pipeline, GeometryProcessor::PipelineFor(t, col, l)) << c.name;
    }
    gFxContext.lightingEnabled = 0;
}

TEST_F(DisplayListTest, DrawIgnoresALeftoverIndexAndAnEmptyList) {
    RecordPrimitives();
    DisplayList empty;
    gFxContext.geometry.pipeline = nullptr;
    gFxContext.mvp = FxMatrix{};
    empty.Draw(gFxContext);
    EXPECT_EQ(gFxContext.geometry.pipeline, nullptr);
    EXPECT_EQ(gFxContext.mvp.at(0, 0), 0);

    DisplayList four;
    four.vertices = {ListVertex{}, ListVertex{}, ListVertex{}};
    four.vertices[1].y = 10 * kOne;
    four.vertices[2].x = 10 * kOne;
    four.indices = {0, 1, 2, 0};
    FxCullFace(0);
    four.Draw(gFxContext);
    EXPECT_EQ(recorder.triangles.size(), 1u);
    EXPECT_NE(gFxContext.mvp.at(0, 0), 0);  // projection x model-view formed for the draw
}

}  // namespace
