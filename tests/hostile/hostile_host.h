// Helpers for the tests that play a hostile or careless host.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/params.h"
#include "quorvanelith.h"

namespace quorv::test {

// Sanitizer builds run several times slower; long streams are shortened there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline constexpr float kOutputLimit = 4.0f;

// A small generator for the tests' own choices, apart from the module's.
struct TestRandom {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float bipolar() { return unit() * 2.0f - 1.0f; }                                 // [-1, 1)
};

// The ranges as the module describes them to a host.
inline std::array<ParamInfo, kParamCount> paramRows() {
    std::array<ParamInfo, kParamCount> rows{};
    for (int32_t i = 0; i < kParamCount; ++i) wexo_mod_get_param_info(i, &rows[i]);
    return rows;
}

// Every event of the chain as frequent and as strong as the ranges allow.
inline void setEverythingFiring() {
    wexo_mod_set_param(kStutterAmount, 1.0f);
    wexo_mod_set_param(kStutterRate, 20.0f);
    wexo_mod_set_param(kStutterRepeats, 8.0f);
    wexo_mod_set_param(kWarbleDepth, 15.0f);
    wexo_mod_set_param(kWarbleRate, 8.0f);
    wexo_mod_set_param(kFlutterAmount, 1.0f);
    wexo_mod_set_param(kPitchDrift, 1.0f);
    wexo_mod_set_param(kNoiseFloor, 1.0f);
    wexo_mod_set_param(kCrackleDensity, 200.0f);
    wexo_mod_set_param(kCrackleIntensity, 1.0f);
    wexo_mod_set_param(kDropoutAmount, 1.0f);
    wexo_mod_set_param(kDropoutRate, 20.0f);
    wexo_mod_set_param(kDistortionDrive, 1.0f);
    wexo_mod_set_param(kGhostEchoMix, 1.0f);
    wexo_mod_set_param(kGhostEchoFeedback, 0.95f);
    wexo_mod_set_param(kOutputGain, 2.0f);
}

// Every parameter at the top of its range: the longest echo, slice and
// dropout, the deepest modulation, the most gain.
inline void setAllAtMaximum() {
    const auto rows = paramRows();
    for (int32_t i = 0; i < kParamCount; ++i) wexo_mod_set_param(i, rows[i].maxValue);
}

// Index of the first sample that is not a number within [-4, 4], or -1.
inline int64_t firstUnbounded(const std::vector<float>& stream) {
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (!(stream[i] >= -kOutputLimit && stream[i] <= kOutputLimit)) return static_cast<int64_t>(i);
    return -1;
}

// Full-scale input: a square wave at +-1 on the left, random +-1 on the right.
inline std::vector<float> fullScaleSignal(int32_t frames, uint32_t seed = 1) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    TestRandom random{seed * 2654435761u + 1u};
    for (int32_t i = 0; i < frames; ++i) {
        out[2 * static_cast<std::size_t>(i)] = (i / 37) % 2 == 0 ? 1.0f : -1.0f;
        out[2 * static_cast<std::size_t>(i) + 1] = (random.next() & 1u) != 0 ? 1.0f : -1.0f;
    }
    return out;
}

}  // namespace quorv::test
