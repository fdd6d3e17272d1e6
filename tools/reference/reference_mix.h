// Music-like mixes to measure levels on: 20 s of a four-chord loop with bass,
// kick, snare and hats over a faint noise bed, so that their loudness and
// crest factor are those of songs rather than of a test tone. The reference
// mix, with a break in the middle, is a song before mastering; the loud mix,
// denser and limited, a finished record. The same on every machine: nothing
// in them depends on a clock, a seed from outside or a library's random
// numbers.
#pragma once

#include <vector>

namespace quorv::reference {

constexpr int kReferenceSampleRate = 48000;
constexpr int kReferenceSeconds = 20;

// kReferenceSeconds of interleaved stereo frames at kReferenceSampleRate,
// scaled to a sample peak of -4 dBFS (integrated loudness near -18 LUFS).
std::vector<float> synthesizeReferenceMix();

// The same length and rate, louder and denser, as a finished record is:
// limited to a sample peak of -0.3 dBFS (integrated loudness near -12 LUFS).
std::vector<float> synthesizeLoudMix();

}  // namespace quorv::reference
