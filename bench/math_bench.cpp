// The module's own sin, exp, pow2 and tanh against the platform's, in ns per
// call, over arguments from the ranges the chain uses. No call's argument
// depends on an earlier result, as in the chain. Then sin and tanh over runs
// of 64 and 128 arguments, the chain's chunk of sines and of tangents, on
// each packed path this processor runs, in ns per argument.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/lane_sets.h"
#include "engine/precise_math.h"

namespace {

constexpr std::size_t kArgs = 4096;

// Uniform in [lo, hi], from a fixed xorshift sequence.
std::vector<float> uniform(float lo, float hi) {
    std::vector<float> v(kArgs);
    uint32_t state = 0x9e3779b9u;
    for (float& x : v) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        x = lo + (hi - lo) * (static_cast<float>(state & 0xffffffu) * 0x1p-24f);
    }
    return v;
}

// The warble sine's arguments as the tape delay forms them: a phase that
// advances by a small step per frame, here sped up to cover the circle.
std::vector<float> warbleSweep() {
    std::vector<float> v(kArgs);
    float phase = 0.0f;
    for (float& x : v) {
        phase = phase + 0.01f;
        if (phase >= 1.0f) phase = phase - 1.0f;
        x = (phase + phase) * 3.1415927f;
    }
    return v;
}

template <float (*F)(float)>
void calls(benchmark::State& state, const std::vector<float>& args) {
    for (auto _ : state)
        for (float x : args) benchmark::DoNotOptimize(F(x));
    state.counters["ns/call"] = benchmark::Counter(static_cast<double>(state.iterations()) * args.size(),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

float platformSin(float x) { return std::sin(x); }
float platformExp(float x) { return std::exp(x); }
float platformPow2(float b) { return std::pow(2.0f, b); }
float platformTanh(float x) { return std::tanh(x); }

// The warble range, drive products of audio-level samples (k up to 13), the
// coefficients' exponents and the bit depths.
void sinOwn(benchmark::State& s) { calls<quorv::precise::sin>(s, uniform(0.0f, 6.2831855f)); }
void sinPlatform(benchmark::State& s) { calls<platformSin>(s, uniform(0.0f, 6.2831855f)); }
void sinSweepOwn(benchmark::State& s) { calls<quorv::precise::sin>(s, warbleSweep()); }
void sinSweepPlatform(benchmark::State& s) { calls<platformSin>(s, warbleSweep()); }
void tanhOwn(benchmark::State& s) { calls<quorv::precise::tanh>(s, uniform(-13.0f, 13.0f)); }
void tanhPlatform(benchmark::State& s) { calls<platformTanh>(s, uniform(-13.0f, 13.0f)); }
void tanhUnitOwn(benchmark::State& s) { calls<quorv::precise::tanh>(s, uniform(-1.0f, 1.0f)); }
void tanhUnitPlatform(benchmark::State& s) { calls<platformTanh>(s, uniform(-1.0f, 1.0f)); }
void expOwn(benchmark::State& s) { calls<quorv::precise::exp>(s, uniform(-64.0f, 0.0f)); }
void expPlatform(benchmark::State& s) { calls<platformExp>(s, uniform(-64.0f, 0.0f)); }
void pow2Own(benchmark::State& s) { calls<quorv::precise::pow2>(s, uniform(1.0f, 16.0f)); }
void pow2Platform(benchmark::State& s) { calls<platformPow2>(s, uniform(1.0f, 16.0f)); }

// Runs of `run` arguments through a packed function of the given lane set.
void runs(benchmark::State& state, const std::vector<float>& args, int32_t run, const char* laneSet,
          void (*quorv::lane_sets::LaneSet::*function)(const float*, float*, int32_t)) {
    void (*each)(const float*, float*, int32_t) = nullptr;
    for (const auto& set : quorv::lane_sets::onThisProcessor())
        if (std::strcmp(set.name, laneSet) == 0) each = set.*function;
    if (each == nullptr) {
        state.SkipWithError("this lane set is not on this processor");
        return;
    }
    std::vector<float> out(args.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i + static_cast<std::size_t>(run) <= args.size();
             i += static_cast<std::size_t>(run))
            each(args.data() + i, out.data() + i, run);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns/arg"] = benchmark::Counter(static_cast<double>(state.iterations()) * args.size(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using quorv::lane_sets::LaneSet;
void sinSweepSse2(benchmark::State& s) { runs(s, warbleSweep(), 64, "SSE2", &LaneSet::sinEach); }
void sinSweepAvx2(benchmark::State& s) { runs(s, warbleSweep(), 64, "AVX2", &LaneSet::sinEach); }
void tanhUnitSse2(benchmark::State& s) { runs(s, uniform(-1.0f, 1.0f), 128, "SSE2", &LaneSet::tanhEach); }
void tanhUnitAvx2(benchmark::State& s) { runs(s, uniform(-1.0f, 1.0f), 128, "AVX2", &LaneSet::tanhEach); }

BENCHMARK(sinOwn);
BENCHMARK(sinPlatform);
BENCHMARK(sinSweepOwn);
BENCHMARK(sinSweepPlatform);
BENCHMARK(tanhOwn);
BENCHMARK(tanhPlatform);
BENCHMARK(tanhUnitOwn);
BENCHMARK(tanhUnitPlatform);
BENCHMARK(expOwn);
BENCHMARK(expPlatform);
BENCHMARK(pow2Own);
BENCHMARK(pow2Platform);
BENCHMARK(sinSweepSse2);
BENCHMARK(sinSweepAvx2);
BENCHMARK(tanhUnitSse2);
BENCHMARK(tanhUnitAvx2);

}  // namespace
