// One engine: the whole effect for one stereo stream. It owns its two
// buffers, the running state of every stage, the random source and the block
// set-up it remembers; nothing of it lives anywhere else, so engines in one
// process are independent of one another, also on different threads at the
// same time. It takes its controls as plain values with each block: what a
// host shares across threads, and the clamping of what it sets, are its
// owner's (the exported functions' cells, the plugin core's controls).
//
// Threads, for each engine: init, process and release must never overlap.
#pragma once

#include <cstdint>

#include "engine/chunks.h"
#include "engine/frame.h"
#include "engine/params.h"

namespace quorv {

// What a block plays with.
struct BlockControls {
    // Every parameter's value, each a number within its range.
    const ParamSnapshot& values;
    // Whoever gives the values counts their changes: a block with the count
    // of the one before promises the same values, which then go unread.
    uint64_t version;
    // Values given frame by frame; none when nothing moves within the block.
    const FrameControls* frames = nullptr;
    // The song's grid for the stutter's checks, from a plugin that follows
    // its host's tempo; none keeps the stutter's own cadence.
    const Stutter::Grid* stutterGrid = nullptr;
};

class Engine {
public:
    static constexpr double kLowestSampleRate = 1000.0;  // a rate must lie above this
    static constexpr double kFallbackSampleRate = 48000.0;
    static constexpr int32_t kFallbackMaxBlock = 512;

    // Not initialised: no buffers, every running state at its reset value.
    // Its owner releases it before destroying it: the engine has no
    // destructor of its own, so that a static one costs the library nothing
    // when it is loaded or unloaded.
    constexpr Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Takes the sample rate (48000 unless above 1000) and the largest block
    // (512 unless positive), allocates and clears the two buffers and resets
    // all running state. Returns 1, or 0 when a buffer could not be obtained
    // or its size does not fit a frame count; processing then does nothing
    // until the next successful init. The only call that allocates.
    int32_t init(double sampleRate, int32_t maxBlock);

    // Processes count interleaved stereo frames in place with the controls
    // given. Returns at once for a null address, count <= 0 or an engine
    // that is not ready. Never allocates, locks or performs I/O, and runs in
    // the IEEE default floating-point mode whatever the caller's, restoring
    // it on return.
    void process(float* frames, int32_t count, BlockControls controls);

    // Restarts the random source from a seed's state (random.h); the audio
    // and every other state run on. Seed 0 is the state init leaves.
    void reseed(uint32_t seed) { chain_.reseed(seededState(seed)); }

    // What the stutter and the dropout are doing (frame.h), between two
    // process calls on the thread that makes them. Not ready: nothing.
    Activity activity() const { return ready() ? chain_.activity() : Activity{false, false, kNeverFrames}; }

    // Releases both buffers; safe to call twice or before any init.
    void release();

    bool ready() const { return delayBuf_ != nullptr && stutterBuf_ != nullptr; }

private:
    friend class EngineInspector;  // tests look at the running state through it

    // Configures the chain for this block's values, unless it already is.
    void configureForThisBlock(const BlockControls& controls) {
        if (configured_.valid && controls.version == configured_.version) [[likely]]
            return;
        configureForValues(controls.values, controls.version);
    }
    // The stutter's grid, when it is another than the one the chain holds.
    void gridForThisBlock(const Stutter::Grid* grid) {
        const Stutter::Grid& held = chain_.stutter.grid();
        const bool on = grid != nullptr && grid->on;
        if (on == held.on && (!on || grid->generation == held.generation)) [[likely]]
            return;
        // Frames decided ahead were checked on the grid before.
        chain_.takeBackAhead();
        chain_.stutter.useGrid(on ? *grid : Stutter::Grid{});
    }
    // The same, for values whose count of changes the last block had not seen.
    [[gnu::noinline]] void configureForValues(const ParamSnapshot& values, uint64_t version);

    double sampleRate_ = kFallbackSampleRate;
    int32_t maxBlock_ = 0;

    int32_t delayFrames_ = 0;
    float* delayBuf_ = nullptr;  // the ring, 2 * delayFrames_ floats, left then right
    int32_t stutterCap_ = 0;
    float* stutterBuf_ = nullptr;  // the capture buffer, 2 * stutterCap_ floats

    // The stages with their settings and state, from block to block; the
    // widest packed lanes of this processor, found by init, with them (every
    // choice gives the same bits).
    Chain chain_;
    SubnormalPolicy subnormals_;

    // What the chain was configured for: hosts mostly process block after
    // block with unchanged parameters, and small blocks would otherwise pay
    // the set-up's exponentials again and again; and a moved control derives
    // again only the settings of the stages that read it. The set-up depends
    // on nothing but the values, the rate and the buffers' sizes, so keeping
    // it changes no bit. Init forgets it, so a new rate or ring is always seen.
    struct Configured {
        ParamSnapshot values{};
        BlockSetup setup{};
        uint64_t version = 0;
        bool valid = false;
    } configured_;
};

// Frames of a buffer holding `seconds` of audio plus a block and a margin,
// or 0 when that count does not fit a positive signed 32-bit number.
int32_t bufferCapacity(double seconds, double sampleRate, int32_t maxBlock);

}  // namespace quorv
