// The dry input, delayed by as many frames as the wet path takes, so that
// dry and wet meet in time at every mix. A stereo history of those frames,
// interleaved, passed on piece by piece by copies alone, so that it costs
// next to nothing where no dry is mixed in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/tape_delay.h"

namespace quorv::plugin {

// The frames the wet path runs behind its input at a rate the engine plays:
// the tape's fixed delay, which its warble, flutter and drift swing about.
// Hosts are told it as the plugins' latency.
inline int32_t wetPathFrames(double sampleRate) {
    return static_cast<int32_t>(std::lround((TapeDelay::kBaseDelayMs * 0.001) * sampleRate));
}

// Whether a mix hears the dry at all: at 1 nothing of it is mixed in, and the
// output is the library's to the bit.
inline bool mixesDry(float mix) { return mix != 1.0f; }

class DryDelay {
public:
    // For pieces of at most maxPiece frames; allocates, so not on the audio thread.
    DryDelay(int32_t frames, int32_t maxPiece)
        : history_(2 * static_cast<std::size_t>(frames), 0.0f),
          delayed_(2 * static_cast<std::size_t>(maxPiece)) {}

    int32_t frames() const { return static_cast<int32_t>(history_.size() / 2); }

    // Silence, as when the stream starts.
    void clear() { std::fill(history_.begin(), history_.end(), 0.0f); }

    // Takes a piece of count interleaved frames; returns it delayed, as
    // interleaved frames valid until the next call.
    const float* pass(const float* input, int32_t count) {
        const auto held = static_cast<std::ptrdiff_t>(history_.size());
        const auto piece = 2 * static_cast<std::ptrdiff_t>(count);
        float* const history = history_.data();
        float* const delayed = delayed_.data();
        if (piece >= held) {
            std::copy_n(history, held, delayed);
            std::copy_n(input, piece - held, delayed + held);
            std::copy_n(input + (piece - held), held, history);
        } else {
            std::copy_n(history, piece, delayed);
            std::copy(history + piece, history + held, history);
            std::copy_n(input, piece, history + (held - piece));
        }
        return delayed;
    }

private:
    std::vector<float> history_;  // the last frames passed, oldest first
    std::vector<float> delayed_;
};

}  // namespace quorv::plugin
