// The 25 parameters: their rows, the cells that hold their current values,
// and the snapshot a block takes of them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace quorv {

// How a parameter's value reads to a person, for hosts and tools that show it.
enum class ParamUnit : uint8_t {
    None,         // a count
    Coefficient,  // a share, an amount or a linear gain
    Milliseconds,
    Hertz,
    Frames,
    Bits,
};

// "ms", "Hz", "frames", "bits"; "" for a count or a coefficient.
const char* unitSymbol(ParamUnit unit);

struct ParamRange {
    const char* name;  // the display name
    float minValue;
    float maxValue;
    float defaultValue;
    const char* symbol;  // the name in lowercase, words joined by '_'
    ParamUnit unit;
    bool rounded;      // the engine rounds it to a whole number
    bool logarithmic;  // heard on a logarithmic scale
};

// Row positions of kParamRanges; the stages read their snapshot through these.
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

// An index is valid when, taken as unsigned, it is at most 24: negatives are invalid too.
constexpr bool isValidParam(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(kParamCount);
}

// The values of one block, each cell read exactly once, indexed by ParamId.
using ParamSnapshot = std::array<float, kParamCount>;

// A set of parameters, a bit for each by its ParamId.
using ParamMask = uint32_t;
constexpr ParamMask paramMask(std::initializer_list<ParamId> ids) {
    ParamMask mask = 0;
    for (const ParamId id : ids) mask |= ParamMask{1} << id;
    return mask;
}
inline constexpr ParamMask kAllParams = (ParamMask{1} << kParamCount) - 1;

// The parameters whose values differ between two snapshots, bit for bit, so
// that 0.0 and -0.0 count as different values.
ParamMask differingParams(const ParamSnapshot& a, const ParamSnapshot& b);

// The defaults of every row.
ParamSnapshot defaultSnapshot();

// The value a cell takes when set to value: clamped into the row's range.
// A NaN is not a value any cell takes; callers refuse it first.
inline float clampToRange(int32_t index, float value) {
    const ParamRange& row = kParamRanges[static_cast<std::size_t>(index)];
    if (row.minValue > value) return row.minValue;
    if (row.maxValue < value) return row.maxValue;
    return value;
}

// One lock-free cell per parameter, written by the host from any thread and
// read once per block.
class ParamCells {
public:
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<uint64_t>::is_always_lock_free);

    // Every cell 0.0 until the first init installs the defaults.
    constexpr ParamCells() = default;
    ParamCells(const ParamCells&) = delete;
    ParamCells& operator=(const ParamCells&) = delete;

    void installDefaults();

    // Clamps the value into the row's range; an invalid index or a NaN is ignored.
    void set(int32_t index, float value);
    // The current value; 0.0 for an invalid index.
    float get(int32_t index) const;

    ParamSnapshot snapshot() const;

    // How many writes the cells have had (init's defaults included), so that
    // a block can tell that nothing was set since the last one without
    // reading them all. Acquired after the values it counts were released.
    uint64_t writes() const { return writes_.load(std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, kParamCount> cells_{};
    std::atomic<uint64_t> writes_{0};
};

}  // namespace quorv
