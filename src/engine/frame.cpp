/*
 * Hands one parameter snapshot to each stage's derive function and gathers the results by value.
 */
#include "engine/frame.h"

namespace quorv {

Output::Settings Output::Settings::derive(const ParamSnapshot& p) {
    // Filled by position, dry, wet, then gain; a mix of 0.25 gives 0.75 dry and 0.25 wet.
    return {1.0f - p[kMix], p[kMix], p[kOutputGain]};
}

BlockSetup deriveBlock(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames, int32_t stutterCap) {
    BlockSetup b{};
    // Narrowed once, so every stage given a rate gets the same float.
    const float sr = static_cast<float>(sampleRate);
    b.sr = sr;
    b.tape = TapeDelay::Settings::derive(snapshot, sr, delayFrames);
    b.stutter = Stutter::Settings::derive(snapshot, sr, stutterCap);
    b.dropout = Dropout::Settings::derive(snapshot, sr);
    b.hold = SampleHold::Settings::derive(snapshot);
    b.dirt = NoiseCrackle::Settings::derive(snapshot, sr);
    b.drive = Drive::Settings::derive(snapshot);
    b.tone = Tone::Settings::derive(snapshot, sr);
    b.output = Output::Settings::derive(snapshot);
    return b;
}

}  // namespace quorv
