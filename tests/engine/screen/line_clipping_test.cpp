// Lines whose end points lie off the screen: the clipped stepping sets exactly the pixels, in the
// same order, that stepping the whole line from its first point sets on the screen, and a line
// with end points at the 32-bit limits costs no more than one across the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/screen/screen_surface.h"

namespace {

constexpr int32_t kWidth = 32, kHeight = 24;  // a small screen, so that sweeps stay cheap

std::vector<int64_t> gWritten;  // pixel offsets in the order the line wrote them

void RecordWrite(uint16_t* p, uint16_t) { gWritten.push_back(p - gScreen.backMapping); }

// The whole line stepped from its first point by the stepping rule, keeping the points that lie
// on the screen: the pixels an unclipped line writes.
std::vector<int64_t> SteppedWholeLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    std::vector<int64_t> out;
    auto plot = [&](int64_t x, int64_t y) {
        const int64_t px = gScreen.viewX + x, py = gScreen.viewY + y;
        if (px >= 0 && px < kWidth && py >= 0 && py < kHeight) out.push_back(px + py * kWidth);
    };
    const int64_t dx = x1 >= x0 ? x1 - x0 : x0 - x1, dy = y1 >= y0 ? y1 - y0 : y0 - y1;
    const int64_t sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0), sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
    int64_t x = x0, y = y0;
    if (dx == 0 && dy == 0) {
        plot(x, y);
    } else if (dy < dx) {
        for (int64_t i = 0, error = 2 * dy - dx; i <= dx; ++i) {
            plot(x, y);
            x += sx;
            if (error >= 1) {
                y += sy;
                error += 2 * dy - 2 * dx;
            } else {
                error += 2 * dy;
            }
        }
    } else {
        for (int64_t i = 0, error = 2 * dx - dy; i <= dy; ++i) {
            plot(x, y);
            if (error >= 1) {
                x += sx;
                error += 2 * dx - 2 * dy;
            } else {
                error += 2 * dx;
            }
            y += sy;
        }
    }
    return out;
}

std::vector<int64_t> Offsets(const std::vector<std::pair<int, int>>& points) {
    std::vector<int64_t> out;
    for (const auto& p : points) out.push_back(p.first + p.second * kWidth);
    return out;
}

// The screen surface as a small screen whose writes are recorded; the real surface comes back
// afterwards.
class LineClipping : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {gScreen.width, gScreen.height, gScreen.viewX, gScreen.viewY, gScreen.backMapping,
                  gScreen.pixelWriter};
        pixels_.assign(kWidth * kHeight, 0);
        gScreen.width = kWidth;
        gScreen.height = kHeight;
        gScreen.viewX = gScreen.viewY = 0;
        gScreen.backMapping = pixels_.data();
        gScreen.pixelWriter = RecordWrite;
    }
    void TearDown() override {
        gScreen.width = saved_.width;
        gScreen.height = saved_.height;
        gScreen.viewX = saved_.viewX;
        gScreen.viewY = saved_.viewY;
        gScreen.backMapping = saved_.backMapping;
        gScreen.pixelWriter = saved_.pixelWriter;
    }
    static std::vector<int64_t> Plotted(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        gWritten.clear();
        gScreen.PlotLine(x0, y0, x1, y1, 0xFFFF);
        return gWritten;
    }

    struct Saved {
        int32_t width, height, viewX, viewY;
        uint16_t* backMapping;
        PixelWriter pixelWriter;
    } saved_{};
    std::vector<uint16_t> pixels_;
};

struct LineCase {
    const char* name;
    int32_t viewX, viewY;
    int32_t x0, y0, x1, y1;
};

TEST_F(LineClipping, ClippedLinesSetTheSteppedPixels) {
    const LineCase cases[] = {
        {"inside", 0, 0, 2, 3, 20, 9},
        {"in from the left", 0, 0, -7, 2, 12, 9},
        {"out to the left", 0, 0, 12, 9, -7, 2},
        {"in from the right", 0, 0, 45, 20, 10, 3},
        {"across both sides", 0, 0, -10, 0, 41, 23},
        {"across both sides backwards", 0, 0, 41, 23, -10, 0},
        {"steep, in from the top", 0, 0, 3, -20, 9, 10},
        {"steep, out at the bottom", 0, 0, 9, 10, 3, 50},
        {"steep, across top and bottom", 0, 0, 20, -30, 5, 40},
        {"diagonal through a corner", 0, 0, -5, -5, 40, 40},
        {"diagonal above the screen", 0, 0, -5, -6, 40, 39},
        {"diagonal off the screen", 0, 0, 30, -10, 50, 10},
        {"shallow above the screen", 0, 0, -50, -3, 80, -1},
        {"shallow dipping in", 0, 0, -50, -3, 80, 2},
        {"row off the left", 0, 0, -20, 5, -1, 5},
        {"row ending on the left edge", 0, 0, -20, 5, 0, 5},
        {"row ending on the right edge", 0, 0, 31, 5, 60, 5},
        {"row beyond the right edge", 0, 0, 32, 5, 60, 5},
        {"column through the screen", 0, 0, 7, -100, 7, 100},
        {"column off the screen", 0, 0, 32, -100, 32, 100},
        {"tie of the axes, steep branch", 0, 0, -3, 30, 30, -3},
        {"one step short of a tie", 0, 0, -3, 29, 30, -3},
        {"single point off the screen", 0, 0, -1, 0, -1, 0},
        {"viewport moved right", 20, 0, -30, 1, 20, 12},
        {"viewport moved down", 0, 10, 5, -15, 9, 20},
        {"viewport moved, line left of it", 10, 5, -25, -9, -2, 30},
    };
    for (const LineCase& c : cases) {
        gScreen.viewX = c.viewX;
        gScreen.viewY = c.viewY;
        EXPECT_EQ(Plotted(c.x0, c.y0, c.x1, c.y1), SteppedWholeLine(c.x0, c.y0, c.x1, c.y1)) << c.name;
    }
}

// Every line between points of a grid around the screen, both ways, on two viewports.
TEST_F(LineClipping, SweepAroundTheEdgesMatchesTheSteppedLines) {
    const int32_t xs[] = {-40, -9, -2, -1, 0, 1, 7, 16, 30, 31, 32, 33, 71};
    const int32_t ys[] = {-30, -8, -1, 0, 1, 11, 22, 23, 24, 25, 57};
    for (const auto& view : {std::pair<int, int>{0, 0}, std::pair<int, int>{6, 3}}) {
        gScreen.viewX = view.first;
        gScreen.viewY = view.second;
        for (int32_t x0 : xs)
            for (int32_t y0 : ys)
                for (int32_t x1 : xs)
                    for (int32_t y1 : ys) {
                        ASSERT_EQ(Plotted(x0, y0, x1, y1), SteppedWholeLine(x0, y0, x1, y1))
                            << x0 << "," << y0 << " to " << x1 << "," << y1 << " view " << view.first << ","
                            << view.second;
                    }
    }
}

// Long lines through the screen from end points tens of thousands of pixels away.
TEST_F(LineClipping, LongLinesMatchTheSteppedLines) {
    std::mt19937 random(19);
    std::uniform_int_distribution<int32_t> far(-30000, 30000), near(-4, 35);
    for (int n = 0; n < 200; ++n) {
        // A line through a point near the screen, extended far to both sides.
        const int32_t cx = near(random), cy = near(random), ex = far(random), ey = far(random) / (1 + n % 7);
        const int32_t x0 = cx - ex, y0 = cy - ey, x1 = cx + ex + n % 3, y1 = cy + ey - n % 5;
        ASSERT_EQ(Plotted(x0, y0, x1, y1), SteppedWholeLine(x0, y0, x1, y1))
            << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
}

// End points at the 32-bit limits: the pixels follow from the stepping rule worked by hand.
TEST_F(LineClipping, LinesBetweenThe32BitLimits) {
    std::vector<std::pair<int, int>> row5, diagonal, column6, row1;
    for (int x = 0; x < kWidth; ++x) row5.push_back({x, 5});
    for (int i = 0; i < kHeight; ++i) diagonal.push_back({i, i});
    for (int y = 0; y < kHeight; ++y) column6.push_back({6, y});
    for (int x = 0; x < kWidth; ++x) row1.push_back({x, 1});
    std::vector<std::pair<int, int>> row5Backwards(row5.rbegin(), row5.rend());

    EXPECT_EQ(Plotted(INT32_MIN, 5, INT32_MAX, 5), Offsets(row5));
    EXPECT_EQ(Plotted(INT32_MAX, 5, INT32_MIN, 5), Offsets(row5Backwards));
    // dx = dy: the steep branch steps both axes at every step.
    EXPECT_EQ(Plotted(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), Offsets(diagonal));
    // From x 5 to 7 over 2^32 rows: x is 6 for the middle half, which holds the screen.
    EXPECT_EQ(Plotted(5, INT32_MIN, 7, INT32_MAX), Offsets(column6));
    // One row up over 2^32 columns: the step comes after x = -1, so the screen sees row 1 only.
    EXPECT_EQ(Plotted(INT32_MIN, 0, INT32_MAX, 1), Offsets(row1));
    EXPECT_TRUE(Plotted(INT32_MIN, -1, INT32_MAX, -1).empty());
    EXPECT_TRUE(Plotted(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX).empty());
}

}  // namespace
