// The geometry processor against a recording rasterizer: vertex cache, shaders, projection,
// clipping and the orientation and cull decisions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/geometry_processor.h"
#include "support/recording_rasterizer.h"

namespace {

constexpr Fixed16_16 kOne = kFixedOne;

class GeometryProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeIdentityMatrix(transform);
        geometry = std::make_unique<GeometryProcessor>(&raster, &transform, light);
        geometry->SetViewport(0, 0, 320, 240);
        geometry->SetCullMode(kCullNone);
    }

    // Vertex i of the list at clip-space position (x, y, z) with w = 1.0 under the identity.
    void SetVertices(std::vector<ListVertex> list) {
        vertices = std::move(list);
        geometry->SetAttribPointer(0, sizeof(ListVertex), vertices.data());
    }

    // Places clip-space vertices directly into the batch and flushes them as one triangle.
    void FlushTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
        const RasterVertex in[3] = {a, b, c};
        geometry->primitiveMode = GeometryProcessor::kTriangles;
        for (int i = 0; i < 3; ++i) {
            *geometry->AllocVertex() = in[i];
            geometry->AddIndex(i);
        }
        geometry->Flush();
    }

    RecordingRasterizer raster;
    FxMatrix transform;
    Fixed16_16 light[3] = {0, 0, 0};
    std::unique_ptr<GeometryProcessor> geometry;
    std::vector<ListVertex> vertices;
};

ListVertex At(Fixed16_16 x, Fixed16_16 y, Fixed16_16 z = 0) {
    ListVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

RasterVertex Clip(Fixed16_16 x, Fixed16_16 y, Fixed16_16 z, Fixed16_16 w) {
    RasterVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}

// Position of a handed-over vertex in the processor's batch buffer.
long Slot(const GeometryProcessor& g, const RasterVertex* v) { return v - g.vertices; }

TEST_F(GeometryProcessorTest, CacheConflictTransformsAgain) {
    std::vector<ListVertex> list(32);
    list[5] = At(kOne / 4, 0);
    list[21] = At(0, kOne / 4);
    SetVertices(list);
    geometry->pipeline = GeometryProcessor::PipelineFor(false, false, false);
    const VertexIndex run[3] = {5, 21, 5};
    geometry->DrawTriangles(3, run);
    ASSERT_EQ(raster.triangles.size(), 1u);  // degenerate, handed over reversed with culling off
    const auto& t = raster.triangles[0];
    EXPECT_EQ(Slot(*geometry, t.pointers[0]), 2);
    EXPECT_EQ(Slot(*geometry, t.pointers[1]), 1);
    EXPECT_EQ(Slot(*geometry, t.pointers[2]), 0);
    EXPECT_EQ(geometry->vertexCount, 0);
    EXPECT_EQ(geometry->indexCount, 0);
}

TEST_F(GeometryProcessorTest, RepeatedIndexTransformsOnce) {
    std::vector<ListVertex> list(8, At(kOne / 2, kOne / 2));
    SetVertices(list);
    geometry->pipeline = GeometryProcessor::PipelineFor(false, false, false);
    const VertexIndex run[3] = {7, 7, 7};
    geometry->DrawTriangles(3, run);
    ASSERT_EQ(raster.triangles.size(), 1u);
    for (const RasterVertex* v : raster.triangles[0].pointers) EXPECT_EQ(Slot(*geometry, v), 0);
}

TEST_F(GeometryProcessorTest, NoPipelineOnlySetsTheMode) {
    geometry->primitiveMode = GeometryProcessor::kPoints;
    const VertexIndex run[3] = {0, 1, 2};
    geometry->DrawTriangles(3, run);
    EXPECT_EQ(geometry->primitiveMode, GeometryProcessor::kTriangles);
    EXPECT_TRUE(raster.triangles.empty());
}

TEST_F(GeometryProcessorTest, ShadersWriteTheirVaryingsInOrder) {
    ListVertex v = At(kOne, 2 * kOne, 3 * kOne);
    v.u = 11;
    v.v = 12;
    v.r = 21;
    v.g = 22;
    v.b = 23;
    struct Case { bool t, c, l; std::vector<int32_t> varyings; };
    const Case cases[] = {
        {false, false, false, {}},
        {false, false, true, {0x8000 * 31}},  // intensity 15.5 with no light direction
        {false, true, false, {21, 22, 23}},
        {true, false, false, {11, 12}},
        {true, true, true, {11, 12, 21, 22, 23, 0x8000 * 31}},
    };
    for (const Case& c : cases) {
        SetVertices({v});
        geometry->pipeline = GeometryProcessor::PipelineFor(c.t, c.c, c.l);
        RasterVertex out;
        geometry->primitiveMode = -1;  // keeps the shaded vertex in the buffer
        const VertexIndex run[1] = {0};
        (geometry.get()->*geometry->pipeline)(1, run);
        out = geometry->vertices[0];
        geometry->vertexCount = geometry->indexCount = 0;
        EXPECT_EQ(out.x, kOne);
        EXPECT_EQ(out.y, 2 * kOne);
        EXPECT_EQ(out.z, 3 * kOne);
        EXPECT_EQ(out.w, kOne);
        for (size_t i = 0; i < c.varyings.size(); ++i) EXPECT_EQ(out.varyings[i], c.varyings[i]) << i;
    }
}

// Each vertex-shader setter installs the pipeline the list draw picks for the same varyings.
template <class VS>
void ExpectSetterMatchesChoice(GeometryProcessor& g) {
    g.pipeline = nullptr;
    g.SetVertexShader<VS>();
    EXPECT_EQ(g.pipeline, GeometryProcessor::PipelineFor(VS::kTexture, VS::kColour, VS::kLight))
        << VS::kVaryingCount;
}

TEST_F(GeometryProcessorTest, VertexShaderSettersInstallTheirPipelines) {
    ExpectSetterMatchesChoice<VertexShaderPlain>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderLit>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderColor>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderColorLit>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderTex>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderTexLit>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderTexColor>(*geometry);
    ExpectSetterMatchesChoice<VertexShaderTexColorLit>(*geometry);
}

TEST_F(GeometryProcessorTest, LitIntensityFollowsTheLight) {
    ListVertex v = At(0, 0);
    v.nz = kOne;
    light[2] = kOne;  // facing the light fully: 31.0
    SetVertices({v});
    geometry->pipeline = GeometryProcessor::PipelineFor(false, false, true);
    geometry->primitiveMode = -1;
    const VertexIndex run[1] = {0};
    geometry->DrawTriangles(1, run);
    EXPECT_EQ(geometry->vertices[0].varyings[0], 31 * kOne);
}

TEST_F(GeometryProcessorTest, ViewportHalvesTruncate) {
    geometry->SetViewport(0, 0, 321, 241);
    EXPECT_EQ(geometry->viewportHalfWidth, 160);
    EXPECT_EQ(geometry->viewportHalfHeight, 120);
    EXPECT_EQ(geometry->viewportCentreX, 160 << 16);
    EXPECT_EQ(geometry->viewportCentreY, 120 << 16);
}

TEST_F(GeometryProcessorTest, ProjectsToScreenPositions) {
    geometry->primitiveMode = GeometryProcessor::kPoints;
    const RasterVertex in[2] = {Clip(0, 0, 0, kOne), Clip(kOne, kOne, 0, kOne)};
    for (int i = 0; i < 2; ++i) {
        *geometry->AllocVertex() = in[i];
        geometry->AddIndex(i);
    }
    geometry->Flush();
    ASSERT_EQ(raster.points.size(), 2u);
    EXPECT_EQ(raster.points[0].vertices[0].x, 2560);
    EXPECT_EQ(raster.points[0].vertices[0].y, 1920);
    EXPECT_EQ(raster.points[0].vertices[0].z, 0x1FFFFFFF);
    EXPECT_EQ(raster.points[1].vertices[0].x, 5120);
    EXPECT_EQ(raster.points[1].vertices[0].y, 0);
}

struct DepthCase { Fixed16_16 z, w; int32_t depth; };

// Depth values of the default range: 0 at the near plane, 0x3FFFFFFE at the far plane. A vertex
// a little beyond the near plane, as clipping's rounding leaves it, is held at 0 instead of
// wrapping to the farthest 16-bit depth.
TEST_F(GeometryProcessorTest, ProjectedDepthIsClampedAtTheNearPlane) {
    const DepthCase cases[] = {
        {0, kOne, 0x1FFFFFFF},
        {kOne, kOne, 0x3FFFFFFE},
        {-kOne, kOne, 0},
        {-kOne - 64, kOne, 0},
        {-2 * kOne, kOne, 0},
    };
    for (const DepthCase& c : cases) {
        geometry->primitiveMode = GeometryProcessor::kPoints;
        *geometry->AllocVertex() = Clip(0, 0, c.z, c.w);
        geometry->AddIndex(0);
        geometry->ProjectVertices();
        EXPECT_EQ(geometry->vertices[0].z, c.depth) << c.z;
        geometry->vertexCount = geometry->indexCount = 0;
    }
}

struct PointCase { Fixed16_16 x; bool kept; };

TEST_F(GeometryProcessorTest, PointsOnTheBoundaryAreKept) {
    const PointCase cases[] = {{kOne, true}, {kOne + 1, false}, {-kOne, true}, {-kOne - 1, false}};
    for (const PointCase& c : cases) {
        raster.points.clear();
        geometry->primitiveMode = GeometryProcessor::kPoints;
        *geometry->AllocVertex() = Clip(c.x, 0, 0, kOne);
        geometry->AddIndex(0);
        geometry->Flush();
        EXPECT_EQ(raster.points.size(), c.kept ? 1u : 0u) << c.x;
    }
}

TEST_F(GeometryProcessorTest, LinesAreCutAtTheirOutsideEnd) {
    raster.varyingCount = 1;
    RasterVertex a = Clip(0, 0, 0, kOne), b = Clip(3 * kOne, 0, 0, kOne);
    a.varyings[0] = 0;
    b.varyings[0] = 3 * kOne;
    geometry->primitiveMode = GeometryProcessor::kLines;
    *geometry->AllocVertex() = a;
    *geometry->AllocVertex() = b;
    geometry->AddIndex(0);
    geometry->AddIndex(1);
    geometry->Flush();
    ASSERT_EQ(raster.lines.size(), 1u);
    const auto& line = raster.lines[0];
    EXPECT_EQ(Slot(*geometry, line.pointers[0]), 0);  // inside end untouched
    EXPECT_EQ(line.vertices[0].x, 2560);
    EXPECT_NEAR(line.vertices[1].x, 5120, 2);  // cut at x = w
    EXPECT_NEAR(line.vertices[1].varyings[0], kOne, 64);

    raster.lines.clear();
    *geometry->AllocVertex() = Clip(2 * kOne, 0, 0, kOne);
    *geometry->AllocVertex() = Clip(3 * kOne, kOne / 2, 0, kOne);
    geometry->AddIndex(0);
    geometry->AddIndex(1);
    geometry->Flush();
    EXPECT_TRUE(raster.lines.empty());  // both ends beyond the same plane
}

struct CullCase {
    const char* name;
    int32_t mode;
    bool clockwise;
    bool drawn;
};

// Screen triangles: counter-clockwise A (0, 0), B (0, 160), C (160, 0) in 28.4 and its
// clockwise mirror; fed through the identity and a viewport that maps clip space 1:1.
TEST_F(GeometryProcessorTest, OrientationAndCullModes) {
    const CullCase cases[] = {
        {"ccw none", kCullNone, false, true},   {"ccw mode 1", kCullCounterClockwise, false, false},
        {"ccw mode 2", kCullClockwise, false, true}, {"cw none", kCullNone, true, true},
        {"cw mode 1", kCullCounterClockwise, true, true}, {"cw mode 2", kCullClockwise, true, false},
    };
    for (const CullCase& c : cases) {
        raster.triangles.clear();
        geometry->SetCullMode(c.mode);
        // Clip space y up: screen (0, 0) is clip (-1, 1).
        const RasterVertex a = Clip(-kOne, kOne, 0, kOne);
        const RasterVertex b = Clip(-kOne, kOne - kOne / 12, 0, kOne);
        const RasterVertex cc = Clip(-kOne + kOne / 16, kOne, 0, kOne);
        if (c.clockwise) FlushTriangle(a, cc, b);
        else FlushTriangle(a, b, cc);
        ASSERT_EQ(raster.triangles.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn) continue;
        const auto& v = raster.triangles[0].vertices;
        const int64_t cross = int64_t(v[2].y - v[1].y) * (v[0].x - v[1].x) -
                              int64_t(v[0].y - v[1].y) * (v[2].x - v[1].x);
        EXPECT_GT(cross, 0) << c.name;  // always handed over counter-clockwise
    }
}

TEST_F(GeometryProcessorTest, DegenerateTriangleIsDroppedOnlyByMode2) {
    const RasterVertex a = Clip(0, 0, 0, kOne), b = Clip(kOne / 4, 0, 0, kOne),
                       c = Clip(kOne / 2, 0, 0, kOne);
    const int32_t modes[] = {kCullNone, kCullCounterClockwise, kCullClockwise};
    for (int32_t mode : modes) {
        raster.triangles.clear();
        geometry->SetCullMode(mode);
        FlushTriangle(a, b, c);
        ASSERT_EQ(raster.triangles.size(), mode == kCullClockwise ? 0u : 1u) << mode;
        if (mode != kCullClockwise) {
            EXPECT_EQ(Slot(*geometry, raster.triangles[0].pointers[0]), 2);  // handed over reversed
        }
    }
}

TEST_F(GeometryProcessorTest, TriangleAcrossOnePlaneBecomesTwo) {
    FlushTriangle(Clip(0, 0, 0, kOne), Clip(2 * kOne, 0, 0, kOne), Clip(0, kOne / 2, 0, kOne));
    ASSERT_EQ(raster.triangles.size(), 2u);
    for (const auto& t : raster.triangles) {
        for (const RasterVertex& v : t.vertices) EXPECT_LE(v.x, 5120 + 1);
    }
}

// (0, 0), (2, 0), (0, 0.5) with w = 1: the middle vertex lies beyond x = w. The polygon becomes
// 0, 3, 4, 2 (3 cut from the edge 1-0, 4 from the edge 1-2, both halfway); its first triangle
// takes the clipped one's place and (0, 4, 2) is appended.
TEST_F(GeometryProcessorTest, ClippedQuadKeepsThePlaceAndAppendsOne) {
    FlushTriangle(Clip(0, 0, 0, kOne), Clip(2 * kOne, 0, 0, kOne), Clip(0, kOne / 2, 0, kOne));
    ASSERT_EQ(raster.triangles.size(), 2u);
    const long slots[2][3] = {{0, 3, 4}, {0, 4, 2}};
    const int32_t screen[5][2] = {{2560, 1920}, {0, 0}, {2560, 960}, {5120, 1920}, {5120, 1440}};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            const long slot = Slot(*geometry, raster.triangles[t].pointers[i]);
            EXPECT_EQ(slot, slots[t][i]) << "triangle " << t << " corner " << i;
            EXPECT_EQ(raster.triangles[t].vertices[i].x, screen[slot][0]) << "slot " << slot;
            EXPECT_EQ(raster.triangles[t].vertices[i].y, screen[slot][1]) << "slot " << slot;
        }
    }
}

// Two triangles of one batch share an edge that crosses x = w. It is cut from its outside end in
// both, so both get the same new vertex, bit for bit, and no crack opens along the edge.
TEST_F(GeometryProcessorTest, SharedEdgeIsCutAlikeInBothTriangles) {
    const RasterVertex in[4] = {Clip(-30001, 7, 0, kOne), Clip(3 * kOne + 12345, 20011, 0, kOne),
                                Clip(1000, -50001, 0, kOne), Clip(2 * kOne + 777, -70003, 0, kOne)};
    geometry->primitiveMode = GeometryProcessor::kTriangles;
    for (const RasterVertex& v : in) *geometry->AllocVertex() = v;
    const VertexIndex order[6] = {0, 1, 2, 2, 1, 3};  // the edge runs 1 -> 2, then 2 -> 1
    for (VertexIndex k : order) geometry->AddIndex(k);
    geometry->Flush();
    // The shared edge meets x = w at about 69% of the way from vertex 1, which is screen
    // (5120, 2748); the other cut edges meet it far from there.
    std::vector<RasterVertex> cuts;
    for (const auto& t : raster.triangles) {
        for (const RasterVertex& v : t.vertices) {
            if (v.x >= 5118 && v.y >= 2748 - 4 && v.y <= 2748 + 4) cuts.push_back(v);
        }
    }
    ASSERT_GE(cuts.size(), 2u);
    for (const RasterVertex& c : cuts) {
        EXPECT_EQ(c.x, cuts[0].x);
        EXPECT_EQ(c.y, cuts[0].y);
        EXPECT_EQ(c.w, cuts[0].w);
    }
}

TEST_F(GeometryProcessorTest, WhollyOutsideIsDroppedPartlyVisibleIsClipped) {
    FlushTriangle(Clip(2 * kOne, 0, 0, kOne), Clip(3 * kOne, 0, 0, kOne),
                  Clip(2 * kOne, kOne / 2, 0, kOne));
    EXPECT_TRUE(raster.triangles.empty());
    // Each vertex beyond a different plane, yet the triangle covers the centre.
    FlushTriangle(Clip(-3 * kOne, -3 * kOne, 0, kOne), Clip(3 * kOne, -3 * kOne, 0, kOne),
                  Clip(0, 3 * kOne, 0, kOne));
    EXPECT_FALSE(raster.triangles.empty());
    for (const auto& t : raster.triangles) {
        for (const RasterVertex& v : t.vertices) {
            EXPECT_GE(v.x, -1);
            EXPECT_LE(v.x, 5121);
            EXPECT_GE(v.y, -1);
            EXPECT_LE(v.y, 3841);
        }
    }
}

TEST_F(GeometryProcessorTest, InsideTriangleReachesTheRasterizerOnce) {
    geometry->SetCullMode(kCullClockwise);
    FlushTriangle(Clip(0, 0, 0, kOne), Clip(0, -kOne / 2, 0, kOne), Clip(kOne / 2, 0, 0, kOne));
    ASSERT_EQ(raster.triangles.size(), 1u);
    EXPECT_EQ(Slot(*geometry, raster.triangles[0].pointers[0]), 0);
    EXPECT_EQ(Slot(*geometry, raster.triangles[0].pointers[2]), 2);
}

}  // namespace
