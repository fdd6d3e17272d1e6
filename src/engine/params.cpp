/*
 * Holds the table of parameter rows and the code that carries values from the host to a block. One
 * index from ParamId selects both a row and a cell. A write passes through set, which clamps it to
 * its row and then raises a shared write count; a block can compare that count, take a snapshot
 * and diff it against an earlier one to find what changed. installDefaults has to run first, since
 * zeroed cells lie below the minimum of rows such as Stutter Rate.
 */
#include "engine/params.h"

#include <bit>
#include <cmath>
#include <utility>

namespace quorv {

namespace {
using U = ParamUnit;
// These name a true in a row's last two columns, where adjacent bare bools are easily swapped.
constexpr bool kRounded = true;
constexpr bool kLog = true;
}  // namespace

// Only position ties a row to its ParamId, so both must be reordered together. A missing row would
// still compile and leave the last one zeroed, with null names. Every kLog row has a minimum above
// zero, as a logarithm needs.
const std::array<ParamRange, kParamCount> kParamRanges = {{
    {"Stutter Amount", 0.0f, 1.0f, 0.3f, "stutter_amount", U::Coefficient, false, false},
    {"Stutter Rate", 0.1f, 20.0f, 4.0f, "stutter_rate", U::Hertz, false, kLog},
    {"Stutter Length", 10.0f, 500.0f, 120.0f, "stutter_length", U::Milliseconds, false, kLog},
    {"Stutter Repeats", 1.0f, 8.0f, 3.0f, "stutter_repeats", U::None, kRounded, false},
    {"Warble Depth", 0.0f, 15.0f, 3.0f, "warble_depth", U::Milliseconds, false, false},
    {"Warble Rate", 0.05f, 8.0f, 0.6f, "warble_rate", U::Hertz, false, kLog},
    {"Flutter Amount", 0.0f, 1.0f, 0.15f, "flutter_amount", U::Coefficient, false, false},
    {"Pitch Drift", 0.0f, 1.0f, 0.1f, "pitch_drift", U::Coefficient, false, false},
    {"Bitcrush Bits", 1.0f, 16.0f, 16.0f, "bitcrush_bits", U::Bits, false, false},
    {"Sample Hold", 1.0f, 40.0f, 1.0f, "sample_hold", U::Frames, kRounded, false},
    {"Noise Floor", 0.0f, 1.0f, 0.05f, "noise_floor", U::Coefficient, false, false},
    {"Crackle Density", 0.0f, 200.0f, 20.0f, "crackle_density", U::Hertz, false, false},
    {"Crackle Intensity", 0.0f, 1.0f, 0.4f, "crackle_intensity", U::Coefficient, false, false},
    {"Dropout Amount", 0.0f, 1.0f, 0.02f, "dropout_amount", U::Coefficient, false, false},
    {"Dropout Rate", 0.5f, 20.0f, 3.0f, "dropout_rate", U::Hertz, false, kLog},
    {"Dropout Length", 5.0f, 300.0f, 60.0f, "dropout_length", U::Milliseconds, false, kLog},
    {"Distortion Drive", 0.0f, 1.0f, 0.2f, "distortion_drive", U::Coefficient, false, false},
    {"Ghost Echo Mix", 0.0f, 1.0f, 0.25f, "ghost_echo_mix", U::Coefficient, false, false},
    {"Ghost Echo Time", 50.0f, 1500.0f, 380.0f, "ghost_echo_time", U::Milliseconds, false, kLog},
    {"Ghost Echo Feedback", 0.0f, 0.95f, 0.35f, "ghost_echo_feedback", U::Coefficient, false, false},
    {"Ghost Echo Darken", 0.0f, 1.0f, 0.55f, "ghost_echo_darken", U::Coefficient, false, false},
    {"Lowpass Muffle", 200.0f, 20000.0f, 20000.0f, "lowpass_muffle", U::Hertz, false, kLog},
    {"Highpass Rumble", 20.0f, 2000.0f, 20.0f, "highpass_rumble", U::Hertz, false, kLog},
    {"Mix", 0.0f, 1.0f, 1.0f, "mix", U::Coefficient, false, false},
    {"Output Gain", 0.0f, 2.0f, 1.0f, "output_gain", U::Coefficient, false, false},
}};

const char* unitSymbol(ParamUnit unit) {
    switch (unit) {
        case ParamUnit::Milliseconds:
            return "ms";
        case ParamUnit::Hertz:
            return "Hz";
        case ParamUnit::Frames:
            return "frames";
        case ParamUnit::Bits:
            return "bits";
        // Listed instead of a default case, so a compiler can warn about an unhandled new unit.
        case ParamUnit::None:
        case ParamUnit::Coefficient:
            break;
    }
    return "";
}

ParamMask differingParams(const ParamSnapshot& a, const ParamSnapshot& b) {
    ParamMask mask = 0;
    // A change in kStutterRate alone (index 1) gives mask 2. The shift stays below 32 only while
    // kParamCount is at most 32.
    for (std::size_t i = 0; i < kParamCount; ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) mask |= ParamMask{1} << i;
    return mask;
}

ParamSnapshot defaultSnapshot() {
    ParamSnapshot s{};
    for (std::size_t i = 0; i < kParamCount; ++i) s[i] = kParamRanges[i].defaultValue;
    return s;
}

void ParamCells::installDefaults() {
    for (std::size_t i = 0; i < kParamCount; ++i)
        cells_[i].store(kParamRanges[i].defaultValue, std::memory_order_relaxed);
    // One count covers all the stores, and comes last so that whoever acquires it sees them.
    writes_.fetch_add(1, std::memory_order_release);
}

void ParamCells::set(int32_t index, float value) {
    if (!isValidParam(index)) return;
    // A NaN slips past both comparisons below and would poison read positions
    // and filter states, so it is refused and the cell keeps its value.
    if (std::isnan(value)) return;
    // clampToRange indexes the table unchecked, hence the test above. Nothing is rounded here: for
    // Stutter Repeats, 9 is stored as 8 but 2.6 stays 2.6.
    cells_[static_cast<std::size_t>(index)].store(clampToRange(index, value), std::memory_order_relaxed);
    // Released after the value, so a block that sees the count sees the value.
    writes_.fetch_add(1, std::memory_order_release);
}

float ParamCells::get(int32_t index) const {
    if (!isValidParam(index)) return 0.0f;
    return cells_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

// Cells are atomic singly, not together, so a concurrent host may leave one new and one old value
// here. Reading writes() before the snapshot means a later write still shows as a changed count
// next time.
ParamSnapshot ParamCells::snapshot() const {
    // Spelled out cell by cell: a one-frame block should not pay for a loop.
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        return ParamSnapshot{cells_[i].load(std::memory_order_relaxed)...};
    }
    (std::make_index_sequence<kParamCount>{});
}

}  // namespace quorv
