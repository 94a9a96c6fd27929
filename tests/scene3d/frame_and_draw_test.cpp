// The 3D frame set-up, culling, drawing objects into the back buffer, textures, the depth
// clear, the per-frame hooks and the commands without effect.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx2d/decoded_image.h"
#include "render/fx.h"
#include "render/fx_context.h"
#include "runtime/array/number_array.h"
#include "scene3d/commands_3d.h"
#include "scene_fixture.h"
#include "support/runtime_error_probe.h"

namespace {

using scene3dtest::SceneTest;

class DrawTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Clears the 16-bit back buffer, so Painted counts only the pixels a test draws.
        std::memset(gScreen.backMapping, 0, 320 * 240 * 2);
        // Every depth starts at all bits set; ClearDepthBuffer3D's zeros, by contrast, block all
        // drawing.
        std::memset(gScreen.depthBuffer, 0xFF, 320 * 240 * 2);
    }
    // A red triangle around the origin, counter-clockwise as the camera at +z sees it, which is
    // the orientation that back-face culling (mode 1) drops.
    void BuildTriangle(int n) {
        SetNormalsMode3D(0);
        BeginMesh3D(n);
        StartMeshStrip3D();
        AddMeshVertex3D(-2, -2, 0, 0, 0, 0x0000FF);
        AddMeshVertex3D(2, -2, 0, 0, 0, 0x0000FF);
        AddMeshVertex3D(0, 2, 0, 0, 0, 0x0000FF);
        EndMesh3D();
    }
    void StartFrame() {
        Begin3D(1, 100, 60);
        PlaceCamera3D(0, 0, 5, 0, 0, 0);
    }
    // Row 120, column 160: the middle of the 320 by 240 buffer.
    static uint16_t Centre() { return gScreen.backMapping[120 * 320 + 160]; }
    static int Painted() {
        int n = 0;
        for (int i = 0; i < 320 * 240; ++i) n += gScreen.backMapping[i] != 0;
        return n;
    }
};

TEST_F(DrawTest, DrawsTheObjectUnderTheCamera) {
    BuildTriangle(1);
    StartFrame();
    DrawObject3D(1, 0);
    // The vertices were given 0x0000FF, which comes out red, so the colour's low byte holds red.
    EXPECT_EQ(Centre(), 0xF800);  // red in RGB565
    End3D();
}

TEST_F(DrawTest, TranslationMovesTheObjectOutOfView) {
    BuildTriangle(1);
    StartFrame();
    SetTranslation3D(50, 0, 0);
    DrawObject3D(1, 0);
    EXPECT_EQ(Painted(), 0);
}

TEST_F(DrawTest, EmptyAndFailedSlotsDrawNothing) {
    StartFrame();
    DrawObject3D(2, 0);
    slot(3).ResizeMeshes(1);
    slot(3).meshes.SetCount(1);  // one mesh without frames, as a failed load leaves it
    DrawObject3D(3, 0);
    BuildTriangle(4);
    DrawObject3D(4, 1);  // a frame the mesh lacks
    DrawObject3D(4, -1);
    // 9999 is beyond the last slot, 4095.
    DrawObject3D(9999, 0);
    EXPECT_EQ(Painted(), 0);
}

struct CullCase {
    double argument;
    int8_t mode;
    bool drawn;
};

void PrintTo(const CullCase& c, std::ostream* os) { *os << "argument " << c.argument; }

class CullTest : public DrawTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, SelectsTheFacesToDrop) {
    BuildTriangle(1);
    StartFrame();
    SetCulling3D(GetParam().argument);
    EXPECT_EQ(context().cullMode, GetParam().mode);
    EXPECT_EQ(gCullMode3D, GetParam().mode);
    DrawObject3D(1, 0);
    EXPECT_EQ(Centre() != 0, GetParam().drawn);
}

// SetCulling3D keeps only the argument's sign: 0.5 gives mode 1 and −3 gives −1. Only mode 1 drops
// this triangle.
INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
                         ::testing::Values(CullCase{0, 0, true}, CullCase{0.5, 1, false}, CullCase{-3, -1, true}));

TEST_F(DrawTest, SpriteCullingCommandRestoresTheSelectedMode) {
    StartFrame();
    for (double mode : {1.0, -1.0, 0.0}) {
        SetCulling3D(mode);
        const int32_t selected = gFxContext.geometry.cullMode;
        // Whatever the sprite command sets for its own draw, afterwards both the context's mode
        // and the rasteriser's mode must be back to what SetCulling3D chose.
        DrawSpriteCulled3D(70000, 0, 0, 0, 0);
        EXPECT_EQ(context().cullMode, static_cast<int8_t>(mode));
        EXPECT_EQ(gFxContext.geometry.cullMode, selected);
    }
}

TEST_F(DrawTest, DrawingLeavesTheModelView) {
    BuildTriangle(1);
    StartFrame();
    SetTranslation3D(1, 2, 3);
    // Each draw must restore the model-view matrix and the stack depth, so two draws in a row
    // leave both unchanged.
    const FxMatrix before = gFxContext.CurrentModelView();
    const int32_t top = gFxContext.stackTop;
    DrawObject3D(1, 0);
    DrawObject3D(1, 0);
    EXPECT_EQ(gFxContext.stackTop, top);
    EXPECT_EQ(std::memcmp(&before, &gFxContext.CurrentModelView(), sizeof(FxMatrix)), 0);
    EXPECT_EQ(context().CurrentLevel().upToDate, 1);
}

TEST_F(DrawTest, SecondCameraReplacesTheFirst) {
    BuildTriangle(1);
    Begin3D(1, 100, 60);
    PlaceCamera3D(0, 0, 5, 100, 0, 0);  // looking away
    // The second placement fully replaces the first, with no trace of the camera that looked away.
    PlaceCamera3D(0, 0, 5, 0, 0, 0);
    DrawObject3D(1, 0);
    EXPECT_NE(Centre(), 0);
}

TEST_F(DrawTest, UpVectorTakesEffectAfterBegin) {
    // Begin3D resets the up vector to (0, 1, 0), so only a SetCameraUp3D after it takes effect.
    SetCameraUp3D(1, 0, 0);
    Begin3D(1, 100, 60);
    EXPECT_EQ(context().up[0], 0.0f);
    EXPECT_EQ(context().up[1], 1.0f);
    SetCameraUp3D(1, 0, 0);
    EXPECT_EQ(context().up[0], 1.0f);
}

TEST_F(DrawTest, BeginSetsTheFrameState) {
    // Begin3D resets both textures to −1, culling to 0 and depth testing to on; after End3D the
    // draw area is the full 320 by 240 again.
    gTexture3D = {4, 5, 6};
    SetCulling3D(1);
    device().SetDrawArea(10, 20, 100, 50);
    Begin3D(1, 100, 60);
    EXPECT_EQ(gTexture3D.textureA, -1);
    EXPECT_EQ(gTexture3D.textureB, -1);
    EXPECT_EQ(context().cullMode, 0);
    EXPECT_EQ(gCullMode3D, 0);
    EXPECT_EQ(gFxContext.depthTestEnabled, 1);
    End3D();
    EXPECT_EQ(device().drawWidth, 320);
    EXPECT_EQ(device().drawHeight, 240);
}

TEST_F(DrawTest, TexturesFollowTextureA) {
    DecodedImage picture;
    picture.Resize(4, 4);
    std::memset(picture.pixels, 0xFF, 4 * 4 * 4);
    device().sprites[5].LoadFromImage(picture, 0x8000FF, nullptr);
    ASSERT_NE(device().sprites[5].pixels, nullptr);

    BuildTriangle(1);
    StartFrame();
    // Texture B is only stored; drawing binds sprite 5's pixels through texture A.
    SetTextures3D(5, 9);
    EXPECT_EQ(gTexture3D.textureB, 9);
    DrawObject3D(1, 0);
    EXPECT_EQ(gFxContext.rasterState.texturePixels, device().sprites[5].pixels);

    // A compound slot from a scene without textures draws untextured whatever texture a holds.
    slot(2).compound = 1;
    slot(2).loaded = 1;
    slot(2).ResizeMeshes(1);
    slot(2).meshes.SetCount(1);
    slot(2).meshes[0] = slot(1).meshes[0];
    DrawObject3D(2, 0);
    EXPECT_EQ(gFxContext.rasterState.texturePixels, nullptr);
    // Once the compound slot's texture list is not empty, texture A is used again.
    slot(2).textureList.SetCount(1);
    DrawObject3D(2, 0);
    EXPECT_EQ(gFxContext.rasterState.texturePixels, device().sprites[5].pixels);
    // Frees the sprite's pixels so that no later draw finds a texture left in place.
    device().sprites[5].Free();
}

TEST_F(DrawTest, DepthClearWritesZeros) {
    ClearDepthBuffer3D();
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.depthBuffer[i], 0) << i;
    // Nothing is nearer than depth 0: a drawn object leaves the buffer as it is.
    BuildTriangle(1);
    StartFrame();
    DrawObject3D(1, 0);
    EXPECT_EQ(Centre(), 0);
}

TEST_F(DrawTest, FrameHooks) {
    context().frameFlag = 3;
    context().SetFrameFlag(256);
    EXPECT_EQ(context().frameFlag, 0);
    // Only the low byte is kept: 256 gives 0 and 0x1FF gives 0xFF; Begin3D then resets the flag to
    // 0.
    context().SetFrameFlag(0x1FF);
    EXPECT_EQ(context().frameFlag, 0xFF);
    Begin3D(1, 10, 45);
    EXPECT_EQ(context().frameFlag, 0);
    // The option is truncated toward zero, so −2.7 is stored as −2.
    StoreTextureOption3D(-2.7);
    EXPECT_EQ(gTexture3D.option, -2);
    StoreTextureOption3D(0);
    EXPECT_EQ(gTexture3D.option, 0);
}

TEST_F(DrawTest, CommandsWithoutEffectDrawNothing) {
    StartFrame();
    DrawLine3D(0, 0, 0, 1, 1, 1, 1e9, 0xFFFFFF);
    DrawPoint3D(0, 0, 0, -5, 0xFFFFFF);
    DrawText3D(BasicString("hello"), 0, 0, 0, 0);
    SetLightSource3D(1, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0);
    SetIgnoredVector3D(1, 2, 3);
    SetIgnoredColorRange3D(1, 2, 3, 4);
    SetIgnoredPair3D(1, -2);
    SetScalarPair3D(1.5, 2.5);
    SetIgnoredFlag3D(7);
    EmptyCommand3D();
    IgnoredTextCommand3D(BasicString("x"));
    EXPECT_EQ(IgnoredTextQuery3D(1, BasicString("a"), BasicString("b")), 0.0);
    // Of these commands only two change checked state: the second value of the pair is stored, and
    // the flag given 7 is stored as 1.
    EXPECT_EQ(context().scalarPair[1], 2.5f);
    EXPECT_EQ(context().ignoredFlag, 1);
    EXPECT_EQ(Painted(), 0);
}

TEST_F(SceneTest, ByteTableConvertsAndChecksItsArray) {
    NumberArray table;
    table.Dimension(3);
    table.At(0) = 0.5;
    table.At(1) = 2.0;
    table.At(2) = -1.0;
    SetByteTable3D(table);  // accepted; the bytes have no effect on this platform
    NumberArray empty;
    empty.Dimension(0);
    // An array of zero elements is rejected with runtime error 9.
    EXPECT_RUNTIME_ERROR(SetByteTable3D(empty), 9);
}

TEST(NoContextTest, CommandsWaitForTheContext) {
    Rainbows3D* saved = gRainbows3D;
    // With no context, drawing commands do nothing and queries answer 0. EXPECT does not stop the
    // test, so the pointer is always restored for later tests.
    gRainbows3D = nullptr;
    Begin3D(1, 10, 45);
    DrawObject3D(0, 0);
    EXPECT_EQ(CollideSphere3D(0, 0, 1, 0, 0, 0), 0.0);
    EXPECT_EQ(CountFaces3D(0), 0.0);
    gRainbows3D = saved;
}

}  // namespace
