// Engines are independent of one another: each owns all of its state, so
// many run in one process, interleaved on one thread or at the same time on
// many, and each renders exactly what it renders alone, which is what the
// committed golden digests say. Meant to run under ThreadSanitizer too,
// where any state two engines shared would be a data race.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/simd.h"
#include "support/engine_inspector.h"
#include "support/engine_target.h"

using namespace quorv;
using namespace quorv::test;

namespace {

// One engine for each stream of its share, all of them stepped a block at a
// time in turn until every stream is done; the streams that end on a
// digest other than the committed one.
std::vector<std::string> renderInterleaved(const std::vector<const GoldenStream*>& streams) {
    std::vector<std::unique_ptr<Module>> engines;
    std::vector<EngineTarget> targets;
    targets.reserve(streams.size());
    std::vector<std::unique_ptr<GoldenRender<EngineTarget>>> renders;
    for (const GoldenStream* s : streams) {
        engines.push_back(std::make_unique<Module>());
        targets.push_back(EngineTarget{*engines.back()});
        renders.push_back(std::make_unique<GoldenRender<EngineTarget>>(targets.back(), *s));
    }
    for (bool busy = true; busy;) {
        busy = false;
        for (auto& render : renders) {
            render->step();
            busy = busy || !render->done();
        }
    }
    std::vector<std::string> wrong;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!renders[i]->error().empty() || renders[i]->digest() != *streams[i]->digest)
            wrong.push_back(streams[i]->name + " " + renders[i]->error());
        engines[i]->release();
    }
    return wrong;
}

// An engine whose packed loops run on the given instructions, whatever this
// processor has beyond them, from every init on.
struct EngineOnPath {
    Module& engine;
    Simd simd;
    int32_t init(double sampleRate, int32_t maxBlock) {
        const int32_t ok = engine.init(sampleRate, maxBlock);
        EngineInspector(engine).useSimd(simd);
        return ok;
    }
    void setParam(int32_t index, float value) { engine.setParam(index, value); }
    void process(float* frames, int32_t count) { engine.process(frames, count); }
    ParamInfo paramInfo(int32_t index) { return EngineTarget{engine}.paramInfo(index); }
};

class EngineInstances : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        streams_ = committedGoldenStreams(error);
        ASSERT_TRUE(error.empty()) << error;
        for (const GoldenStream& s : streams_) ASSERT_TRUE(s.digest.has_value()) << s.name;
    }

    std::vector<const GoldenStream*> share(std::size_t part, std::size_t parts) const {
        std::vector<const GoldenStream*> mine;
        for (std::size_t i = part; i < streams_.size(); i += parts) mine.push_back(&streams_[i]);
        return mine;
    }

    std::vector<GoldenStream> streams_;
};

}  // namespace

TEST_F(EngineInstances, EachRendersEveryGoldenStreamAsTheModuleDoes) {
    for (const GoldenStream& s : streams_)
        EXPECT_EQ(renderInterleaved({&s}), std::vector<std::string>{}) << s.name;
}

TEST_F(EngineInstances, AllAtOnceInterleavedOnOneThreadEachRendersWhatItRendersAlone) {
    EXPECT_EQ(renderInterleaved(share(0, 1)), std::vector<std::string>{});
}

TEST_F(EngineInstances, OnEightThreadsAtOnceEachRendersWhatItRendersAlone) {
    constexpr std::size_t kThreads = 8;
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { wrong[t] = renderInterleaved(share(t, kThreads)); });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], std::vector<std::string>{}) << "thread " << t;
}

TEST_F(EngineInstances, EveryPackedPathThisProcessorRunsRendersEveryGoldenStream) {
    std::vector<Simd> paths{Simd::Sse2};
    if (widestSimd() == Simd::Avx2) paths.push_back(Simd::Avx2);
    for (Simd simd : paths)
        for (const GoldenStream& s : streams_) {
            Module engine;
            EngineOnPath target{engine, simd};
            GoldenRender<EngineOnPath> render(target, s);
            render.run();
            engine.release();
            EXPECT_TRUE(render.error().empty()) << render.error();
            EXPECT_EQ(render.digest(), *s.digest)
                << s.name << (simd == Simd::Avx2 ? " with AVX2" : " with SSE2");
        }
}
