// Running out of memory while a mesh is loaded, decoded, recorded or built: the allocation
// counter refuses one allocation after another (the first, the second, ... until a load gets
// through), and every refusal must end in "# malloc error" with an empty mesh, result 0 and no
// display list left behind; nothing ends the program.
#include <gtest/gtest.h>

#include <string>

#include "allocation_meter.h"
#include "render/fx.h"
#include "render/fx_context.h"
#include "scene3d/commands_3d.h"
#include "scene_fixture.h"
#include "support/runtime_error_probe.h"

namespace {

using scene3dtest::Bytes;
using scene3dtest::kMagic;
using scene3dtest::SceneTest;
using scene3dtest::ScratchFolder;

// Two frames of a red fan and a green strip, with texture pairs.
const char* const kTextMesh =
    "MWQA 1.1 2 0 0 1 1 2 255 0 0 3 0 0 1 1 2 0 0 255 0 4 0 1 1 0 2 1 3 0 2 "
    "4 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1 1 1 1 0 0 1 "
    "4 0 0 1 0 0 1 1 0 1 0 0 1 0 1 1 0 0 1 1 1 1 0 0 1";

std::string BinaryMesh() {
    Bytes b;
    b.U32(kMagic).F64(1.02).I32(2).I32(3).I32(4);
    b.U32(kStripCode).U32(0xFF).U32(0xFF00);
    for (int i = 0; i < 4; ++i) b.F32(0.25f * i).F32(0.5f);
    for (int f = 0; f < 2; ++f) {
        b.I32(4).F32(0).F32(0).F32(0).F32(0.5f).F32(0.5f).F32(0.5f);
        b.Record(0, 0, 0, 0, 0).Record(10, 0, 0, 5, 1).Record(0, 10, 0, 7, 2).Record(9, 9, 0, 9, 1);
    }
    return b.str();
}

// Allocations that a test's own bookkeeping makes are never refused: only the call under test
// runs while refusals are armed.
class OutOfMemoryTest : public SceneTest {
protected:
    void TearDown() override {
        allocationmeter::StopFailing();
        SceneTest::TearDown();
    }

    // Runs load with the allocation after the first `allowed` refused; returns what it printed.
    template <typename Load>
    std::string RunRefusingAfter(int64_t allowed, Load load) {
        testing::internal::CaptureStdout();
        allocationmeter::FailAfter(allowed);
        load();
        allocationmeter::StopFailing();
        return testing::internal::GetCapturedStdout();
    }

    // A mesh that is either built (a list per frame) or empty without lists.
    static void ExpectBuiltOrEmpty(const MeshObjectX& mesh) {
        if (mesh.frames.Count() == 0) {
            EXPECT_EQ(mesh.listIds.Count(), 0);
            return;
        }
        ASSERT_EQ(mesh.listIds.Count(), mesh.frames.Count());
        for (int32_t id : mesh.listIds) EXPECT_TRUE(gFxContext.ListExists(id));
    }

    ScratchFolder folder_;
};

class MeshFileOutOfMemoryTest : public OutOfMemoryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MeshFileOutOfMemoryTest, EveryRefusalTakesTheMallocErrorPath) {
    const std::string path = folder_.Write("mesh.mwq", std::string(GetParam()) == "binary" ? BinaryMesh() : kTextMesh);
    int64_t allowed = 0;
    for (;; ++allowed) {
        ASSERT_LT(allowed, 5000) << "the load never got through";
        int result = -1;
        const std::string printed = RunRefusingAfter(allowed, [&] { result = context().LoadSlotFile(path.c_str(), 7); });
        if (!allocationmeter::Refused()) {
            EXPECT_EQ(result, 1);
            break;
        }
        EXPECT_EQ(result, 0) << allowed;
        EXPECT_EQ(printed, "# malloc error\n" + path + "\n") << allowed;
        EXPECT_EQ(slot(7).loaded, 0) << allowed;
        for (const MeshObjectX& mesh : slot(7).meshes) {
            EXPECT_EQ(mesh.frames.Count(), 0) << allowed;
            EXPECT_EQ(mesh.listIds.Count(), 0) << allowed;
        }
    }
    EXPECT_GT(allowed, 10);
    ASSERT_EQ(slot(7).meshes.Count(), 1);
    EXPECT_EQ(slot(7).meshes[0].frames.Count(), 2);
    ExpectBuiltOrEmpty(slot(7).meshes[0]);
}

INSTANTIATE_TEST_SUITE_P(Forms, MeshFileOutOfMemoryTest, ::testing::Values("text", "binary"));

// A build (the decoding and the display lists) that cannot get its storage, on its own.
TEST_F(OutOfMemoryTest, RefusedBuildEmptiesTheMesh) {
    MeshObjectX mesh;
    const std::string path = folder_.Write("mesh.mwq", kTextMesh);
    testing::internal::CaptureStdout();
    ASSERT_EQ(mesh.LoadMwq(path.c_str(), false), 1);
    testing::internal::GetCapturedStdout();
    const std::string printed = RunRefusingAfter(0, [&] { mesh.Build(); });
    EXPECT_EQ(printed, "# malloc error\n");
    EXPECT_EQ(mesh.frames.Count(), 0);
    EXPECT_EQ(mesh.colours.Count(), 0);
    EXPECT_EQ(mesh.listIds.Count(), 0);
}

// The front end's part of a build: a list whose storage cannot be had is left empty and the
// error is reported once.
TEST_F(OutOfMemoryTest, FrontEndReportsAListItCouldNotStore) {
    const float triangle[] = {0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0};
    const int list = FxGenLists(1);
    ASSERT_GE(list, 0);
    std::vector<ListVertex>().swap(gFxContext.scratchList.vertices);  // so the draw must allocate
    FxGetError();
    RunRefusingAfter(0, [&] {
        FxNewList(list);
        FxDrawArrays(kFxTriangleFan, 3, triangle, 0, 0, 1, 0, 0);
        FxEndList();
    });
    EXPECT_EQ(FxGetError(), kFxOutOfMemory);
    EXPECT_EQ(FxGetError(), kFxNoError);
    EXPECT_TRUE(gFxContext.lists[list].vertices.empty());
    EXPECT_TRUE(gFxContext.lists[list].indices.empty());
    FxNewList(list);
    FxDrawArrays(kFxTriangleFan, 3, triangle, 0, 0, 1, 0, 0);
    FxEndList();
    EXPECT_EQ(FxGetError(), kFxNoError);
    EXPECT_EQ(gFxContext.lists[list].vertices.size(), 3u);
}

// The build commands: a refusal anywhere between BeginMesh3D and EndMesh3D prints
// "# malloc error" once and leaves the slot without a drawable mesh.
TEST_F(OutOfMemoryTest, BuildCommandsTakeTheMallocErrorPath) {
    int64_t allowed = 0;
    for (;; ++allowed) {
        ASSERT_LT(allowed, 5000) << "the build never got through";
        const std::string printed = RunRefusingAfter(allowed, [] {
            BeginMesh3D(4);
            for (int i = 0; i < 6; ++i) AddMeshVertex3D(i, i % 2, 0, 0, 0, 0xFF00FF * (i % 3));
            StartMeshStrip3D();
            AddMeshVertex3D(0, 0, 1, 0, 0, 0xFF);
            EndMesh3D();
        });
        EXPECT_EQ(gBuildSlot, -1);
        if (!allocationmeter::Refused()) {
            EXPECT_EQ(printed, "");
            break;
        }
        EXPECT_EQ(printed, "# malloc error\n") << allowed;
        for (const MeshObjectX& mesh : slot(4).meshes) {
            EXPECT_EQ(mesh.frames.Count(), 0) << allowed;
            EXPECT_EQ(mesh.listIds.Count(), 0) << allowed;
        }
    }
    EXPECT_GT(allowed, 3);
    ASSERT_EQ(slot(4).meshes.Count(), 1);
    EXPECT_EQ(slot(4).loaded, 1);
    ExpectBuiltOrEmpty(slot(4).meshes[0]);
    EXPECT_GT(slot(4).meshes[0].frames[0].vertices.Count(), 0);
}

// A scene: a refusal in one of its meshes empties that mesh and the others load; a refusal in
// the scene's own reading empties the slot. Storage of the INI reader that cannot be had ends
// the program with runtime error 7, which is its own failure path.
TEST_F(OutOfMemoryTest, SceneLoadsEndInAConsistentSlot) {
    folder_.Write("a.mwq", kTextMesh);
    folder_.Write("b.mwq", BinaryMesh());
    const std::string path = folder_.Write("s.mwr", ";MWR\n[objects]\ncount=3\n1=a.mwq\n2=b.mwq\n3=a.mwq\n");
    int64_t allowed = 0;
    int runtimeErrors = 0;
    for (;; ++allowed) {
        ASSERT_LT(allowed, 20000) << "the scene never got through";
        int result = -1;
        std::string printed;
        {
            RuntimeErrorProbe probe;
            printed = RunRefusingAfter(allowed, [&] {
                try {
                    result = context().LoadSlotFile(path.c_str(), 9);
                } catch (const ProgramEnded& ended) {
                    allocationmeter::StopFailing();
                    EXPECT_EQ(ended.errorNumber, 7);
                    ++runtimeErrors;
                }
            });
        }
        if (!allocationmeter::Refused()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(printed.find("error"), std::string::npos);
            break;
        }
        const std::string sceneFailure = "# malloc error\n" + path + "\n";
        if (result == 0) {
            ASSERT_GE(printed.size(), sceneFailure.size()) << allowed;
            EXPECT_EQ(printed.substr(printed.size() - sceneFailure.size()), sceneFailure) << allowed;
            EXPECT_EQ(slot(9).meshes.Count(), 0) << allowed;
        } else if (result == 1) {
            EXPECT_NE(printed.find("# malloc error\n"), std::string::npos) << allowed;
        }
        for (const MeshObjectX& mesh : slot(9).meshes) ExpectBuiltOrEmpty(mesh);
    }
    EXPECT_GT(allowed, 20);
    ASSERT_EQ(slot(9).meshes.Count(), 3);
    for (const MeshObjectX& mesh : slot(9).meshes) EXPECT_EQ(mesh.frames.Count(), 2);
    std::printf("scene: %lld refusals, %d ended by runtime error 7\n", static_cast<long long>(allowed), runtimeErrors);
}

}  // namespace
