// The shipped library gives the same bits on Linux and on Windows: long, busy
// streams rendered through it, loaded the way a host loads it, each reduced to
// one FNV-1a 64 digest of its output bits. The Linux run records its digests
// in the file named by QUORVANELITH_DIGESTS_OUT; the Windows run, under wine,
// records its own the same way and compares them with the Linux ones, from the
// file named by QUORVANELITH_DIGESTS_EXPECTED.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "module_host.h"
#include "support/streams.h"

using quorv::host::LoadedModule;
using quorv::host::ModuleFunctions;

namespace {

using Settings = std::vector<std::pair<const char*, float>>;
using Digests = std::map<std::string, uint64_t>;

// Every stage at work: a capture at each stutter check and a dropout at each
// dropout check, dense crackle, coarse words held over three frames, a hard
// driven clipper, and a delay line swinging through its whole range.
const Settings kBusy = {
    {"Stutter Amount", 1.0f},      {"Stutter Rate", 12.0f},
    {"Stutter Repeats", 5.0f},     {"Dropout Amount", 1.0f},
    {"Dropout Rate", 20.0f},       {"Dropout Length", 40.0f},
    {"Crackle Density", 200.0f},   {"Crackle Intensity", 1.0f},
    {"Noise Floor", 0.3f},         {"Bitcrush Bits", 6.5f},
    {"Sample Hold", 3.0f},         {"Distortion Drive", 0.7f},
    {"Warble Depth", 15.0f},       {"Warble Rate", 8.0f},
    {"Flutter Amount", 1.0f},      {"Pitch Drift", 1.0f},
    {"Ghost Echo Mix", 0.8f},      {"Ghost Echo Time", 90.0f},
    {"Ghost Echo Feedback", 0.9f}, {"Lowpass Muffle", 3000.0f},
    {"Highpass Rumble", 150.0f},   {"Mix", 0.85f},
    {"Output Gain", 1.6f},
};

// The far ends of the ranges: the longest slices and echo, one-bit words, the
// longest hold, full drive and gain, the tightest filters.
const Settings kExtreme = {
    {"Stutter Amount", 1.0f},     {"Stutter Rate", 20.0f},        {"Stutter Length", 500.0f},
    {"Stutter Repeats", 8.0f},    {"Dropout Amount", 1.0f},       {"Dropout Rate", 20.0f},
    {"Dropout Length", 300.0f},   {"Crackle Density", 200.0f},    {"Crackle Intensity", 1.0f},
    {"Noise Floor", 1.0f},        {"Bitcrush Bits", 1.0f},        {"Sample Hold", 40.0f},
    {"Distortion Drive", 1.0f},   {"Warble Depth", 15.0f},        {"Warble Rate", 0.05f},
    {"Flutter Amount", 1.0f},     {"Pitch Drift", 1.0f},          {"Ghost Echo Mix", 1.0f},
    {"Ghost Echo Time", 1500.0f}, {"Ghost Echo Feedback", 0.95f}, {"Ghost Echo Darken", 1.0f},
    {"Lowpass Muffle", 200.0f},   {"Highpass Rumble", 2000.0f},   {"Output Gain", 2.0f},
};

struct Stream {
    const char* name;
    double sampleRate;
    int32_t maxBlock;
    std::vector<int32_t> blockSizes;  // cycled through
    Settings settings;
    bool sweep = false;            // one parameter moved before every block
    const char* sameAs = nullptr;  // the same stream, split into other blocks
};

constexpr double kSeconds = 8.0;

const std::vector<Stream>& streams() {
    static const std::vector<Stream> all = {
        {"busy-44100", 44100.0, 512, {512}, kBusy},
        {"busy-44100-split", 44100.0, 512, {1, 7, 64, 333, 2048, 2}, kBusy, false, "busy-44100"},
        {"busy-48000", 48000.0, 256, {256}, kBusy},
        {"busy-48000-split", 48000.0, 256, {3, 250, 1, 1000, 129}, kBusy, false, "busy-48000"},
        {"busy-96000", 96000.0, 1024, {1024}, kBusy},
        {"busy-96000-split", 96000.0, 1024, {4096, 17, 511}, kBusy, false, "busy-96000"},
        {"extreme-48000", 48000.0, 512, {480}, kExtreme},
        {"defaults-44100", 44100.0, 512, {441}, {}},
        {"sweep-48000", 48000.0, 480, {480}, kBusy, true},
    };
    return all;
}

int32_t paramIndex(const ModuleFunctions& fn, const char* name) {
    for (int32_t i = 0; i < fn.getParamCount(); ++i) {
        ParamInfo info;
        fn.getParamInfo(i, &info);
        if (std::strcmp(info.name, name) == 0) return i;
    }
    ADD_FAILURE() << "no parameter named " << name;
    return -1;
}

// Before block k, one parameter in turn moves to a point of its range picked
// by integer steps, so that both platforms pick the same value.
void sweepStep(const ModuleFunctions& fn, uint32_t k) {
    const auto index = static_cast<int32_t>(k % static_cast<uint32_t>(fn.getParamCount()));
    ParamInfo info;
    fn.getParamInfo(index, &info);
    const float share = static_cast<float>((k * 40503u) & 1023u) / 1023.0f;
    fn.setParam(index, info.minValue + (info.maxValue - info.minValue) * share);
}

uint64_t fnv1a(const std::vector<float>& audio) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (float x : audio) {
        const uint32_t bits = quorv::test::bitsOf(x);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xFFu;
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

uint64_t render(const ModuleFunctions& fn, const Stream& s) {
    EXPECT_EQ(fn.init(s.sampleRate, s.maxBlock), 1) << s.name;
    for (const auto& [name, value] : s.settings) fn.setParam(paramIndex(fn, name), value);
    const auto frames = static_cast<int32_t>(kSeconds * s.sampleRate);
    std::vector<float> audio = quorv::test::testSignal(frames);
    uint32_t block = 0;
    for (int32_t done = 0; done < frames; ++block) {
        int32_t count = s.blockSizes[block % s.blockSizes.size()];
        if (count > frames - done) count = frames - done;
        if (s.sweep) sweepStep(fn, block);
        fn.process(audio.data() + 2 * static_cast<std::size_t>(done), count);
        done += count;
    }
    fn.shutdown();
    return fnv1a(audio);
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// One stream a line: its name, then its digest in hexadecimal.
bool writeDigests(const char* path, const Digests& digests) {
    std::ofstream out(path);
    for (const auto& [name, digest] : digests) out << name << ' ' << hex(digest) << '\n';
    out.close();
    return static_cast<bool>(out);
}

Digests readDigests(const char* path) {
    Digests digests;
    std::ifstream in(path);
    std::string name, digest;
    while (in >> name >> digest) digests[name] = std::strtoull(digest.c_str(), nullptr, 16);
    return digests;
}

class StreamDigests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadedModule module(QUORVANELITH_MODULE_PATH);
        ASSERT_TRUE(module.ok()) << module.error();
        for (const Stream& s : streams()) digests_[s.name] = render(module.fn(), s);
        if (const char* out = std::getenv("QUORVANELITH_DIGESTS_OUT")) {
            EXPECT_TRUE(writeDigests(out, digests_)) << "cannot write " << out;
        }
    }
    static Digests digests_;
};

Digests StreamDigests::digests_;

}  // namespace

TEST_F(StreamDigests, DoNotDependOnHowTheHostSplitsTheStream) {
    ASSERT_EQ(digests_.size(), streams().size());
    for (const Stream& s : streams()) {
        if (s.sameAs != nullptr) {
            EXPECT_EQ(hex(digests_[s.name]), hex(digests_[s.sameAs])) << s.name;
        }
    }
}

TEST_F(StreamDigests, MatchThoseOfTheLinuxBuild) {
    const char* path = std::getenv("QUORVANELITH_DIGESTS_EXPECTED");
    if (path == nullptr) {
        GTEST_SKIP() << "no digests to compare with (QUORVANELITH_DIGESTS_EXPECTED)";
    }
    const Digests expected = readDigests(path);
    ASSERT_FALSE(expected.empty()) << "no digests in " << path << ": run the Linux build's tests first";
    for (const auto& [name, digest] : digests_) {
        const auto found = expected.find(name);
        if (found == expected.end()) {
            ADD_FAILURE() << name << ": not in " << path;
        } else {
            EXPECT_EQ(hex(digest), hex(found->second)) << name;
        }
    }
    EXPECT_EQ(expected.size(), digests_.size()) << "streams in " << path << " and here differ";
}
