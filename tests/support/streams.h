// Small helpers for tests that run streams of audio through the module.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorvanelith.h"

namespace quorv::test {

// A deterministic stereo test signal: two detuned tones with a noisy edge,
// never silent, within [-0.9, 0.9].
inline std::vector<float> testSignal(int32_t frames, uint32_t seed = 1) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    uint32_t x = seed * 2654435761u + 1u;
    float phaseL = 0.0f, phaseR = 0.25f;
    for (int32_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        const float noise = static_cast<float>(x >> 8) * (1.0f / 16777216.0f) - 0.5f;
        phaseL += 0.0123f;
        phaseR += 0.0071f;
        if (phaseL >= 1.0f) phaseL -= 1.0f;
        if (phaseR >= 1.0f) phaseR -= 1.0f;
        const float triL = 4.0f * (phaseL < 0.5f ? phaseL : 1.0f - phaseL) - 1.0f;
        const float triR = 4.0f * (phaseR < 0.5f ? phaseR : 1.0f - phaseR) - 1.0f;
        out[2 * i] = 0.6f * triL + 0.3f * noise;
        out[2 * i + 1] = 0.6f * triR - 0.3f * noise;
    }
    return out;
}

// Processes the stream in place, in consecutive blocks whose sizes cycle
// through blockSizes, by processor's process(frames, count) or, without
// one, through the exported function.
template <class Processor>
void processInBlocks(std::vector<float>& stream, const std::vector<int32_t>& blockSizes,
                     Processor& processor) {
    const auto frames = static_cast<int32_t>(stream.size() / 2);
    std::size_t next = 0;
    for (int32_t done = 0; done < frames;) {
        int32_t count = blockSizes[next++ % blockSizes.size()];
        if (count > frames - done) count = frames - done;
        processor.process(stream.data() + 2 * static_cast<std::size_t>(done), count);
        done += count;
    }
}

struct ExportedProcess {
    void process(float* frames, int32_t count) { wexo_mod_process(frames, count); }
};

inline void processInBlocks(std::vector<float>& stream, const std::vector<int32_t>& blockSizes) {
    ExportedProcess exported;
    processInBlocks(stream, blockSizes, exported);
}

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Index of the first float whose bits differ, or -1 when the streams are identical.
inline int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i])) return static_cast<int64_t>(i);
    return -1;
}

// Where two renders first differ, for a message; "" when they are the same bits.
inline std::string difference(const std::vector<float>& got, const std::vector<float>& expected) {
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " samples against " + std::to_string(expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (bitsOf(got[i]) != bitsOf(expected[i]))
            return "frame " + std::to_string(i / 2) + " channel " + std::to_string(i % 2) + ": " +
                   std::to_string(got[i]) + " against " + std::to_string(expected[i]);
    return "";
}

}  // namespace quorv::test
