// From source vertices to the stored form: quantisation of positions to bytes per frame,
// colour-table and normal-table lookup, vertex normals from face normals, and each frame's
// bounding sphere. All arithmetic is single precision; only the length guards use doubles.
#include <cmath>
#include <vector>

#include "scene3d/mesh_object.h"
#include "scene3d/normal_table.h"

namespace {

// Squared lengths at or below 1e-7 (lengths up to about 0.000316) count as zero. Such vectors are
// left unnormalised, and such distances count as 0.
constexpr double kSquaredLengthGuard = 1e-7;

// n normalised when its squared length passes the guard, else as it is.
void NormaliseGuarded(float& x, float& y, float& z) {
    const float squared = (x * x + y * y) + z * z;
    if (static_cast<double>(squared) > kSquaredLengthGuard) {
        const float length = std::sqrt(squared);
        if (length != 0.0f) {
            x /= length;
            y /= length;
            z /= length;
        }
    }
}

// A quantised coordinate: 255 at or above, truncated below, 0 for negative values (and NaN).
uint8_t QuantiseCoordinate(float q) {
    if (q >= 255.0f) return 255;
    if (q > 0.0f) return static_cast<uint8_t>(q);
    return 0;
}

// A linear search returns the first position of an existing word; a new word is appended. The
// index kept is the position's low byte, so position 256 is stored as 0.
uint8_t ColourIndexFor(GrowArray<uint32_t>& colours, uint32_t word) {
    for (int32_t i = 0; i < colours.Count(); ++i) {
        if (colours[i] == word) return static_cast<uint8_t>(i & 0xFF);
    }
    colours.Append(word);
    return static_cast<uint8_t>((colours.Count() - 1) & 0xFF);
}

}  // namespace

// After normalising, the score for table entry t is |n·n - n·t|, so the smallest score marks the
// entry whose dot product with n is nearest n·n. Ties go to the later entry because of <=, and an
// exact 0 ends the search. A zero vector scores 0 against the first entry and gets index 0.
uint8_t NearestNormalIndex(float nx, float ny, float nz) {
    NormaliseGuarded(nx, ny, nz);
    float best = 10000.0f;
    uint8_t index = 0;
    for (int i = 0; i < kNormalTableSize; ++i) {
        const float* t = NormalIndexTable[i];
        const float d = std::fabs(((nx - t[0]) * nx + (ny - t[1]) * ny) + (nz - t[2]) * nz);
        if (d <= best) {
            best = d;
            index = static_cast<uint8_t>(i);
            if (d == 0.0f) break;
        }
    }
    return index;
}

// Each frame gets its own per-axis scale (range / 255) and translate (-low / scale), so the lowest
// coordinate maps to 0 and the highest to 255. For x from -2 to 3: scale 5/255 and translate 102,
// so x 3 gives 153 + 102 = 255. A flat axis gets scale 1, which puts every coordinate at 0.
void MeshObject::QuantizeFrames() {
    // Texture coordinates are rebuilt from frame 0 alone and shared by every frame. If frame 0 has
    // no vertices, they stay empty.
    texU.Release();
    texV.Release();
    for (int32_t f = 0; f < frames.Count(); ++f) {
        MeshFrame& frame = frames[f];
        const int32_t count = frame.sourceVertices.Count();
        frame.records.Clear();

        float low[3] = {0, 0, 0};
        float high[3] = {0, 0, 0};
        bool seen = false;
        for (const MeshVertex& v : frame.sourceVertices) {
            // Group-code records are left out of the bounds. They later receive only a colour
            // index; position and normal keep their defaults.
            if (IsGroupCode(v.colour)) continue;
            const float p[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                if (!seen || p[a] < low[a]) low[a] = p[a];
                if (!seen || p[a] > high[a]) high[a] = p[a];
            }
            seen = true;
        }
        for (int a = 0; a < 3; ++a) {
            float scale = (high[a] - low[a]) / 255.0f;
            if (scale == 0.0f) scale = 1.0f;
            frame.scale[a] = scale;
            frame.translate[a] = -low[a] / scale;
        }
        if (count == 0) continue;

        if (f == 0) {
            texU.Reserve(count);
            texV.Reserve(count);
        }
        frame.records.Reserve(count);
        for (const MeshVertex& v : frame.sourceVertices) {
            PackedVertex record;
            record.colourIndex = ColourIndexFor(colours, v.colour);
            if (!IsGroupCode(v.colour)) {
                record.normalIndex = NearestNormalIndex(v.nx, v.ny, v.nz);
                record.x = QuantiseCoordinate(v.x / frame.scale[0] + frame.translate[0]);
                record.y = QuantiseCoordinate(v.y / frame.scale[1] + frame.translate[1]);
                record.z = QuantiseCoordinate(v.z / frame.scale[2] + frame.translate[2]);
            }
            if (f == 0) {
                texU.Append(v.u);
                texV.Append(v.v);
            }
            frame.records.Append(record);
        }
        // Once records exist, the frame keeps only the quantised form.
        frame.sourceVertices.Clear();
    }
    // The flag is cleared so ComputeNormals will run again on the new records.
    hasNormals = 0;
}

namespace {

struct SharedNormal {
    int32_t key = 0;
    float sum[3] = {0, 0, 0};
};

// The entry holding key, searched from the newest; appended when missing.
int32_t FindOrAddEntry(std::vector<SharedNormal>& entries, int32_t key) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].key == key) return static_cast<int32_t>(i);
    }
    SharedNormal entry;
    entry.key = key;
    entries.push_back(entry);
    return static_cast<int32_t>(entries.size() - 1);
}

}  // namespace

void MeshObject::ComputeNormals(bool shareByPosition) {
    // This does nothing when normals are already computed or frame 0 has no records.
    if (frames.Count() == 0 || frames[0].records.Count() == 0 || hasNormals == 1) return;
    hasNormals = 1;

    std::vector<SharedNormal> entries;
    std::vector<int32_t> entryOf;
    for (MeshFrame& frame : frames) {
        // Each frame sums its own faces: record positions and byte positions of different
        // frames name different vertices.
        entries.clear();
        entries.reserve(static_cast<size_t>(frame.records.Count()) + 1);
        entryOf.assign(static_cast<size_t>(frame.records.Count()), 0);
        // A group-code record switches the assembly mode and restarts the triangle. In list mode
        // every three vertices form a triangle. Strip mode slides the window and flips every
        // second triangle's winding. Fan mode keeps the first vertex and slides the second.
        uint32_t mode = kListCode;
        int j = 0;
        int parity = 0;
        int32_t e[3] = {0, 0, 0};
        float p[3][3] = {};
        for (int32_t k = 0; k < frame.records.Count(); ++k) {
            const PackedVertex& record = frame.records[k];
            // A colour index beyond the table is treated as kWhite, so the record counts as a
            // vertex, not a group code.
            const uint32_t word = record.colourIndex < colours.Count() ? colours[record.colourIndex] : kWhite;
            if (IsGroupCode(word)) {
                j = 0;
                mode = word;
                parity = 0;
                continue;
            }
            const MeshVertex v = DecodeRecord(frame, k);
            p[j][0] = v.x;
            p[j][1] = v.y;
            p[j][2] = v.z;
            // When sharing by position, the key packs the quantised bytes, so (3,1,0) gives 259.
            // Records at the same byte position in a frame then add into one normal. Otherwise the
            // key is k, and each record keeps its own sum.
            const int32_t key = shareByPosition ? record.x + 256 * record.y + 65536 * record.z : k;
            e[j] = FindOrAddEntry(entries, key);
            entryOf[static_cast<size_t>(k)] = e[j];
            if (++j < 3) continue;

            bool flip = false;
            if (mode == kListCode) {
                j = 0;
                parity = 0;
            } else if (mode == kStripCode) {
                flip = parity == 1;
                parity = 1 - parity;
                j = 2;
            } else {
                j = 2;
            }
            // The face normal is (p2 - p1) x (p1 - p0) and is left unnormalised. Larger triangles
            // therefore weigh more in each vertex's sum.
            const float a[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
            const float b[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            if (flip) {
                for (float& c : n) c = -c;
            }
            for (int s = 2; s >= 0; --s) {
                for (int c = 0; c < 3; ++c) entries[static_cast<size_t>(e[s])].sum[c] += n[c];
            }
            // A fan keeps p[0], the centre vertex, and replaces only the middle one. Strips slide
            // both. In list mode j was reset to 0, so the slide is overwritten.
            if (mode == kFanCode) {
                e[1] = e[2];
                for (int c = 0; c < 3; ++c) p[1][c] = p[2][c];
            } else {
                e[0] = e[1];
                e[1] = e[2];
                for (int c = 0; c < 3; ++c) {
                    p[0][c] = p[1][c];
                    p[1][c] = p[2][c];
                }
            }
        }
        // Each non-group record takes the table index nearest its summed normal.
        for (int32_t k = 0; k < frame.records.Count(); ++k) {
            PackedVertex& record = frame.records[k];
            const uint32_t word = record.colourIndex < colours.Count() ? colours[record.colourIndex] : kWhite;
            if (IsGroupCode(word)) continue;
            const float* sum = entries[static_cast<size_t>(entryOf[static_cast<size_t>(k)])].sum;
            record.normalIndex = NearestNormalIndex(sum[0], sum[1], sum[2]);
        }
    }
}

// The centre is the mean of all vertices, not the centre of their box, and the radius is the
// largest distance from it. For (0,0,0), (2,0,0) and (4,0,0): centre (2,0,0), radius 2. An empty
// frame gets centre 0 and radius 0. The cone query uses this sphere for its early rejection.
void MeshObjectX::ComputeBounds() {
    for (MeshFrame& frame : frames) {
        const int32_t n = frame.vertices.Count();
        frame.centre[0] = frame.centre[1] = frame.centre[2] = 0.0f;
        frame.radius = 0.0f;
        if (n == 0) continue;
        float sum[3] = {0, 0, 0};
        for (const MeshVertex& v : frame.vertices) {
            sum[0] += v.x;
            sum[1] += v.y;
            sum[2] += v.z;
        }
        const float inverse = 1.0f / static_cast<float>(n);
        for (int a = 0; a < 3; ++a) frame.centre[a] = sum[a] * inverse;
        float radius = 0.0f;
        for (const MeshVertex& v : frame.vertices) {
            const float dx = v.x - frame.centre[0];
            const float dy = v.y - frame.centre[1];
            const float dz = v.z - frame.centre[2];
            const float squared = (dx * dx + dy * dy) + dz * dz;
            const float distance =
                static_cast<double>(squared) > kSquaredLengthGuard ? std::sqrt(squared) : 0.0f;
            if (distance > radius) radius = distance;
        }
        frame.radius = std::fabs(radius);
    }
}
