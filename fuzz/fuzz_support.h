// What the fuzz targets share: failing loudly, tracing a script, guarded
// records, the blocks a script asks for and the checks on what comes back.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "call_script.h"

namespace quorv::fuzz {

inline constexpr int32_t kParamCount = 25;
inline constexpr float kOutputLimit = 4.0f;
inline constexpr float kTrustedMagnitude = 1e6f;

// A sample rate such as 1e9 fits a 32-bit frame count and init would take
// gigabytes for it. Sizes above this budget are sent down init's refusal path
// instead (an infinite rate, which init refuses without allocating), so the
// target's memory stays bounded and inputs quick; every rate up to about
// 3.4 MHz is used as given.
inline constexpr int64_t kBufferBudgetBytes = int64_t{64} << 20;

inline bool gTrace = false;  // QUORVANELITH_FUZZ_TRACE prints every call of a script

inline void trace(const char* format, ...) {
    if (!gTrace) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "module fault: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline void mixInto(uint64_t& digest, uint32_t value) {
    digest = (digest ^ value) * 0x100000001B3ull;  // FNV-1a over words
}

// A record with guard bytes on both sides, to see writes past its ends.
template <typename Record>
class Guarded {
public:
    Guarded() {
        for (std::size_t i = 0; i < sizeof bytes_; ++i) bytes_[i] = pattern(i);
    }
    Record* record() { return reinterpret_cast<Record*>(bytes_ + kGuard); }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != pattern(i) ||
                bytes_[kGuard + sizeof(Record) + i] != pattern(kGuard + sizeof(Record) + i))
                return false;
        return true;
    }
    bool recordUntouched() const {
        for (std::size_t i = kGuard; i < kGuard + sizeof(Record); ++i)
            if (bytes_[i] != pattern(i)) return false;
        return true;
    }
    const unsigned char* recordBytes() const { return bytes_ + kGuard; }

private:
    static constexpr std::size_t kGuard = 16;
    static unsigned char pattern(std::size_t i) { return static_cast<unsigned char>(0xA5u ^ (i * 29u)); }
    alignas(16) unsigned char bytes_[kGuard + sizeof(Record) + kGuard];
};

// A text field holds a non-empty text and zero bytes up to its end.
template <std::size_t N>
bool isPaddedText(const char (&field)[N], const char* expected) {
    const std::size_t length = strnlen(field, N);
    if (length == 0 || length == N) return false;
    if (expected != nullptr && std::strcmp(field, expected) != 0) return false;
    for (std::size_t i = length; i < N; ++i)
        if (field[i] != 0) return false;
    return true;
}

// The bytes of audio buffers init takes for these arguments, or -1 when the
// sizes do not fit a signed 32-bit frame count and init must refuse them.
inline int64_t bufferBytes(double sampleRate, int32_t maxBlock) {
    const double rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
    const int64_t block = maxBlock <= 0 ? 512 : maxBlock;
    int64_t bytes = 0;
    for (const double seconds : {1.8, 0.6}) {
        const double frames = std::ceil(seconds * rate);
        if (!(frames <= INT32_MAX)) return -1;
        const int64_t capacity = static_cast<int64_t>(frames) + block + 64;
        if (capacity > INT32_MAX) return -1;
        bytes += capacity * 2 * static_cast<int64_t>(sizeof(float));
    }
    return bytes;
}

// An init's arguments as a script gives them, with sizes beyond the memory
// budget turned into a rate init refuses.
struct InitCall {
    double rate;
    int32_t maxBlock;
    int64_t bytes;  // -1: init must refuse

    static InitCall read(Reader& in) {
        InitCall call{in.rate(), in.maxBlock(), 0};
        call.bytes = bufferBytes(call.rate, call.maxBlock);
        if (call.bytes > kBufferBudgetBytes) {
            trace("init(%.17g, %d) would take %lld bytes: refused instead\n", call.rate, call.maxBlock,
                  static_cast<long long>(call.bytes));
            call.rate = kDoubleInf;
            call.bytes = -1;
        }
        return call;
    }
};

// The loops over every sample are kept out of the coverage instrumentation:
// the fuzzer learns nothing from them, and tracing their comparisons would
// cost more than the module's own work.
#define QUORV_NO_COVERAGE __attribute__((no_sanitize("coverage")))

QUORV_NO_COVERAGE inline void fillNoise(std::vector<float>& block, float amplitude, uint32_t x) {
    for (float& sample : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float u = static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;  // [-1, 1)
        sample = amplitude * u;
    }
}

QUORV_NO_COVERAGE inline void fillRepeating(std::vector<float>& block, const std::vector<float>& pattern) {
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = pattern.empty() ? 0.0f : pattern[i % pattern.size()];
}

QUORV_NO_COVERAGE inline bool allModerate(const float* samples, std::size_t n) {
    bool moderate = true;
    for (std::size_t i = 0; i < n; ++i) moderate = moderate && std::fabs(samples[i]) <= kTrustedMagnitude;
    return moderate;
}

// The largest finite magnitude among n samples; 0 for none.
QUORV_NO_COVERAGE inline float largestFinite(const float* samples, std::size_t n) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(samples[i])) largest = std::max(largest, std::fabs(samples[i]));
    return largest;
}

struct OutputScan {
    bool bounded = true;  // every sample within [-limit, limit] or NaN
    bool anyNaN = false;
};

QUORV_NO_COVERAGE inline OutputScan scanOutput(const float* samples, std::size_t n, uint64_t& digest,
                                               float limit = kOutputLimit) {
    OutputScan scan;
    for (std::size_t i = 0; i < n; ++i) {
        const float out = samples[i];
        if (std::isnan(out))
            scan.anyNaN = true;
        else if (!(out >= -limit && out <= limit))
            scan.bounded = false;
        mixInto(digest, bitsOf(out));
    }
    return scan;
}

// A processing call as a script gives it: a real block or none, its count,
// its samples and the caller's floating-point mode. Bit 4 of the mode byte
// starts the block one float into its storage: a host's block need only be
// aligned for floats.
struct ProcessCall {
    bool null;
    int32_t count;   // as passed
    int32_t frames;  // what a real block holds: long counts folded into range
    std::vector<float> storage;
    std::span<float> block;
    unsigned callerMode;

    static ProcessCall read(Reader& in) {
        ProcessCall call;
        call.null = in.byte() & 1u;
        call.count = in.count();
        call.frames = call.count > kMaxBlockFrames ? (call.count - 1) % kMaxBlockFrames + 1 : call.count;
        std::vector<float> samples(2 * static_cast<std::size_t>(call.frames > 0 ? call.frames : 1), 0.5f);
        fillSignal(in, samples);
        const uint8_t mode = in.byte();
        call.callerMode = callerMxcsr(mode);
        const std::size_t offset = (mode >> 4) & 1u;
        call.storage.assign(samples.size() + offset, 0.0f);
        std::copy(samples.begin(), samples.end(), call.storage.begin() + static_cast<std::ptrdiff_t>(offset));
        call.block = std::span<float>(call.storage.data() + offset, samples.size());
        return call;
    }

    // The count the call passes with its real block.
    int32_t passed() const { return frames > 0 ? frames : count; }

    static void fillSignal(Reader& in, std::vector<float>& block) {
        const std::size_t n = block.size();
        switch (static_cast<Signal>(in.byte() % static_cast<uint8_t>(Signal::kCount))) {
            case Signal::Silence:
                std::fill(block.begin(), block.end(), 0.0f);
                break;
            case Signal::Constant:
                std::fill(block.begin(), block.end(), in.value(-1.0f, 1.0f));
                break;
            case Signal::Noise: {
                const float amplitude = in.value(0.0f, 1.0f);
                fillNoise(block, amplitude, 0x9E3779B9u ^ in.byte());
                break;
            }
            case Signal::Raw: {
                std::vector<float> pattern(in.byte());
                for (float& x : pattern) x = in.raw<float>();
                fillRepeating(block, pattern);
                break;
            }
            case Signal::kCount:
                break;
        }
        const int spikes = in.byte() % kMaxSpikes;
        for (int s = 0; s < spikes; ++s) {
            const std::size_t position = in.u16() % n;
            block[position] = in.value(-1.0f, 1.0f);
        }
    }
};

// Runs a call in the caller's floating-point mode and checks that the mode
// comes back from it, status flags aside.
template <class Call>
void inCallerMode(unsigned callerMode, Call&& call) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(callerMode);
    call();
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    check((after & ~0x3Fu) == (callerMode & ~0x3Fu), "caller's floating-point mode lost");
}

}  // namespace quorv::fuzz
