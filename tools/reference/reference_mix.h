// A music-like mix to measure levels on: 20 s of a four-chord loop with bass,
// kick, snare and hats over a faint noise bed, with a break in the middle, so
// that its loudness and crest factor are those of an unmastered song rather
// than of a test tone. The same on every machine: nothing in it depends on a
// clock, a seed from outside or a library's random numbers.
#pragma once

#include <vector>

namespace quorv::reference {

constexpr int kReferenceSampleRate = 48000;
constexpr int kReferenceSeconds = 20;

// kReferenceSeconds of interleaved stereo frames at kReferenceSampleRate,
// scaled to a sample peak of -4 dBFS (integrated loudness near -18 LUFS).
std::vector<float> synthesizeReferenceMix();

}  // namespace quorv::reference
