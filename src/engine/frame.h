// The body of one processing call: the block set-up and the chain every frame runs through.
#pragma once

#include <cstdint>

#include "module/param_table.h"

namespace quorv {

// Times in milliseconds become frames as (ms * kMsToSeconds) * sr.
inline constexpr float kMsToSeconds = 0.001f;

// Everything a block derives once from its snapshot and the sample rate.
struct BlockSetup {
    ParamSnapshot param;  // indexed by ParamId
    float sr;
    int32_t stutterInterval;
    int32_t stutterRepeats;
    float warbleInc;
    int32_t holdPeriod;
    float crackleProb;
    int32_t dropoutInterval;
    float crushLevels;
    float echoFrames;
    float darkenCoef;
    float lpCoef;
    float hpCoef;
    float dryGain;
    float maxDelay;
    float driveTangent;  // tanh of the drive factor, the drive's divisor
    // Derived once here rather than by the stages for every block.
    float ringFrames;       // the ring's length, as a float
    float echoDistance;     // echoFrames kept within the ring's reach
    int32_t driftInterval;  // frames between drift targets
    int32_t dropoutFrames;  // frames of one dropout

    float operator[](ParamId id) const { return param[id]; }
};

BlockSetup deriveBlock(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames);

// deriveBlock, remembered: hosts mostly process block after block with
// unchanged parameters, and small blocks would otherwise pay the set-up's
// exponentials again and again. The result depends on nothing but the three
// arguments, so reusing it changes no bit.
const BlockSetup& blockSetupFor(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames);

// Converts toward zero like a plain cast, but saturates instead of overflowing
// for the out-of-contract extremes a block set-up can meet.
int32_t truncToInt(float value);

// Every running state of the chain back to its value after init.
void resetRunningState();

// How the audio's multiplies and divides are worked out: each way gives the
// same bits. AsNeeded takes the plain float operations, and the wide ones
// (engine/pair.h) while subnormal values may be about; tests force either.
enum class Multiplies { AsNeeded, AlwaysPlain, AlwaysWide };

// Frames for which the wide operations stay on, counted down as frames pass.
extern int32_t gWideFramesLeft;

// Runs count (> 0) frames through the chain in place.
void processBlock(float* frames, int32_t count, const BlockSetup& setup,
                  Multiplies multiplies = Multiplies::AsNeeded);

}  // namespace quorv
