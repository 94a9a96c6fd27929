// Vertex normals from face normals (per record, or shared by all records at one quantised
// position) and each frame's bounding sphere, from the stored and decoded forms of a mesh. All
// arithmetic is single precision; only the length guard uses doubles.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "scene3d/mesh_object.h"

namespace {

struct SharedNormal {
    int32_t key = 0;
    float sum[3] = {0, 0, 0};
};

// The normal sums of one frame in creation order, each key at most once, found through a hash
// map so that a frame of many vertices costs no more per vertex than a small one.
class SharedNormals {
public:
    void Clear(size_t expected) {
        entries_.clear();
        entries_.reserve(expected);
        indexOf_.clear();
        indexOf_.reserve(expected);
    }
    // The entry holding key; appended when missing.
    int32_t FindOrAdd(int32_t key) {
        const auto found = indexOf_.emplace(key, static_cast<int32_t>(entries_.size()));
        if (found.second) {
            SharedNormal entry;
            entry.key = key;
            entries_.push_back(entry);
        }
        return found.first->second;
    }
    SharedNormal& operator[](int32_t i) { return entries_[static_cast<size_t>(i)]; }

private:
    std::vector<SharedNormal> entries_;
    std::unordered_map<int32_t, int32_t> indexOf_;
};

}  // namespace

void MeshObject::ComputeNormals(bool shareByPosition) {
    if (frames.Count() == 0 || frames[0].records.Count() == 0 || hasNormals == 1) return;
    hasNormals = 1;

    SharedNormals entries;
    std::vector<int32_t> entryOf;
    for (MeshFrame& frame : frames) {
        // Each frame sums its own faces: record positions and byte positions of different
        // frames name different vertices.
        entries.Clear(static_cast<size_t>(frame.records.Count()) + 1);
        entryOf.assign(static_cast<size_t>(frame.records.Count()), 0);
        uint32_t mode = kListCode;
        int j = 0;
        int parity = 0;
        int32_t e[3] = {0, 0, 0};
        float p[3][3] = {};
        for (int32_t k = 0; k < frame.records.Count(); ++k) {
            const PackedVertex& record = frame.records[k];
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
            const int32_t key = shareByPosition ? record.x + 256 * record.y + 65536 * record.z : k;
            e[j] = entries.FindOrAdd(key);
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
            const float a[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
            const float b[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            if (flip) {
                for (float& c : n) c = -c;
            }
            for (int s = 2; s >= 0; --s) {
                for (int c = 0; c < 3; ++c) entries[e[s]].sum[c] += n[c];
            }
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
        for (int32_t k = 0; k < frame.records.Count(); ++k) {
            PackedVertex& record = frame.records[k];
            const uint32_t word = record.colourIndex < colours.Count() ? colours[record.colourIndex] : kWhite;
            if (IsGroupCode(word)) continue;
            const float* sum = entries[entryOf[static_cast<size_t>(k)]].sum;
            record.normalIndex = NearestNormalIndex(sum[0], sum[1], sum[2]);
        }
    }
}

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
