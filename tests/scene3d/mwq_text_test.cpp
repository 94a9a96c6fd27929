// The text mesh file: tokens and comments, the grammar, colours and counts, files that end
// early, the checks on corner references and colours, and a mutation run whose findings stay
// as table rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "scene3d/mwq_text.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;
using scene3dtest::ScratchFolder;

// Read left to right: magic and version; the (u, v) pair count and pairs; the group count, then
// per group r g b, a corner count and corners as point and pair indices; the frame count, then per
// frame a point count and points, x y z plus a normal in version 1.1. Here: no pairs, one red
// group of corners 0, 1, 2, and one frame of three points with normal (0, 0, 1).
const char* const kRedTriangle =
    "MWQA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1";

class MwqTextTest : public SceneTest {
protected:
    // The capture works as in the binary fixture, and the text file goes through the same LoadMwq
    // call.
    int Load(const std::string& text, std::string* printed = nullptr) {
        const std::string path = folder_.Write("mesh.mwq", text);
        testing::internal::CaptureStdout();
        const int result = mesh_.LoadMwq(path.c_str(), false);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return result;
    }
    ScratchFolder folder_;
    MeshObjectX mesh_;
};

TEST_F(MwqTextTest, ReadsTheRedTriangle) {
    ASSERT_EQ(Load(kRedTriangle), 1);
    // This version 1.1 file carries normals, yet it loads with hasNormals 0.
    EXPECT_EQ(mesh_.hasNormals, 0);
    ASSERT_EQ(mesh_.frames.Count(), 1);
    const MeshFrame& f = mesh_.frames[0];
    ASSERT_EQ(f.records.Count(), 4);
    // Each group becomes a fan-code record followed by its corners, and the corners point at the
    // group's colour; red 255 0 0 is the word 0x0000FF.
    EXPECT_EQ(mesh_.colours[f.records[0].colourIndex], kFanCode);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(mesh_.colours[f.records[k].colourIndex], 0x0000FFu);
    mesh_.Build();
    ASSERT_EQ(f.vertices.Count(), 3);
    EXPECT_NEAR(f.vertices[1].x, 1.0f, 1.0f / 255.0f);  // quantised: 254/255
    EXPECT_NEAR(f.vertices[2].y, 1.0f, 1.0f / 255.0f);
    EXPECT_NEAR(f.vertices[0].nz, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(f.vertices[0].r, 1.0f);
    EXPECT_FLOAT_EQ(f.vertices[0].g, 0.0f);
}

TEST_F(MwqTextTest, VersionOneHasNoNormalValues) {
    // Version 1.0 points are x y z only; the green group decodes as g = 1.
    ASSERT_EQ(Load("MWQA 1.0 0 1 0 255 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0"), 1);
    mesh_.Build();
    ASSERT_EQ(mesh_.frames[0].vertices.Count(), 3);
    EXPECT_NEAR(mesh_.frames[0].vertices[2].y, 1.0f, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(mesh_.frames[0].vertices[2].g, 1.0f);
}

TEST_F(MwqTextTest, TexturePairsFollowTheCorners) {
    // The two pairs are (0.5, 0.25) and (1, 1), and the corners take pairs 1, 0, 1. So vertex 0
    // gets u 1 and v -1, and vertex 1 gets u 0.5 and v -0.25, v being negated on decode.
    ASSERT_EQ(Load("MWQA 1.0 2 0.5 0.25 1 1  1 0 0 0 3 0 1 1 0 2 1 1 3 0 0 0 1 0 0 0 1 0"), 1);
    mesh_.Build();
    const MeshFrame& f = mesh_.frames[0];
    EXPECT_FLOAT_EQ(f.vertices[0].u, 1.0f);
    EXPECT_FLOAT_EQ(f.vertices[0].v, -1.0f);
    EXPECT_FLOAT_EQ(f.vertices[1].u, 0.5f);
    EXPECT_FLOAT_EQ(f.vertices[1].v, -0.25f);
}

struct RefusedCase {
    const char* name;
    std::string text;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class MwqTextRefusedTest : public MwqTextTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(MwqTextRefusedTest, FailsWithReadError) {
    std::string printed;
    EXPECT_EQ(Load(GetParam().text, &printed), 0);
    // Unlike the binary wrong-version case, a refused text file prints only the read error and the
    // path.
    EXPECT_EQ(printed, "# read error\n" + folder_.Path("mesh.mwq") + "\n");
    EXPECT_EQ(mesh_.frames.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MwqTextRefusedTest,
    ::testing::Values(RefusedCase{"NewerVersion", "MWQA 1.2 0 0 0"}, RefusedCase{"LowerCaseMagic", "mwqa 1.1 0 0 0"},
                      RefusedCase{"Empty", ""},
                      RefusedCase{"CornerPastThePoints", "MWQA 1.0 0 1 0 0 0 3 0 0 1 0 5 0 1 3 0 0 0 1 0 0 0 1 0"},
                      RefusedCase{"NegativeCorner", "MWQA 1.0 0 1 0 0 0 3 -1 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0"},
                      RefusedCase{"PairPastTheList", "MWQA 1.0 1 0 0 1 0 0 0 3 0 0 1 1 2 0 1 3 0 0 0 1 0 0 0 1 0"},
                      RefusedCase{"CornerMissingInASecondFrame",
                                  "MWQA 1.0 0 1 0 0 0 3 0 0 1 0 2 0 2 3 0 0 0 1 0 0 0 1 0 2 0 0 0 1 0 0"},
                      RefusedCase{"MoreColoursThanAByteAddresses", [] {
                                      // 256 colours and the fan code: one entry past index 255.
                                      std::string groups;
                                      for (int i = 0; i < 256; ++i)
                                          groups += std::to_string(i) + " 1 0 3 0 0 1 0 2 0 ";
                                      return "MWQA 1.0 0 256 " + groups + "1 3 0 0 0 1 0 0 0 1 0";
                                  }()}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

// A file that ends early is not damaged: what is missing reads as 0. Here the one frame
// announces 100 points and the file ends: all 100 are at the origin.
TEST_F(MwqTextTest, TruncatedFileReadsZeros) {
    const std::string text = "MWQA 1 0 1 255 0 0 3 0 0 1 0 2 0 1 100\n";
    // The size check pins the text, so nothing follows the count of 100 but a newline.
    ASSERT_EQ(text.size(), 39u);
    std::string printed;
    ASSERT_EQ(Load(text, &printed), 1);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(mesh_.frames.Count(), 1);
    const MeshFrame& f = mesh_.frames[0];
    ASSERT_EQ(f.records.Count(), 4);
    EXPECT_EQ(mesh_.colours[f.records[0].colourIndex], kFanCode);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(mesh_.colours[f.records[k].colourIndex], 0x0000FFu);
        EXPECT_EQ(f.records[k].x, 0);
        EXPECT_EQ(f.records[k].y, 0);
        EXPECT_EQ(f.records[k].z, 0);
    }
    mesh_.Build();
    ASSERT_EQ(f.vertices.Count(), 3);
    for (const MeshVertex& v : f.vertices) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    testing::internal::CaptureStdout();
    // Loading the same file into a slot also succeeds without output and marks slot 3 loaded.
    EXPECT_EQ(context().LoadSlotFile(folder_.Path("mesh.mwq").c_str(), 3), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(slot(3).loaded, 1);
}

// 255 colours and the fan code fill the 256 entries a record can address: every group keeps
// its own colour.
TEST_F(MwqTextTest, AsManyColoursAsAByteAddressesAreKeptExactly) {
    std::string groups;
    // Group i has colour (i, 7, 0), stored as i + 0x0700 because green fills bits 8 to 15; with
    // the fan code, the table reaches 256 entries.
    for (int i = 0; i < 255; ++i) groups += std::to_string(i) + " 7 0 3 0 0 1 0 2 0 ";
    ASSERT_EQ(Load("MWQA 1.0 0 255 " + groups + "1 3 0 0 0 1 0 0 0 1 0"), 1);
    EXPECT_EQ(mesh_.colours.Count(), 256);
    mesh_.Build();
    const MeshFrame& f = mesh_.frames[0];
    ASSERT_EQ(f.vertices.Count(), 3 * 255);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(f.vertices[3 * i].colour, static_cast<uint32_t>(i) + 0x0700u) << i;
}

TEST_F(MwqTextTest, CommentsAnywhere) {
    // Comments after the version, on their own line and between the numbers of a point, and a CRLF
    // line end, all leave the numbers unchanged.
    ASSERT_EQ(Load("# a mesh\r\nMWQA 1.1 # version\n0\n1 255 0 0 3 0 0 1 0 2 0 1 3\n"
                   "0 0 # between the numbers of a point\n0 0 0 1\n1 0 0 0 0 1 0 1 0 0 0 1"),
              1);
    mesh_.Build();
    EXPECT_EQ(mesh_.frames[0].vertices.Count(), 3);
}

TEST(MwqTokenTest, HashEndsATokenAndStartsAComment) {
    ScratchFolder folder;
    // '#' ends the token 12, and the comment runs to the line end, hiding x and 7; after the last
    // token the reader returns 0 with an empty token.
    const std::string path = folder.Write("t", "12#x 7\n5 " + std::string(2000, '9') + " 3");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char token[kMwqTokenSize];
    EXPECT_EQ(ReadMwqToken(token, f), 12.0f);
    EXPECT_STREQ(token, "12");
    EXPECT_EQ(ReadMwqToken(token, f), 5.0f);
    ReadMwqToken(token, f);  // 2000 characters: the first 1023 are kept
    EXPECT_EQ(std::string(token).size(), 1023u);
    EXPECT_EQ(ReadMwqToken(token, f), 3.0f);
    EXPECT_EQ(ReadMwqToken(token, f), 0.0f);
    EXPECT_STREQ(token, "");
    std::fclose(f);
}

TEST(MwqTokenTest, LongCommentEndsAfter512Characters) {
    ScratchFolder folder;
    // 512 characters of comment, then 88 read as text: "1 1 1 ..." (44 tokens of "1").
    std::string tail;
    for (int i = 0; i < 44; ++i) tail += "1 ";
    const std::string path = folder.Write("t", "#" + std::string(512, 'c') + tail + "\n42");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char token[kMwqTokenSize];
    // Reading resumes mid-line: these 44 tokens come before the newline.
    for (int i = 0; i < 44; ++i) EXPECT_EQ(ReadMwqToken(token, f), 1.0f) << i;
    EXPECT_EQ(ReadMwqToken(token, f), 42.0f);
    std::fclose(f);
}

struct ChannelCase {
    const char* channels;
    uint32_t colour;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << "channels " << testing::PrintToString(std::string(c.channels));
}

class MwqChannelTest : public MwqTextTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(MwqChannelTest, TakesEachChannelModulo256) {
    // The case's three numbers become the r g b of a one-group file.
    ASSERT_EQ(Load(std::string("MWQA 1.0 0 1 ") + GetParam().channels + " 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0"), 1);
    mesh_.Build();
    EXPECT_EQ(mesh_.frames[0].vertices[0].colour, GetParam().colour);
}

// Worked values: 300 mod 256 = 44 in red; -1 wraps to 255; green 256 wraps to 0, and blue 1 gives
// 0x010000; 1.9 truncates to 1, giving 0x030201 with red in the low byte.
INSTANTIATE_TEST_SUITE_P(Colours, MwqChannelTest,
                         ::testing::Values(ChannelCase{"300 0 0", 44u}, ChannelCase{"-1 0 0", 255u},
                                           ChannelCase{"0 256 1", 0x010000u}, ChannelCase{"1.9 2 3", 0x030201u}));

TEST_F(MwqTextTest, FractionalCountTruncates) {
    // A pair count of 3.9 reads three pairs.
    ASSERT_EQ(Load("MWQA 1.0 3.9 0 0 1 1 2 2 1 0 0 0 3 0 0 1 2 2 1 1 3 0 0 0 1 0 0 0 1 0"), 1);
    // Three pairs are read, (0, 0), (1, 1) and (2, 2), and the corners use pairs 0, 2, 1, so
    // vertex 1 gets u 2; a fourth pair would shift every later number.
    mesh_.Build();
    EXPECT_FLOAT_EQ(mesh_.frames[0].vertices[1].u, 2.0f);
}

TEST_F(MwqTextTest, FileEndingAfterTheGroupsHasNoFrames) {
    // The file ends after its groups, before any frame count: it still loads with no frames, yet a
    // slot load of it returns 0.
    ASSERT_EQ(Load("MWQA 1.0 0 1 0 0 0 3 0 0 1 0 2 0"), 1);
    EXPECT_EQ(mesh_.frames.Count(), 0);
    EXPECT_EQ(context().LoadSlotFile(folder_.Path("mesh.mwq").c_str(), 1), 0);
}

TEST_F(MwqTextTest, MutatedFilesLoadSafely) {
    // Base text: two pairs, a red group of three corners, a green group of four, and two frames of
    // four points with normals.
    const std::string good =
        "MWQA 1.1 2 0 0 1 1 2 255 0 0 3 0 0 1 1 2 0 0 255 0 4 0 1 1 0 2 1 3 0 2 "
        "4 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1 1 1 1 0 0 1 "
        "4 0 0 1 0 0 1 1 0 1 0 0 1 0 1 1 0 0 1 1 1 1 0 0 1";
    ASSERT_EQ(Load(good), 1);
    // Edits draw from digits, sign, point, exponent, space, newline, '#', the magic's letters, '+'
    // and 'x', so mutations stay close to the token forms.
    const char alphabet[] = "0123456789 .-e#\nMWQA+x";
    // A fixed seed makes the 1000 rounds the same on every run.
    std::mt19937 random(4242);
    for (int round = 0; round < 1000; ++round) {
        std::string text = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            const char c = alphabet[random() % (sizeof(alphabet) - 1)];
            // An edit replaces a character, inserts one, or erases one to three; an erase near the
            // end stops at the string end.
            switch (random() % 3) {
                case 0:
                    text[at] = c;
                    break;
                case 1:
                    text.insert(at, 1, c);
                    break;
                default:
                    text.erase(at, 1 + random() % 3);
                    break;
            }
        }
        // A refused text must leave mesh_ without frames; the mutated text is printed on failure.
        if (Load(text) == 0) {
            EXPECT_EQ(mesh_.frames.Count(), 0) << text;
            continue;
        }
        mesh_.Build();
        mesh_.ComputeBounds();
    }
}

}  // namespace
