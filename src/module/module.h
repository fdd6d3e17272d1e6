// The engine as the exported functions hold it: a cell for each parameter,
// which any thread may set at any time, clamped as it is set and read once
// per block. What the library is to a host, for the eight functions and for
// the programs that drive an engine the way the library does.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/params.h"

namespace quorv {

class Module {
public:
    constexpr Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Every parameter to its default, then the engine's init.
    int32_t init(double sampleRate, int32_t maxBlock) {
        cells_.installDefaults();
        return engine_.init(sampleRate, maxBlock);
    }

    // Clamped into the parameter's range; an index outside 0..24 or a NaN is ignored.
    void setParam(int32_t index, float value) { cells_.set(index, value); }
    // The current value; 0.0 for an invalid index.
    float getParam(int32_t index) const { return cells_.get(index); }

    // A block with the values the cells hold as it starts, and any given
    // frame by frame; the stutter on a song's grid where one is given.
    void process(float* frames, int32_t count, const FrameControls* each = nullptr,
                 const Stutter::Grid* grid = nullptr) {
        if (frames == nullptr || count <= 0) return;
        const uint64_t writes = cells_.writes();
        if (writes != valuesAt_) [[unlikely]]
            readValues(writes);
        engine_.process(frames, count, {values_, writes, each, grid});
    }

    void reseed(uint32_t seed) { engine_.reseed(seed); }
    void release() { engine_.release(); }
    bool ready() const { return engine_.ready(); }

private:
    friend class EngineInspector;  // tests look inside the engine through it

    // Apart, so that a block of unchanged values goes straight to the engine.
    [[gnu::noinline]] void readValues(uint64_t writes) {
        values_ = cells_.snapshot();
        valuesAt_ = writes;
    }

    ParamCells cells_;
    ParamSnapshot values_{};
    uint64_t valuesAt_ = ~uint64_t{0};  // the cells' count of writes the values were read at
    Engine engine_;
};

}  // namespace quorv
