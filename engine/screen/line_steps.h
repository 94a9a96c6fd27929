// The Bresenham stepping of the screen's lines, cut to the part that can reach the screen: the
// steps whose coordinate along the line's longer axis lies on the screen, found from the line's
// own stepping equation, so that a line with end points far off the screen costs no more than
// one across it and sets exactly the pixels that stepping it from its first point would set.
#pragma once

#include <cstdint>

// A line stepped along its major axis: da steps of sa (+1 or -1), and db steps of sb (-1, 0 or
// +1) along the minor axis, with 0 <= db <= da and da >= 1. Before step i it sits at
// (a0 + sa i, b0 + sb k(i)), k(i) being how often the error term has stepped the minor axis.
struct BresenhamLine {
    int64_t a0, b0;
    int64_t da, db;
    int64_t sa, sb;
};

// The run of the line's da + 1 pixels whose major coordinate lies in [lo, hi): count pixels
// from the one at (a, b), with the error term the stepping has there. count is 0 when none.
struct BresenhamRun {
    int64_t count;
    int64_t a, b;
    int64_t error;
};

// a0, b0, lo and hi within 32 bits; da and db below 2^32.
BresenhamRun ClipBresenhamLine(const BresenhamLine& line, int64_t lo, int64_t hi);

// Steps the run: plot(a, b) for each pixel, then the stepping's move to the next.
template <typename Plot>
void StepBresenhamRun(const BresenhamLine& line, BresenhamRun run, Plot plot) {
    for (int64_t n = 0; n < run.count; ++n) {
        plot(run.a, run.b);
        run.a += line.sa;
        if (run.error >= 1) {
            run.b += line.sb;
            run.error += 2 * line.db - 2 * line.da;
        } else {
            run.error += 2 * line.db;
        }
    }
}
