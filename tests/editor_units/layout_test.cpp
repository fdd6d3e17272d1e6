// Where everything sits in the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/controls.h"
#include "editor/layout.h"

using namespace quorv;
using namespace quorv::editor;

namespace {

// Shared edges count as inside, with no tolerance for rounding.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}
// Strict comparisons let neighbours share an edge: spans 0 to 10 and 10 to 20 don't overlap, as 10
// < 10 is false.
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(Layout, TheSectionsFollowTheChainAndHoldEveryControlOnce) {
    std::vector<std::string> titles;
    // A multiset keeps duplicates, so a control placed in two sections counts 2 and fails below; a
    // set would hide it.
    std::multiset<int32_t> placed;
    for (const Section& s : sections()) {
        titles.emplace_back(s.title);
        for (const int32_t c : s.controls) placed.insert(c);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Stutter", "Tape", "Ghost echo", "Dropout", "Digital",
                                                "Noise and crackle", "Tone", "Output"}));
    for (int32_t c = 0; c < plugin::kControlCount; ++c)
        EXPECT_EQ(placed.count(c), 1u) << plugin::controlRow(c).name;
    // With each valid index found once, an equal total shows that no section lists an index
    // outside the range.
    EXPECT_EQ(placed.size(), static_cast<std::size_t>(plugin::kControlCount));
}

TEST(Layout, EveryControlSitsInItsSectionInsideTheWindowAndNothingOverlaps) {
    const Rect window = {0.0f, 0.0f, kBaseWidth, kBaseHeight};
    // Gathers what must stay apart across the whole window. Names are left out: they need only lie
    // inside their section.
    std::vector<Rect> targets = {presetButton(), meterArea()};
    for (std::size_t s = 0; s < sections().size(); ++s) {
        const Rect section = sectionRect(s);
        EXPECT_TRUE(inside(section, window)) << sections()[s].title;
        for (std::size_t t = 0; t < s; ++t)
            EXPECT_FALSE(overlap(section, sectionRect(t))) << sections()[s].title;
        EXPECT_FALSE(overlap(section, meterArea())) << sections()[s].title;
        for (const int32_t c : sections()[s].controls) {
            const ControlPlace& p = placeOf(c);
            EXPECT_EQ(p.control, c);
            for (const Rect& r : {p.name, p.dial, p.value}) {
                EXPECT_TRUE(inside(r, section)) << plugin::controlRow(c).name;
            }
            EXPECT_GE(p.dial.w, 40.0f) << "a knob big enough to grab";
            targets.push_back(p.dial);
            targets.push_back(p.value);
        }
        if (sections()[s].lamp != Lamp::None) {
            EXPECT_TRUE(inside(lampRect(sections()[s].lamp), section));
        }
    }
    for (std::size_t a = 0; a < targets.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            EXPECT_FALSE(overlap(targets[a], targets[b])) << a << " and " << b;
    EXPECT_TRUE(inside(presetMenu(), window));
    // An index one past the last control gives a place whose dial has no width.
    EXPECT_TRUE(placeOf(plugin::kControlCount).dial.w == 0.0f);
}

TEST(Layout, WhatIsDrawnIsWhatIsHit) {
    for (int32_t c = 0; c < plugin::kControlCount; ++c) {
        const ControlPlace& p = placeOf(c);
        // The centre of each placed rectangle is looked up, so layout and hit testing must agree
        // on both the part and the control.
        const Hit dial = hitAt(p.dial.centreX(), p.dial.centreY());
        EXPECT_EQ(dial.kind, Hit::Dial);
        EXPECT_EQ(dial.control, c);
        const Hit value = hitAt(p.value.centreX(), p.value.centreY());
        EXPECT_EQ(value.kind, Hit::Value);
        EXPECT_EQ(value.control, c);
    }
    EXPECT_EQ(hitAt(presetButton().centreX(), presetButton().centreY()).kind, Hit::PresetButton);
    EXPECT_EQ(hitAt(1.0f, kBaseHeight - 1.0f).kind, Hit::Nothing);
    EXPECT_EQ(hitAt(-5.0f, 20.0f).kind, Hit::Nothing);
}

TEST(Layout, ASectionNamesItsControlsWithoutItsOwnName) {
    // The indices rely on the section order checked above: 0 Stutter, 1 Tape, 2 Ghost echo, 7
    // Output. A name that doesn't carry its section's title stays whole, such as Warble Depth
    // under Tape and Mix under Output.
    const auto& all = sections();
    EXPECT_EQ(shortName(all[0], kStutterAmount), "Amount");
    EXPECT_EQ(shortName(all[2], kGhostEchoFeedback), "Feedback");
    EXPECT_EQ(shortName(all[1], kWarbleDepth), "Warble Depth");
    EXPECT_EQ(shortName(all[7], kOutputGain), "Gain");
    EXPECT_EQ(shortName(all[7], kMix), "Mix");
}

TEST(Layout, AMeterRunsFromItsFloorToItsTop) {
    EXPECT_EQ(meterTravel(-200.0f), 0.0f);
    EXPECT_EQ(meterTravel(kMeterFloorDb), 0.0f);
    // 0 dB lies 60 dB above the floor on a 66 dB scale, so the top is +6 dB and 20 dB is held at
    // 1.
    EXPECT_FLOAT_EQ(meterTravel(0.0f), 60.0f / 66.0f);
    EXPECT_EQ(meterTravel(20.0f), 1.0f);
    // Minus infinity is the decibel value of a zero level, and must give 0 rather than NaN.
    EXPECT_EQ(meterTravel(-HUGE_VALF), 0.0f);
}

}  // namespace
