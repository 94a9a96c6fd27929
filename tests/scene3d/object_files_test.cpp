// Filling slots from files: mesh files, ";MWR" scene files with their folders, texture numbers
// and case-insensitive names, and what failed loads leave behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "render/fx_context.h"
#include "scene3d/commands_3d.h"
#include "scene3d/scene_file.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;
using scene3dtest::ScratchFolder;

// Text mesh files written into the scratch folder. Loaded alone, this one gives one mesh with one
// frame of three vertices.
const char* const kTriangle = "MWQA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";
// This file has two frames, so as a scene entry it gives a mesh with two display lists, one per
// frame, as the reload test checks.
const char* const kTwoFrames = "MWQA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 2 3 0 0 0 1 0 0 0 1 0 3 0 0 1 1 0 1 0 1 1";
// Loaded alone, this one gives a frame of six vertices, which is how the folder test tells it
// apart from kTriangle's three.
const char* const kSquare = "MWQA 1.0 0 1 0 255 0 4 0 0 1 0 2 0 3 0 1 4 0 0 0 1 0 0 1 1 0 0 1 0";

// Adds a scratch folder and a load helper that keeps what the load printed, so checks such as the
// too-many-objects message can search it.
class ObjectFileTest : public SceneTest {
protected:
    // Captures stdout around LoadSlotFile so the load's messages stay out of the test log and are
    // kept in output_. Returns the load's result, which these tests expect to be 1 on success and
    // 0 on failure.
    int Load(const std::string& name, int n) {
        testing::internal::CaptureStdout();
        const int result = context().LoadSlotFile(name.c_str(), n);
        output_ = testing::internal::GetCapturedStdout();
        return result;
    }
    ScratchFolder folder_;
    std::string output_;
};

TEST_F(ObjectFileTest, MeshFileFillsOneMesh) {
    const std::string path = folder_.Write("tri.mwq", kTriangle);
    // A plain mesh file leaves compound at 0, with one mesh, one display list for its one frame,
    // and a positive radius.
    ASSERT_EQ(Load(path, 10), 1);
    EXPECT_EQ(slot(10).loaded, 1);
    EXPECT_EQ(slot(10).compound, 0);
    ASSERT_EQ(slot(10).meshes.Count(), 1);
    EXPECT_EQ(slot(10).meshes[0].frames[0].vertices.Count(), 3);
    EXPECT_EQ(slot(10).meshes[0].listIds.Count(), 1);
    EXPECT_GT(slot(10).meshes[0].frames[0].radius, 0.0f);
}

// Every load frees the slot's display lists and the next takes their numbers again, so the
// front end's list table keeps its size however often slots are reloaded: meshes of one and
// two frames in turn, and a scene of both.
TEST_F(ObjectFileTest, ReloadsKeepTheListTableSize) {
    const std::string one = folder_.Write("one.mwq", kTriangle);
    const std::string two = folder_.Write("two.mwq", kTwoFrames);
    const std::string scene = folder_.Write("s.mwr", ";MWR\n[objects]\ncount=2\n1=one.mwq\n2=two.mwq\n");
    const std::string* const files[] = {&one, &two, &scene, &two, &one};
    // Primes slots 20 to 22 before the table size is taken. Because i % 3 picks the slot and i % 5
    // picks the file, every slot meets every file within 15 rounds.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Load(*files[i], 20 + i % 3), 1);
    // Taken only after the first loads, since those may grow the table. From here on, freed list
    // numbers must be reused.
    const size_t tableSize = gFxContext.lists.size();
    // 30000 rounds: if one list leaked per load, the table would grow by thousands and the size
    // check would catch it. The << i names the failing round.
    for (int i = 0; i < 30000; ++i) {
        ASSERT_EQ(context().LoadSlotFile(files[i % 5]->c_str(), 20 + i % 3), 1) << i;
    }
    EXPECT_EQ(gFxContext.lists.size(), tableSize);
    // The last load into slot 20 was the scene (i = 29997), and its lists hold its triangles.
    ASSERT_EQ(slot(20).meshes.Count(), 2);
    // The second entry is the two-frame mesh. Every list of both meshes must hold exactly three
    // indices, so reused numbers point at the new triangles.
    ASSERT_EQ(slot(20).meshes[1].listIds.Count(), 2);
    for (const MeshObjectX& mesh : slot(20).meshes) {
        for (int32_t id : mesh.listIds) EXPECT_EQ(gFxContext.lists[id].indices.size(), 3u);
    }
}

TEST_F(ObjectFileTest, FailedLoadEmptiesTheSlot) {
    ASSERT_EQ(Load(folder_.Write("tri.mwq", kTriangle), 10), 1);
    // A file that does not parse returns 0 and clears loaded.
    EXPECT_EQ(Load(folder_.Write("bad.mwq", "not a mesh"), 10), 0);
    EXPECT_EQ(slot(10).loaded, 0);
    // The slot keeps one mesh entry but with no frames, so nothing of the earlier triangle stays
    // drawable.
    ASSERT_EQ(slot(10).meshes.Count(), 1);
    EXPECT_EQ(slot(10).meshes[0].frames.Count(), 0);
    // Path does not create the file, so this is a missing file, which also returns 0.
    EXPECT_EQ(Load(folder_.Path("absent.mwq"), 10), 0);
    EXPECT_EQ(slot(10).loaded, 0);
}

TEST_F(ObjectFileTest, UnresolvedNameLeavesTheSlot) {
    ASSERT_EQ(Load(folder_.Write("tri.mwq", kTriangle), 11), 1);
    testing::internal::CaptureStdout();
    // Unlike LoadSlotFile on a missing path in the test above, the command with a name that
    // resolves to no file leaves the earlier mesh in place.
    LoadObject3D(BasicString(folder_.Path("absent.mwq").c_str()), 11);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(slot(11).loaded, 1);
    EXPECT_EQ(slot(11).meshes[0].frames[0].vertices.Count(), 3);
}

TEST_F(ObjectFileTest, LoadCommandKeepsTheProgramsName) {
    const std::string path = folder_.Write("tri.mwq", kTriangle);
    const BasicString name(path.c_str());
    testing::internal::CaptureStdout();
    LoadObject3D(name, 12);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(slot(12).loaded, 1);
    // The command must leave the BasicString it is given unchanged: the name still reads as the
    // path afterwards.
    EXPECT_STREQ(name.CStr(), path.c_str());
}

TEST_F(ObjectFileTest, SceneHeaderWinsOverTheExtension) {
    folder_.Write("tri.mwq", kTriangle);
    // The name ends in .mwq, but the content starts with ";MWR", so it loads as a scene with
    // compound 1. CRLF line ends and text after the marker are accepted.
    const std::string scene = folder_.Write("scene.mwq", ";MWR scene\r\n[objects]\r\ncount=1\r\n1=tri.mwq\r\n");
    ASSERT_EQ(Load(scene, 20), 1);
    EXPECT_EQ(slot(20).compound, 1);
    EXPECT_EQ(slot(20).loaded, 1);
    ASSERT_EQ(slot(20).meshes.Count(), 1);
    EXPECT_EQ(slot(20).meshes[0].frames[0].vertices.Count(), 3);
}

TEST_F(ObjectFileTest, SceneNamesAreRelativeToItsFolder) {
    // models/ holds a square and the scratch folder a triangle under the same name, so the vertex
    // count shows which file an entry resolved to.
    ASSERT_EQ(mkdir(folder_.Path("models").c_str(), 0755), 0);
    folder_.Write("models/ship.mwq", kSquare);
    folder_.Write("ship.mwq", kTriangle);
    // Upper-case section and key names, so the scene reader must match them whatever their case.
    const std::string body = ";MWR\n[OBJECTS]\nCOUNT=1\n1=ship.mwq\n";
    ASSERT_EQ(Load(folder_.Write("models/scene", body), 21), 1);
    EXPECT_EQ(slot(21).meshes[0].frames[0].vertices.Count(), 6);  // the square beside the scene

    // A name without a folder takes its entries as they stand (from the working folder).
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // Path("") is the scratch folder with its trailing slash, so the bare name "scene" below
    // resolves there.
    ASSERT_EQ(chdir(folder_.Path("").c_str()), 0);
    folder_.Write("scene", body);
    // The result is kept and the old folder restored before any ASSERT. A failing ASSERT returns
    // at once and would leave the process inside a folder the fixture removes.
    const int result = Load("scene", 22);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(result, 1);
    // SceneFolder("scene") is empty, so 1=ship.mwq opens the working folder's ship.mwq: the
    // triangle, with three vertices.
    EXPECT_EQ(slot(22).meshes[0].frames[0].vertices.Count(), 3);
}

TEST(SceneFolderTest, CutsAtTheLastSeparator) {
    // The cut falls after the last separator, whether '/' or '\\': "a\\b/c\\scene.mwr" keeps
    // everything up to the final backslash, and a name with neither gives "".
    EXPECT_EQ(SceneFolder("models/scene"), "models/");
    EXPECT_EQ(SceneFolder("a\\b/c\\scene.mwr"), "a\\b/c\\");
    EXPECT_EQ(SceneFolder("scene"), "");
}

TEST_F(ObjectFileTest, TextureNumbersCountFromOne) {
    folder_.Write("tri.mwq", kTriangle);
    const std::string scene = folder_.Write(
        "s.mwr",
        ";MWR\n[textures]\ncount=2\n1=none.bmp\n[objects]\ncount=5\n1=tri.mwq\n2=tri.mwq\n3=tri.mwq\n4=tri.mwq\n"
        "5=tri.mwq\n1ta=1\n1tb=2\n2ta=0\n3ta=-2\n4ta=2.9\n");
    // Traced from the expectations: 1ta=1 gives 0 and 4ta=2.9 gives 1, so positive numbers lose
    // their fraction and then one. 2ta=0 and the absent 5ta give 0, and 3ta=-2 stays -2.
    ASSERT_EQ(Load(scene, 23), 1);
    ASSERT_EQ(slot(23).meshes.Count(), 5);
    const int32_t expectedA[5] = {0, 0, -2, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(slot(23).meshes[i].textureA, expectedA[i]) << i;
    // 1tb=2 gives 1 by the same shift.
    EXPECT_EQ(slot(23).meshes[0].textureB, 1);
    // The texture list takes the count=2 of its section even though only entry 1 is listed.
    EXPECT_EQ(slot(23).textureList.Count(), 2);
}

TEST_F(ObjectFileTest, SceneWithMissingPartsStillLoads) {
    const std::string scene = folder_.Write("s.mwr", ";MWR\n[objects]\ncount=2\n1=absent.mwq\n");
    // An entry whose file is missing and an entry not listed at all (2=) both become meshes
    // without frames, yet the scene returns 1.
    ASSERT_EQ(Load(scene, 24), 1);
    EXPECT_EQ(slot(24).compound, 1);
    ASSERT_EQ(slot(24).meshes.Count(), 2);
    EXPECT_EQ(slot(24).meshes[0].frames.Count(), 0);
    EXPECT_EQ(slot(24).meshes[1].frames.Count(), 0);

    // A header alone, and a negative object count, each load as a scene of no meshes.
    ASSERT_EQ(Load(folder_.Write("e.mwr", ";MWR\n"), 24), 1);
    EXPECT_EQ(slot(24).meshes.Count(), 0);
    ASSERT_EQ(Load(folder_.Write("n.mwr", ";MWR\n[objects]\ncount=-3\n"), 24), 1);
    EXPECT_EQ(slot(24).meshes.Count(), 0);
}

TEST_F(ObjectFileTest, HugeSceneCountsAreCut) {
    // Both sections' counts are cut to kMaxSceneEntries, and the cut is reported on stdout, which
    // Load kept in output_.
    ASSERT_EQ(Load(folder_.Write("h.mwr", ";MWR\n[textures]\ncount=999999999\n[objects]\ncount=2147483647\n"), 25), 1);
    EXPECT_EQ(slot(25).meshes.Count(), kMaxSceneEntries);
    EXPECT_EQ(slot(25).textureList.Count(), kMaxSceneEntries);
    EXPECT_NE(output_.find("scene file lists too many objects"), std::string::npos);
}

TEST_F(ObjectFileTest, MeshLoadReplacesAScene) {
    folder_.Write("tri.mwq", kTriangle);
    ASSERT_EQ(Load(folder_.Write("s.mwr", ";MWR\n[objects]\ncount=3\n1=tri.mwq\n2=tri.mwq\n3=tri.mwq\n"), 26), 1);
    ASSERT_EQ(slot(26).meshes.Count(), 3);
    // A mesh file over a scene drops the extra meshes, the compound flag and the texture list.
    ASSERT_EQ(Load(folder_.Path("tri.mwq"), 26), 1);
    EXPECT_EQ(slot(26).meshes.Count(), 1);
    EXPECT_EQ(slot(26).compound, 0);
    EXPECT_EQ(slot(26).textureList.Count(), 0);
}

TEST_F(ObjectFileTest, SlotNumbersOutsideTheTableDoNothing) {
    const std::string path = folder_.Write("tri.mwq", kTriangle);
    // 4096 is past the slot table and -1 is below it; both return 0.
    EXPECT_EQ(Load(path, 4096), 0);
    EXPECT_EQ(Load(path, -1), 0);
    // An out-of-range slot starts no build, so gBuildSlot keeps the -1 the fixture set.
    BeginMesh3D(5000);
    EXPECT_EQ(gBuildSlot, -1);
    EXPECT_EQ(CountFaces3D(-7), 0.0);
}

}  // namespace
