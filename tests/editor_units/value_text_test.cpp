// A value as the editor writes it, and a value typed for a control.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/controls.h"
#include "editor/value_text.h"

using namespace quorv;
using quorv::editor::typedValue;
using quorv::editor::valueText;

namespace {

struct Written {
    int32_t control;
    float value;
    const char* text;
};

TEST(ValueText, EachControlIsWrittenInItsUnit) {
    const Written cases[] = {
        {kGhostEchoTime, 380.0f, "380 ms"},
        {kWarbleDepth, 3.0f, "3.0 ms"},
        {kStutterRate, 4.0f, "4.00 Hz"},
        {kCrackleDensity, 20.0f, "20.0 Hz"},
        {kHighpassRumble, 250.0f, "250 Hz"},
        {kLowpassMuffle, 20000.0f, "20.00 kHz"},
        {kLowpassMuffle, 3500.0f, "3.50 kHz"},
        {kBitcrushBits, 7.5f, "7.5 bits"},
        {kSampleHold, 1.0f, "1 frame"},
        {kSampleHold, 4.0f, "4 frames"},
        {kStutterRepeats, 3.0f, "3"},
        {plugin::kSeed, 12345.0f, "12345"},
        {kGhostEchoMix, 0.25f, "25 %"},
        {kDropoutAmount, 0.02f, "2.0 %"},
        {kStutterAmount, 0.0f, "0 %"},
        {kMix, 1.0f, "100 %"},
        {kOutputGain, 1.0f, "+0.0 dB"},
        {kOutputGain, 2.0f, "+6.0 dB"},
        {kOutputGain, 0.32f, "-9.9 dB"},
        {kOutputGain, 0.0f, "-inf dB"},
        // The sync controls by their note's label.
        {plugin::kEchoSync, 0.0f, "Off"},
        {plugin::kEchoSync, 6.0f, "1/16D"},
        {plugin::kStutterSync, 2.0f, "1/4T"},
    };
    for (const Written& c : cases) EXPECT_EQ(valueText(c.control, c.value), c.text) << c.control;
}

struct Typed {
    int32_t control;
    const char* text;
    std::optional<float> value;
};

TEST(ValueText, TypedTextIsReadInTheControlsUnitAndClampedIntoItsRange) {
    const Typed cases[] = {
        // With or without the unit, any case, spaces around.
        {kGhostEchoTime, "250", 250.0f},
        {kGhostEchoTime, " 250 ms ", 250.0f},
        {kGhostEchoTime, "1.2 s", 1200.0f},
        {kLowpassMuffle, "1500 Hz", 1500.0f},
        {kLowpassMuffle, "1.5k", 1500.0f},
        {kLowpassMuffle, "2 KHZ", 2000.0f},
        {kGhostEchoMix, "50", 0.5f},
        {kGhostEchoMix, "50%", 0.5f},
        {kBitcrushBits, "8 bits", 8.0f},
        {kSampleHold, "4 frames", 4.0f},
        {kOutputGain, "0 dB", 1.0f},
        {kOutputGain, "-inf", 0.0f},
        {kOutputGain, "+6.0206", 2.0f},
        // A comma where the point would be, as a comma-decimal keyboard types it.
        {kGhostEchoMix, "12,5", 0.125f},
        // Outside the range: the range's end.
        {kGhostEchoTime, "5000", 1500.0f},
        {kGhostEchoFeedback, "100", 0.95f},
        {kOutputGain, "+20 dB", 2.0f},
        {kStutterRate, "-3", 0.1f},
        // Stepped controls take whole numbers.
        {kStutterRepeats, "2.6", 3.0f},
        {plugin::kSeed, "70000", 65535.0f},
        // A sync control takes its note's label, in any case, and nothing else.
        {plugin::kEchoSync, "1/16D", 6.0f},
        {plugin::kStutterSync, " 1/4t ", 2.0f},
        {plugin::kEchoSync, "off", 0.0f},
        {plugin::kEchoSync, "1/7", std::nullopt},
        {plugin::kStutterSync, "3", std::nullopt},
        // Not such a number: nothing, so that the control stays as it was.
        {kGhostEchoTime, "", std::nullopt},
        {kGhostEchoTime, "fast", std::nullopt},
        {kGhostEchoTime, "250 Hz", std::nullopt},
        {kGhostEchoMix, "nan", std::nullopt},
        {kGhostEchoMix, "50 % more", std::nullopt},
        {plugin::kControlCount, "1", std::nullopt},
    };
    for (const Typed& c : cases) {
        const std::optional<float> got = typedValue(c.control, c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.control << " '" << c.text << "'";
        if (c.value) {
            EXPECT_FLOAT_EQ(*got, *c.value) << c.control << " '" << c.text << "'";
        }
    }
}

// What the editor writes it reads back as the value written, near enough for
// the figures shown, at every control's ends and default.
TEST(ValueText, WhatIsWrittenReadsBackAsItsValue) {
    for (int32_t c = 0; c < plugin::kEnabled; ++c) {
        const plugin::ControlRow row = plugin::controlRow(c);
        for (const float v : {row.minValue, row.defaultValue, row.maxValue}) {
            if (c == kOutputGain && v == 0.0f) continue;  // "-inf dB" is checked above
            const std::optional<float> back = typedValue(c, valueText(c, v));
            ASSERT_TRUE(back.has_value()) << row.name << " " << valueText(c, v);
            EXPECT_NEAR(*back, v, 0.006 * (row.maxValue - row.minValue))
                << row.name << " " << valueText(c, v);
        }
    }
    for (const int32_t c : {plugin::kEchoSync, plugin::kStutterSync}) {
        for (float note = 0.0f; note <= plugin::controlRow(c).maxValue; note += 1.0f) {
            EXPECT_EQ(typedValue(c, valueText(c, note)), note) << valueText(c, note);
        }
    }
}

}  // namespace
