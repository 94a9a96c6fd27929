// Display lists and immediate drawing: list numbers (freed ones are handed out again), recording
// calls, the conversion of float vertex arrays with their primitive kind into indexed triangles,
// and the list draw that picks the shader variant, forms the combined matrix and feeds the
// geometry processor one triangle at a time. Storage that cannot be obtained leaves the list
// empty and is reported by FxGetError.
#include "render/display_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>

#include "render/fx.h"
#include "render/fx_context.h"

namespace {

int gFxError = kFxNoError;

void NoteOutOfMemory() {
    if (gFxError == kFxNoError) gFxError = kFxOutOfMemory;
}

// Numbers freed by FxDeleteLists, as runs of consecutive numbers (first -> length), so that
// FxGenLists can hand out n consecutive numbers again. The runs belong to the table they were
// freed from: a table found smaller than the one last seen was released by the context, and
// the runs are forgotten.
class FreeListNumbers {
public:
    void Follow(size_t tableSize) {
        if (tableSize < tableSize_) runs_.clear();
        tableSize_ = tableSize;
    }

    void Free(int32_t n) {
        auto next = runs_.upper_bound(n);
        if (next != runs_.begin()) {
            auto before = std::prev(next);
            const int64_t end = int64_t{before->first} + before->second;
            if (n < end) return;  // already free
            if (n == end) {
                ++before->second;
                if (next != runs_.end() && next->first == n + 1) {
                    before->second += next->second;
                    runs_.erase(next);
                }
                return;
            }
        }
        int32_t length = 1;
        if (next != runs_.end() && next->first == n + 1) {
            length += next->second;
            runs_.erase(next);
        }
        runs_.emplace(n, length);
    }

    // Takes n out of the runs when it is free (it is being recorded into).
    void Take(int32_t n) {
        auto next = runs_.upper_bound(n);
        if (next == runs_.begin()) return;
        auto run = std::prev(next);
        const int32_t first = run->first;
        const int32_t length = run->second;
        if (n >= int64_t{first} + length) return;
        runs_.erase(run);
        if (n > first) runs_.emplace(first, n - first);
        if (n + 1 < int64_t{first} + length) runs_.emplace(n + 1, first + length - n - 1);
    }

    bool HasRun(int32_t count) const {
        for (const auto& run : runs_) {
            if (run.second >= count) return true;
        }
        return false;
    }

    // The first of count consecutive free numbers, taken out of the runs; -1 when no run is long
    // enough.
    int32_t TakeRun(int32_t count) {
        for (auto run = runs_.begin(); run != runs_.end(); ++run) {
            if (run->second < count) continue;
            const int32_t first = run->first;
            const int32_t rest = run->second - count;
            runs_.erase(run);
            if (rest > 0) runs_.emplace(first + count, rest);
            return first;
        }
        return -1;
    }

private:
    std::map<int32_t, int32_t> runs_;
    size_t tableSize_ = 0;
};

// Never destroyed: lists may still be deleted by clean-ups that run at exit.
FreeListNumbers& FreeNumbers() {
    static FreeListNumbers* numbers = new FreeListNumbers;
    return *numbers;
}

// Appends the triangles that vertex i completes in a list, strip or fan.
void AppendTriangles(std::vector<VertexIndex>& out, int kind, VertexIndex i) {
    switch (kind) {
        case kFxTriangles:
            if (i % 3 == 2) out.insert(out.end(), {i - 2, i - 1, i});
            break;
        case kFxTriangleStrip:
            if (i >= 2) {
                if (i % 2 == 0) out.insert(out.end(), {i - 2, i - 1, i});
                else out.insert(out.end(), {i - 1, i - 2, i});
            }
            break;
        case kFxTriangleFan:
            if (i >= 2) out.insert(out.end(), {0, i - 1, i});
            break;
        default:
            break;  // vertices are converted, nothing is drawn
    }
}

// Converts one source vertex x y [z] [nx ny [nz]] u v [r g b a] and returns the next one.
const float* ReadVertex(ListVertex& v, const float* p, bool hasZ, bool hasNormal, bool hasUv,
                        bool hasColour, bool colourInSource) {
    v.x = FloatToFixed(p[0]);
    v.y = FloatToFixed(p[1]);
    p += 2;
    v.z = 0;
    if (hasZ) v.z = FloatToFixed(*p++);
    if (hasNormal) {
        v.nx = FloatToFixed(p[0]);
        v.ny = FloatToFixed(p[1]);
        p += 2;
        if (hasZ) v.nz = FloatToFixed(*p++);
    }
    if (hasUv) {
        v.u = FloatToFixed(p[0]);
        v.v = FloatToFixed(p[1]);
    }
    if (hasColour) {
        v.r = FloatToFixed(p[2]);
        v.g = FloatToFixed(p[3]);
        v.b = FloatToFixed(p[4]);
        return p + 6;
    }
    v.r = v.g = v.b = kFixedOne;
    return colourInSource ? p + 6 : p + 2;
}

}  // namespace

void DisplayList::Draw(FxContext& c) const {
    if (indices.empty()) return;
    const bool texture = hasUv && swr::TextureUsable(c.rasterState);
    const bool colour = hasColour != 0;
    const bool light = hasNormal && c.lightingEnabled;
    const bool depth = c.depthTestEnabled != 0;
    c.geometry.pipeline = GeometryProcessor::PipelineFor(texture, colour, light);
    c.rasterizer.SetShaderVariant(8 * texture + 4 * colour + 2 * light + depth);
    c.geometry.SetAttribPointer(0, sizeof(ListVertex), vertices.data());
    MultiplyMatrices(c.mvp, c.projection, c.CurrentModelView());
    // One triangle per run, each flushed before the next starts; a partial triple is ignored.
    for (size_t i = 0; i + 3 <= indices.size(); i += 3) c.geometry.DrawTriangles(3, &indices[i]);
}

int FxGetError() {
    const int error = gFxError;
    gFxError = kFxNoError;
    return error;
}

size_t FxGenListsNewBytes(int n) {
    const std::vector<DisplayList>& lists = gFxContext.lists;
    FreeListNumbers& freed = FreeNumbers();
    freed.Follow(lists.size());
    if (n <= 0 || freed.HasRun(n)) return 0;
    const size_t count = lists.size() + static_cast<size_t>(n);
    if (count < lists.capacity()) return 0;
    const size_t capacity = GrowCapacity(count);
    return capacity > lists.capacity() ? capacity * sizeof(DisplayList) : 0;
}

// Freed numbers first; the table grows only when no run of n freed numbers is left. -1 when the
// table cannot grow.
int FxGenLists(int n) {
    FxContext& c = gFxContext;
    FreeListNumbers& freed = FreeNumbers();
    freed.Follow(c.lists.size());
    const size_t first = c.lists.size();
    if (n > 0) {
        const int32_t reused = freed.TakeRun(n);
        if (reused >= 0) return reused;
    }
    const size_t count = first + static_cast<size_t>(std::max(n, 0));
    if (count > static_cast<size_t>(INT32_MAX)) {
        NoteOutOfMemory();
        return -1;
    }
    try {
        ReserveByGrowthRule(c.lists, count);
        c.lists.resize(count);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
        return -1;
    }
    freed.Follow(count);
    return static_cast<int>(first);
}

// A number that is not one of the lists still opens a recording, into nothing, so that the
// draws up to FxEndList are neither shown nor stored. A freed number is in use again.
int FxNewList(int n) {
    FxContext& c = gFxContext;
    if (!c.ListExists(n)) {
        c.currentList = kDiscardList;
        return n;
    }
    FreeListNumbers& freed = FreeNumbers();
    freed.Follow(c.lists.size());
    freed.Take(n);
    DisplayList& list = c.lists[n];
    list.vertices.clear();
    list.indices.clear();
    c.currentList = n;
    return n;
}

void FxEndList() { gFxContext.currentList = kNoList; }

void FxCallLists(int first, int count) {
    FxContext& c = gFxContext;
    if (!c.initialised) return;
    for (int64_t i = first; i < static_cast<int64_t>(first) + count; ++i) {
        if (c.ListExists(i)) c.lists[i].Draw(c);
    }
}

namespace {

// Converts n source vertices into the scratch list and returns it; throws std::bad_alloc when
// its storage cannot grow.
DisplayList& ConvertIntoScratch(FxContext& c, int kind, int n, const float* data, int hasZ, int hasNormal,
                                int hasUv, int hasColour, int colourInSource) {
    DisplayList& scratch = c.scratchList;
    ReserveByGrowthRule(scratch.indices, 3 * static_cast<size_t>(n));
    scratch.indices.clear();
    ReserveByGrowthRule(scratch.vertices, static_cast<size_t>(n));
    scratch.vertices.resize(n);
    scratch.hasNormal = hasNormal;
    scratch.hasUv = hasUv;
    scratch.hasColour = hasColour;

    const float* p = data;
    for (VertexIndex i = 0; i < n; ++i) {
        AppendTriangles(scratch.indices, kind, i);
        p = ReadVertex(scratch.vertices[i], p, hasZ != 0, hasNormal != 0, hasUv != 0,
                       hasColour != 0, colourInSource != 0);
    }
    return scratch;
}

}  // namespace

void FxDrawArrays(int kind, int n, const float* data, int hasZ, int hasNormal, int hasUv,
                  int hasColour, int colourInSource) {
    FxContext& c = gFxContext;
    if (!c.initialised || c.currentList == kDiscardList) return;
    if (n < 0 || data == nullptr) n = 0;
    DisplayList* list = c.currentList == kNoList ? nullptr : &c.lists[c.currentList];
    try {
        const DisplayList& scratch =
            ConvertIntoScratch(c, kind, n, data, hasZ, hasNormal, hasUv, hasColour, colourInSource);
        if (list == nullptr) {
            scratch.Draw(c);
            return;
        }
        // Recording: the list becomes a copy, reusing its own storage when that is large enough.
        list->vertices = scratch.vertices;
        list->indices = scratch.indices;
        list->hasUv = scratch.hasUv;
        list->hasColour = scratch.hasColour;
        list->hasNormal = scratch.hasNormal;
    } catch (const std::bad_alloc&) {
        // Nothing half-made stays: the scratch and the recorded list give their storage back.
        c.scratchList = DisplayList();
        if (list != nullptr) *list = DisplayList();
        NoteOutOfMemory();
    }
}

// Only numbers of the table are visited, however large the count.
void FxDeleteLists(int first, int count) {
    FxContext& c = gFxContext;
    FreeListNumbers& freed = FreeNumbers();
    freed.Follow(c.lists.size());
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = std::min<int64_t>(int64_t{first} + count, static_cast<int64_t>(c.lists.size()));
    for (int64_t i = begin; i < end; ++i) {
        c.lists[i] = DisplayList();
        try {
            freed.Free(static_cast<int32_t>(i));
        } catch (const std::bad_alloc&) {
            // The number is not handed out again; nothing else is lost.
        }
    }
}
