// The Fx state calls on the global context: set-up, culling, viewport and clip rectangle, the
// model-view stack, matrix products, the look-at matrix and list allocation.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/fx.h"
#include "render/fx_context.h"
#include "support/fx_fixture.h"

namespace {

// Fixed16_16 is 16.16 fixed point, so kOne is 1.0 and kOne / 2 is 0.5 in the expected values
// below.
constexpr Fixed16_16 kOne = kFixedOne;

using FxStateTest = FxFixture;

// Every piece of state changed first must come back to its start value, and list storage must be
// released as well as emptied.
TEST_F(FxStateTest, InitContextRestartsTheTarget) {
    FxSetColorKey(0x1234, 0);
    FxSetDepthTest(1);
    // Set directly on the rasterizer because no Fx call is used here to change it.
    gFxContext.rasterizer.subdivide = 1;
    FxGenLists(4);
    // Leaves a list open, so currentList is not -1 before the restart; -1 afterwards means no list
    // is open.
    FxNewList(1);
    FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
    EXPECT_EQ(gFxContext.rasterState.colourKey, 0xF810);
    EXPECT_EQ(gFxContext.rasterState.colourKeyEnabled, 1);
    EXPECT_EQ(gFxContext.currentList, -1);
    EXPECT_EQ(gFxContext.depthTestEnabled, 0);
    EXPECT_EQ(gFxContext.rasterizer.subdivide, 0);
    EXPECT_EQ(gFxContext.rasterState.colourBuffer, colour.data());
    EXPECT_EQ(gFxContext.rasterState.depthBuffer, depth.data());
    EXPECT_EQ(gFxContext.rasterState.pitch, kWidth);
    EXPECT_EQ(gFxContext.rasterState.targetWidth, kWidth);
    EXPECT_EQ(gFxContext.rasterState.targetHeight, kHeight);
    EXPECT_TRUE(gFxContext.lists.empty());
    // A capacity of 0 proves the list storage was freed, not only cleared.
    EXPECT_EQ(gFxContext.lists.capacity(), 0u);
}

// Only the two buffers change. A null depth buffer is accepted, and pitch stays at the fixture's
// kWidth.
TEST_F(FxStateTest, SetRenderTargetKeepsTheRest) {
    std::vector<uint16_t> other(kWidth * kHeight);
    FxSetRenderTarget(other.data(), nullptr);
    EXPECT_EQ(gFxContext.rasterState.colourBuffer, other.data());
    EXPECT_EQ(gFxContext.rasterState.depthBuffer, nullptr);
    EXPECT_EQ(gFxContext.rasterState.pitch, kWidth);
}

struct CullCase { int mode; int32_t expected; };

TEST_F(FxStateTest, CullFaceMapsOntoProcessorModes) {
    // Only 0x404 and 0x405 select a culling mode; 0 and any other value, including 0x408 and -1,
    // give mode 0.
    const CullCase cases[] = {{0x404, 2}, {0x405, 1}, {0, 0}, {0x408, 0}, {-1, 0}};
    for (const CullCase& c : cases) {
        FxCullFace(c.mode);
        EXPECT_EQ(gFxContext.geometry.cullMode, c.expected) << c.mode;
    }
}

struct ViewportCase {
    int x, y, w, h;
    int32_t clip[4];
    Fixed16_16 centreX, centreY;
    int32_t halfW, halfH;
};

// Centre is x + w / 2 and half size is w / 2, as asked. The clip is [x, x + w) clamped to the
// target. For example, (-10, -20, 100, 50) gives centre (40, 5) and clip x from 0 to 90, y from 0
// to 30.
TEST_F(FxStateTest, ViewportSetsMappingAndClipInsideTheTarget) {
    const ViewportCase cases[] = {
        {-10, -20, 100, 50, {0, 0, 90, 30}, 40 << 16, 5 << 16, 50, 25},
        {0, 0, 320, 240, {0, 0, 320, 240}, 160 << 16, 120 << 16, 160, 120},
        {20, 30, 100, 80, {20, 30, 120, 110}, 70 << 16, 70 << 16, 50, 40},
        // Beyond the target: the mapping is as asked, the clip stops at the target's edges.
        {300, 200, 100, 100, {300, 200, 320, 240}, 350 << 16, 250 << 16, 50, 50},
        {400, 300, 10, 10, {320, 240, 320, 240}, 405 << 16, 305 << 16, 5, 5},
        {-50, -50, 20, 20, {0, 0, 0, 0}, -40 * (1 << 16), -40 * (1 << 16), 10, 10},
    };
    // A viewport wholly off the target leaves a zero-area clip, such as 320..320 or 0..0. Negative
    // centres are written as products because left-shifting a negative value is undefined before
    // C++20.
    for (const ViewportCase& c : cases) {
        FxViewport(c.x, c.y, c.w, c.h);
        const auto& r = gFxContext.rasterizer;
        EXPECT_EQ(r.clipX0, c.clip[0]) << c.x;
        EXPECT_EQ(r.clipY0, c.clip[1]) << c.x;
        EXPECT_EQ(r.clipX1, c.clip[2]) << c.x;
        EXPECT_EQ(r.clipY1, c.clip[3]) << c.x;
        EXPECT_EQ(gFxContext.geometry.viewportCentreX, c.centreX) << c.x;
        EXPECT_EQ(gFxContext.geometry.viewportCentreY, c.centreY) << c.x;
        EXPECT_EQ(gFxContext.geometry.viewportHalfWidth, c.halfW) << c.x;
        EXPECT_EQ(gFxContext.geometry.viewportHalfHeight, c.halfH) << c.x;
    }
}

// The clip is clamped again from the last viewport whenever the target changes. 320 x 240 on a 160
// x 100 target gives 160, 100, and returning to the full target gives 320, 240 again, so the
// unclamped viewport is remembered.
TEST_F(FxStateTest, ClipFollowsANewTargetSize) {
    FxViewport(0, 0, 320, 240);
    FxInitContext(colour.data(), depth.data(), 160, 100);
    EXPECT_EQ(gFxContext.rasterizer.clipX1, 160);
    EXPECT_EQ(gFxContext.rasterizer.clipY1, 100);
    FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
    EXPECT_EQ(gFxContext.rasterizer.clipX1, 320);
    EXPECT_EQ(gFxContext.rasterizer.clipY1, 240);
}

TEST_F(FxStateTest, MatrixStackPushPopAndBounds) {
    // Popping an empty stack leaves stackTop at 0 instead of going negative.
    FxPopMatrix();
    EXPECT_EQ(gFxContext.stackTop, 0);

    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    FxLoadIdentity();
    const FxMatrix before = gFxContext.CurrentModelView();
    FxPushMatrix();
    EXPECT_EQ(gFxContext.stackTop, 1);
    FxMultMatrix(translate);
    FxPopMatrix();
    EXPECT_EQ(gFxContext.stackTop, 0);
    // The pop must restore all 16 entries, not only the translated ones.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gFxContext.CurrentModelView().m[i], before.m[i]);

    // Pushing past the 16th entry is ignored and writes nothing beyond the stack.
    for (int i = 0; i < 20; ++i) FxPushMatrix();
    // Twenty pushes stop at the last slot, and twenty pops return to 0 without underflow.
    EXPECT_EQ(gFxContext.stackTop, kModelViewDepth - 1);
    for (int i = 0; i < 20; ++i) FxPopMatrix();
    EXPECT_EQ(gFxContext.stackTop, 0);
}

TEST_F(FxStateTest, MultMatrixTakesColumnMajorFloats) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4.5f, -5, 1};
    FxLoadIdentity();
    // A non-identity starting matrix shows that multiplying by the identity changes nothing.
    gFxContext.CurrentModelView().at(0, 1) = 7;  // something not the identity
    const FxMatrix before = gFxContext.CurrentModelView();
    FxMultMatrix(identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gFxContext.CurrentModelView().m[i], before.m[i]) << i;

    FxLoadIdentity();
    FxMultMatrix(translate);
    const FxMatrix& m = gFxContext.CurrentModelView();
    EXPECT_EQ(m.at(0, 3), 3 * kOne);
    EXPECT_EQ(m.at(1, 3), 4 * kOne + kOne / 2);
    EXPECT_EQ(m.at(2, 3), -5 * kOne);
    EXPECT_EQ(m.at(3, 3), kOne);
    // Elements 12 to 14 of the float array land in column 3. A zero bottom row shows they were not
    // read as row-major.
    EXPECT_EQ(m.at(3, 0), 0);
}

// Within rounding: the reciprocal square root of a long vector has few significant bits, so
// unit lengths come out within about 0.1%.
int64_t Rounding(Fixed16_16 expected) { return 8 + std::llabs(expected) / 400; }

// Rows of the expected look-at result for an eye on the z axis looking at the origin.
void ExpectLookDownZ(const FxMatrix& m, Fixed16_16 distance) {
    // Row-major by index: element 11 is row 2, column 3, which is the eye's distance moved along
    // -z.
    const Fixed16_16 expected[16] = {kOne, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, -distance,
                                     0, 0, 0, kOne};
    for (int i = 0; i < 16; ++i) {
        // Zero entries get a tolerance of 8; kOne gets 8 + 163 = 171.
        EXPECT_NEAR(m.m[i], expected[i], Rounding(expected[i])) << "element " << i;
    }
}

// The earlier scale must not survive, so the look-at result is loaded, not multiplied in.
TEST_F(FxStateTest, LookAtReplacesTheCurrentMatrix) {
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    FxLoadIdentity();
    FxMultMatrix(scale);
    FxLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    ExpectLookDownZ(gFxContext.CurrentModelView(), 5 * kOne);
}

// Beyond about 181 units the squared length of the view direction no longer fits 16.16; the
// direction must still come out right.
TEST_F(FxStateTest, LookAtFromFarAwayKeepsTheDirection) {
    // 180 squared is 32400, which still fits below 32768. 200 squared is 40000, which does not, so
    // every other distance takes the overflow path.
    const float distances[] = {180.0f, 200.0f, 1000.0f, 30000.0f};
    for (float d : distances) {
        FxLookAt(0, 0, d, 0, 0, 0, 0, 1, 0);
        ExpectLookDownZ(gFxContext.CurrentModelView(), FloatToFixed(d));
    }
    // An eye on +x looking at the origin; the translation in row 2 is minus the 1000-unit
    // distance.
    FxLookAt(1000, 0, 0, 0, 0, 0, 0, 1, 0);  // looking down -x: forward row is (1, 0, 0)
    const FxMatrix& m = gFxContext.CurrentModelView();
    EXPECT_NEAR(m.at(2, 0), kOne, Rounding(kOne));
    EXPECT_NEAR(m.at(0, 2), -kOne, Rounding(kOne));
    EXPECT_NEAR(m.at(1, 1), kOne, Rounding(kOne));
    EXPECT_NEAR(m.at(2, 3), -1000 * kOne, Rounding(1000 * kOne));
}

TEST_F(FxStateTest, ProjectionCallsReplaceTheProjectionOnly) {
    FxLoadIdentity();
    FxPerspective(60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    // With f = 1 / tan(30°) = 1.732: 113511 is f and 85133 is f / (4/3) = 1.299, both in 16.16.
    // The value -132395 is 2 · 100 · 1 / (1 - 100) = -2.02.
    EXPECT_EQ(gFxContext.projection.at(0, 0), 85133);
    EXPECT_EQ(gFxContext.projection.at(1, 1), 113511);
    EXPECT_EQ(gFxContext.projection.at(2, 3), -132395);
    // The model-view identity is untouched by the projection call.
    EXPECT_EQ(gFxContext.CurrentModelView().at(0, 0), kOne);
    FxOrtho(0, 320, 240, 0, -1.0f, 1.0f);
    // With left 0, right 320, bottom 240 and top 0, the translations are -(320 + 0) / 320 = -1 and
    // -(0 + 240) / (0 - 240) = 1.
    EXPECT_EQ(gFxContext.projection.at(0, 3), -kOne);
    EXPECT_EQ(gFxContext.projection.at(1, 3), kOne);
    FxFrustum(-1, 1, -1, 1, 1, 3);
    EXPECT_EQ(gFxContext.projection.at(3, 2), -kOne);
}

// FxGenLists returns the index of the first new list. Asking for 0 still reserves 512 entries.
// Reaching 513 exceeds that, so the capacity becomes 640. A negative count returns the current
// size and adds nothing.
TEST_F(FxStateTest, GenListsGrowsByTheRule) {
    EXPECT_EQ(FxGenLists(0), 0);
    EXPECT_EQ(gFxContext.lists.capacity(), 512u);
    EXPECT_EQ(FxGenLists(3), 0);
    EXPECT_EQ(gFxContext.lists.size(), 3u);
    EXPECT_EQ(FxGenLists(510), 3);
    EXPECT_EQ(gFxContext.lists.size(), 513u);
    EXPECT_EQ(gFxContext.lists.capacity(), 640u);
    EXPECT_EQ(FxGenLists(-4), 513);  // no lists made, none lost
    EXPECT_EQ(gFxContext.lists.size(), 513u);
}

// A count that exactly fills the first capacity keeps it; only the next one grows by a step.
TEST_F(FxStateTest, GrowthRuleKeepsTheFirstCapacityWhenFilledExactly) {
    EXPECT_EQ(FxGenLists(512), 0);
    EXPECT_EQ(gFxContext.lists.capacity(), 512u);
    EXPECT_EQ(FxGenLists(1), 512);
    EXPECT_EQ(gFxContext.lists.capacity(), 640u);

    // Swapping in an empty vector frees the scratch storage, so the draw starts from zero
    // capacity.
    std::vector<ListVertex>().swap(gFxContext.scratchList.vertices);  // as on the first call
    std::vector<float> quads(512 * 4, 0.0f);
    FxDrawArrays(4, 512, quads.data(), 0, 0, 1, 0, 0);
    // 512 vertices into empty scratch storage reserve exactly 512, the same first step as list
    // allocation.
    EXPECT_EQ(gFxContext.scratchList.vertices.capacity(), 512u);
}

}  // namespace
