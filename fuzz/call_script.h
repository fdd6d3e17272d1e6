// The fuzz input format: a script of calls a host makes to the module's eight
// functions, or to engine instances. It begins with a budget byte (kLongRun
// and above: a long script, which may process up to kLongRunFrames; below
// it: up to kShortRunFrames). Each call is then an opcode byte followed by
// its arguments. A script that runs out of bytes ends; argument bytes
// missing at the end read as zero.
//
// Arguments that a hostile host would pick from a short list of nasty values
// (NaN, infinities, subnormals, the bounds of the ranges) are a selector byte:
// below the size of the value table it picks an entry; kRawChoice reads the
// raw bits that follow; every other selector picks a cheap, ordinary value
// (a low sample rate, a small block, a valid index, a point of the range),
// so that most scripts are quick and still reach every setting, and the
// expensive ones stay possible but rare. The reader and the seed writer
// share this file, so the seeds in fuzz/corpus always speak the format the
// fuzz targets read.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace quorv::fuzz {

// The calls of a script. An engine script sends them to one of several
// engines, the slot opcode / kCount; there GetInfo puts a new engine in the
// slot, Shutdown releases it, and GetParamInfo and GetParamCount do nothing.
enum class Op : uint8_t {
    Init,           // rate (double choice), maxBlock (int choice)
    SetParam,       // index (index choice), value (value choice)
    GetParam,       // index (index choice)
    GetParamInfo,   // index (index choice), record byte (odd: null)
    GetInfo,        // record byte (odd: null)
    GetParamCount,  //
    Process,        // address byte (odd: null), count (count choice), signal, caller FP mode byte
    Shutdown,       //
    kCount
};

// The calls of a plugin script, to the instance in slot opcode / kCount. A
// connection's target byte t: t % 3 == 0 none, 1 audio buffer t / 3, 2
// control cell t / 3 (audio ports never take a cell).
enum class PluginCall : uint8_t {
    Instantiate,  // rate (double choice)
    Connect,      // port byte, target byte
    Activate,     //
    Deactivate,   //
    Run,          // frames (count choice, folded into the host's buffers)
    SetControl,   // cell byte, value choice
    FillBuffer,   // buffer byte, signal
    Cleanup,      //
    kCount
};

inline constexpr double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kDoubleInf = std::numeric_limits<double>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// Sample rates a host might hand over, sane and not.
inline constexpr std::array<double, 24> kRates = {
    48000.0,
    44100.0,
    8000.0,
    22050.0,
    88200.0,
    96000.0,
    192000.0,
    384000.0,
    1000.5,
    1000.0,
    1001.0,
    0.0,
    -0.0,
    -48000.0,
    kDoubleNaN,
    -kDoubleNaN,
    kDoubleInf,
    -kDoubleInf,
    1e9,
    1.3e9,
    1e300,
    DBL_MAX,
    4.9406564584124654e-324,
    1e6,
};

// Largest block sizes, including the ones init replaces and refuses.
inline constexpr std::array<int32_t, 13> kMaxBlocks = {
    512, 0, -1, 1, 64, 4096, 8192, 1 << 20, INT32_MAX, INT32_MAX - 86400, INT32_MIN, 256, 1024,
};
// The selector that reads raw bits instead of a table entry or an ordinary value.
inline constexpr uint8_t kRawChoice = 0xFF;

// Frames one script may process and inits it may make, and the budget byte
// that makes a script long.
inline constexpr int64_t kShortRunFrames = 4096;
inline constexpr int64_t kLongRunFrames = int64_t{1} << 14;
inline constexpr int kShortRunInits = 8;
inline constexpr int kLongRunInits = 16;
inline constexpr uint8_t kLongRun = 0xF0;

struct Budget {
    int64_t frames;
    int inits;
};

// An ordinary selector s, the k-th of n past a table, as a share in [0, 1].
inline double ordinaryShare(uint8_t s, std::size_t tableSize) {
    const double n = static_cast<double>(kRawChoice - tableSize - 1);
    return n > 0.0 ? static_cast<double>(s - tableSize) / n : 0.0;
}

// Parameter indices: every valid one, then invalid ones.
inline constexpr int32_t kValidIndices = 25;
inline constexpr std::array<int32_t, 6> kInvalidIndices = {25, -1, INT32_MIN, INT32_MAX, 26, -25};
inline constexpr uint8_t kInvalidIndexEnd = kValidIndices + kInvalidIndices.size();

// Values for a parameter or a sample. kFractionOfRange is no value: the next
// byte t places the value at t / 255 of the way through a range (a parameter's
// row, or [-1, 1] for a sample), so that scripts reach every setting.
inline constexpr std::array<float, 26> kValues = {
    0.0f,    -0.0f,  1.0f, -1.0f, 0.5f,        kNaN,  -kNaN, kInf,  -kInf, FLT_MAX,  -FLT_MAX, FLT_MIN,
    1e-45f,  // the smallest subnormal
    -1e-45f, 1e-39f, 1e6f, -1e6f, 1.000001e6f, 3e38f, 4.0f,  -4.0f, 1e-7f, 20000.0f, 200.0f,   0.95f,   1.5f,
};
inline constexpr uint8_t kFractionOfRange = kValues.size();

// Frame counts of a processing call. Counts above kMaxBlockFrames with a real
// address are folded into 1 .. kMaxBlockFrames, since the block must exist.
inline constexpr int32_t kMaxBlockFrames = 8192;
inline constexpr std::array<int32_t, 14> kCounts = {
    1, 2, 7, 64, 512, 513, 1024, 4096, 8192, 0, -1, -512, INT32_MIN, INT32_MAX,
};

// How a block's samples are made.
enum class Signal : uint8_t {
    Silence,
    Constant,  // value choice
    Noise,     // amplitude (value choice), seed byte
    Raw,       // length byte n, then 4n bytes of float bits, repeated over the block
    kCount
};
// After the signal: a byte n, then n % kMaxSpikes spikes, each a 16-bit sample
// position (modulo the block) and a value choice.
inline constexpr uint8_t kMaxSpikes = 8;

// The caller's floating-point mode around a processing call: bit 0 sets
// flush-to-zero, bit 1 denormals-are-zero, bits 2-3 the rounding mode (bit 4
// of the same byte places the block, see ProcessCall).
inline constexpr unsigned kDefaultMxcsr = 0x1F80u;
inline unsigned callerMxcsr(uint8_t mode) {
    unsigned csr = kDefaultMxcsr;
    if (mode & 1u) csr |= 0x8000u;
    if (mode & 2u) csr |= 0x0040u;
    csr |= static_cast<unsigned>((mode >> 2) & 3u) << 13;
    return csr;
}

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    template <typename T>
    T raw() {
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    uint16_t u16() { return raw<uint16_t>(); }

    // The budget byte at the start of a script.
    Budget budget() {
        return byte() >= kLongRun ? Budget{kLongRunFrames, kLongRunInits}
                                  : Budget{kShortRunFrames, kShortRunInits};
    }

    // Ordinary rates lie between 1000.25 and 24 kHz, spaced geometrically,
    // none of them whole: buffers stay small and every event comes soon.
    double rate() {
        const uint8_t s = byte();
        if (s < kRates.size()) return kRates[s];
        if (s == kRawChoice) return raw<double>();
        return 1000.25 * std::pow(24.0, ordinaryShare(s, kRates.size()));
    }

    // Ordinary largest blocks: 1 frame and up.
    int32_t maxBlock() {
        const uint8_t s = byte();
        if (s < kMaxBlocks.size()) return kMaxBlocks[s];
        if (s == kRawChoice) return raw<int32_t>();
        return s - static_cast<int32_t>(kMaxBlocks.size()) + 1;
    }

    // Ordinary indices are the valid ones again.
    int32_t index() {
        const uint8_t s = byte();
        if (s < kValidIndices) return s;
        if (s < kInvalidIndexEnd) return kInvalidIndices[s - kValidIndices];
        if (s == kRawChoice) return raw<int32_t>();
        return (s - kInvalidIndexEnd) % kValidIndices;
    }

    // kFractionOfRange and a byte t: t / 255 of the way through the range;
    // an ordinary selector: its own point of the range.
    float value(float low, float high) {
        const uint8_t s = byte();
        if (s < kValues.size()) return kValues[s];
        if (s == kRawChoice) return raw<float>();
        const float t = s == kFractionOfRange ? static_cast<float>(byte()) / 255.0f
                                              : static_cast<float>(ordinaryShare(s, kFractionOfRange + 1u));
        return low + (high - low) * t;
    }

    // Ordinary counts: 1 frame and up.
    int32_t count() {
        const uint8_t s = byte();
        if (s < kCounts.size()) return kCounts[s];
        if (s == kRawChoice) return raw<int32_t>();
        return s - static_cast<int32_t>(kCounts.size()) + 1;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Builds scripts for the seed corpus.
class Writer {
public:
    explicit Writer(bool longRun = false) { put(longRun ? kLongRun : 0); }

    const std::string& bytes() const { return out_; }

    // An opcode of an engine script: the call, for engine slot `slot`.
    Writer& on(uint8_t slot) {
        slot_ = slot;
        return *this;
    }

    Writer& init(uint8_t rateChoice, uint8_t blockChoice) {
        return op(Op::Init).put(rateChoice).put(blockChoice);
    }
    Writer& initRaw(double rate, int32_t maxBlock) {
        return op(Op::Init).put(kRawChoice).putRaw(rate).put(kRawChoice).putRaw(maxBlock);
    }
    Writer& setParam(uint8_t indexChoice, uint8_t valueChoice) {
        return op(Op::SetParam).put(indexChoice).put(valueChoice);
    }
    Writer& setParamFraction(uint8_t index, uint8_t t) {
        return op(Op::SetParam).put(index).put(kFractionOfRange).put(t);
    }
    Writer& setParamRaw(uint8_t indexChoice, float value) {
        return op(Op::SetParam).put(indexChoice).put(kRawChoice).putRaw(value);
    }
    Writer& getParam(uint8_t indexChoice) { return op(Op::GetParam).put(indexChoice); }
    Writer& getParamRaw(int32_t index) { return op(Op::GetParam).put(kRawChoice).putRaw(index); }
    Writer& getParamInfo(uint8_t indexChoice, bool null) {
        return op(Op::GetParamInfo).put(indexChoice).put(null);
    }
    Writer& getInfo(bool null) { return op(Op::GetInfo).put(null); }
    // A call of a plugin script.
    Writer& call(PluginCall c) {
        return put(
            static_cast<uint8_t>(static_cast<uint8_t>(c) + slot_ * static_cast<uint8_t>(PluginCall::kCount)));
    }
    Writer& renewEngine() { return op(Op::GetInfo); }
    Writer& getParamCount() { return op(Op::GetParamCount); }
    Writer& shutdown() { return op(Op::Shutdown); }

    // A processing call; the signal bytes follow through the signal helpers below.
    Writer& process(bool null, uint8_t countChoice) { return op(Op::Process).put(null).put(countChoice); }
    Writer& processFrames(int32_t frames) { return op(Op::Process).put(0).put(kRawChoice).putRaw(frames); }
    Writer& silence() { return put(static_cast<uint8_t>(Signal::Silence)); }
    Writer& constant(uint8_t valueChoice) {
        return put(static_cast<uint8_t>(Signal::Constant)).put(valueChoice);
    }
    Writer& noise(uint8_t amplitudeT, uint8_t seed) {
        return put(static_cast<uint8_t>(Signal::Noise)).put(kFractionOfRange).put(amplitudeT).put(seed);
    }
    Writer& noiseOf(uint8_t amplitudeChoice, uint8_t seed) {
        return put(static_cast<uint8_t>(Signal::Noise)).put(amplitudeChoice).put(seed);
    }
    // Spikes: (position, value choice) pairs, then the caller's FP mode.
    Writer& spikes(std::initializer_list<std::pair<uint16_t, uint8_t>> list, uint8_t fpMode = 0) {
        put(static_cast<uint8_t>(list.size()));
        for (const auto& [position, valueChoice] : list) putRaw(position).put(valueChoice);
        return put(fpMode);
    }
    Writer& noSpikes(uint8_t fpMode = 0) { return spikes({}, fpMode); }

    Writer& put(uint8_t b) {
        out_.push_back(static_cast<char>(b));
        return *this;
    }
    template <typename T>
    Writer& putRaw(T value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof bytes);
        out_.append(bytes, sizeof bytes);
        return *this;
    }

private:
    Writer& op(Op o) {
        return put(static_cast<uint8_t>(static_cast<uint8_t>(o) + slot_ * static_cast<uint8_t>(Op::kCount)));
    }
    std::string out_;
    uint8_t slot_ = 0;
};

}  // namespace quorv::fuzz
