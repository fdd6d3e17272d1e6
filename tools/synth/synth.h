// What the built-in test signals are mixed with: a fixed noise sequence, a
// mixer that adds panned voices into a stereo buffer, and the scaling of the
// finished mix to a peak. Everything in double precision and the same on
// every machine: nothing depends on a clock or a library's random numbers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv::synth {

inline constexpr double kPi = 3.14159265358979323846;

// A fixed noise sequence, uniform in [-1, 1).
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) * (2.0 / 16777216.0) - 1.0;
    }

private:
    uint32_t state_;
};

// Interleaved stereo frames at a sample rate, voices added into them.
class Mixer {
public:
    Mixer(std::vector<double>& stereo, int sampleRate) : stereo_(stereo), rate_(sampleRate) {}

    // Adds f(t) from start for seconds, t in seconds since the start, with a
    // constant-power pan (-1 left .. 1 right).
    template <typename F>
    void add(double startSeconds, double seconds, double pan, F f) {
        const auto frames = static_cast<int64_t>(stereo_.size() / 2);
        const auto first = static_cast<int64_t>(std::llround(startSeconds * rate_));
        const int64_t last = std::min(frames, first + static_cast<int64_t>(std::llround(seconds * rate_)));
        const double left = std::sqrt(0.5 * (1.0 - pan)), right = std::sqrt(0.5 * (1.0 + pan));
        for (int64_t i = first; i < last; ++i) {
            const double value = f(static_cast<double>(i - first) / rate_);
            stereo_[static_cast<std::size_t>(2 * i)] += left * value;
            stereo_[static_cast<std::size_t>(2 * i + 1)] += right * value;
        }
    }

private:
    std::vector<double>& stereo_;
    int rate_;
};

// The mix as floats with its largest magnitude at peak; silence stays silence.
inline std::vector<float> scaledToPeak(const std::vector<double>& stereo, double peak) {
    double largest = 0.0;
    for (double value : stereo) largest = std::max(largest, std::fabs(value));
    const double scale = largest > 0.0 ? peak / largest : 0.0;
    std::vector<float> out(stereo.size());
    for (std::size_t i = 0; i < stereo.size(); ++i) out[i] = static_cast<float>(stereo[i] * scale);
    return out;
}

}  // namespace quorv::synth
