/*
 * Turns a control's value into the text shown for it, and typed text back into a value. Both
 * directions first ask shownAs which unit applies, so they agree on it. Writing then picks the
 * decimals by size; reading splits the text into a number and a suffix, scales by the suffix,
 * converts percent and decibels to the control's own scale, and clamps last. Note controls skip
 * the arithmetic: their value is an index into the table of labels. Nothing is kept between calls.
 */
#include "editor/value_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/controls.h"

namespace quorv::editor {

namespace {

// A unit a musician may type after the number, and what it multiplies the
// number by to give the unit the control is shown in.
struct Suffix {
    std::string_view text;
    double factor;
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The number at the start of text, read the same in every locale; a comma
// stands for the decimal point where there is none. What follows it is left
// in rest.
std::optional<double> leadingNumber(std::string_view text, std::string_view& rest) {
    std::string number(text);
    // With a point present the commas stay, so "1,000.5" reads as 1 and leaves ",000.5", which no
    // unit matches.
    if (number.find('.') == std::string::npos) std::replace(number.begin(), number.end(), ',', '.');
    const char* const first = number.data();
    const char* const last = first + number.size();
    const char* from = first;
    if (from != last && *from == '+') ++from;  // from_chars takes no plus sign
    double value = 0.0;
    const auto [end, error] = std::from_chars(from, last, value);
    // from_chars also reads "nan", which std::clamp would let through, so it is turned away here.
    // An infinity passes and ends at a bound of the range.
    if (error != std::errc{} || std::isnan(value)) return std::nullopt;
    // Counted from first, not from, so that a skipped plus sign is counted too.
    rest = text.substr(static_cast<std::size_t>(end - first));
    return value;
}

template <std::size_t N>
std::optional<double> scaledBySuffix(std::string_view suffix, const std::array<Suffix, N>& suffixes) {
    suffix = trimmed(suffix);
    // A bare number is already in the shown unit.
    if (suffix.empty()) return 1.0;
    for (const Suffix& s : suffixes)
        if (sameLetters(suffix, s.text)) return s.factor;
    return std::nullopt;
}

std::optional<double> factorOf(Shown shown, std::string_view suffix) {
    switch (shown) {
        case Shown::Milliseconds:
            return scaledBySuffix(suffix, std::array<Suffix, 2>{{{"ms", 1.0}, {"s", 1000.0}}});
        case Shown::Hertz:
            return scaledBySuffix(suffix,
                                  std::array<Suffix, 3>{{{"hz", 1.0}, {"khz", 1000.0}, {"k", 1000.0}}});
        case Shown::Bits:
            return scaledBySuffix(suffix, std::array<Suffix, 2>{{{"bits", 1.0}, {"bit", 1.0}}});
        case Shown::Frames:
            return scaledBySuffix(suffix, std::array<Suffix, 2>{{{"frames", 1.0}, {"frame", 1.0}}});
        // The factor stays 1 because typedValue divides by 100 itself, with or without the sign
        // typed.
        case Shown::Percent:
            return scaledBySuffix(suffix, std::array<Suffix, 1>{{{"%", 1.0}}});
        case Shown::Decibels:
            return scaledBySuffix(suffix, std::array<Suffix, 1>{{{"db", 1.0}}});
        case Shown::WholeNumber:
            return scaledBySuffix(suffix, std::array<Suffix, 0>{});
        case Shown::Note:
            break;  // read by its label
    }
    return std::nullopt;
}

// The format must take a double and then a string. Passing the unit as an argument lets "%" be
// printed without escaping.
std::string printed(const char* format, double value, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, format, value, unit);
    return text;
}

}  // namespace

Shown shownAs(int32_t control) {
    if (control == kOutputGain) return Shown::Decibels;
    if (control == plugin::kEchoSync || control == plugin::kStutterSync) return Shown::Note;
    // Keeps an id outside the parameters from indexing kParamRanges.
    if (!isValidParam(control)) return Shown::WholeNumber;
    switch (kParamRanges[static_cast<std::size_t>(control)].unit) {
        case ParamUnit::Milliseconds:
            return Shown::Milliseconds;
        case ParamUnit::Hertz:
            return Shown::Hertz;
        case ParamUnit::Bits:
            return Shown::Bits;
        case ParamUnit::Frames:
            return Shown::Frames;
        case ParamUnit::Coefficient:
            return Shown::Percent;
        case ParamUnit::None:
            break;
    }
    return Shown::WholeNumber;
}

std::string valueText(int32_t control, float value) {
    const double v = value;
    switch (shownAs(control)) {
        case Shown::Milliseconds:
            return printed(v < 100.0 ? "%.1f %s" : "%.0f %s", v, "ms");
        case Shown::Hertz:
            if (v >= 1000.0) return printed("%.2f %s", v / 1000.0, "kHz");
            // Fewer decimals as the value grows: 4 gives "4.00 Hz", 45.6 "45.6 Hz", 440 "440 Hz".
            return printed(v < 10.0 ? "%.2f %s" : v < 100.0 ? "%.1f %s" : "%.0f %s", v, "Hz");
        case Shown::Bits:
            return printed("%.1f %s", v, "bits");
        case Shown::Frames:
            // Rounded before the test for one, so 1.2 reads "1 frame".
            return printed("%.0f %s", std::round(v), std::round(v) == 1.0 ? "frame" : "frames");
        case Shown::Percent:
            // A small fraction keeps a decimal, 0.035 giving "3.5 %", while exact zero is "0 %".
            return printed(v > 0.0 && v < 0.1 ? "%.1f %s" : "%.0f %s", 100.0 * v, "%");
        case Shown::Decibels:
            // Written as a negation so that NaN lands here along with zero and negative gains.
            if (!(v > 0.0)) return "-inf dB";
            return printed("%+.1f %s", 20.0 * std::log10(v), "dB");
        case Shown::WholeNumber:
            // std::round takes halves away from zero, as typedValue does; printf alone would
            // usually print 2.5 as "2".
            return printed("%.0f%s", std::round(v), "");
        case Shown::Note: {
            std::size_t count = 0;
            const plugin::NoteValue* notes = plugin::noteValues(control, count);
            const double index = std::round(v);
            // Checked before the cast, since converting NaN or an out-of-range double to an
            // integer is undefined.
            if (notes == nullptr || !(index >= 0.0) || index >= static_cast<double>(count)) return "?";
            return notes[static_cast<std::size_t>(index)].label;
        }
    }
    return {};
}

std::optional<float> typedValue(int32_t control, std::string_view text) {
    if (!plugin::isValidControl(control)) return std::nullopt;
    text = trimmed(text);
    const Shown shown = shownAs(control);
    if (shown == Shown::Note) {
        std::size_t count = 0;
        const plugin::NoteValue* notes = plugin::noteValues(control, count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view label = notes[i].label;
            if (label.size() == text.size() &&
                std::equal(label.begin(), label.end(), text.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                }))
                return static_cast<float>(i);
        }
        return std::nullopt;
    }
    std::string_view suffix;
    std::optional<double> number;
    // Silence in decibels, however it is written.
    if (shown == Shown::Decibels &&
        (text.starts_with("-inf") || text.starts_with("-INF") || text.starts_with("-Inf"))) {
        // The power of ten below turns this into a gain of 0, which is then clamped. Cutting four
        // characters leaves " dB" to be checked as a unit, so "-infinity" is refused for its
        // "inity".
        number = -HUGE_VAL;
        suffix = text.substr(4);
    } else {
        number = leadingNumber(text, suffix);
    }
    if (!number) return std::nullopt;
    const std::optional<double> factor = factorOf(shown, suffix);
    if (!factor) return std::nullopt;
    double value = *number * *factor;
    if (shown == Shown::Percent) value /= 100.0;
    // -6 dB becomes about 0.501.
    if (shown == Shown::Decibels) value = std::pow(10.0, value / 20.0);
    const plugin::ControlRow row = plugin::controlRow(control);
    // The bounds are in the control's own scale, so this must follow the conversions: 150 % is 1.5
    // by now.
    value = std::clamp(value, static_cast<double>(row.minValue), static_cast<double>(row.maxValue));
    if (plugin::isIntegerControl(control)) value = std::round(value);
    return static_cast<float>(value);
}

}  // namespace quorv::editor
