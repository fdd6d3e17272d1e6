// A control's value as the editor writes it, with its unit, and a value
// typed for it. Both read the plugin core's table of controls, so the unit
// of a control is named once, beside its range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::editor {

// How a control's value is written: the unit the table gives it, the
// fractions of 1 as percentages, the output gain in decibels.
enum class Shown { Milliseconds, Hertz, Bits, Frames, Percent, Decibels, WholeNumber, Note };

Shown shownAs(int32_t control);

// The value, rounded for the eye, with its unit ("380 ms", "4.00 Hz",
// "35 %", "-9.9 dB"); whole numbers for the stepped controls.
std::string valueText(int32_t control, float value);

// What a musician typed, in the unit the control is shown in, with or
// without the unit ("50" or "50 %" for a fraction, "1.5k" or "1500 Hz",
// "0,5" as "0.5"), or a note value by its label ("1/8D", "off") for a sync
// control: the control's value, clamped into its range and rounded where it
// steps. Nothing for text that is not such a number or label.
std::optional<float> typedValue(int32_t control, std::string_view text);

}  // namespace quorv::editor
