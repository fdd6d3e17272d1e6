// A peak meter's needle and its held peak.
#include <gtest/gtest.h>

#include "editor/meter.h"

using quorv::editor::PeakMeter;

namespace {

TEST(PeakMeter, RisesAtOnceFallsSteadilyAndHoldsThePeakAMoment) {
    PeakMeter m;
    EXPECT_EQ(m.level(), quorv::editor::kMeterFloorDb);
    m.feed(0.5f, 10.0);
    EXPECT_NEAR(m.level(), -6.0206f, 1e-3f);
    EXPECT_NEAR(m.held(), -6.0206f, 1e-3f);
    m.feed(0.0f, 10.5);  // half a second of silence
    EXPECT_NEAR(m.level(), -6.0206f - 12.0f, 1e-3f);
    EXPECT_NEAR(m.held(), -6.0206f, 1e-3f);
    m.feed(0.0f, 13.0);  // the hold has passed, the needle has fallen to the floor
    EXPECT_EQ(m.level(), quorv::editor::kMeterFloorDb);
    EXPECT_EQ(m.held(), quorv::editor::kMeterFloorDb);
}

TEST(PeakMeter, LooksDifferentOnlyWhenTheEyeCouldTell) {
    PeakMeter a, b;
    EXPECT_FALSE(a.looksDifferent(b));
    a.feed(0.0f, 5.0);  // silence at the floor stays as it was drawn
    EXPECT_FALSE(a.looksDifferent(b));
    a.feed(1e-9f, 6.0);
    EXPECT_FALSE(a.looksDifferent(b));
    a.feed(0.01f, 7.0);
    EXPECT_TRUE(a.looksDifferent(b));
    b = a;
    a.feed(0.01f * 1.001f, 7.01);
    EXPECT_FALSE(a.looksDifferent(b));
}

}  // namespace
