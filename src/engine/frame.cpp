/*
 * Turns a parameter snapshot into stage settings; a full set-up is a partial update with all
 * parameters marked changed, so both derive a stage the same way.
 */
#include "engine/frame.h"

namespace quorv {

// A mix of 0.25 gives 0.75 dry and 0.25 wet; finishFrame must split frame-by-frame values the same
// way.
Output::Settings Output::Settings::derive(const ParamSnapshot& p) {
    return {1.0f - p[kMix], p[kMix], p[kOutputGain]};
}

// The rate and buffer sizes are taken from b and have no bit in changed, so a new one needs
// deriveBlock.
void rederiveBlock(BlockSetup& b, const ParamSnapshot& snapshot, ParamMask changed) {
    const float sr = b.sr;
    if (changed & TapeDelay::Settings::kReads)
        b.tape = TapeDelay::Settings::derive(snapshot, sr, b.delayFrames);
    if (changed & Stutter::Settings::kReads)
        b.stutter = Stutter::Settings::derive(snapshot, sr, b.stutterCap);
    if (changed & Dropout::Settings::kReads) b.dropout = Dropout::Settings::derive(snapshot, sr);
    if (changed & SampleHold::Settings::kReads) b.hold = SampleHold::Settings::derive(snapshot);
    if (changed & NoiseCrackle::Settings::kReads) b.dirt = NoiseCrackle::Settings::derive(snapshot, sr);
    if (changed & Drive::Settings::kReads) b.drive = Drive::Settings::derive(snapshot);
    if (changed & Tone::Settings::kReads) b.tone = Tone::Settings::derive(snapshot, sr);
    if (changed & Output::Settings::kReads) b.output = Output::Settings::derive(snapshot);
}

BlockSetup deriveBlock(const ParamSnapshot& snapshot, double sampleRate, int32_t delayFrames,
                       int32_t stutterCap) {
    BlockSetup b{};
    b.sr = static_cast<float>(sampleRate);
    b.delayFrames = delayFrames;
    b.stutterCap = stutterCap;
    // Reads the three fields set above, so they must be filled first.
    rederiveBlock(b, snapshot, kAllParams);
    return b;
}

}  // namespace quorv
