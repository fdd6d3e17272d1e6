#include "engine/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/drive_tone.h"
#include "engine/dropout.h"
#include "engine/math_functions.h"
#include "engine/noise_crackle.h"
#include "engine/pair.h"
#include "engine/random.h"
#include "engine/sample_hold.h"
#include "engine/stutter.h"
#include "engine/tape_delay.h"

namespace quorv {

uint32_t gRngState = kRandomSeed;

namespace {

constexpr float kMinCheckRate = 0.1f;      // checks per second
constexpr float kMinLowpassHz = 20.0f;
constexpr float kMinHighpassHz = 5.0f;
constexpr float kMaxCutoffShare = 0.49f;   // of the sample rate
constexpr float kMinusTwoPi = -6.2831855f;
// The darkening filter's cutoff: 10 kHz at darken 0 down to 1 kHz at darken 1.
constexpr float kDarkenSpanHz = 9000.0f;
constexpr float kDarkenFloorHz = 1000.0f;
constexpr float kOutputLimit = 4.0f;

int32_t checkInterval(float rate, float sr) {
    const float r = rate > kMinCheckRate ? rate : kMinCheckRate;
    const float q = sr / r;
    return q > 1.0f ? truncToInt(q) : 1;
}

int32_t roundToInt(float value) { return truncToInt(std::round(value)); }

float onePoleCoef(float cutoff, float floorHz, float sr) {
    const float ceiling = sr * kMaxCutoffShare;
    float fc = cutoff;
    if (cutoff < floorHz)
        fc = floorHz;
    else if (cutoff > ceiling)
        fc = ceiling;
    return fn::exp((fc * kMinusTwoPi) / sr);
}

}  // namespace

int32_t truncToInt(float value) {
    constexpr float kLimit = 2147483648.0f;  // 2^31
    if (!(value > -kLimit)) return std::isnan(value) ? 0 : std::numeric_limits<int32_t>::min();
    if (!(value < kLimit)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

BlockSetup deriveBlock(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames) {
    BlockSetup b{};
    b.param = snapshot;
    const float sr = static_cast<float>(sampleRate);
    b.sr = sr;
    b.stutterInterval = checkInterval(b[kStutterRate], sr);
    b.stutterRepeats = roundToInt(b[kStutterRepeats]);
    b.warbleInc = b[kWarbleRate] / sr;
    const int32_t hold = roundToInt(b[kSampleHold]);
    b.holdPeriod = hold > 0 ? hold : 1;
    b.crackleProb = b[kCrackleDensity] / sr;
    b.dropoutInterval = checkInterval(b[kDropoutRate], sr);
    const float bits = b[kBitcrushBits] > 1.0f ? b[kBitcrushBits] : 1.0f;
    b.crushLevels = fn::pow2(bits);
    b.echoFrames = (b[kGhostEchoTime] * kMsToSeconds) * sr;
    float x = 1.0f - b[kGhostEchoDarken];
    x = x * kDarkenSpanHz;
    x = x + kDarkenFloorHz;
    x = x * kMinusTwoPi;
    x = x / sr;
    b.darkenCoef = fn::exp(x);
    b.lpCoef = onePoleCoef(b[kLowpassMuffle], kMinLowpassHz, sr);
    b.hpCoef = onePoleCoef(b[kHighpassRumble], kMinHighpassHz, sr);
    b.dryGain = 1.0f - b[kMix];
    b.maxDelay = static_cast<float>(delayFrames - 3);
    b.driveTangent = DriveTone::tangentOf(b[kDistortionDrive]);
    b.ringFrames = static_cast<float>(delayFrames);
    b.echoDistance = TapeDelay::clampDistance(b.echoFrames, b.maxDelay);
    b.driftInterval = truncToInt(TapeDelay::kDriftIntervalSeconds * sr);
    b.dropoutFrames = Dropout::dropoutLength(b[kDropoutLength], sr);
    return b;
}

const BlockSetup& blockSetupFor(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames) {
    static BlockSetup last{};
    static double lastRate = 0.0;
    static int32_t lastDelayFrames = 0;
    static bool valid = false;
    // Compared bit for bit, so that 0.0 and -0.0 count as different values.
    const bool same = valid && std::memcmp(&lastRate, &sampleRate, sizeof sampleRate) == 0 &&
                      lastDelayFrames == delayFrames &&
                      std::memcmp(last.param.data(), snapshot.data(), sizeof(ParamSnapshot)) == 0;
    if (!same) {
        last = deriveBlock(snapshot, sampleRate, delayFrames);
        lastRate = sampleRate;
        lastDelayFrames = delayFrames;
        valid = true;
    }
    return last;
}

void resetRunningState() {
    gRngState = kRandomSeed;
    resetTapeDelay();
    resetStutter();
    resetDropout();
    resetSampleHold();
    resetNoiseCrackle();
    resetDriveTone();
    gWideFramesLeft = 0;
}

namespace {

// Frames whose random draws and counters are worked out ahead of their audio.
constexpr int32_t kChunkFrames = 64;

// What the draws and the counters decide for one frame. None of it depends on
// the audio, so a chunk's decisions can be made first, in the frames' order
// and the chain's order of draws, and its audio run through the chain after.
// Each value is computed by the same operations either way; apart, the two
// halves overlap far better on the processor than interleaved.
struct FrameControl {
    float sine;      // of the warble
    float distance;  // of the tape read, frames
    StutterAction stutter;
    float dropoutGain;
    bool capture;  // by the sample hold
    NoiseCrackle::Dirt dirt;
};

// The chain's stages for one block, their running state in members for the
// block and back in the statics at its end, so the stores into the host's
// buffer never force it to be reloaded.
class Chain {
public:
    explicit Chain(const BlockSetup& setup)
        : dryGain_(Pair::splat(setup.dryGain)),
          wetGain_(Pair::splat(setup[kMix])),
          outputGain_(Pair::splat(setup[kOutputGain])),
          outputLimit_(Pair::splat(kOutputLimit)),
          random_{gRngState},
          tape_(setup),
          stutter_(setup),
          dropout_(setup),
          hold_(setup),
          dirt_(setup),
          tone_(setup) {}

    void store() const {
        gRngState = random_.state;
        tape_.store();
        stutter_.store();
        dropout_.store();
        hold_.store();
        dirt_.store();
        tone_.store();
    }

    // First the warble sines, which the phase alone decides, then every draw
    // and counter of each frame in the chain's order.
    void decide(int32_t frameCount) {
        for (int32_t i = 0; i < frameCount; ++i) control_[i].sine = tape_.warble();
        for (int32_t i = 0; i < frameCount; ++i) {
            FrameControl& c = control_[i];
            c.distance = tape_.modulate(c.sine, random_);
            c.stutter = stutter_.decide(random_);
            c.dropoutGain = dropout_.step(random_);
            c.capture = hold_.captures();
            c.dirt = dirt_.draw(random_);
        }
    }

    // The chain up to the drive, the drive, which has no memory and so runs
    // over the chunk on its own, then the filters and the output.
    template <bool kWide>
    void runAudio(float* chunk, int32_t frameCount) {
        for (int32_t i = 0; i < frameCount; ++i) {
            const FrameControl& c = control_[i];
            const Pair dry = Pair::load(chunk + 2 * static_cast<std::ptrdiff_t>(i));
            Pair wet = tape_.transport<kWide>(dry, c.distance);
            wet = stutter_.apply(wet, c.stutter);
            wet = hold_.apply<kWide>(wet, c.dropoutGain, c.capture);
            driven_[i] = NoiseCrackle::apply(wet, c.dirt);
        }
        if (tone_.driveOn())
            for (int32_t i = 0; i < frameCount; ++i) driven_[i] = tone_.drive<kWide>(driven_[i]);
        for (int32_t i = 0; i < frameCount; ++i) {
            float* const frame = chunk + 2 * static_cast<std::ptrdiff_t>(i);
            const Pair dry = Pair::load(frame);
            const Pair wet = tone_.filter<kWide>(driven_[i]);
            const Pair mixed = product<kWide>(dry, dryGain_) + product<kWide>(wet, wetGain_);
            limit(product<kWide>(mixed, outputGain_), outputLimit_).store(frame);
        }
    }

    // Whether the gain the sample hold applies has faded near the subnormal values.
    bool gainTiny() const { return dropout_.tiny(); }
    // Whether a state the audio runs through has decayed near them.
    bool audioTiny() const { return tape_.tiny() || hold_.tiny() || tone_.tiny(); }

private:
    const Pair dryGain_;
    const Pair wetGain_;
    const Pair outputGain_;
    const Pair outputLimit_;

    Random random_;
    TapeDelay tape_;
    Stutter stutter_;
    Dropout dropout_;
    SampleHold hold_;
    NoiseCrackle dirt_;
    DriveTone tone_;

    FrameControl control_[kChunkFrames];
    Pair driven_[kChunkFrames];
};

}  // namespace

int32_t gWideFramesLeft = 0;

void processBlock(float* frames, int32_t count, const BlockSetup& setup, Multiplies multiplies) {
    Chain chain(setup);
    int32_t wideFramesLeft = gWideFramesLeft;
    // Stepping by the chunk just run never passes count, so no count can overflow it.
    for (int32_t first = 0, frameCount = 0; first < count; first += frameCount) {
        frameCount = std::min(kChunkFrames, count - first);
        float* const chunk = frames + 2 * static_cast<std::ptrdiff_t>(first);
        chain.decide(frameCount);

        // Once a state has decayed near the subnormal values, the ring holds
        // such values for as long as it takes to come round, so the wide
        // operations stay on for a ring's length after the last such state.
        bool wide = wideFramesLeft > 0 || chain.gainTiny();
        if (multiplies != Multiplies::AsNeeded) wide = multiplies == Multiplies::AlwaysWide;
        if (wide)
            chain.runAudio<true>(chunk, frameCount);
        else
            chain.runAudio<false>(chunk, frameCount);

        if (chain.audioTiny())
            wideFramesLeft = static_cast<int32_t>(std::min<int64_t>(
                int64_t{gDelayFrames} + kChunkFrames, std::numeric_limits<int32_t>::max()));
        else
            wideFramesLeft = std::max(0, wideFramesLeft - frameCount);
    }
    gWideFramesLeft = wideFramesLeft;
    chain.store();
}

}  // namespace quorv
