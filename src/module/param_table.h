// The 25 parameters: their rows, their current values and the record the host reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace quorv {

struct ParamRange {
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
};

// Row positions of kParamRanges; the engine reads its snapshot through these.
enum ParamId : int32_t {
    kStutterAmount,
    kStutterRate,
    kStutterLength,
    kStutterRepeats,
    kWarbleDepth,
    kWarbleRate,
    kFlutterAmount,
    kPitchDrift,
    kBitcrushBits,
    kSampleHold,
    kNoiseFloor,
    kCrackleDensity,
    kCrackleIntensity,
    kDropoutAmount,
    kDropoutRate,
    kDropoutLength,
    kDistortionDrive,
    kGhostEchoMix,
    kGhostEchoTime,
    kGhostEchoFeedback,
    kGhostEchoDarken,
    kLowpassMuffle,
    kHighpassRumble,
    kMix,
    kOutputGain,
    kParamCount
};

extern const std::array<ParamRange, kParamCount> kParamRanges;

// One lock-free cell per parameter, written by the host from any thread.
static_assert(std::atomic<float>::is_always_lock_free);
extern std::array<std::atomic<float>, kParamCount> gParams;

// Counts the writes to the cells (init's defaults included), so that a block
// can tell that nothing was set since the last one without reading them all.
static_assert(std::atomic<uint64_t>::is_always_lock_free);
extern std::atomic<uint64_t> gParamWrites;

// The values of one block, each cell read exactly once.
using ParamSnapshot = std::array<float, kParamCount>;
ParamSnapshot takeSnapshot();

void installDefaults();

// An index is valid when, taken as unsigned, it is at most 24: negatives are invalid too.
inline bool isValidParam(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(kParamCount);
}

}  // namespace quorv
