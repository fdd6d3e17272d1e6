// What the chain costs per stereo frame, measured on the shipped library
// loaded the way a host loads it, beside the floor: the per-frame work that
// no implementation of the chain can avoid at the defaults.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/frame.h"
#include "engine/lane_sets.h"
#include "engine/math_functions.h"
#include "engine/random.h"
#include "engine/params.h"
#include "module_host.h"

namespace {

using quorv::ParamId;
using Settings = std::initializer_list<std::pair<ParamId, float>>;

const quorv::host::ModuleFunctions& module() {
    static const auto* loaded = [] {
        // QUORVANELITH_MODULE names another build, to compare two in one run.
        const char* path = std::getenv("QUORVANELITH_MODULE");
        auto* m = new quorv::host::LoadedModule(path != nullptr ? path : QUORVANELITH_MODULE_PATH);
        if (!m->ok()) {
            std::fprintf(stderr, "%s\n", m->error().c_str());
            std::exit(1);
        }
        return m;
    }();
    return loaded->fn();
}

std::vector<float> noise(int32_t frames, float level, uint32_t seed = 1) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    quorv::Random random{seed};
    for (float& x : out) x = random.nextBipolar() * level;
    return out;
}

void initWith(double sampleRate, Settings settings) {
    if (module().init(sampleRate, 512) != 1) std::exit(1);
    for (const auto& [id, value] : settings) module().setParam(id, value);
}

void reportFrames(benchmark::State& state, int64_t frames, double sampleRate) {
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / sampleRate, benchmark::Counter::kIsRate);
}

// Steady processing of a noisy input, one block per iteration.
void processBlocks(benchmark::State& state, double sampleRate, int32_t block, Settings settings) {
    initWith(sampleRate, settings);
    const std::vector<float> input = noise(block, 0.5f);
    std::vector<float> work(input.size());
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(float));
        module().process(work.data(), block);
        benchmark::DoNotOptimize(work.data());
    }
    reportFrames(state, static_cast<int64_t>(state.iterations()) * block, sampleRate);
}

// A loud second and 29 quiet ones, then ten timed seconds of either silence
// or noise. With "Noise Floor" and "Crackle Density" at 0, the silent tail is
// where filters, echo and envelopes decay through subnormal values: the ring's
// recirculating echo from about 28 s on, and a highpass state that comes to
// rest on a subnormal value for good.
void afterLoudSecond(benchmark::State& state, bool silent) {
    constexpr double kRate = 48000.0;
    constexpr int32_t kBlock = 512;
    constexpr int32_t kQuietSeconds = 29;
    constexpr int32_t kTimedBlocks = 10 * 48000 / kBlock;
    const std::vector<float> loud = noise(48000, 0.9f, 7);
    const std::vector<float> quiet(2 * 48000, 0.0f);
    const std::vector<float> timed = silent ? std::vector<float>(2 * kBlock, 0.0f) : noise(kBlock, 0.5f, 9);
    std::vector<float> work(loud.size());
    for (auto _ : state) {
        state.PauseTiming();
        initWith(kRate, {{quorv::kNoiseFloor, 0.0f}, {quorv::kCrackleDensity, 0.0f}});
        work = loud;
        module().process(work.data(), 48000);
        for (int32_t second = 0; second < kQuietSeconds; ++second) {
            work = quiet;
            module().process(work.data(), 48000);
        }
        state.ResumeTiming();
        for (int32_t b = 0; b < kTimedBlocks; ++b) {
            std::memcpy(work.data(), timed.data(), timed.size() * sizeof(float));
            module().process(work.data(), kBlock);
        }
        benchmark::DoNotOptimize(work.data());
    }
    reportFrames(state, static_cast<int64_t>(state.iterations()) * kTimedBlocks * kBlock, kRate);
}

void Defaults(benchmark::State& state) { processBlocks(state, 48000.0, 512, {}); }
void DriveOff(benchmark::State& state) {
    processBlocks(state, 48000.0, 512, {{quorv::kDistortionDrive, 0.0f}});
}
void Crushed(benchmark::State& state) {
    processBlocks(state, 48000.0, 512, {{quorv::kBitcrushBits, 8.0f}, {quorv::kSampleHold, 4.0f}});
}
void Busy(benchmark::State& state) {
    processBlocks(state, 48000.0, 512,
                  {{quorv::kStutterAmount, 1.0f},
                   {quorv::kDropoutAmount, 1.0f},
                   {quorv::kDropoutRate, 20.0f},
                   {quorv::kCrackleDensity, 200.0f}});
}
void Rate96k(benchmark::State& state) { processBlocks(state, 96000.0, 512, {}); }
void BlockSize(benchmark::State& state) {
    processBlocks(state, 48000.0, static_cast<int32_t>(state.range(0)), {});
}
void NoiseInput(benchmark::State& state) { afterLoudSecond(state, false); }
void SilentTail(benchmark::State& state) { afterLoudSecond(state, true); }

// The floor at the defaults: the random draws of a frame as one dependent
// chain (flutter, both noise samples and the crackle test; drift targets,
// checks and crackles add one on a few frames a second), one warble sine and
// the drive's two tangents, with the module's own math in the packed lanes
// the chain takes them in, a chunk of 64 frames at a time.
void Floor(benchmark::State& state) {
    constexpr int32_t kFrames = 512;
    constexpr int32_t kChunk = quorv::Chain::kChunkFrames;
    // The widest lane set this processor runs, as the chain takes it.
    const quorv::lane_sets::LaneSet lanes = quorv::lane_sets::onThisProcessor().back();
    quorv::Random random{quorv::kRandomSeed};
    float phase = 0.0f;
    const float k = 3.4f;
    float sines[kChunk];
    float driven[2 * kChunk];
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t first = 0; first < kFrames; first += kChunk) {
            for (int32_t i = 0; i < kChunk; ++i) {
                float u[4];
                for (float& draw : u) draw = random.next();
                phase += 0.0000125f;
                if (phase >= 1.0f) phase -= 1.0f;
                sines[i] = (phase + phase) * 3.1415927f;
                driven[2 * i] = (((u[0] + u[1]) + (u[2] + u[3])) - 2.0f) * k;
            }
            lanes.sinEach(sines, sines, kChunk);
            for (int32_t i = 0; i < kChunk; ++i) driven[2 * i + 1] = sines[i] * k;
            lanes.tanhEach(driven, driven, 2 * kChunk);
            for (float d : driven) sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    reportFrames(state, static_cast<int64_t>(state.iterations()) * kFrames, 48000.0);
}

}  // namespace

BENCHMARK(Floor);
BENCHMARK(Defaults);
BENCHMARK(DriveOff);
BENCHMARK(Crushed);
BENCHMARK(Busy);
BENCHMARK(Rate96k);
BENCHMARK(BlockSize)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(NoiseInput)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SilentTail)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
