// The chain every frame runs through, stage by stage in its order, and the
// block set-up: every stage's settings side by side.
#pragma once

#include <cstdint>

#include "engine/drive_tone.h"
#include "engine/dropout.h"
#include "engine/noise_crackle.h"
#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"
#include "engine/sample_hold.h"
#include "engine/stutter.h"
#include "engine/tape_delay.h"

namespace quorv {

// The last step of a frame: the wet pair mixed with the dry one, scaled by
// the output gain and limited.
struct Output {
    static constexpr float kLimit = 4.0f;

    struct Settings {
        float dryGain;  // 1 - "Mix"
        float wetGain;  // "Mix"
        float gain;

        static Settings derive(const ParamSnapshot& p);
    };
};

// "Mix" and "Output Gain" frame by frame, in place of the block's values,
// for a host that glides them: a step in either is heard as a click. Each,
// when given, holds one value per frame of the block, already in its range.
struct OutputRamp {
    const float* mix = nullptr;
    const float* gain = nullptr;
};

// Everything a block derives once from its snapshot, the sample rate and the
// buffers' sizes.
struct BlockSetup {
    float sr;
    TapeDelay::Settings tape;
    Stutter::Settings stutter;
    Dropout::Settings dropout;
    SampleHold::Settings hold;
    NoiseCrackle::Settings dirt;
    Drive::Settings drive;
    Tone::Settings tone;
    Output::Settings output;
};

BlockSetup deriveBlock(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames, int32_t stutterCap);

// What the chain keeps from frame to frame: the random source and the state
// of every stage that has one. Init resets it to these values.
struct ChainState {
    uint32_t gRngState = kRandomSeed;
    TapeDelay::State tape;
    Stutter::State stutter;
    Dropout::State dropout;
    SampleHold::State hold;
    NoiseCrackle::State dirt;
    Tone::State tone;
};

// The two buffers the chain reads and writes, owned by the engine.
struct ChainBuffers {
    float* gDelayBuf;
    float* gStutterBuf;
};

// One block's pass through the chain, a chunk of frames at a time: the
// stages' state in members for the block, and back by store().
class Chain {
public:
    static constexpr int32_t kChunkFrames = 64;
    static_assert(kChunkFrames <= TapeDelay::kRunFrames);

    Chain(const BlockSetup& setup, const ChainState& state, const ChainBuffers& buffers, Simd simd,
          OutputRamp ramp = {});
    void store(ChainState& state) const;

    // Every draw and counter of each frame of the block's first chunk, in
    // the frames' order and the chain's order of draws, then where the tape
    // delay's reads fall.
    void decide(int32_t frameCount);

    // The chunk's audio in place, in two parts, each with its multiplies
    // plain or wide (the same bits either way): the stages up to the drive,
    // then the drive, the filters and the output, with the decisions of the
    // next chunk of nextFrameCount frames (none after the block's last).
    template <bool kWide>
    void runToDrive(float* chunk, int32_t frameCount);
    template <bool kWide>
    void runFromDrive(float* chunk, int32_t frameCount, int32_t nextFrameCount);

    // Whether the gain the sample hold applies has faded near the subnormal values.
    bool gainTiny() const { return dropout_.tiny(); }
    // Whether a state of the stages up to the drive has decayed near them:
    // the echo, which the ring takes in, or the held pair.
    bool toDriveTiny() const { return tape_.tiny() || hold_.tiny(); }
    // Whether a sample the drive is about to take, or a filter state, is near them.
    bool fromDriveTiny(int32_t frameCount) const;

private:
    // What the draws and counters decide for one frame. None of it depends on
    // the audio, so a chunk's decisions are made before its audio, and can
    // be made while the chunk before it is still being heard.
    struct FrameControl {
        Stutter::Control stutter;
        Dropout::Control dropout;
        SampleHold::Control hold;
        NoiseCrackle::Control dirt;
    };

    void decideFrame(Random& random, int32_t i);
    template <bool kWide>
    void finishFrame(float* chunk, int32_t i);

    const Pair dryGain_;
    const Pair wetGain_;
    const Pair outputGain_;
    const Pair outputLimit_;
    OutputRamp ramp_;  // advanced chunk by chunk, so that it points at the chunk's first frame

    Random random_;
    TapeDelay tape_;
    Stutter stutter_;
    Dropout dropout_;
    SampleHold hold_;
    NoiseCrackle dirt_;
    Drive drive_;
    Tone tone_;

    const Simd simd_;
    TapeDelay::Run tapeRun_;
    FrameControl control_[kChunkFrames];
    alignas(16) float driven_[2 * kChunkFrames];  // interleaved frames
};

// Defined here, so that the chunk scheduler holds the chain as a local
// object whose state the compiler keeps in registers across the stores into
// the host's buffer.
inline Chain::Chain(const BlockSetup& setup, const ChainState& state, const ChainBuffers& buffers,
                    Simd simd, OutputRamp ramp)
    : dryGain_(Pair::splat(setup.output.dryGain)),
      wetGain_(Pair::splat(setup.output.wetGain)),
      outputGain_(Pair::splat(setup.output.gain)),
      outputLimit_(Pair::splat(Output::kLimit)),
      ramp_(ramp),
      random_{state.gRngState},
      tape_(setup.tape, state.tape, buffers.gDelayBuf),
      stutter_(setup.stutter, state.stutter, buffers.gStutterBuf),
      dropout_(setup.dropout, state.dropout),
      hold_(setup.hold, state.hold),
      dirt_(setup.dirt, state.dirt),
      drive_(setup.drive),
      tone_(setup.tone, state.tone),
      simd_(simd) {}

inline void Chain::store(ChainState& state) const {
    state.gRngState = random_.state;
    tape_.store(state.tape);
    stutter_.store(state.stutter);
    dropout_.store(state.dropout);
    hold_.store(state.hold);
    dirt_.store(state.dirt);
    tone_.store(state.tone);
}

// Frame i's decisions, into frame i of the chunk's controls.
inline void Chain::decideFrame(Random& random, int32_t i) {
    FrameControl& c = control_[i];
    tapeRun_.set(i, tape_.decide(random));
    c.stutter = stutter_.decide(random);
    c.dropout = dropout_.decide(random);
    c.hold = hold_.decide(random);
    c.dirt = dirt_.decide(random);
}

inline void Chain::decide(int32_t frameCount) {
    Random random = random_;
    for (int32_t i = 0; i < frameCount; ++i) decideFrame(random, i);
    random_ = random;
    tape_.locate(tapeRun_, frameCount, simd_);
}

// Frame i of the chunk after the drive: the filters and the output.
template <bool kWide>
inline void Chain::finishFrame(float* chunk, int32_t i) {
    float* const frame = chunk + 2 * static_cast<std::ptrdiff_t>(i);
    const Pair dry = Pair::load(frame);
    const Pair wet = tone_.apply<kWide>(Pair::load(driven_ + 2 * static_cast<std::ptrdiff_t>(i)));
    // A ramped value is derived as the block's own would be, so a ramp that
    // holds still gives the bits of the block without one.
    Pair dryGain = dryGain_, wetGain = wetGain_, outputGain = outputGain_;
    if (ramp_.mix != nullptr) {
        const float mix = ramp_.mix[i];
        dryGain = Pair::splat(1.0f - mix);
        wetGain = Pair::splat(mix);
    }
    if (ramp_.gain != nullptr) outputGain = Pair::splat(ramp_.gain[i]);
    const Pair mixed = product<kWide>(dry, dryGain) + product<kWide>(wet, wetGain);
    limit(product<kWide>(mixed, outputGain), outputLimit_).store(frame);
}

// The chain up to the drive. The dropout leaves the audio as it is: its
// gain reaches it through the sample hold.
template <bool kWide>
inline void Chain::runToDrive(float* chunk, int32_t frameCount) {
    for (int32_t i = 0; i < frameCount; ++i) {
        const FrameControl& c = control_[i];
        const Pair dry = Pair::load(chunk + 2 * static_cast<std::ptrdiff_t>(i));
        Pair wet = tape_.apply<kWide>(dry, tapeRun_, i);
        wet = stutter_.apply<kWide>(wet, c.stutter);
        wet = hold_.apply<kWide>(wet, c.hold, c.dropout);
        dirt_.apply<kWide>(wet, c.dirt).store(driven_ + 2 * static_cast<std::ptrdiff_t>(i));
    }
}

inline bool Chain::fromDriveTiny(int32_t frameCount) const {
    return tone_.tiny() || anyTiny(driven_, 2 * frameCount);
}

// The drive, which has no memory and so runs over the chunk on its own; then
// the filters and the output.
//
// The filters wait on their own feedback and the decisions on the random
// source's chain of steps, and neither keeps the processor busy: so the
// next chunk's decisions are made frame by frame beside this chunk's
// filters. Nothing of this chunk reads the controls any more, and nothing
// of the next chunk's decisions depends on its audio.
template <bool kWide>
inline void Chain::runFromDrive(float* chunk, int32_t frameCount, int32_t nextFrameCount) {
    drive_.applyEach<kWide>(driven_, frameCount, simd_);

    Random random = random_;
    const int32_t both = frameCount < nextFrameCount ? frameCount : nextFrameCount;
    int32_t i = 0;
    for (; i < both; ++i) {
        finishFrame<kWide>(chunk, i);
        decideFrame(random, i);
    }
    for (; i < frameCount; ++i) finishFrame<kWide>(chunk, i);
    for (; i < nextFrameCount; ++i) decideFrame(random, i);
    random_ = random;
    if (ramp_.mix != nullptr) ramp_.mix += frameCount;
    if (ramp_.gain != nullptr) ramp_.gain += frameCount;
    if (nextFrameCount > 0) tape_.locate(tapeRun_, nextFrameCount, simd_);
}

}  // namespace quorv
