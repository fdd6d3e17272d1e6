// Many engines in one process, as a host with many tracks runs them: the
// cost per engine and frame of one engine alone, of 64 engines processed
// round-robin a block at a time on one thread, and of one engine on each of
// up to 16 threads at once. The engine API directly, 48000 Hz, 512-frame
// blocks, the defaults, noise in.
//
// Pin it to one core for the round-robin figures (taskset -c 13
// build/bench/engines_bench --benchmark_filter=RoundRobin); the threads
// want as many free cores as they are.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "module/module.h"
#include "engine/random.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

std::vector<float> noise(uint32_t seed) {
    std::vector<float> out(2 * kBlock);
    quorv::Random random{seed};
    for (float& x : out) x = random.nextBipolar() * 0.5f;
    return out;
}

struct Engines {
    explicit Engines(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            engines.push_back(std::make_unique<quorv::Module>());
            if (engines.back()->init(kRate, kBlock) != 1) std::exit(1);
            inputs.push_back(noise(static_cast<uint32_t>(i) + 1));
        }
        work.resize(2 * kBlock);
    }
    ~Engines() {
        for (auto& e : engines) e->release();
    }
    void processEach() {
        for (std::size_t i = 0; i < engines.size(); ++i) {
            std::memcpy(work.data(), inputs[i].data(), work.size() * sizeof(float));
            engines[i]->process(work.data(), kBlock);
            benchmark::DoNotOptimize(work.data());
        }
    }
    std::vector<std::unique_ptr<quorv::Module>> engines;
    std::vector<std::vector<float>> inputs;
    std::vector<float> work;
};

void reportEngineFrames(benchmark::State& state, int64_t engineFrames) {
    state.counters["per_engine_frame"] = benchmark::Counter(
        static_cast<double>(engineFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0) engines, each processing one block in turn, on the calling thread.
void RoundRobin(benchmark::State& state) {
    Engines set(static_cast<int32_t>(state.range(0)));
    set.processEach();  // every ring touched once before timing
    for (auto _ : state) set.processEach();
    reportEngineFrames(state, static_cast<int64_t>(state.iterations()) * state.range(0) * kBlock);
}

// One engine on each benchmark thread. The rate counter is summed over the
// threads, per wall-clock second, so its inverse is the cost of a frame of
// all the threads' work together; per_thread_frame is each thread's own.
void OnePerThread(benchmark::State& state) {
    Engines set(1);
    set.processEach();
    for (auto _ : state) set.processEach();
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
    state.counters["per_thread_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert | benchmark::Counter::kAvgThreads);
}

}  // namespace

BENCHMARK(RoundRobin)->Arg(1)->Arg(64);
BENCHMARK(OnePerThread)->Threads(1)->Threads(16)->UseRealTime();

BENCHMARK_MAIN();
