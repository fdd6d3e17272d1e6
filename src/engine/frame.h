// The chain every frame runs through, stage by stage in its order, and the
// block set-up: every stage's settings side by side.
#pragma once

#include <cstdint>

#include "engine/decide_ahead.h"
#include "engine/drive_tone.h"
#include "engine/dropout.h"
#include "engine/kernels.h"
#include "engine/noise_crackle.h"
#include "engine/pair.h"
#include "engine/params.h"
#include "engine/random.h"
#include "engine/sample_hold.h"
#include "engine/simd.h"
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
        static constexpr ParamMask kReads = paramMask({kMix, kOutputGain});
        static constexpr ParamMask kDecides = 0;
    };
};

// Values a block takes frame by frame, in place of its own, for a host that
// glides them: a step in any of them is heard as a click. Each, when given,
// holds one value per frame of the block, already in its range, and a value
// given here is derived as the block's own would be, so that one at rest
// gives the bits of the block without it.
struct FrameControls {
    const float* mix = nullptr;   // "Mix"
    const float* gain = nullptr;  // "Output Gain"
    // The dry pairs the output step mixes in place of the frames' own input,
    // interleaved: a plugin's dry input delayed by the time the wet path
    // takes, so that the two meet.
    const float* dry = nullptr;
    const float* warbleDepth = nullptr;  // "Warble Depth", ms
    const float* echoMix = nullptr;      // "Ghost Echo Mix"
    const float* feedback = nullptr;     // "Ghost Echo Feedback"
    // Coefficients, as a block derives its own from "Ghost Echo Darken",
    // "Lowpass Muffle" and "Highpass Rumble" (TapeDelay::darkenCoefficient,
    // Tone::lowpassCoefficient, Tone::highpassCoefficient).
    const float* darkenCoef = nullptr;
    const float* lpCoef = nullptr;
    const float* hpCoef = nullptr;
    // A new "Ghost Echo Time" heard as a crossfade: the echo read at the
    // block's time weighted echoFade, the read at echoFadeFromMs weighted
    // the rest.
    const float* echoFade = nullptr;
    float echoFadeFromMs = 0.0f;
    // A new "Bitcrush Bits" heard as a crossfade, as the echo time is.
    const float* crushFade = nullptr;
    float crushFadeFromBits = 0.0f;
};

// Everything a block derives once from its snapshot, the sample rate and the
// buffers' sizes.
struct BlockSetup {
    float sr;
    int32_t delayFrames;
    int32_t stutterCap;
    TapeDelay::Settings tape;
    Stutter::Settings stutter;
    Dropout::Settings dropout;
    SampleHold::Settings hold;
    NoiseCrackle::Settings dirt;
    Drive::Settings drive;
    Tone::Settings tone;
    Output::Settings output;
};

BlockSetup deriveBlock(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames,
                       int32_t stutterCap);
// The stages' settings derived again where a parameter they read is among
// changed, the others kept: a moved control touches only its stage.
void rederiveBlock(BlockSetup& setup, const ParamSnapshot& snapshot, ParamMask changed);

// The parameters that the frames' decisions read, and where the tape's reads fall.
inline constexpr ParamMask kDecidingParams = TapeDelay::Settings::kDecides | Stutter::Settings::kDecides |
                                             Dropout::Settings::kDecides | SampleHold::Settings::kDecides |
                                             NoiseCrackle::Settings::kDecides | Drive::Settings::kDecides |
                                             Tone::Settings::kDecides | Output::Settings::kDecides;

// What the stutter and the dropout are doing, for a plugin to show, as the
// frames decided so far leave them: those run up to a chunk ahead of the
// frames heard. A look after each frame on which a stutter, its replay or
// a dropout may begin misses no dropout and no replay longer than a chunk
// (every replay at rates from 6.4 kHz up, whose slices are 64 frames or more).
struct Activity {
    bool replaying;    // the stutter replays a slice
    bool droppingOut;  // a dropout runs, or its gain is still coming back
    // Frames from the first not yet heard to that next frame, which is the
    // last of them; kNeverFrames while no replay or dropout can begin.
    int32_t framesToLook;
};

// The two buffers the chain reads and writes, owned by the engine.
struct ChainBuffers {
    float* delayBuf;
    float* stutterBuf;
};

// The chain, kept by the engine from block to block: the random source and
// every stage, each holding its settings and its state. A block configures
// it only when its set-up changes; init resets its state.
//
// The frame, top to bottom. Each step runs over a chunk of up to
// kChunkFrames frames before the next one does, in this order; the
// decisions depend on nothing of the audio, so a chunk's are made first.
//
//   decide   tape delay    warble phase; flutter draw; drift counter and target draw
//            stutter       check counter; start draw; capture or replay position
//            dropout       check counter; start draw; gain envelope
//            sample hold   hold counter
//            noise         two noise draws; crackle draw, two impulse draws; envelope
//   locate   tape delay    warble sine; tape read distance; where both reads fall
//   audio    tape delay    the dry pair into the ring; tape and echo reads;
//                          darkening lowpass; feedback into the ring; echo mixed in
//            stutter       record the frame, or replay a recorded one
//            sample hold   capture with the frame's dropout gain; bit reduction
//            noise         noise added, then the crackle
//            drive         tanh(k x) / tanh(k)
//            tone          lowpass, then highpass: the wet pair
//            output        dry and wet mixed; output gain; limit
class Chain {
public:
    static constexpr int32_t kChunkFrames = TapeDelay::kRunFrames;

    constexpr Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Every stage's settings from the block set-up, over the engine's buffers.
    // The frames decided ahead were decided with the settings before: taken
    // back when the decisions would differ now.
    void configure(const BlockSetup& setup, const ChainBuffers& buffers, bool decisionsChange);
    // Every state to init's values: the random source to its seed, nothing decided ahead. The slice
    // length is set whenever a stutter starts and read only after that, so
    // it stays as it is.
    void reset();

    // The lane set the block loop runs the chain in (engine/chunks.cpp): the
    // one choice of packed instructions, made at init.
    void useSimd(Simd simd) { simd_ = simd; }
    Simd simd() const { return simd_; }
    // The ring's length, for the chunk scheduler.
    int32_t ringFrames() const { return tape.ringFrames(); }

    // The values of the next block given frame by frame, from its first
    // frame on. Frames decided ahead were located without those that move
    // where the reads fall: they are taken back, and the block decides none
    // ahead of the next.
    void beginBlock(const FrameControls* given) {
        // A block of one frame should not pay for learning that nothing moves.
        if (given == nullptr) {
            if (moves_) beginBlock(&kNothingMoves);
            return;
        }
        const FrameControls& frames = *given;
        ramp_ = frames;
        moves_ = frames.mix != nullptr || frames.gain != nullptr || frames.dry != nullptr ||
                 frames.warbleDepth != nullptr || frames.echoMix != nullptr || frames.feedback != nullptr ||
                 frames.darkenCoef != nullptr || frames.lpCoef != nullptr || frames.hpCoef != nullptr ||
                 frames.echoFade != nullptr || frames.crushFade != nullptr;
        echoFadeFrom_ = frames.echoFade != nullptr ? tape.echoDistanceOf(frames.echoFadeFromMs) : 0.0f;
        crushFrom_ =
            frames.crushFade != nullptr ? SampleHold::crushOf(frames.crushFadeFromBits) : SampleHold::Crush{};
        if (tapeMoving().movesReads()) takeBackAhead();
    }
    bool readsMove() const { return tapeMoving().movesReads(); }

    // The states that deciding changes. The tape's write position, its echo
    // and the held pair change only with the audio.
    struct Decided {
        Random random;
        TapeDelay::State tape;
        Stutter::State stutter;
        Dropout::State dropout;
        SampleHold::State hold;
        NoiseCrackle::State dirt;
    };
    // The states as the frames heard so far left them, without the frames
    // decided ahead that are still to come.
    Decided heard() const {
        return ahead_.heard(
            decided(), [this](const Decided& before, int32_t frames) { return redecided(before, frames); });
    }

    // The frames decided ahead (decide_ahead.h): the block's plan for them,
    // then, at its last chunk, the states kept before deciding them and the
    // frames decided.
    using Ahead = DecideAhead<Decided>;
    Ahead::Plan hearAhead(int32_t count) {
        return ahead_.hear(count, kChunkFrames, [this] { return !readsMove(); });
    }
    void beginAhead(const Ahead::Plan& plan) {
        if (plan.aheadFrames > 0) ahead_.begin(decided());
    }
    void commitAhead(const Ahead::Plan& plan) {
        if (plan.aheadFrames > 0) ahead_.commit(plan.aheadFrames);
    }
    // Every state as if the frames ahead not yet heard had not been decided.
    void takeBackAhead();
    void reseed(uint32_t state) {
        takeBackAhead();
        random.state = state;
    }

    // Every draw and counter of each frame of the block's first chunk, in
    // the frames' order and the chain's order of draws, then where the tape
    // delay's reads fall, in the lanes of L.
    template <class L>
    void decide(int32_t frameCount);

    // The chunk's audio in place, in two parts, each with its multiplies
    // plain or wide (the same bits either way): the stages up to the drive,
    // with the decisions in the chunk's slots from fromSlot on, then the
    // drive, the filters and the output, with the decisions of the next
    // chunk of nextFrameCount frames (none when frames stay decided ahead).
    // The runs of many frames at once take the lanes of L.
    template <class M>
    void runToDrive(float* chunk, int32_t frameCount, int32_t fromSlot);
    template <class L, class M>
    void runFromDrive(float* chunk, int32_t frameCount, int32_t nextFrameCount);
    // Whether the block gives any values frame by frame.
    bool moves() const { return moves_; }

    // Reads nothing but the stages' states and settings, so that looking changes no bit.
    Activity activity() const {
        const int32_t stutterTurn = stutter.framesToNextTurn(), dropoutCheck = dropout.framesToNextCheck();
        const int32_t next = stutterTurn < dropoutCheck ? stutterTurn : dropoutCheck;
        return {stutter.replaying(), dropout.dropping(),
                next > kNeverFrames - ahead_.frames() ? kNeverFrames : ahead_.frames() + next};
    }

    // Whether the gain the sample hold applies has faded near the subnormal values.
    bool gainTiny() const { return dropout.tiny(); }
    // Whether a state of the stages up to the drive has decayed near them:
    // the echo, which the ring takes in, or the held pair.
    bool toDriveTiny() const { return tape.tiny() || hold.tiny(); }
    // Whether a sample the drive is about to take, or a filter state, is near them.
    template <class L>
    bool fromDriveTiny(int32_t frameCount) const;

    // The random source and the stages, in chain order.
    Random random{kRandomSeed};
    TapeDelay tape;
    Stutter stutter;
    Dropout dropout;
    SampleHold hold;
    NoiseCrackle dirt;
    Drive drive;
    Tone tone;

private:
    Decided decided() const {
        return {random, tape.state(), stutter.state(), dropout.state(), hold.state(), dirt.state()};
    }
    // The first frames of those decided ahead decided again from the states
    // before them, with the audio's own fields as they are now.
    Decided redecided(const Decided& before, int32_t frames) const;

    // What the draws and counters decide for one frame. None of it depends on
    // the audio, so a chunk's decisions are made before its audio, and can
    // be made while the chunk before it is still being heard.
    struct FrameControl {
        Stutter::Control stutter;
        Dropout::Control dropout;
        SampleHold::Control hold;
        NoiseCrackle::Control dirt;
    };

    void decideFrame(Random& draws, int32_t i);
    // One frame's draws and counters from the given stages, in the chain's
    // order of draws; the tape delay's part goes to tapeControl.
    static FrameControl decideStages(Random& draws, TapeDelay& tape, Stutter& stutter, Dropout& dropout,
                                     SampleHold& hold, NoiseCrackle& dirt, TapeDelay::Control& tapeControl);
    template <class M, bool kMoves>
    void runToDrive(float* chunk, int32_t frameCount, int32_t fromSlot);
    template <class L, class M, bool kMoves>
    void runFromDrive(float* chunk, int32_t frameCount, int32_t nextFrameCount);
    template <class M, bool kMoves>
    void finishFrame(float* chunk, const float* dry, int32_t i);

    Pair dryGain_;
    Pair wetGain_;
    Pair outputGain_;
    Pair outputLimit_;
    static constexpr FrameControls kNothingMoves{};
    FrameControls ramp_;  // all none while !moves_; advanced chunk by chunk, so that it points at the chunk's
                          // first frame
    bool moves_ = false;
    float echoFadeFrom_ = 0.0f;
    SampleHold::Crush crushFrom_{};

    // What moves in the tape delay, from the chunk's first frame on.
    TapeDelay::Moving tapeMoving() const {
        return {ramp_.warbleDepth, ramp_.echoFade, echoFadeFrom_,
                ramp_.darkenCoef,  ramp_.feedback, ramp_.echoMix};
    }
    Simd simd_ = Simd::Sse2;
    Ahead ahead_;

    // Scratch of the chunk under way, cleared only so that an engine is constant-initialised.
    TapeDelay::Run tapeRun_{};
    FrameControl control_[kChunkFrames]{};
    alignas(16) float driven_[2 * kChunkFrames]{};  // interleaved frames
};

inline void Chain::configure(const BlockSetup& setup, const ChainBuffers& buffers, bool decisionsChange) {
    if (decisionsChange) takeBackAhead();
    tape.configure(setup.tape, buffers.delayBuf);
    stutter.configure(setup.stutter, buffers.stutterBuf);
    dropout.configure(setup.dropout);
    hold.configure(setup.hold);
    dirt.configure(setup.dirt);
    drive.configure(setup.drive);
    tone.configure(setup.tone);
    dryGain_ = Pair::splat(setup.output.dryGain);
    wetGain_ = Pair::splat(setup.output.wetGain);
    outputGain_ = Pair::splat(setup.output.gain);
    outputLimit_ = Pair::splat(Output::kLimit);
}

inline Chain::Decided Chain::redecided(const Decided& before, int32_t frames) const {
    // Copies of the stages, settings and all, so that they decide as these did.
    TapeDelay t = tape;
    Stutter s = stutter;
    Dropout d = dropout;
    SampleHold h = hold;
    NoiseCrackle n = dirt;
    Random draws = before.random;
    t.state() = before.tape;
    s.state() = before.stutter;
    d.state() = before.dropout;
    h.state() = before.hold;
    n.state() = before.dirt;
    TapeDelay::Control tapeControl;
    for (int32_t i = 0; i < frames; ++i) decideStages(draws, t, s, d, h, n, tapeControl);
    t.state().write = tape.state().write;
    t.state().echo = tape.state().echo;
    h.state().held = hold.state().held;
    return {draws, t.state(), s.state(), d.state(), h.state(), n.state()};
}

inline void Chain::takeBackAhead() {
    ahead_.takeBack([this](const Decided& before, int32_t frames) { return redecided(before, frames); },
                    [this](const Decided& was) {
                        random = was.random;
                        tape.state() = was.tape;
                        stutter.state() = was.stutter;
                        dropout.state() = was.dropout;
                        hold.state() = was.hold;
                        dirt.state() = was.dirt;
                    });
}

inline void Chain::reset() {
    ahead_.clear();
    const int32_t sliceFrames = stutter.state().sliceFrames;
    random = Random{kRandomSeed};
    tape.state() = {};
    stutter.state() = {};
    stutter.state().sliceFrames = sliceFrames;
    dropout.state() = {};
    hold.state() = {};
    dirt.state() = {};
    tone.state() = {};
}

inline Chain::FrameControl Chain::decideStages(Random& draws, TapeDelay& tape, Stutter& stutter,
                                               Dropout& dropout, SampleHold& hold, NoiseCrackle& dirt,
                                               TapeDelay::Control& tapeControl) {
    FrameControl c;
    tapeControl = tape.decide(draws);
    c.stutter = stutter.decide(draws);
    c.dropout = dropout.decide(draws);
    c.hold = hold.decide(draws);
    c.dirt = dirt.decide(draws);
    return c;
}

// Frame i's decisions, into frame i of the chunk's controls.
inline void Chain::decideFrame(Random& draws, int32_t i) {
    TapeDelay::Control tapeControl;
    control_[i] = decideStages(draws, tape, stutter, dropout, hold, dirt, tapeControl);
    tapeRun_.set(i, tapeControl);
}

template <class L>
inline void Chain::decide(int32_t frameCount) {
    Random draws = random;
    for (int32_t i = 0; i < frameCount; ++i) decideFrame(draws, i);
    random = draws;
    tape.locate<L>(tapeRun_, frameCount, tapeMoving());
}

// The chain up to the drive: the loop of a block whose values hold, or of
// one with values given frame by frame, chosen once a chunk.
template <class M>
inline void Chain::runToDrive(float* chunk, int32_t frameCount, int32_t fromSlot) {
    if (moves()) return runToDrive<M, true>(chunk, frameCount, fromSlot);
    runToDrive<M, false>(chunk, frameCount, fromSlot);
}

template <class M, bool kMoves>
inline void Chain::runToDrive(float* chunk, int32_t frameCount, int32_t fromSlot) {
    const TapeDelay::Moving moving = tapeMoving();
    const bool tapeMoves = kMoves && moving.movesAudio();
    for (int32_t i = 0; i < frameCount; ++i) {
        const FrameControl& c = control_[fromSlot + i];
        const Pair dry = Pair::load(chunk + 2 * static_cast<std::ptrdiff_t>(i));
        Pair wet = tapeMoves ? tape.apply<M>(dry, tapeRun_, fromSlot + i, moving, i)
                             : tape.apply<M>(dry, tapeRun_, fromSlot + i);
        wet = stutter.apply(wet, c.stutter);
        wet = !kMoves || ramp_.crushFade == nullptr
                  ? hold.apply<M>(wet, c.hold, c.dropout.gain)
                  : hold.apply<M>(wet, c.hold, c.dropout.gain, crushFrom_, ramp_.crushFade[i]);
        NoiseCrackle::apply(wet, c.dirt).store(driven_ + 2 * static_cast<std::ptrdiff_t>(i));
    }
}

template <class L>
inline bool Chain::fromDriveTiny(int32_t frameCount) const {
    return tone.tiny() || anyTiny<L>(driven_, 2 * frameCount);
}

// Frame i of the chunk after the drive: the filters and the output, which
// mixes in frame i of the dry pairs (the chunk's own input unless others
// are given).
template <class M, bool kMoves>
inline void Chain::finishFrame(float* chunk, const float* dryPairs, int32_t i) {
    float* const frame = chunk + 2 * static_cast<std::ptrdiff_t>(i);
    const Pair dry = Pair::load(dryPairs + 2 * static_cast<std::ptrdiff_t>(i));
    const Pair driven = Pair::load(driven_ + 2 * static_cast<std::ptrdiff_t>(i));
    // A value given frame by frame is derived as the block's own would be,
    // so one that holds still gives the bits of the block without it.
    if constexpr (!kMoves) {
        const Pair mixed = M::mul(dry, dryGain_) + M::mul(tone.apply<M>(driven), wetGain_);
        limit(M::mul(mixed, outputGain_), outputLimit_).store(frame);
    } else {
        const Pair wet =
            tone.apply<M>(driven, ramp_.lpCoef != nullptr ? Pair::splat(ramp_.lpCoef[i]) : tone.lpCoef(),
                          ramp_.hpCoef != nullptr ? Pair::splat(ramp_.hpCoef[i]) : tone.hpCoef());
        Pair dryGain = dryGain_, wetGain = wetGain_, outputGain = outputGain_;
        if (ramp_.mix != nullptr) {
            const float mix = ramp_.mix[i];
            dryGain = Pair::splat(1.0f - mix);
            wetGain = Pair::splat(mix);
        }
        if (ramp_.gain != nullptr) outputGain = Pair::splat(ramp_.gain[i]);
        const Pair mixed = M::mul(dry, dryGain) + M::mul(wet, wetGain);
        limit(M::mul(mixed, outputGain), outputLimit_).store(frame);
    }
}

// The drive, which has no memory and so runs over the chunk on its own; then
// the filters and the output.
//
// The filters wait on their own feedback and the decisions on the random
// source's chain of steps, and neither keeps the processor busy: so the
// next chunk's decisions are made frame by frame beside this chunk's
// filters. Nothing of this chunk reads the controls any more, and nothing
// of the next chunk's decisions depends on its audio.
template <class L, class M>
inline void Chain::runFromDrive(float* chunk, int32_t frameCount, int32_t nextFrameCount) {
    if (moves()) return runFromDrive<L, M, true>(chunk, frameCount, nextFrameCount);
    runFromDrive<L, M, false>(chunk, frameCount, nextFrameCount);
}

template <class L, class M, bool kMoves>
inline void Chain::runFromDrive(float* chunk, int32_t frameCount, int32_t nextFrameCount) {
    drive.applyEach<L, M>(driven_, frameCount);

    const float* const dry = kMoves && ramp_.dry != nullptr ? ramp_.dry : chunk;
    Random draws = random;
    const int32_t both = frameCount < nextFrameCount ? frameCount : nextFrameCount;
    int32_t i = 0;
    for (; i < both; ++i) {
        finishFrame<M, kMoves>(chunk, dry, i);
        decideFrame(draws, i);
    }
    for (; i < frameCount; ++i) finishFrame<M, kMoves>(chunk, dry, i);
    for (; i < nextFrameCount; ++i) decideFrame(draws, i);
    random = draws;
    if constexpr (kMoves) {
        for (const float** values :
             {&ramp_.mix, &ramp_.gain, &ramp_.warbleDepth, &ramp_.echoMix, &ramp_.feedback, &ramp_.darkenCoef,
              &ramp_.lpCoef, &ramp_.hpCoef, &ramp_.echoFade, &ramp_.crushFade})
            if (*values != nullptr) *values += frameCount;
        if (ramp_.dry != nullptr) ramp_.dry += 2 * static_cast<std::ptrdiff_t>(frameCount);
        if (nextFrameCount > 0) tape.locate<L>(tapeRun_, nextFrameCount, tapeMoving());
    } else if (nextFrameCount > 0) {
        tape.locate<L>(tapeRun_, nextFrameCount);
    }
}

}  // namespace quorv
