// How loud a stereo stream is, as a mastering engineer's meter reads it: its
// integrated loudness (EBU R128, libebur128) and the larger of its two
// channels' sample peaks.
#pragma once

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorv::test {

struct Level {
    double loudnessLufs;
    double peakDbfs;
};

// frames interleaved stereo frames at rate.
inline Level levelOf(const float* stereo, std::size_t frames, unsigned long rate) {
    ebur128_state* meter = ebur128_init(2, rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    EXPECT_NE(meter, nullptr);
    if (meter == nullptr) return {NAN, NAN};
    EXPECT_EQ(ebur128_add_frames_float(meter, stereo, frames), EBUR128_SUCCESS);
    Level level{NAN, NAN};
    EXPECT_EQ(ebur128_loudness_global(meter, &level.loudnessLufs), EBUR128_SUCCESS);
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double channelPeak = 0.0;
        EXPECT_EQ(ebur128_sample_peak(meter, channel, &channelPeak), EBUR128_SUCCESS);
        peak = std::max(peak, channelPeak);
    }
    level.peakDbfs = 20.0 * std::log10(peak);
    ebur128_destroy(&meter);
    return level;
}

}  // namespace quorv::test
