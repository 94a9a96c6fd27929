// The 3D context's slots and per-frame hooks.
#include <gtest/gtest.h>

#include "scene_fixture.h"

namespace {

using scene3dtest::SceneTest;

TEST_F(SceneTest, StartsWithEmptySlots) {
    // The slot array holds kObjectSlots entries, though its capacity is 4224, more than it holds.
    EXPECT_EQ(context().objects.Count(), kObjectSlots);
    EXPECT_EQ(context().objects.Capacity(), 4224);
    EXPECT_EQ(context().normalsMode, 2);
    for (int n : {0, 1, 4095}) {
        EXPECT_EQ(slot(n).loaded, 0);
        EXPECT_EQ(slot(n).meshes.Count(), 0);
    }
    // Slot gives nullptr outside 0 to 4095, for both 4096 and −1.
    EXPECT_EQ(context().Slot(4096), nullptr);
    EXPECT_EQ(context().Slot(-1), nullptr);
}

}  // namespace
