// From source vertices to the stored form: quantisation of positions to bytes per frame, and
// the colour-table and normal-table lookups. All arithmetic is single precision; only the
// length guard uses doubles. Colours are found through a hash map, so a mesh of many colours
// costs no more per record than one of few.
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>

#include "scene3d/mesh_object.h"
#include "scene3d/normal_table.h"

namespace {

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

// The colour table with a map from each word to its first entry; words not yet in the table
// are appended to it.
class ColourLookup {
public:
    explicit ColourLookup(GrowArray<uint32_t>& colours) : colours_(colours) {
        for (int32_t i = 0; i < colours.Count(); ++i) first_.emplace(colours[i], i);
    }

    // The entry of word, modulo 256 (only the first 256 entries can be addressed); false when
    // the table cannot grow.
    bool IndexOf(uint32_t word, uint8_t* index) {
        auto found = first_.find(word);
        if (found == first_.end()) {
            if (!colours_.TryReserve(int64_t{colours_.Count()} + 1)) return false;
            found = first_.emplace(word, colours_.Count()).first;
            colours_.Append(word);
        }
        *index = static_cast<uint8_t>(found->second & 0xFF);
        return true;
    }

private:
    GrowArray<uint32_t>& colours_;
    std::unordered_map<uint32_t, int32_t> first_;
};

// Normal-table entries found so far, by the bits of the normal: records repeat few normals
// (every corner of a point carries the point's normal, in every group and frame), and each new
// one walks the whole table. At most kKnownNormals are kept.
class NormalLookup {
public:
    uint8_t IndexOf(float x, float y, float z) {
        const Key key{Bits(x), Bits(y), Bits(z)};
        const auto found = known_.find(key);
        if (found != known_.end()) return found->second;
        const uint8_t index = NearestNormalIndex(x, y, z);
        if (known_.size() < kKnownNormals) known_.emplace(key, index);
        return index;
    }

private:
    static constexpr size_t kKnownNormals = 65536;
    struct Key {
        uint32_t x, y, z;
        bool operator==(const Key& other) const { return x == other.x && y == other.y && z == other.z; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()((uint64_t{k.x} << 32 | k.y) ^ (uint64_t{k.z} * 0x9E3779B97F4A7C15u));
        }
    };
    static uint32_t Bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }
    std::unordered_map<Key, uint8_t, KeyHash> known_;
};

}  // namespace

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

bool MeshObject::QuantizeFrames() {
    texU.Release();
    texV.Release();
    try {
        ColourLookup lookup(colours);
        NormalLookup normals;
        for (int32_t f = 0; f < frames.Count(); ++f) {
            MeshFrame& frame = frames[f];
            const int32_t count = frame.sourceVertices.Count();
            frame.records.Clear();

            float low[3] = {0, 0, 0};
            float high[3] = {0, 0, 0};
            bool seen = false;
            for (const MeshVertex& v : frame.sourceVertices) {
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

            if (f == 0 && !(texU.TryReserve(count) && texV.TryReserve(count))) return false;
            if (!frame.records.TryReserve(count)) return false;
            for (const MeshVertex& v : frame.sourceVertices) {
                PackedVertex record;
                if (!lookup.IndexOf(v.colour, &record.colourIndex)) return false;
                if (!IsGroupCode(v.colour)) {
                    record.normalIndex = normals.IndexOf(v.nx, v.ny, v.nz);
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
            frame.sourceVertices.Clear();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    hasNormals = 0;
    return true;
}
