// Meshes of the 3D layer: MeshObject (animation frames of quantised vertex records, a colour
// table with group codes, texture coordinates shared by the frames, one display list per frame)
// and MeshObjectX, which adds the colour flag and the two texture numbers of a scene object.
// The stored form is decoded into triangles once, by MeshObjectX::Build, which records the
// display lists with the render front end. Leans on GrowArray and the render front end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/array/grow_array.h"

class MeshBudget;

// Colour-table words above kLastColourWord are group codes; they decode to white.
constexpr uint32_t kListCode = 0xFFFFFFFFu;      // separate triangles
constexpr uint32_t kStripCode = 0xFFFFFFFEu;     // triangle strip
constexpr uint32_t kFanCode = 0xFFFFFFFDu;       // triangle fan around the first vertex
constexpr uint32_t kReservedCode = 0xFFFFFFFCu;  // strip order without alternating orientation
constexpr uint32_t kLastColourWord = 0xFFFFFFFBu;
constexpr uint32_t kWhite = 0x00FFFFFFu;

inline bool IsGroupCode(uint32_t word) { return word > kLastColourWord; }

// One stored vertex record: quantised position, normal-table index, colour-table index.
struct PackedVertex {
    uint8_t x = 0, y = 0, z = 0;
    uint8_t normalIndex = 0;
    uint8_t colourIndex = 0;
};

// A decoded vertex (or, among source vertices, a group code).
struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    uint32_t colour = 0;
    uint8_t colourIndex = 0;
    float r = 0, g = 0, b = 0;
};

// The colour floats of a colour word: each byte / 255, white for a group code.
void ColourChannels(uint32_t word, float* r, float* g, float* b);

struct MeshFrame {
    GrowArray<PackedVertex> records;
    GrowArray<MeshVertex> sourceVertices;  // waiting to be quantised
    GrowArray<MeshVertex> vertices;        // three per triangle, made by MeshObjectX::Build
    float translate[3] = {0, 0, 0};
    float scale[3] = {0, 0, 0};
    float radius = 0;
    float centre[3] = {0, 0, 0};

    // Frees the storage of the three arrays.
    void Clear();
    // Copies the arrays, translate and scale (not the bounding sphere).
    void CopyFrom(const MeshFrame& other);
};

class MeshObject {
public:
    MeshObject() = default;
    virtual ~MeshObject() = default;
    MeshObject(const MeshObject&) = default;
    MeshObject& operator=(const MeshObject&) = default;
    MeshObject(MeshObject&&) = default;
    MeshObject& operator=(MeshObject&&) = default;

    virtual void Build() {}

    // Empties the mesh (tables, frames, hasNormals); with freeStorage the storage goes too.
    // listIds is kept.
    void Clear(bool freeStorage);

    // Reads a binary or text mesh file; 1 on success, 0 with the mesh emptied on failure.
    int LoadMwq(const char* name, bool decodeFrames);
    // LoadMwq charging what it stores to budget; storage past it is a "# malloc error".
    int LoadMwqWithin(const char* name, bool decodeFrames, MeshBudget& budget);
    // Writes the binary form; 1 when written, 0 when it could not be (the old file then stays).
    int SaveMwq(const char* name) const;

    // Replaces every frame's records by its quantised source vertices; false when storage
    // could not be obtained (the mesh is then half made and must be emptied).
    bool QuantizeFrames();
    // Sets every vertex record's normal index from the face normals.
    void ComputeNormals(bool shareByPosition);

    // Decodes record k of frame as MeshObjectX::Build does (code records included).
    MeshVertex DecodeRecord(const MeshFrame& frame, int32_t k) const;

    // Releases the front end's storage of the lists this mesh recorded.
    void DeleteLists();
    // Empties the mesh with its storage, deletes its lists and forgets their numbers.
    void ClearWithLists();

    GrowArray<MeshFrame> frames;
    GrowArray<float> texU;
    GrowArray<float> texV;
    GrowArray<uint32_t> colours;
    int32_t hasNormals = 0;
    GrowArray<int32_t> listIds;
};

class MeshObjectX : public MeshObject {
public:
    // Decodes every frame into triangles and records its display list; a mesh past
    // kMaxMeshBytes, or storage that cannot be had, prints "# malloc error" and empties it.
    void Build() override;
    // Build charging the decoded triangles and lists to budget; false, with the mesh emptied and
    // nothing printed, when they do not fit or storage cannot be had.
    bool BuildWithin(MeshBudget& budget);
    // Every frame's bounding sphere from its decoded vertices.
    void ComputeBounds();

    int32_t colourFlag = 0;
    int32_t textureA = 0;
    int32_t textureB = 0;
};

// Squared lengths that, widened to double, are not above this count as zero: no square root
// or division is taken of them.
constexpr double kSquaredLengthGuard = 1e-7;

// The nearest entry of the normal table to n (normalised first when long enough): a tie goes
// to the later entry, an exact match stops the search.
uint8_t NearestNormalIndex(float nx, float ny, float nz);

// Prints a failed load the way the loaders do: the message, then the file name, each on a line.
void ReportMeshFailure(const char* message, const char* name);
