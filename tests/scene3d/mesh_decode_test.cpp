// Decoding stored records into triangles: list, strip and fan codes, colours, texture
// coordinates, the colour flag and the display lists.
#include <gtest/gtest.h>

#include <vector>

#include "render/fx_context.h"
#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;

// A one-frame mesh whose record i has position byte x = value i; colour indices from codes.
MeshObjectX MeshWith(const std::vector<uint32_t>& colours, const std::vector<uint8_t>& colourIndices) {
    // Builds one frame whose record i has x byte i and colour index colourIndices[i]; colours
    // enter the table in the given order, so an index picks the entry at that position.
    MeshObjectX mesh;
    for (uint32_t c : colours) mesh.colours.Append(c);
    MeshFrame frame;
    // Translate 0 and scale 1 on every axis make the decoded position (byte - translate) * scale
    // equal to the byte itself, so each decoded x is its record number;
    // DecodesColourTextureAndNormal checks the same rule on y.
    for (int a = 0; a < 3; ++a) {
        frame.translate[a] = 0.0f;
        frame.scale[a] = 1.0f;
    }
    for (size_t i = 0; i < colourIndices.size(); ++i) {
        PackedVertex p;
        // The cast keeps only the low byte, so record numbers would repeat after 255; the cases
        // here use at most nine records.
        p.x = static_cast<uint8_t>(i);
        p.colourIndex = colourIndices[i];
        frame.records.Append(p);
    }
    mesh.frames.Append(frame);
    return mesh;
}

// Triangles as record numbers (decoded x bytes).
std::vector<std::vector<int>> Triangles(const MeshObjectX& mesh) {
    std::vector<std::vector<int>> out;
    const MeshFrame& f = mesh.frames[0];
    // After Build the frame's vertices are a flat list, three per triangle; the i + 2 bound skips
    // one or two trailing vertices.
    for (int i = 0; i + 2 < f.vertices.Count(); i += 3) {
        out.push_back({static_cast<int>(f.vertices[i].x), static_cast<int>(f.vertices[i + 1].x),
                       static_cast<int>(f.vertices[i + 2].x)});
    }
    return out;
}

struct GroupCase {
    const char* name;
    std::vector<uint8_t> colourIndices;  // 0 white, 1 list, 2 strip, 3 fan, 4 reserved
    std::vector<std::vector<int>> triangles;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class GroupTest : public SceneTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupTest, FormsTriangles) {
    MeshObjectX mesh = MeshWith({kWhite, kListCode, kStripCode, kFanCode, kReservedCode}, GetParam().colourIndices);
    mesh.Build();
    EXPECT_EQ(Triangles(mesh), GetParam().triangles);
}

// Traced cases: a strip over records 1 to 6 swaps the first two corners of every second triangle,
// so (3, 2, 4) follows (1, 2, 3); a second strip code at record 5 starts a new strip, so (6, 7, 8)
// keeps its order; a list code at record 2 discards the partial triangle of records 0 and 1; the
// reserved code slides a window of three, (1, 2, 3) then (2, 3, 4), without swapping.
INSTANTIATE_TEST_SUITE_P(
    Codes, GroupTest,
    ::testing::Values(
        GroupCase{"ListDropsTheSeventh", {1, 0, 0, 0, 0, 0, 0, 0}, {{1, 2, 3}, {4, 5, 6}}},
        GroupCase{"StripAlternates", {2, 0, 0, 0, 0, 0, 0}, {{1, 2, 3}, {3, 2, 4}, {3, 4, 5}, {5, 4, 6}}},
        GroupCase{"FanAroundTheFirst", {3, 0, 0, 0, 0, 0}, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}},
        GroupCase{"NoCodeStartsAsList", {0, 0, 0, 0, 0, 0}, {{0, 1, 2}, {3, 4, 5}}},
        GroupCase{"CodeMidTriangleDiscards", {0, 0, 1, 0, 0, 0}, {{3, 4, 5}}},
        GroupCase{"StripRestartsParity", {2, 0, 0, 0, 0, 2, 0, 0, 0}, {{1, 2, 3}, {3, 2, 4}, {6, 7, 8}}},
        GroupCase{"ReservedSlidesWithoutAlternating", {4, 0, 0, 0, 0}, {{1, 2, 3}, {2, 3, 4}}}),
    [](const ::testing::TestParamInfo<GroupCase>& row) { return std::string(row.param.name); });

TEST_F(SceneTest, DecodesColourTextureAndNormal) {
    MeshObjectX mesh = MeshWith({kListCode, 0x00FF0000u}, {0, 1, 1, 1});
    mesh.texU.Append(0.0f);
    mesh.texV.Append(0.0f);
    mesh.texU.Append(0.5f);
    mesh.texV.Append(0.25f);
    // Record 1 is the first vertex after the list code, so its normal index and the y transform
    // below reach vertices[0]; y decodes as (0 - 2) * 0.5 = -1.
    mesh.frames[0].records[1].normalIndex = 1;
    mesh.frames[0].translate[1] = 2.0f;
    mesh.frames[0].scale[1] = 0.5f;
    mesh.Build();
    const MeshVertex& v = mesh.frames[0].vertices[0];
    EXPECT_FLOAT_EQ(v.r, 0.0f);
    EXPECT_FLOAT_EQ(v.g, 0.0f);
    // Colour 0x00FF0000 yields blue alone, so blue comes from bits 16 to 23.
    EXPECT_FLOAT_EQ(v.b, 1.0f);
    EXPECT_EQ(v.colour, 0x00FF0000u);
    EXPECT_FLOAT_EQ(v.u, 0.5f);   // record position 1, code record counted
    EXPECT_FLOAT_EQ(v.v, -0.25f);  // stored v negated
    EXPECT_FLOAT_EQ(v.y, (0.0f - 2.0f) * 0.5f);
    EXPECT_FLOAT_EQ(v.nx, -0.442863f);
    EXPECT_FLOAT_EQ(v.ny, 0.238856f);
    // Records past the texture coordinates read 0.
    EXPECT_FLOAT_EQ(mesh.frames[0].vertices[1].u, 0.0f);
}

TEST_F(SceneTest, ColourFlagAndListColours) {
    // The flag follows the colour table, not the vertices: adding a 0x000000FF entry that no
    // record uses turns it to 1.
    MeshObjectX white = MeshWith({kListCode, kWhite}, {0, 1, 1, 1});
    white.Build();
    EXPECT_EQ(white.colourFlag, 0);
    ASSERT_EQ(white.listIds.Count(), 1);
    EXPECT_EQ(gFxContext.lists[white.listIds[0]].hasColour, 0);
    // One list triangle gives three indices.
    EXPECT_EQ(gFxContext.lists[white.listIds[0]].indices.size(), 3u);

    MeshObjectX red = MeshWith({kListCode, kWhite, 0x000000FFu}, {0, 1, 1, 1});
    red.Build();
    EXPECT_EQ(red.colourFlag, 1);
    // The red entry is unused by the vertices: the list itself stays uncoloured.
    EXPECT_EQ(gFxContext.lists[red.listIds[0]].hasColour, 0);
}

TEST_F(SceneTest, MeshWithoutFramesRecordsNoList) {
    // With no frames, Build neither appends a list id nor replaces the one already stored.
    MeshObjectX mesh;
    mesh.listIds.Append(77);
    mesh.Build();
    ASSERT_EQ(mesh.listIds.Count(), 1);
    EXPECT_EQ(mesh.listIds[0], 77);
}

TEST_F(SceneTest, RebuildReusesItsLists) {
    MeshObjectX mesh = MeshWith({kListCode, kWhite}, {0, 1, 1, 1});
    mesh.Build();
    const int32_t first = mesh.listIds[0];
    // Counting the lists before the second Build shows that Build reuses the id from the first
    // call rather than creating another list.
    const size_t listsBefore = gFxContext.lists.size();
    mesh.Build();
    EXPECT_EQ(mesh.listIds[0], first);
    EXPECT_EQ(gFxContext.lists.size(), listsBefore);
}

TEST_F(SceneTest, ClearKeepsOrFreesStorage) {
    MeshObjectX mesh = MeshWith({kListCode, kWhite}, {0, 1, 1, 1});
    mesh.Build();
    // Clear(false) drops the counts and keeps the allocations; Clear(true) frees them as well.
    mesh.Clear(false);
    EXPECT_EQ(mesh.frames.Count(), 0);
    EXPECT_GT(mesh.frames.Capacity(), 0);
    EXPECT_GT(mesh.colours.Capacity(), 0);
    mesh.Clear(true);
    EXPECT_EQ(mesh.frames.Capacity(), 0);
    EXPECT_EQ(mesh.colours.Capacity(), 0);
    EXPECT_EQ(mesh.listIds.Count(), 1);  // lists are not the mesh's tables
}

TEST_F(SceneTest, OutOfTableIndicesDecodeToDefaults) {
    MeshObjectX mesh = MeshWith({kListCode}, {0, 9, 9, 9});
    // Colour index 9 is past the one-entry table and decodes as white, and normal index 200
    // decodes as a zero normal; records 1 to 3 still form a list triangle after the code record.
    mesh.frames[0].records[1].normalIndex = 200;
    mesh.Build();
    ASSERT_EQ(mesh.frames[0].vertices.Count(), 3);
    const MeshVertex& v = mesh.frames[0].vertices[0];
    EXPECT_EQ(v.colour, kWhite);
    EXPECT_EQ(v.nx, 0.0f);
    EXPECT_EQ(v.ny, 0.0f);
    EXPECT_EQ(v.nz, 0.0f);
}

}  // namespace
