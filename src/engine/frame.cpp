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

}  // namespace

void processBlock(float* frames, int32_t count, const BlockSetup& setup) {
    const Pair dryGain = Pair::splat(setup.dryGain);
    const Pair wetGain = Pair::splat(setup[kMix]);
    const Pair outputGain = Pair::splat(setup[kOutputGain]);
    const Pair outputLimit = Pair::splat(kOutputLimit);

    // The running state lives in these locals for the block and goes back to
    // the statics at its end, so the stores into the host's buffer never
    // force it to be reloaded.
    Random random{gRngState};
    TapeDelay tape(setup);
    Stutter stutter(setup);
    Dropout dropout(setup);
    SampleHold hold(setup);
    NoiseCrackle dirt(setup);
    DriveTone tone(setup);

    FrameControl control[kChunkFrames];
    Pair driven[kChunkFrames];
    for (int32_t first = 0; first < count; first += kChunkFrames) {
        const int32_t frameCount = std::min(kChunkFrames, count - first);

        // The decisions: first the warble sines, which the phase alone decides,
        // then every draw and counter of each frame in the chain's order.
        for (int32_t i = 0; i < frameCount; ++i) control[i].sine = tape.warble();
        for (int32_t i = 0; i < frameCount; ++i) {
            FrameControl& c = control[i];
            c.distance = tape.modulate(c.sine, random);
            c.stutter = stutter.decide(random);
            c.dropoutGain = dropout.step(random);
            c.capture = hold.captures();
            c.dirt = dirt.draw(random);
        }

        // The audio: the chain up to the drive, the drive, which has no memory
        // and so runs over the chunk on its own, then the filters and the output.
        float* const chunk = frames + 2 * static_cast<std::ptrdiff_t>(first);
        for (int32_t i = 0; i < frameCount; ++i) {
            const FrameControl& c = control[i];
            const Pair dry = Pair::load(chunk + 2 * static_cast<std::ptrdiff_t>(i));
            Pair wet = tape.transport(dry, c.distance);
            wet = stutter.apply(wet, c.stutter);
            wet = hold.apply(wet, c.dropoutGain, c.capture);
            driven[i] = NoiseCrackle::apply(wet, c.dirt);
        }
        if (tone.driveOn())
            for (int32_t i = 0; i < frameCount; ++i) driven[i] = tone.drive(driven[i]);
        for (int32_t i = 0; i < frameCount; ++i) {
            float* const frame = chunk + 2 * static_cast<std::ptrdiff_t>(i);
            const Pair dry = Pair::load(frame);
            const Pair wet = tone.filter(driven[i]);
            limit(mulWide(mulWide(dry, dryGain) + mulWide(wet, wetGain), outputGain), outputLimit).store(frame);
        }
    }

    gRngState = random.state;
    tape.store();
    stutter.store();
    dropout.store();
    hold.store();
    dirt.store();
    tone.store();
}

}  // namespace quorv
