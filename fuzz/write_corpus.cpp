// Writes the seed scripts of the fuzz corpora: short, meaningful host
// sessions from which the fuzzers start mutating, for the exported functions
// in <directory>/module and for engine instances in <directory>/engine.
//   quorvanelith_fuzz_seeds <directory>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "call_script.h"

namespace {

using namespace quorv::fuzz;

template <typename Table, typename T>
uint8_t choiceOf(const Table& table, T value) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::memcmp(&table[i], &value, sizeof value) == 0) return static_cast<uint8_t>(i);
    std::fprintf(stderr, "no table entry for %g\n", static_cast<double>(value));
    std::exit(1);
}
uint8_t rate(double value) { return choiceOf(kRates, value); }
uint8_t block(int32_t value) { return choiceOf(kMaxBlocks, value); }
uint8_t val(float value) { return choiceOf(kValues, value); }
uint8_t count(int32_t value) { return choiceOf(kCounts, value); }
uint8_t invalidIndex(int32_t value) {
    return static_cast<uint8_t>(kValidIndices + choiceOf(kInvalidIndices, value));
}

// Parameter rows, by index.
enum : uint8_t {
    kStutterAmount = 0,
    kStutterRate = 1,
    kStutterLength = 2,
    kStutterRepeats = 3,
    kWarbleDepth = 4,
    kFlutterAmount = 6,
    kPitchDrift = 7,
    kBitcrushBits = 8,
    kSampleHold = 9,
    kCrackleDensity = 11,
    kCrackleIntensity = 12,
    kDropoutAmount = 13,
    kDropoutRate = 14,
    kDistortionDrive = 16,
    kGhostEchoMix = 17,
    kGhostEchoFeedback = 19,
    kLowpassMuffle = 21,
    kHighpassRumble = 22,
    kMix = 23,
    kOutputGain = 24,
};

// Every event of the chain firing as often as the ranges allow.
Writer& everythingFiring(Writer& w) {
    return w.setParam(kStutterAmount, val(1.0f))
        .setParamFraction(kStutterRate, 255)
        .setParamFraction(kStutterLength, 0)
        .setParamFraction(kStutterRepeats, 255)
        .setParamFraction(kWarbleDepth, 255)
        .setParam(kFlutterAmount, val(1.0f))
        .setParam(kPitchDrift, val(1.0f))
        .setParamFraction(kBitcrushBits, 0)
        .setParamFraction(kSampleHold, 255)
        .setParam(kCrackleDensity, val(200.0f))
        .setParam(kCrackleIntensity, val(1.0f))
        .setParam(kDropoutAmount, val(1.0f))
        .setParamFraction(kDropoutRate, 255)
        .setParam(kDistortionDrive, val(1.0f))
        .setParam(kGhostEchoMix, val(1.0f))
        .setParam(kGhostEchoFeedback, val(0.95f))
        .setParamFraction(kOutputGain, 255);
}

void write(const std::string& dir, const char* name, const Writer& w);
void writePresetSeeds(const std::string& dir);
void writePluginSeeds(const std::string& dir);

// Sessions of several engines at once, for the engine target.
void writeEngineSeeds(const std::string& dir) {
    std::filesystem::create_directories(dir);
    {  // Three engines at three rates, blocks interleaved, one of them busy.
        Writer w;
        w.on(0).init(rate(48000.0), block(512));
        w.on(1).init(rate(1000.5), block(1));
        everythingFiring(w);
        w.on(2).init(60, 30);
        for (uint8_t i = 0; i < 12; ++i)
            w.on(static_cast<uint8_t>(i % 3))
                .process(false, static_cast<uint8_t>(30 + 11 * i))
                .noise(200, i)
                .noSpikes();
        write(dir, "three-rates", w);
    }
    {  // Release, a new engine and init again in the middle of the others' blocks.
        Writer w(true);
        w.on(0).init(rate(44100.0), block(256));
        w.on(1).init(rate(8000.0), block(64));
        w.on(0).process(false, count(512)).noise(200, 1).noSpikes();
        w.on(1).shutdown().process(false, count(64)).noise(200, 2).noSpikes();
        w.on(1).renewEngine().setParam(3, val(1.5f)).getParam(3);
        w.on(1).init(rate(22050.0), block(1)).process(false, count(1024)).noise(200, 3).noSpikes();
        w.on(0).init(rate(kDoubleInf), block(512)).process(false, count(64)).noise(200, 4).noSpikes();
        w.on(2).process(false, count(64)).noise(200, 5).noSpikes();  // never initialised
        w.on(0).init(rate(96000.0), block(1024)).process(false, count(4096)).noiseOf(val(1.0f), 6).noSpikes();
        write(dir, "release-and-renew", w);
    }
    {  // Hostile values to one engine while another processes.
        Writer w;
        w.on(0).init(rate(1000.5), block(512));
        w.on(1).init(rate(1000.5), block(512));
        for (uint8_t i = 0; i < 25; ++i) {
            w.on(0).setParam(i, val(i % 2 ? kNaN : kInf));
            w.on(1)
                .process(false, count(7))
                .noise(255, i)
                .spikes({{3, val(1e-39f)}}, static_cast<uint8_t>(i % 16));
        }
        w.on(0).process(false, count(512)).constant(val(FLT_MAX)).noSpikes();
        write(dir, "hostile-neighbour", w);
    }
}

void writeText(const std::string& dir, const char* name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Host sessions with the LV2 plugin: ports are 0-3 audio, 4-28 controls.
void writePluginSeeds(const std::string& dir) {
    std::filesystem::create_directories(dir);
    using C = PluginCall;
    const auto connectAll = [](Writer& w, uint8_t in, uint8_t out) {
        // Audio in from buffer `in`, out to buffer `out` (the same buffer: in place).
        w.call(C::Connect).put(0).put(static_cast<uint8_t>(1 + 3 * in));
        w.call(C::Connect).put(1).put(static_cast<uint8_t>(1 + 3 * in));
        w.call(C::Connect).put(2).put(static_cast<uint8_t>(1 + 3 * out));
        w.call(C::Connect).put(3).put(static_cast<uint8_t>(1 + 3 * (out + 1)));
        for (uint8_t p = 4; p < 29; ++p) w.call(C::Connect).put(p).put(static_cast<uint8_t>(2 + 3 * (p - 4)));
    };
    {  // A plain session: instantiate, connect, activate, runs of every size.
        Writer w;
        w.call(C::Instantiate).put(rate(48000.0));
        connectAll(w, 0, 2);
        w.call(C::FillBuffer).put(0).noise(200, 1).put(0);  // no spikes
        w.call(C::Activate);
        for (const int32_t n : {1, 64, 512, 513, 1024}) w.call(C::Run).put(count(n));
        w.call(C::SetControl).put(16).put(val(1.0f)).call(C::Run).put(count(64));
        w.call(C::Deactivate).call(C::Run).put(count(64)).call(C::Cleanup);
        write(dir, "session", w);
    }
    {  // In place, two instances on the same buffers, controls moving, run before activate.
        Writer w;
        w.on(0).call(C::Instantiate).put(rate(1000.5));
        w.on(1).call(C::Instantiate).put(40);  // an ordinary low rate
        w.on(0);
        connectAll(w, 1, 1);
        w.on(1);
        connectAll(w, 1, 1);
        w.on(0).call(C::FillBuffer).put(1).noiseOf(val(1.0f), 2).put(0);
        w.on(0).call(C::Run).put(count(64));  // before activate: silence
        w.on(0).call(C::Activate).on(1).call(C::Activate);
        for (uint8_t i = 0; i < 10; ++i) {
            w.on(static_cast<uint8_t>(i % 2))
                .call(C::SetControl)
                .put(static_cast<uint8_t>(i * 5))
                .put(val(i % 3 ? kNaN : kInf));
            w.call(C::Run).put(static_cast<uint8_t>(20 + i * 9));
        }
        write(dir, "in-place-pair", w);
    }
    {  // Rates to refuse, ports left unconnected or past the last, a control on an audio buffer.
        Writer w;
        for (const double r : {0.0, -48000.0, kDoubleNaN, 1e9, kDoubleInf})
            w.call(C::Instantiate).put(rate(r)).call(C::Cleanup);
        for (const double r : {768000.0, 768000.5})
            w.call(C::Instantiate).put(kRawChoice).putRaw(r).call(C::Cleanup);
        w.call(C::Instantiate).put(rate(44100.0));
        w.call(C::Connect).put(2).put(1).call(C::Connect).put(29).put(1).call(C::Connect).put(30).put(0);
        w.call(C::Connect).put(20).put(4);  // Ghost Echo Darken reads buffer 1's first sample
        w.call(C::FillBuffer).put(1).constant(val(3e38f)).put(0);
        w.call(C::Activate).call(C::Run).put(count(512)).call(C::Activate).call(C::Run).put(count(1));
        write(dir, "careless-host", w);
    }
    {  // A host's transport (port 38): a song at 127 BPM as jalv and Ardour tell it, with both syncs
       // on (ports 36, 37), then a tempo that is no number, a lying event, and bytes of no atom.
        Writer w;
        w.call(C::Instantiate).put(rate(44100.0));
        connectAll(w, 0, 2);
        w.call(C::Connect).put(36).put(static_cast<uint8_t>(2 + 3 * 30));
        w.call(C::Connect).put(37).put(static_cast<uint8_t>(2 + 3 * 31));
        // Cells 30 and 31 at the top of Warble Rate's range, which the sync ports take as 8 (1/8, 1/32T).
        w.call(C::SetControl).put(30).put(kFractionOfRange).put(255);
        w.call(C::SetControl).put(31).put(kFractionOfRange).put(255);
        w.call(C::SetControl).put(0).put(val(1.0f));
        w.call(C::Connect).put(38).put(1).put(3);  // three events
        // Time 0, a position, seven properties: key, type, value choice each.
        w.put(0).put(0).put(0).put(7);
        w.put(0).put(0).put(0).put(1).put(2).put(1).put(2).put(0).put(0).put(3).put(2).put(0);
        w.put(4).put(2).put(2).put(5).put(1).put(2).put(6).put(2).put(4);
        w.put(100).put(0).put(0).put(1).put(6).put(3).put(14);  // a NaN tempo, a double
        w.put(0xff).put(0xff).put(7).put(33).put(12);           // raw bytes, of no atom type
        for (uint8_t i = 0; i < 12; ++i) w.put(static_cast<uint8_t>(i * 37));
        w.put(0);  // no damage
        w.call(C::FillBuffer).put(0).noise(200, 1).put(0);
        w.call(C::Activate);
        for (const int32_t n : {1, 64, 512, 4096, 4096}) w.call(C::Run).put(count(n));
        w.call(C::Connect)
            .put(38)
            .put(1)
            .put(1)
            .put(0)
            .put(0)
            .put(0x48)
            .put(1)
            .put(6)
            .put(2)
            .put(15)
            .put(4)
            .put(9);
        w.call(C::Run).put(count(1024)).call(C::Cleanup);
        write(dir, "transport", w);
    }
}

// Preset files as editors and careless hands leave them; the factory presets
// in presets/ are seeds as well.
void writePresetSeeds(const std::string& dir) {
    std::filesystem::create_directories(dir);
    writeText(dir, "bom-crlf",
              "\xEF\xBB\xBF# name: Test\r\n# character: a test\r\nWarble Depth = 9\r\nmix=0.5\r\n");
    writeText(dir, "hostile-values",
              "Stutter Amount = nan\nOutput Gain = 1e999\nLowpass Muffle = -inf\nSample Hold = 0x1p3\n"
              "Ghost Echo Time = 1,5\nUnknown Name = 1\n = 3\nMix =\n");
    static const char kBinary[] = "\x00\x01\x1b[31mWarble Depth\x7f = \xff\xfe 2\n\xe2\x80\x8bMix = 1\n";
    writeText(dir, "binary", std::string(kBinary, sizeof kBinary - 1));
}

void write(const std::string& dir, const char* name, const Writer& w) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(w.bytes().data(), static_cast<std::streamsize>(w.bytes().size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/module";
    std::filesystem::create_directories(dir);

    {  // A plain session at the defaults.
        Writer w;
        w.init(rate(48000.0), block(512));
        for (int i = 0; i < 4; ++i)
            w.process(false, count(512)).noise(200, static_cast<uint8_t>(i)).noSpikes();
        w.shutdown();
        write(dir, "defaults-48k", w);
    }
    {  // Every stage busy at a low rate, where checks come every few frames.
        Writer w;
        w.init(rate(1000.5), block(1));
        everythingFiring(w);
        w.process(false, count(4096)).noiseOf(val(1.0f), 1).noSpikes();
        w.process(false, count(1)).constant(val(1.0f)).noSpikes();
        w.process(false, count(7)).noiseOf(val(1.0f), 2).noSpikes();
        w.setParamFraction(kStutterLength, 255).setParamFraction(kBitcrushBits, 128);
        w.process(false, count(8192)).noiseOf(val(1.0f), 3).noSpikes();
        write(dir, "everything-firing-1000.5", w);
    }
    {  // The same at 48 kHz, parameters changing between blocks.
        Writer w;
        w.init(rate(48000.0), block(64));
        everythingFiring(w);
        for (uint8_t i = 0; i < 8; ++i) {
            w.setParamFraction(static_cast<uint8_t>(i * 4 % 25), static_cast<uint8_t>(i * 51));
            w.process(false, count(512)).noise(255, i).noSpikes();
        }
        write(dir, "everything-firing-48k", w);
    }
    {  // Rates init must replace or refuse, each followed by a block, in
       // scripts short enough for the cheap budget.
        const double rates[][7] = {
            {kDoubleNaN, -kDoubleInf, kDoubleInf, 1e9, 1.3e9, 1e300, DBL_MAX},
            {4.9406564584124654e-324, 0.0, -0.0, -48000.0, 1000.0, 1001.0, 1000.5},
        };
        const char* names[] = {"hostile-rates", "fallback-rates"};
        for (int k = 0; k < 2; ++k) {
            Writer w;
            for (const double r : rates[k])
                w.init(rate(r), block(512)).process(false, count(64)).noise(128, 0).noSpikes();
            write(dir, names[k], w);
        }
    }
    {  // Largest blocks init must replace or refuse, and raw rates beside the table.
        Writer w;
        const int32_t blocks[] = {0, -1, INT32_MIN, INT32_MAX, INT32_MAX - 86400, 1 << 20};
        for (const int32_t b : blocks)
            w.init(rate(1000.5), block(b)).process(false, count(64)).noise(128, 0).noSpikes();
        w.initRaw(2.5e6, 3).process(false, count(1024)).noise(200, 9).noSpikes();
        w.initRaw(1000.0000001, 100000).process(false, count(513)).noise(200, 9).noSpikes();
        write(dir, "hostile-blocks", w);
    }
    {  // Parameter values and indices no host should send, at an ordinary low rate.
        Writer w;
        w.init(100, block(256));
        const float values[] = {kNaN,   -kNaN,   kInf,   -kInf, FLT_MAX, -FLT_MAX,
                                1e-45f, -1e-45f, 1e-39f, -0.0f, 1.5f};
        for (uint8_t i = 0; i < 25; ++i) w.setParam(i, val(values[i % 11]));
        w.setParamRaw(kStutterRepeats, 2.6f).setParamRaw(kSampleHold, 39.5f);
        w.setParamRaw(kLowpassMuffle, 100.0f).setParamRaw(kHighpassRumble, 5000.0f);
        for (const int32_t bad : kInvalidIndices)
            w.setParam(invalidIndex(bad), val(0.5f)).getParam(invalidIndex(bad));
        w.getParamRaw(1000).getParamRaw(-1000);
        for (uint8_t i = 0; i < 25; ++i) w.getParam(i).getParamInfo(i, false);
        w.getParamInfo(invalidIndex(-1), false).getParamInfo(invalidIndex(25), false).getParamInfo(3, true);
        w.getInfo(false).getInfo(true).getParamCount();
        w.process(false, count(1024)).noise(255, 4).noSpikes();
        write(dir, "hostile-params", w);
    }
    {  // Samples no host should send: NaN, infinities, huge and subnormal values.
        Writer w;
        w.init(rate(8000.0), block(512));
        w.process(false, count(512))
            .noise(200, 1)
            .spikes({{10, val(kInf)}, {99, val(-kInf)}, {300, val(3e38f)}});
        w.process(false, count(512))
            .constant(val(1e-39f))
            .noSpikes(3);  // flush-to-zero and denormals-are-zero
        w.process(false, count(512)).constant(val(FLT_MAX)).noSpikes();
        w.process(false, count(512)).noise(200, 2).spikes({{0, val(kNaN)}});
        w.process(false, count(4096)).noise(200, 3).noSpikes();
        w.init(rate(1000.5), block(512));
        w.process(false, count(1024)).noiseOf(val(1e6f), 5).noSpikes();
        w.process(false, count(1024))
            .put(static_cast<uint8_t>(Signal::Raw))
            .put(3)
            .putRaw(1e-45f)
            .putRaw(-7.5f)
            .putRaw(1e6f);
        w.noSpikes(12);  // round toward zero
        write(dir, "hostile-samples", w);
    }
    {  // The calling order a careless host gets wrong.
        Writer w;
        w.process(false, count(64)).noise(200, 1).noSpikes();
        w.shutdown().shutdown();
        w.init(rate(44100.0), block(256)).process(false, count(512)).noise(200, 1).noSpikes();
        w.shutdown().process(false, count(512)).noise(200, 1).noSpikes();
        w.init(rate(44100.0), block(256)).process(false, count(4096)).noise(200, 2).noSpikes();
        w.init(rate(96000.0), block(1024)).process(false, count(4096)).noise(200, 2).noSpikes();
        w.process(true, count(512)).silence().noSpikes();
        w.process(true, count(INT32_MAX)).silence().noSpikes();
        w.process(false, count(0)).noise(200, 3).noSpikes();
        w.process(false, count(-1)).noise(200, 3).noSpikes();
        w.process(false, count(INT32_MIN)).noise(200, 3).noSpikes();
        w.process(false, count(INT32_MAX)).noise(200, 3).noSpikes();
        w.init(rate(kDoubleInf), block(512)).process(false, count(64)).noise(200, 4).noSpikes();
        w.init(rate(22050.0), block(1)).process(false, count(8192)).noise(200, 5).noSpikes();
        write(dir, "careless-host", w);
    }
    {  // Every supported rate, a long block each.
        Writer w(true);
        const double rates[] = {8000.0,  22050.0,  44100.0,  48000.0, 88200.0,
                                96000.0, 192000.0, 384000.0, 1000.5};
        for (const double r : rates) {
            w.init(rate(r), block(4096));
            everythingFiring(w);
            w.process(false, count(4096)).noiseOf(val(1.0f), 7).noSpikes();
        }
        write(dir, "every-rate", w);
    }
    {  // The caller's floating-point modes.
        Writer w;
        w.init(rate(1000.5), block(512));
        for (uint8_t mode = 0; mode < 16; ++mode)
            w.process(false, count(512)).noise(200, mode).spikes({{5, val(1e-39f)}, {6, val(1e-45f)}}, mode);
        write(dir, "caller-fp-modes", w);
    }
    {  // The short scripts most mutations make: a low, odd rate, small blocks.
        Writer w;
        w.init(40, 60);  // ordinary selectors: about 1.3 kHz, a largest block of 48 frames
        everythingFiring(w);
        for (uint8_t i = 0; i < 20; ++i)
            w.process(false, static_cast<uint8_t>(20 + 7 * i)).noise(200, i).noSpikes();
        write(dir, "short-low-rate", w);
    }
    writeEngineSeeds(std::string(argv[1]) + "/engine");
    writePluginSeeds(std::string(argv[1]) + "/lv2");
    writePresetSeeds(std::string(argv[1]) + "/preset");
    return 0;
}
