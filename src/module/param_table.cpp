#include "module/param_table.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "module/text_field.h"
#include "quorvanelith.h"

namespace quorv {

const std::array<ParamRange, kParamCount> kParamRanges = {{
    {"Stutter Amount", 0.0f, 1.0f, 0.3f},
    {"Stutter Rate", 0.1f, 20.0f, 4.0f},
    {"Stutter Length", 10.0f, 500.0f, 120.0f},
    {"Stutter Repeats", 1.0f, 8.0f, 3.0f},
    {"Warble Depth", 0.0f, 15.0f, 3.0f},
    {"Warble Rate", 0.05f, 8.0f, 0.6f},
    {"Flutter Amount", 0.0f, 1.0f, 0.15f},
    {"Pitch Drift", 0.0f, 1.0f, 0.1f},
    {"Bitcrush Bits", 1.0f, 16.0f, 16.0f},
    {"Sample Hold", 1.0f, 40.0f, 1.0f},
    {"Noise Floor", 0.0f, 1.0f, 0.05f},
    {"Crackle Density", 0.0f, 200.0f, 20.0f},
    {"Crackle Intensity", 0.0f, 1.0f, 0.4f},
    {"Dropout Amount", 0.0f, 1.0f, 0.02f},
    {"Dropout Rate", 0.5f, 20.0f, 3.0f},
    {"Dropout Length", 5.0f, 300.0f, 60.0f},
    {"Distortion Drive", 0.0f, 1.0f, 0.2f},
    {"Ghost Echo Mix", 0.0f, 1.0f, 0.25f},
    {"Ghost Echo Time", 50.0f, 1500.0f, 380.0f},
    {"Ghost Echo Feedback", 0.0f, 0.95f, 0.35f},
    {"Ghost Echo Darken", 0.0f, 1.0f, 0.55f},
    {"Lowpass Muffle", 200.0f, 20000.0f, 20000.0f},
    {"Highpass Rumble", 20.0f, 2000.0f, 20.0f},
    {"Mix", 0.0f, 1.0f, 1.0f},
    {"Output Gain", 0.0f, 2.0f, 1.0f},
}};

// Zero until the first init installs the defaults.
std::array<std::atomic<float>, kParamCount> gParams{};
std::atomic<uint64_t> gParamWrites{0};

ParamSnapshot takeSnapshot() {
    // Spelled out cell by cell: a one-frame block should not pay for a loop.
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        return ParamSnapshot{gParams[i].load(std::memory_order_relaxed)...};
    }(std::make_index_sequence<kParamCount>{});
}

void installDefaults() {
    for (int32_t i = 0; i < kParamCount; ++i)
        gParams[i].store(kParamRanges[i].defaultValue, std::memory_order_relaxed);
    gParamWrites.fetch_add(1, std::memory_order_release);
}

}  // namespace quorv

using namespace quorv;

extern "C" {

QUORVANELITH_API int32_t wexo_mod_get_param_count(void) { return kParamCount; }

QUORVANELITH_API void wexo_mod_get_param_info(int32_t index, ParamInfo* info) {
    if (!isValidParam(index) || info == nullptr) return;
    const ParamRange& row = kParamRanges[index];
    // Built whole, then copied, so exactly the record's 44 bytes are written.
    ParamInfo record;
    copyTextField(record.name, row.name);
    record.minValue = row.minValue;
    record.maxValue = row.maxValue;
    record.defaultValue = row.defaultValue;
    std::memcpy(info, &record, sizeof record);
}

QUORVANELITH_API void wexo_mod_set_param(int32_t index, float value) {
    if (!isValidParam(index)) return;
    // A NaN slips past both comparisons below and would poison read positions
    // and filter states, so it is refused and the cell keeps its value.
    if (std::isnan(value)) return;
    const ParamRange& row = kParamRanges[index];
    float stored = value;
    if (row.minValue > value)
        stored = row.minValue;
    else if (row.maxValue < value)
        stored = row.maxValue;
    gParams[index].store(stored, std::memory_order_relaxed);
    // Released after the value, so a block that sees the count sees the value.
    gParamWrites.fetch_add(1, std::memory_order_release);
}

QUORVANELITH_API float wexo_mod_get_param(int32_t index) {
    if (!isValidParam(index)) return 0.0f;
    return gParams[index].load(std::memory_order_relaxed);
}

}  // extern "C"
