// Small hostile mesh and scene files, made here, each with the result and message it must give,
// the most memory its load may allocate and the longest it may take. Memory is the peak of the
// test program's own allocation counter; time is the processor time of the test program (so
// other work on the machine does not count), checked only in optimised builds without
// sanitizers, where it means something. Every load is meant to stay within 256 MB and 2 s; the
// scenes that do the most work get 5 s, room for a slow machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_meter.h"
#include "engine/gfx2d/image_file_builder.h"
#include "scene3d/mesh_budget.h"
#include "scene3d/mesh_file_open.h"
#include "scene_fixture.h"
#include "support/processor_seconds.h"

namespace {

using scene3dtest::Bytes;
using scene3dtest::kMagic;
using scene3dtest::SceneTest;
using scene3dtest::ScratchFolder;

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kTimesMeanSomething = true;
#else
constexpr bool kTimesMeanSomething = false;
#endif

constexpr int64_t kMiB = int64_t{1} << 20;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// One fan of `corners` corners (all naming point 0) and `frames` frames of one point.
std::string FanText(int corners, int frames) {
    return "MWQA 1.0 0 1 0 0 255 " + std::to_string(corners) + " " + Repeat("0 0 ", corners) +
           std::to_string(frames) + " " + Repeat("1 0 0 0 ", frames);
}

// A scene listing `file` count times, and the picture `picture` (when given) pictures times,
// under three names.
std::string SceneText(const std::string& file, int count, const std::string& picture = "", int pictures = 0) {
    std::string text = ";MWR\n[textures]\ncount=" + std::to_string(pictures) + "\n";
    const std::string names[] = {picture, "./" + picture, ".//" + picture};
    for (int i = 1; i <= pictures; ++i) text += std::to_string(i) + "=" + names[i % 3] + "\n";
    text += "[objects]\ncount=" + std::to_string(count) + "\n";
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + "=" + file + "\n";
    return text;
}

// A 4096 x 4096 grey picture: a few kilobytes of file, 64 MB once decoded.
std::string LargePicture() {
    imagetest::PngSpec spec;
    spec.width = 4096;
    spec.height = 4096;
    spec.colourType = PNG_COLOR_TYPE_GRAY;
    spec.rows.assign(size_t{4096} * 4096, 0x40);
    const imagetest::Bytes png = imagetest::MakePng(spec);
    return std::string(png.begin(), png.end());
}

// A file of a case: its name and what makes its contents (made only when the case runs).
using FileMaker = std::pair<std::string, std::function<std::string()>>;

FileMaker File(const std::string& name, const std::string& contents) {
    return {name, [contents] { return contents; }};
}

struct HostileCase {
    const char* name;
    std::vector<FileMaker> files;
    std::string load;                                         // the file given to the loader
    int result;
    std::string message;  // a line the load prints (the file name follows it), "" for none
    int fewest, most;     // how often it is printed
    int64_t peakBytes;
    double seconds;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<HostileCase> HostileCases() {
    const std::string groupsWithoutCorners = "MWQA 1.0 0 2000 " + Repeat("0 0 0 0 ", 2000) + "2000";
    const std::string bigFan = FanText(2000, 2000);
    const std::string colours = [] {
        std::string groups;
        for (int i = 0; i < 4000; ++i) groups += std::to_string(i) + " 0 0 3 0 0 1 0 2 0 ";
        return "MWQA 1.0 0 4000 " + groups + "1 3 0 0 0 1 0 0 0 1 0";
    }();
    const std::string emptyFrames = [] {
        Bytes b;
        b.U32(kMagic).F64(1.02).I32(20000).I32(0).I32(0);
        for (int f = 0; f < 20000; ++f) b.I32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
        return b.str();
    }();
    const std::string tiny = "MWQA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1";
    return {
        {"GroupsWithoutCornersAndAFrameCount", {File("m.mwq", groupsWithoutCorners)}, "m.mwq", 0, "# malloc error", 1, 1,
         4 * kMiB, 2.0},
        {"OneFanOf2000CornersIn2000Frames", {File("m.mwq", bigFan)}, "m.mwq", 0, "# malloc error", 1, 1, 4 * kMiB, 2.0},
        {"FanThatDecodesPastTheBudget", {File("m.mwq", FanText(1000, 300))}, "m.mwq", 0, "# malloc error", 1, 1, 48 * kMiB,
         2.0},
        {"PairCountOfAThousandMillion", {File("m.mwq", "MWQA 1.0 1000000000 0 0")}, "m.mwq", 0, "# malloc error", 1, 1,
         kMiB, 2.0},
        {"CornerCountOfAThousandMillion", {File("m.mwq", "MWQA 1.0 0 1 0 0 0 1e9")}, "m.mwq", 0, "# malloc error", 1, 1, kMiB,
         2.0},
        {"PointCountPastTheLargestInteger", {File("m.mwq", "MWQA 1.0 0 0 1 9e30")}, "m.mwq", 0, "# malloc error", 1, 1, kMiB,
         2.0},
        {"SixtyCornersInAHundredThousandFrames", {File("m.mwq", FanText(60, 100000))}, "m.mwq", 0, "# malloc error", 1, 1,
         16 * kMiB, 2.0},
        {"FourThousandColours", {File("m.mwq", colours)}, "m.mwq", 0, "# read error", 1, 1, 16 * kMiB, 2.0},
        {"TruncatedFile", {File("m.mwq", "MWQA 1 0 1 255 0 0 3 0 0 1 0 2 0 1 100")}, "m.mwq", 1, "", 0, 0, kMiB, 2.0},
        {"SceneListingTheBigFanEightTimes",
         {File("m.mwq", bigFan), File("s.mwr", SceneText("m.mwq", 8))},
         "s.mwr",
         1,
         "# malloc error",
         8,
         8,
         4 * kMiB,
         2.0},
        {"SceneListingMoreThanItsBudget",
         {File("m.mwq", FanText(1000, 50)), File("s.mwr", SceneText("m.mwq", 16))},
         "s.mwr",
         1,
         "# malloc error",
         1,
         15,
         kMaxSceneBytes + 16 * kMiB,
         5.0},
        {"SceneListingEmptyFramesSixtyFourTimes",
         {File("m.mwq", emptyFrames), File("s.mwr", SceneText("m.mwq", 64))},
         "s.mwr",
         1,
         "# malloc error",
         1,
         63,
         kMaxSceneBytes + 16 * kMiB,
         5.0},
        {"SceneOf4096SmallObjects", {File("m.mwq", tiny), File("s.mwr", SceneText("m.mwq", 4096))}, "s.mwr", 1, "", 0,
         0, 64 * kMiB, 5.0},
        {"SceneListingALargePicture64Times",
         {FileMaker{"p.png", LargePicture}, File("s.mwr", SceneText("m.mwq", 0, "p.png", 64))},
         "s.mwr",
         1,
         "",
         0,
         0,
         128 * kMiB,
         5.0},
    };
}

size_t Occurrences(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}

class HostileFileTest : public SceneTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFileTest, LoadsWithinItsBounds) {
    const HostileCase& c = GetParam();
    ScratchFolder folder;
    for (const auto& [name, make] : c.files) folder.Write(name, make());
    const std::string path = folder.Path(c.load);

    testing::internal::CaptureStdout();
    allocationmeter::ResetPeak();
    const double start = ProcessorSeconds();
    const int result = context().LoadSlotFile(path.c_str(), 5);
    const double took = ProcessorSeconds() - start;
    const int64_t peak = allocationmeter::PeakSinceReset();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, c.result);
    if (c.message.empty()) {
        EXPECT_EQ(printed.find("error"), std::string::npos) << printed.substr(0, 500);
    } else if (c.most == 1) {
        EXPECT_EQ(printed, c.message + "\n" + path + "\n");
    } else {
        const size_t times = Occurrences(printed, c.message + "\n");
        EXPECT_GE(times, static_cast<size_t>(c.fewest)) << printed.substr(0, 500);
        EXPECT_LE(times, static_cast<size_t>(c.most)) << printed.substr(0, 500);
    }
    EXPECT_LE(peak, c.peakBytes);
    if (kTimesMeanSomething) {
        EXPECT_LE(took, c.seconds);
    }
    std::printf("%s: peak %.1f MB, %.3f s\n", c.name, peak / 1e6, took);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

// A scene whose meshes would take more than its budget loads them in order while they fit:
// those are built, the rest stay empty.
TEST_F(SceneTest, SceneBudgetTakesTheFirstMeshesThatFit) {
    ScratchFolder folder;
    folder.Write("m.mwq", FanText(1000, 50));
    const std::string path = folder.Write("s.mwr", SceneText("m.mwq", 16));
    testing::internal::CaptureStdout();
    ASSERT_EQ(context().LoadSlotFile(path.c_str(), 6), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(slot(6).meshes.Count(), 16);
    int built = 0;
    while (built < 16 && slot(6).meshes[built].frames.Count() == 50) ++built;
    EXPECT_GE(built, 1);
    EXPECT_LT(built, 16);
    for (int i = 0; i < 16; ++i) {
        const MeshObjectX& mesh = slot(6).meshes[i];
        EXPECT_EQ(mesh.frames.Count(), i < built ? 50 : 0) << i;
        EXPECT_EQ(mesh.listIds.Count(), i < built ? 50 : 0) << i;
    }
    EXPECT_EQ(slot(6).meshes[built - 1].frames[49].vertices.Count(), 3 * 998);
}

}  // namespace

namespace {

// A device, a folder or a FIFO behind a mesh or scene name is refused before a byte is read:
// /dev/zero once kept the text reader reading for ever.
TEST_F(SceneTest, NamesOfNoRegularFileAreRefusedUnread) {
    ScratchFolder folder;
    ASSERT_EQ(symlink("/dev/zero", folder.Path("zero.mwq").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.Path("fifo.mwq").c_str(), 0600), 0);
    for (const std::string& name : {std::string("/dev/zero"), std::string("/dev/urandom"), folder.Path(""),
                                    folder.Path("zero.mwq"), folder.Path("fifo.mwq")}) {
        testing::internal::CaptureStdout();
        const double start = ProcessorSeconds();
        EXPECT_EQ(context().LoadSlotFile(name.c_str(), 5), 0) << name;
        const double took = ProcessorSeconds() - start;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("# read error\n" + name + "\n"), std::string::npos) << printed;
        EXPECT_LT(took, 5.0) << name;
    }
    // A scene that lists the device and the FIFO as textures and objects: the objects stay empty.
    const std::string scene = folder.Write(
        "s.mwr", ";MWR\n[textures]\ncount=2\n1=zero.mwq\n2=fifo.mwq\n[objects]\ncount=2\n1=zero.mwq\n2=fifo.mwq\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(context().LoadSlotFile(scene.c_str(), 5), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("# read error\n" + folder.Path("fifo.mwq")), std::string::npos) << printed;
    ASSERT_EQ(slot(5).meshes.Count(), 2);
    EXPECT_EQ(slot(5).meshes[0].frames.Count(), 0);
    EXPECT_EQ(slot(5).meshes[1].frames.Count(), 0);
}

TEST(RegularFile, AFifoIsRefusedWithoutWaitingForAWriter) {
    ScratchFolder folder;
    const std::string fifo = folder.Path("fifo.mwq");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FILE* file = reinterpret_cast<FILE*>(1);
    int64_t size = -1;
    EXPECT_EQ(OpenRegularFile(fifo.c_str(), &file, &size), RegularFileOpen::kNotRegular);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(OpenRegularFile(folder.Path("missing").c_str(), &file, &size), RegularFileOpen::kMissing);
    const std::string real = folder.Write("m.mwq", "MWQA");
    ASSERT_EQ(OpenRegularFile(real.c_str(), &file, &size), RegularFileOpen::kOpened);
    EXPECT_EQ(size, 4);
    std::fclose(file);
}

// A mesh file larger than all its load may take is refused without reading it.
TEST_F(SceneTest, AMeshFileLargerThanItsBudgetIsNotRead) {
    ScratchFolder folder;
    const std::string path = folder.Write("big.mwq", "MWQA 1.0 0 0 0\n");
    ASSERT_EQ(truncate(path.c_str(), kMaxMeshBytes + 1), 0);  // sparse: nothing is written
    testing::internal::CaptureStdout();
    EXPECT_EQ(context().LoadSlotFile(path.c_str(), 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# malloc error\n" + path + "\n");
}

}  // namespace
