// How a knob turns.
#include <gtest/gtest.h>

#include <cmath>

#include "core/controls.h"
#include "editor/dial.h"

using namespace quorv;
using namespace quorv::editor;

namespace {

TEST(Dial, TravelRunsAcrossTheRangeLinearlyOrByRatio) {
    EXPECT_DOUBLE_EQ(travelOf(kGhostEchoMix, 0.0f), 0.0);
    EXPECT_DOUBLE_EQ(travelOf(kGhostEchoMix, 1.0f), 1.0);
    EXPECT_NEAR(travelOf(kGhostEchoMix, 0.25f), 0.25, 1e-7);
    // A frequency heard on a logarithmic scale: the geometric middle at half travel.
    EXPECT_NEAR(travelOf(kLowpassMuffle, 2000.0f), 0.5, 1e-6);
    EXPECT_NEAR(valueAt(kLowpassMuffle, 0.5), 2000.0f, 0.01f);
    // Beyond the ends, and NaN, the knob stays on its travel.
    EXPECT_DOUBLE_EQ(travelOf(kGhostEchoMix, 3.0f), 1.0);
    // Travel below 0 lands on the range's low end, 50, and so does NaN, which a plain clamp could
    // let through.
    EXPECT_EQ(valueAt(kGhostEchoTime, -1.0), 50.0f);
    EXPECT_EQ(valueAt(kGhostEchoTime, std::nan("")), 50.0f);
    // Each default must survive the way to travel and back. The tolerance is relative above 1 and
    // absolute below it: a default of 1000 may be off by 0.01, one of 0.25 by 0.00001.
    for (int32_t c = 0; c < plugin::kControlCount; ++c) {
        const float v = plugin::controlRow(c).defaultValue;
        EXPECT_NEAR(valueAt(c, travelOf(c, v)), v, 1e-5f * std::fmax(1.0f, std::fabs(v))) << c;
    }
}

TEST(Dial, ADragCoversTheTravelInItsPixelsAndShiftMakesItFiner) {
    EXPECT_DOUBLE_EQ(draggedTravel(0.0, kDragPixelsPerTravel, false), 1.0);
    EXPECT_DOUBLE_EQ(draggedTravel(0.5, -kDragPixelsPerTravel / 4.0, false), 0.25);
    // A fine drag covers 0.01 / 25 = 0.0004 of the travel per pixel, so the whole travel takes
    // 2500 pixels. The literal ties down that scale: changing it fails here.
    EXPECT_NEAR(draggedTravel(0.5, 25.0, true), 0.5 + 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(draggedTravel(0.9, 1000.0, false), 1.0);
    EXPECT_DOUBLE_EQ(draggedTravel(0.1, -1000.0, true), 0.0);
}

TEST(Dial, TheWheelTurnsByAShareOfTheTravelAndSteppedControlsByOneStep) {
    const float mix = wheeledValue(kGhostEchoMix, 0.5f, 1.0, false);
    // The mix runs linearly from 0 to 1, so a share of its travel is the same amount of value.
    EXPECT_NEAR(mix, 0.5f + static_cast<float>(kWheelTravel), 1e-6f);
    EXPECT_NEAR(wheeledValue(kGhostEchoMix, 0.5f, -1.0, true),
                0.5f - static_cast<float>(kWheelTravel * kFineFactor), 1e-6f);
    EXPECT_EQ(wheeledValue(kStutterRepeats, 3.0f, 1.0, false), 4.0f);
    EXPECT_EQ(wheeledValue(kStutterRepeats, 3.0f, 0.3, true),
              4.0f);  // a smooth wheel's part of a notch still steps
    // Steps stop at the range's ends: 1 is the fewest repeats and 65535 the highest seed.
    EXPECT_EQ(wheeledValue(kStutterRepeats, 1.0f, -2.0, false), 1.0f);
    EXPECT_EQ(wheeledValue(plugin::kSeed, 65535.0f, 1.0, false), 65535.0f);
}

TEST(Dial, SteppedControlsHoldWholeNumbersWithinTheirRange) {
    EXPECT_EQ(heldValue(kSampleHold, 3.4f), 3.0f);
    EXPECT_EQ(heldValue(kSampleHold, 99.0f), 40.0f);
    EXPECT_EQ(heldValue(kGhostEchoMix, 0.333f), 0.333f);
    // NaN is replaced by 0.25 here, not by the range's low end as in valueAt.
    EXPECT_EQ(heldValue(kGhostEchoMix, std::nanf("")), 0.25f);
    EXPECT_EQ(valueAt(kStutterRepeats, 0.5), 5.0f);  // 1 + 7 * 0.5 = 4.5, rounded half away from zero
}

}  // namespace
