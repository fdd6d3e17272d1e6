// Conversions that several stages make the same way when they derive their
// settings from a block's snapshot and the sample rate.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorv {

// Times in milliseconds become frames as (ms * kMsToSeconds) * sr.
inline constexpr float kMsToSeconds = 0.001f;

// A cutoff in Hz becomes a one-pole coefficient as exp((fc * kMinusTwoPi) / sr).
inline constexpr float kMinusTwoPi = -6.2831855f;

// Converts toward zero like a plain cast, but saturates instead of
// overflowing for the out-of-contract extremes a set-up can meet.
inline int32_t truncToInt(float value) {
    constexpr float kLimit = 2147483648.0f;  // 2^31
    if (!(value > -kLimit)) return std::isnan(value) ? 0 : std::numeric_limits<int32_t>::min();
    if (!(value < kLimit)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// To the nearest whole number, halves away from zero.
inline int32_t roundToInt(float value) { return truncToInt(std::round(value)); }

// Frames between two checks made `rate` times a second: at least one.
inline int32_t checkInterval(float rate, float sr) {
    constexpr float kMinCheckRate = 0.1f;  // checks per second
    const float r = rate > kMinCheckRate ? rate : kMinCheckRate;
    const float q = sr / r;
    return q > 1.0f ? truncToInt(q) : 1;
}

// One frame of a check cadence: counts the counter down and, when it has run
// out, sets it to the interval again. Returns whether the check is due.
inline bool checkDue(int32_t& counter, int32_t interval) {
    counter = counter - 1;
    const bool due = counter <= 0;
    if (due) counter = interval;
    return due;
}

// Frames until the check of a cadence whose counter stands at counter:
// the frame on which checkDue finds it due, 1 being the next.
inline int32_t framesToCheck(int32_t counter) { return counter > 1 ? counter : 1; }

// A count of frames that never comes.
inline constexpr int32_t kNeverFrames = std::numeric_limits<int32_t>::max();

}  // namespace quorv
