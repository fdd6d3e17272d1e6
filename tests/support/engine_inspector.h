// A look inside an engine for the tests: what init accepted and sized, the
// buffers and the running state, and processing with the multiplies or the
// packed instructions forced one way.
#pragma once

#include "engine/chunks.h"
#include "engine/engine.h"

namespace quorv {

class EngineInspector {
public:
    explicit EngineInspector(Engine& engine) : e_(engine) {}

    double sampleRate() const { return e_.gSampleRate; }
    int32_t maxBlock() const { return e_.gMaxBlock; }
    int32_t delayFrames() const { return e_.gDelayFrames; }
    float* delayBuf() const { return e_.gDelayBuf; }
    int32_t stutterCap() const { return e_.gStutterCap; }
    float* stutterBuf() const { return e_.gStutterBuf; }
    const ChainState& running() const { return e_.running_; }
    int32_t wideFramesLeft() const { return e_.subnormals_.gWideFramesLeft; }
    Simd simd() const { return e_.simd_; }

    // The packed loops on these instructions instead of the widest this
    // processor has (the same bits every way), until the next init chooses again.
    void useSimd(Simd simd) { e_.simd_ = simd; }

    // The engine's own processing call, with the multiplies plain or wide
    // throughout instead of as needed (the same bits every way).
    void process(float* frames, int32_t count, Multiplies multiplies) {
        if (frames == nullptr || count <= 0 || !e_.ready()) return;
        processChunks(frames, count, e_.setupForThisBlock(), e_.running_, {e_.gDelayBuf, e_.gStutterBuf},
                      e_.subnormals_, e_.simd_, multiplies);
    }

private:
    Engine& e_;
};

}  // namespace quorv
