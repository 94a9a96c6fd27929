// A rasterizer stand-in that records what the geometry processor hands over, for tests of the
// front end without pixels.
#pragma once

#include <vector>

#include "raster/rasterizer.h"

struct RecordedPrimitive {
    std::vector<RasterVertex> vertices;  // copies, in the order handed over
    std::vector<const RasterVertex*> pointers;
};

class RecordingRasterizer : public swr::IRasterizer {
public:
    int32_t GetVaryingCount() override { return varyingCount; }
    void SetClipRect(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawTriangle(const RasterVertex* a, const RasterVertex* b, const RasterVertex* c) override {
        triangles.push_back({{*a, *b, *c}, {a, b, c}});
    }
    void DrawLine(const RasterVertex* a, const RasterVertex* b) override {
        lines.push_back({{*a, *b}, {a, b}});
    }
    void DrawPoint(const RasterVertex* a) override { points.push_back({{*a}, {a}}); }

    int32_t varyingCount = 0;
    std::vector<RecordedPrimitive> triangles, lines, points;
};
