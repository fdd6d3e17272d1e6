// A look inside an engine for the tests: what init accepted and sized, the
// buffers and the running state, and processing with the multiplies or the
// packed instructions forced one way.
#pragma once

#include "engine/chunks.h"
#include "engine/engine.h"
#include "module/module.h"

namespace quorv {

class EngineInspector {
public:
    explicit EngineInspector(Module& module) : m_(&module), e_(module.engine_) {}
    // An engine of a plugin core, which process() does not drive.
    explicit EngineInspector(Engine& engine) : m_(nullptr), e_(engine) {}

    double sampleRate() const { return e_.sampleRate_; }
    int32_t maxBlock() const { return e_.maxBlock_; }
    int32_t delayFrames() const { return e_.delayFrames_; }
    float* delayBuf() const { return e_.delayBuf_; }
    int32_t stutterCap() const { return e_.stutterCap_; }
    float* stutterBuf() const { return e_.stutterBuf_; }
    // The random source and every stage's state as the frames heard so far
    // left them, without the frames decided ahead that are still to come.
    struct Running : Chain::Decided {
        Tone::State tone;
    };
    Running running() const { return {e_.chain_.heard(), e_.chain_.tone.state()}; }
    int32_t wideFramesLeft() const { return e_.subnormals_.wideFramesLeft; }
    Simd simd() const { return e_.chain_.simd(); }

    // The packed loops on these instructions instead of the widest this
    // processor has (the same bits every way), until the next init chooses again.
    void useSimd(Simd simd) { e_.chain_.useSimd(simd); }

    // The engine's own processing call, with the multiplies plain or wide
    // throughout instead of as needed (the same bits every way).
    void process(float* frames, int32_t count, Multiplies multiplies) {
        if (frames == nullptr || count <= 0 || !e_.ready() || m_ == nullptr) return;
        const ParamSnapshot values = m_->cells_.snapshot();
        e_.configureForThisBlock({values, m_->cells_.writes()});
        e_.chain_.beginBlock(nullptr);
        processChunks(e_.chain_, frames, count, e_.subnormals_, multiplies);
    }

private:
    Module* m_;
    Engine& e_;
};

}  // namespace quorv
