// The binary mesh file: reading, the messages of damaged files, writing and reading back, and a
// mutation run over a valid file whose findings stay as table rows.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "scene3d/commands_3d.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::Bytes;
using scene3dtest::kMagic;
using scene3dtest::SceneTest;
using scene3dtest::ScratchFolder;

// The file of the colour example: list code, red and green; one frame of four records.
Bytes ExampleFile(double version = 1.02) {
    // After the 24-byte header come three colour words, no (u, v) pairs, then one frame whose
    // record count, translate and scale precede four records. Record takes x, y, z, normal index
    // and colour index, so record 1 has x 10, normal 1 and colour 1. Record 0 points at colour 0,
    // the list code, as DecodesFramesOnRequest checks.
    Bytes b;
    b.U32(kMagic).F64(version).I32(1).I32(3).I32(0);
    b.U32(0xFFFFFFFFu).U32(0x000000FFu).U32(0x0000FF00u);
    b.I32(4).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    b.Record(0, 0, 0, 0, 0).Record(10, 0, 0, 1, 1).Record(0, 10, 0, 2, 1).Record(0, 0, 10, 3, 2);
    return b;
}

class MwqBinaryTest : public SceneTest {
protected:
    // Loads bytes as a mesh file; returns the result and what was printed.
    int Load(const std::string& bytes, std::string* printed = nullptr, bool decode = false) {
        // LoadMwq prints its errors to standard output, so the capture lets tests compare the
        // exact message; the file is always named mesh.mwq, which the expected messages repeat.
        const std::string path = folder_.Write("mesh.mwq", bytes);
        testing::internal::CaptureStdout();
        const int result = mesh_.LoadMwq(path.c_str(), decode);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return result;
    }
    ScratchFolder folder_;
    // The mutation test loads into this same mesh_ in every round, so each failing load must leave
    // it empty whatever an earlier round read.
    MeshObjectX mesh_;
};

TEST_F(MwqBinaryTest, ReadsTheColourExample) {
    ASSERT_EQ(Load(ExampleFile().str()), 1);
    EXPECT_EQ(mesh_.hasNormals, 1);
    ASSERT_EQ(mesh_.frames.Count(), 1);
    EXPECT_EQ(mesh_.colours.Count(), 3);
    EXPECT_EQ(mesh_.colours.Capacity(), 4);  // sized to its content, one spare at most
    EXPECT_EQ(mesh_.frames[0].records.Count(), 4);
    EXPECT_EQ(mesh_.frames[0].scale[0], 1.0f);
    // Record 0 holds the list code, so Build turns records 1 to 3 into one triangle; vertices[0]
    // is record 1, with x byte 10 and colour word 0x000000FF.
    mesh_.Build();
    ASSERT_EQ(mesh_.frames[0].vertices.Count(), 3);
    EXPECT_EQ(mesh_.frames[0].vertices[0].x, 10.0f);
    EXPECT_EQ(mesh_.frames[0].vertices[0].colour, 0x000000FFu);
    EXPECT_EQ(mesh_.frames[0].vertices[2].colour, 0x0000FF00u);
}

TEST_F(MwqBinaryTest, DecodesFramesOnRequest) {
    // With decode set, the loader also fills sourceVertices with one vertex per record; the code
    // record is included, and its colour is the code word itself.
    ASSERT_EQ(Load(ExampleFile().str(), nullptr, true), 1);
    ASSERT_EQ(mesh_.frames[0].sourceVertices.Count(), 4);
    EXPECT_EQ(mesh_.frames[0].sourceVertices[0].colour, kListCode);
    EXPECT_EQ(mesh_.frames[0].sourceVertices[1].x, 10.0f);
}

TEST_F(MwqBinaryTest, WrongVersionIsReported) {
    std::string printed;
    // 1.0200000000000002 differs from 1.02 only in the last bit of the double, so the version is
    // compared exactly; the failure also frees the colour table.
    EXPECT_EQ(Load(ExampleFile(1.0200000000000002).str(), &printed), 0);
    EXPECT_EQ(printed, "Wrong .mwq version.\n# read error\n" + folder_.Path("mesh.mwq") + "\n");
    EXPECT_EQ(mesh_.frames.Count(), 0);
    EXPECT_EQ(mesh_.colours.Capacity(), 0);
}

TEST_F(MwqBinaryTest, NoFramesIsAMesh) {
    Bytes b;
    // With all counts zero, a header alone is a valid mesh with no frames.
    b.U32(kMagic).F64(1.02).I32(0).I32(0).I32(0);
    EXPECT_EQ(Load(b.str()), 1);
    EXPECT_EQ(mesh_.frames.Count(), 0);
}

TEST_F(MwqBinaryTest, MissingFileFailsQuietly) {
    testing::internal::CaptureStdout();
    // A file that cannot be opened returns 0 without the read-error message that damaged files
    // print.
    EXPECT_EQ(mesh_.LoadMwq(folder_.Path("absent.mwq").c_str(), false), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("# read error"), std::string::npos);
}

// Damaged files: each fails with "# read error" and leaves the mesh empty.
struct DamageCase {
    // The name is also the test name, through PrintTo and the name generator of the instantiation.
    const char* name;
    std::string bytes;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Keeps all but the last n bytes; Cut(good, 2) leaves the file three bytes into its final
// five-byte record.
std::string Cut(const std::string& s, size_t n) { return s.substr(0, s.size() - n); }

std::vector<DamageCase> DamageCases() {
    // Offsets in the 84-byte example: magic 0 to 4, version 4 to 12, counts 12 to 24, colours 24
    // to 36, frame header 36 to 64, records 64 to 84. The prefixes of 9, 18, 30 and 50 bytes each
    // end inside one of these parts.
    const std::string good = ExampleFile().str();
    auto header = [](int32_t frames, int32_t colours, int32_t pairs) {
        Bytes b;
        b.U32(kMagic).F64(1.02).I32(frames).I32(colours).I32(pairs);
        return b;
    };
    // The huge counts ask for far more bytes than follow them, so reading must run out and fail.
    // The colour-index case gives a record colour index 1 in a one-colour table; the loader
    // refuses it, although Build maps such an index to white in the decode test.
    std::vector<DamageCase> cases = {
        {"EndsInsideARecord", Cut(good, 2)},
        {"EndsInsideTheVersion", good.substr(0, 9)},
        {"EndsInsideTheCounts", good.substr(0, 18)},
        {"EndsInsideTheColours", good.substr(0, 30)},
        {"EndsInsideAFrameHeader", good.substr(0, 50)},
        {"ColourCountPastTheFile", header(0, 0x3FFFFFFF, 0).str()},
        {"PairCountPastTheFile", header(0, 0, 0x7FFFFFFF).str()},
        {"FrameCountPastTheFile", header(0x7FFFFFFF, 0, 0).U32(0).str()},
        {"RecordCountPastTheFile",
         header(1, 1, 0).U32(0xFFFFFFFFu).I32(0x7FFFFFFF).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).str()},
        {"NormalIndexPastTheTable",
         header(1, 1, 0).U32(0xFFFFFFFFu).I32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).Record(0, 0, 0, 162, 0).str()},
        {"ColourIndexPastTheTable",
         header(1, 1, 0).U32(0xFFFFFFFFu).I32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).Record(0, 0, 0, 0, 1).str()},
        {"MagicOnly", Bytes().U32(kMagic).str()},
        {"TwoBytes", std::string("\x17\xB3", 2)},
        {"Empty", std::string()},
    };
    return cases;
}

class MwqDamageTest : public MwqBinaryTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(MwqDamageTest, FailsWithReadError) {
    std::string printed;
    // Every case prints the read error and the path on its own line, possibly after another
    // message. The frames are left with no storage at all, not just with no entries.
    EXPECT_EQ(Load(GetParam().bytes, &printed), 0);
    EXPECT_NE(printed.find("# read error\n" + folder_.Path("mesh.mwq") + "\n"), std::string::npos) << printed;
    EXPECT_EQ(mesh_.frames.Count(), 0);
    EXPECT_EQ(mesh_.frames.Capacity(), 0);
    EXPECT_EQ(mesh_.colours.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, MwqDamageTest, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& row) { return std::string(row.param.name); });

// Negative counts make their read loops run zero times: the file is a mesh with fewer parts.
struct NegativeCountCase {
    const char* name;
    std::string bytes;
    // Frame and colour counts expected after the successful load.
    int frames;
    int colours;
};

void PrintTo(const NegativeCountCase& c, std::ostream* os) { *os << c.name; }

class MwqNegativeCountTest : public MwqBinaryTest, public ::testing::WithParamInterface<NegativeCountCase> {};

TEST_P(MwqNegativeCountTest, ReadsNothingForTheCount) {
    std::string printed;
    // Negative counts are no error: the load succeeds without a message, and Build keeps every
    // frame.
    EXPECT_EQ(Load(GetParam().bytes, &printed), 1);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(mesh_.frames.Count(), GetParam().frames);
    EXPECT_EQ(mesh_.colours.Count(), GetParam().colours);
    for (const MeshFrame& frame : mesh_.frames) EXPECT_EQ(frame.records.Count(), 0);
    EXPECT_EQ(mesh_.hasNormals, 1);
    mesh_.Build();
    EXPECT_EQ(mesh_.frames.Count(), GetParam().frames);
}

std::vector<NegativeCountCase> NegativeCountCases() {
    auto header = [](int32_t frames, int32_t colours, int32_t pairs) {
        Bytes b;
        b.U32(kMagic).F64(1.02).I32(frames).I32(colours).I32(pairs);
        return b;
    };
    // A frame header with record count -3, appended after headers that announce one frame.
    const Bytes frame = Bytes().I32(-3).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    // FramesPastInt32Min still reads the one colour word after the counts. ColoursBeforeAFrame
    // skips both tables with -1 and then reads its frame. Records keeps its frame with no records.
    return {
        {"Frames", header(-1, 0, 0).str(), 0, 0},
        {"FramesPastInt32Min", header(INT32_MIN, 1, 0).U32(kListCode).str(), 0, 1},
        {"Colours", header(0, -5, 0).str(), 0, 0},
        {"Pairs", header(0, 0, -1).str(), 0, 0},
        {"ColoursBeforeAFrame", header(1, -1, -1).str() + frame.str(), 1, 0},
        {"Records", header(1, 1, 0).U32(kListCode).str() + frame.str(), 1, 1},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, MwqNegativeCountTest, ::testing::ValuesIn(NegativeCountCases()),
                         [](const ::testing::TestParamInfo<NegativeCountCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(MwqBinaryTest, BuiltMeshSavesAndReadsBack) {
    // Slot 9 gets a mesh through the command interface. The saved size then assumes 24 header
    // bytes, 4 per colour word, 8 per (u, v) pair, a 28-byte frame header, and one frame of five
    // 5-byte records.
    BeginMesh3D(9);
    AddMeshVertex3D(0, 0, 0, 0.25, 0.5, 0xFF);
    AddMeshVertex3D(3, 0, 0, 1, 0, 0xFF00);
    AddMeshVertex3D(0, 2, 1, 0, 1, 0xFF0000);
    AddMeshVertex3D(3, 2, 1, 1, 1, 0xFF);
    EndMesh3D();
    const std::string path = folder_.Path("saved.mwq");
    folder_.Write("saved.mwq", std::string(5000, 'x'));  // an older, longer file is replaced
    // SaveObject3D prints to standard output; the captured text is discarded.
    testing::internal::CaptureStdout();
    SaveObject3D(BasicString(path.c_str()), 9);
    testing::internal::GetCapturedStdout();
    // The built mesh is meshes[0] of slot 9, the reference the reloaded file is compared with
    // field by field.
    const MeshObjectX& built = slot(9).meshes[0];
    const std::string bytes = folder_.Read("saved.mwq");
    EXPECT_EQ(bytes.size(), 24u + 4u * built.colours.Count() + 8u * built.texU.Count() + 28u + 5u * 5u);

    testing::internal::CaptureStdout();
    ASSERT_EQ(mesh_.LoadMwq(path.c_str(), false), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mesh_.hasNormals, 1);
    ASSERT_EQ(mesh_.colours.Count(), built.colours.Count());
    for (int i = 0; i < built.colours.Count(); ++i) EXPECT_EQ(mesh_.colours[i], built.colours[i]);
    ASSERT_EQ(mesh_.texU.Count(), built.texU.Count());
    for (int i = 0; i < built.texU.Count(); ++i) {
        EXPECT_EQ(mesh_.texU[i], built.texU[i]);
        EXPECT_EQ(mesh_.texV[i], built.texV[i]);
    }
    const MeshFrame& a = mesh_.frames[0];
    const MeshFrame& b = built.frames[0];
    ASSERT_EQ(a.records.Count(), b.records.Count());
    for (int k = 0; k < a.records.Count(); ++k) {
        // Records are compared byte for byte, so every field of PackedVertex, normal index
        // included, must survive the round trip.
        EXPECT_EQ(std::memcmp(&a.records[k], &b.records[k], sizeof(PackedVertex)), 0) << k;
    }
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(a.translate[axis], b.translate[axis]);
        EXPECT_EQ(a.scale[axis], b.scale[axis]);
    }
}

// The saved layout byte for byte: magic, version 1.02, counts, colour words, (u, v) pairs,
// then per frame its record count, translate, scale and five-byte records.
TEST_F(MwqBinaryTest, SavedFileHasTheDocumentedBytes) {
    MeshObjectX mesh;
    mesh.colours.Append(kFanCode);
    mesh.colours.Append(0x00112233u);
    mesh.texU.Append(0.5f);
    mesh.texV.Append(-2.0f);
    MeshFrame frame;
    const float translate[3] = {0.0f, 1.0f, 2.0f};
    const float scale[3] = {1.0f, 0.5f, 0.25f};
    for (int a = 0; a < 3; ++a) {
        frame.translate[a] = translate[a];
        frame.scale[a] = scale[a];
    }
    // PackedVertex initialisers are x, y, z, normal index and colour index, and the file stores
    // them as five bytes in that order.
    frame.records.Append(PackedVertex{1, 2, 3, 4, 0});
    frame.records.Append(PackedVertex{5, 6, 7, 8, 1});
    mesh.frames.Append(frame);

    const std::string path = folder_.Path("layout.mwq");
    testing::internal::CaptureStdout();
    ASSERT_EQ(mesh.SaveMwq(path.c_str()), 1);
    testing::internal::GetCapturedStdout();
    const unsigned char expected[] = {
        0x17, 0xB3, 0xC6, 0x00,                          // magic
        0x52, 0xB8, 0x1E, 0x85, 0xEB, 0x51, 0xF0, 0x3F,  // 1.02
        0x01, 0x00, 0x00, 0x00,                          // frames
        0x02, 0x00, 0x00, 0x00,                          // colour words
        0x01, 0x00, 0x00, 0x00,                          // pairs
        0xFD, 0xFF, 0xFF, 0xFF, 0x33, 0x22, 0x11, 0x00,  // fan code, a colour
        0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xC0,  // u 0.5, v -2
        0x02, 0x00, 0x00, 0x00,                          // records of the frame
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,  // translate
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E,  // scale
        0x01, 0x02, 0x03, 0x04, 0x00, 0x05, 0x06, 0x07, 0x08, 0x01,              // records
    };
    // The file must equal the table exactly, so nothing may follow the last record.
    EXPECT_EQ(folder_.Read("layout.mwq"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    ASSERT_EQ(Load(folder_.Read("layout.mwq")), 1);
    EXPECT_EQ(mesh_.texV[0], -2.0f);  // stored as written; only decoding negates v
    EXPECT_EQ(mesh_.frames[0].scale[2], 0.25f);
    EXPECT_EQ(mesh_.frames[0].records[1].normalIndex, 8);
}

TEST_F(MwqBinaryTest, SlotWithoutMeshesIsNotSaved) {
    // Slot 12 holds no meshes: the write still returns 1, and the file read back has no bytes.
    EXPECT_EQ(context().WriteSlotMwq(folder_.Path("none.mwq").c_str(), 12), 1);
    EXPECT_EQ(folder_.Read("none.mwq"), "");
}

// Random mutations of a valid multi-frame file: every load ends with a mesh that is either read
// or empty, and a read mesh decodes without leaving its tables.
TEST_F(MwqBinaryTest, MutatedFilesLoadSafely) {
    Bytes b;
    // The valid base has two frames, three colour words starting with the strip code, four (u, v)
    // pairs, and records whose colour indices stay inside the table.
    b.U32(kMagic).F64(1.02).I32(2).I32(3).I32(4);
    b.U32(kStripCode).U32(0xFF).U32(0xFF00);
    for (int i = 0; i < 4; ++i) b.F32(0.25f * i).F32(0.5f);
    for (int f = 0; f < 2; ++f) {
        b.I32(4).F32(0).F32(0).F32(0).F32(0.5f).F32(0.5f).F32(0.5f);
        b.Record(0, 0, 0, 0, 0).Record(10, 0, 0, 5, 1).Record(0, 10, 0, 7, 2).Record(9, 9, 0, 9, 1);
    }
    const std::string good = b.str();
    // A fixed seed makes the 1500 rounds the same on every run, so a failing round can be replayed
    // by its number.
    std::mt19937 random(12345);
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = good;
        // Each round makes one to four edits, each at a random position of the current bytes.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            // An edit replaces a byte, flips one bit, cuts the file at the position, or inserts a
            // byte.
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                    break;
                case 2:
                    bytes.resize(at);
                    break;
                default:
                    bytes.insert(at, 1, static_cast<char>(random()));
                    break;
            }
            // A cut to zero bytes ends the edits, since the next position would take a remainder
            // by zero.
            if (bytes.empty()) break;
        }
        const int result = Load(bytes);
        if (result == 0) {
            EXPECT_EQ(mesh_.frames.Count(), 0) << round;
            continue;
        }
        // These calls carry no expectations: the round passes when Build and ComputeBounds
        // complete.
        mesh_.Build();
        mesh_.ComputeBounds();
    }
}

}  // namespace
