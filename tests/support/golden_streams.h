// The golden streams: definitions of streams to render through the module,
// one a line in a small text file, each with the digest of its output bits.
// A line reads
//
//   name key=value key=value ... digest=0123456789abcdef
//
// with these keys:
//   rate=HZ        the sample rate given to init (any double: 1000 and below fall back)
//   max=N          the largest block given to init (0 and below fall back)
//   frames=N       the stream's length in frames
//   blocks=LIST    block sizes, cycled through ("512", "1,7,64"), or
//                  random:SEED:MIN:MAX for sizes drawn from SEED
//   input=KIND     tones (the default test signal), silence, impulse or subnormal
//   seed=N         the tones' seed (1 unless given)
//   gain=X         every input sample times X
//   silent-from=N  input frames from N on are silent
//   poke=N:VALUE   input frame N is VALUE in both channels (inf, -inf and nan too)
//   sweep=1        before every block one parameter in turn moves through its range
//   reinit=N       init again, parameters included, before frame N
//   caller=ftz     the caller processes with flush-to-zero and denormals-are-zero set
//   SYMBOL=VALUE   a parameter by its lowercase symbol (stutter_amount=1), set after init
//
// The digest is FNV-1a 64 over the output floats' bits, each little-endian.
#pragma once

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "quorvanelith.h"
#include "support/streams.h"

namespace quorv::test {

struct GoldenStream {
    std::string name;
    std::string definition;  // the line without its digest
    double sampleRate = 48000.0;
    int32_t maxBlock = 512;
    int32_t frames = 0;
    std::vector<int32_t> blockSizes{512};
    uint32_t randomBlockSeed = 0;  // nonzero: sizes drawn from [randomMin, randomMax]
    int32_t randomMin = 1, randomMax = 1;
    std::string input = "tones";
    uint32_t seed = 1;
    float gain = 1.0f;
    int32_t silentFrom = -1;
    std::vector<std::pair<int32_t, float>> pokes;
    bool sweep = false;
    int32_t reinitAt = -1;
    bool callerFtz = false;
    std::vector<std::pair<std::string, float>> params;  // by symbol
    std::optional<uint64_t> digest;
};

inline std::string hexDigest(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// A parameter's symbol: its display name in lowercase, spaces as underscores.
inline std::string symbolOf(const char* displayName) {
    std::string symbol;
    for (const char* c = displayName; *c != '\0'; ++c)
        symbol += *c == ' ' ? '_' : static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return symbol;
}

namespace golden_detail {

inline bool parseInt(const std::string& text, int32_t& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

inline bool parseFloat(const std::string& text, float& out) {
    if (text == "inf")
        out = INFINITY;
    else if (text == "-inf")
        out = -INFINITY;
    else if (text == "nan")
        out = NAN;
    else {
        char* end = nullptr;
        out = std::strtof(text.c_str(), &end);
        return !text.empty() && *end == '\0';
    }
    return true;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Fills one key of the stream; false for a key or value it does not know.
inline bool apply(GoldenStream& s, const std::string& key, const std::string& value) {
    if (key == "rate") {
        char* end = nullptr;
        s.sampleRate = std::strtod(value.c_str(), &end);
        return *end == '\0';
    }
    if (key == "max") return parseInt(value, s.maxBlock);
    if (key == "frames") return parseInt(value, s.frames);
    if (key == "blocks") {
        if (value.rfind("random:", 0) == 0) {
            const auto parts = split(value.substr(7), ':');
            int32_t seed = 0;
            if (parts.size() != 3 || !parseInt(parts[0], seed) || !parseInt(parts[1], s.randomMin) ||
                !parseInt(parts[2], s.randomMax) || seed <= 0 || s.randomMin < 1 || s.randomMax < s.randomMin)
                return false;
            s.randomBlockSeed = static_cast<uint32_t>(seed);
            return true;
        }
        s.blockSizes.clear();
        for (const std::string& part : split(value, ',')) {
            int32_t size = 0;
            if (!parseInt(part, size) || size < 1) return false;
            s.blockSizes.push_back(size);
        }
        return !s.blockSizes.empty();
    }
    if (key == "input") {
        s.input = value;
        return value == "tones" || value == "silence" || value == "impulse" || value == "subnormal";
    }
    if (key == "seed") {
        int32_t seed = 0;
        if (!parseInt(value, seed) || seed < 0) return false;
        s.seed = static_cast<uint32_t>(seed);
        return true;
    }
    if (key == "gain") return parseFloat(value, s.gain);
    if (key == "silent-from") return parseInt(value, s.silentFrom);
    if (key == "poke") {
        const auto parts = split(value, ':');
        int32_t frame = 0;
        float sample = 0.0f;
        if (parts.size() != 2 || !parseInt(parts[0], frame) || !parseFloat(parts[1], sample)) return false;
        s.pokes.emplace_back(frame, sample);
        return true;
    }
    if (key == "sweep") return (s.sweep = value == "1");
    if (key == "reinit") return parseInt(value, s.reinitAt);
    if (key == "caller") return (s.callerFtz = value == "ftz");
    if (key == "digest") {
        char* end = nullptr;
        const unsigned long long digest = std::strtoull(value.c_str(), &end, 16);
        if (value.size() != 16 || *end != '\0') return false;
        s.digest = digest;
        return true;
    }
    float number = 0.0f;
    if (!parseFloat(value, number)) return false;
    s.params.emplace_back(key, number);  // checked against the module's symbols when rendered
    return true;
}

}  // namespace golden_detail

// The streams of a golden file, in file order; error names the first line it cannot read.
inline std::vector<GoldenStream> readGoldenFile(const std::string& path, std::string& error) {
    std::vector<GoldenStream> streams;
    std::ifstream file(path);
    if (!file) {
        error = "cannot open " + path;
        return streams;
    }
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        GoldenStream s;
        if (!(words >> s.name) || s.name[0] == '#') continue;
        std::string word;
        s.definition = s.name;
        while (words >> word) {
            const auto equals = word.find('=');
            if (equals == std::string::npos ||
                !golden_detail::apply(s, word.substr(0, equals), word.substr(equals + 1))) {
                error = path + ":" + std::to_string(lineNumber) + ": cannot read '" + word + "'";
                return {};
            }
            if (word.rfind("digest=", 0) != 0) s.definition += " " + word;
        }
        if (s.frames <= 0) {
            error = path + ":" + std::to_string(lineNumber) + ": no frames=";
            return {};
        }
        streams.push_back(std::move(s));
    }
    return streams;
}

inline std::vector<float> goldenInput(const GoldenStream& s) {
    std::vector<float> audio;
    if (s.input == "tones") {
        audio = testSignal(s.frames, s.seed);
    } else {
        audio.assign(2 * static_cast<std::size_t>(s.frames), 0.0f);
        if (s.input == "impulse") audio[0] = audio[1] = 1.0f;
        if (s.input == "subnormal")
            for (std::size_t i = 0; i < audio.size(); ++i)
                audio[i] = (i % 3 == 0 ? -1.0f : 1.0f) * static_cast<float>(1 + i % 97) * 1e-42f;
    }
    if (s.gain != 1.0f)
        for (float& x : audio) x = x * s.gain;
    if (s.silentFrom >= 0)
        for (std::size_t i = 2 * static_cast<std::size_t>(s.silentFrom); i < audio.size(); ++i)
            audio[i] = 0.0f;
    for (const auto& [frame, value] : s.pokes)
        if (frame >= 0 && frame < s.frames)
            audio[2 * static_cast<std::size_t>(frame)] = audio[2 * static_cast<std::size_t>(frame) + 1] =
                value;
    return audio;
}

inline uint64_t fnv1a(const std::vector<float>& audio) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (float x : audio) {
        const uint32_t bits = bitsOf(x);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xFFu;
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

// Cuts a stream into its blocks: the sizes cycled or drawn, never past the
// end, and a block always ends where the stream re-initialises.
class BlockPlan {
public:
    explicit BlockPlan(const GoldenStream& s) : s_(s), random_(s.randomBlockSeed) {}

    int32_t next(int32_t done) {
        int32_t size;
        if (s_.randomBlockSeed != 0) {
            random_ = random_ * 1664525u + 1013904223u;
            const auto span = static_cast<uint32_t>(s_.randomMax - s_.randomMin + 1);
            size = s_.randomMin + static_cast<int32_t>((random_ >> 8) % span);
        } else {
            size = s_.blockSizes[index_++ % s_.blockSizes.size()];
        }
        if (s_.reinitAt > done && size > s_.reinitAt - done) size = s_.reinitAt - done;
        return size < s_.frames - done ? size : s_.frames - done;
    }

private:
    const GoldenStream& s_;
    uint32_t random_;
    std::size_t index_ = 0;
};

// A stream rendered through a target, a block at a time, so that several can
// run interleaved. A target is anything with the module's calls:
//   int32_t init(double sampleRate, int32_t maxBlock)
//   void setParam(int32_t index, float value)
//   void process(float* frames, int32_t count)
//   ParamInfo paramInfo(int32_t index)
template <class Target>
class GoldenRender {
public:
    GoldenRender(Target& target, const GoldenStream& s)
        : target_(target), s_(s), plan_(s), audio_(goldenInput(s)) {
        for (int32_t i = 0; i < 25; ++i) infos_.push_back(target.paramInfo(i));
        for (const auto& [symbol, value] : s.params) {
            int32_t found = -1;
            for (int32_t i = 0; i < 25; ++i)
                if (symbolOf(infos_[static_cast<std::size_t>(i)].name) == symbol) found = i;
            if (found < 0) error_ = s.name + ": no parameter '" + symbol + "'";
            indices_.push_back(found);
        }
        if (error_.empty()) start();
    }

    bool done() const { return done_ >= s_.frames || !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::vector<float>& output() const { return audio_; }
    uint64_t digest() const { return fnv1a(audio_); }

    // The next block, with what the stream does before it.
    void step() {
        if (done()) return;
        if (done_ == s_.reinitAt) start();
        const int32_t count = plan_.next(done_);
        if (s_.sweep) {
            // Parameter k mod 25 moves to a point of its range picked by
            // integer steps, so that every platform picks the same value.
            const auto index = static_cast<int32_t>(block_ % 25u);
            const ParamInfo& info = infos_[static_cast<std::size_t>(index)];
            const float share = static_cast<float>((block_ * 40503u) & 1023u) / 1023.0f;
            target_.setParam(index, info.minValue + (info.maxValue - info.minValue) * share);
        }
        float* const frames = audio_.data() + 2 * static_cast<std::size_t>(done_);
        if (s_.callerFtz) {
            const unsigned saved = _mm_getcsr();
            _mm_setcsr(saved | 0x8040u);  // flush-to-zero and denormals-are-zero
            target_.process(frames, count);
            _mm_setcsr(saved);
        } else {
            target_.process(frames, count);
        }
        done_ += count;
        ++block_;
    }

    void run() {
        while (!done()) step();
    }

private:
    void start() {
        if (target_.init(s_.sampleRate, s_.maxBlock) != 1) error_ = s_.name + ": init failed";
        for (std::size_t p = 0; p < indices_.size(); ++p) target_.setParam(indices_[p], s_.params[p].second);
    }

    Target& target_;
    const GoldenStream& s_;
    BlockPlan plan_;
    std::vector<float> audio_;
    std::vector<ParamInfo> infos_;
    std::vector<int32_t> indices_;
    std::string error_;
    int32_t done_ = 0;
    uint32_t block_ = 0;
};

}  // namespace quorv::test
