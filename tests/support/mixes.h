// The two mixes that the plugin's levels are held to, and how near to their
// input's loudness a factory preset, or the plugin at its defaults, plays
// each: the reference mix, at the level of a song before mastering, and the
// loud mix, at that of a finished record. Within the tolerance of the input's
// loudness, switching the effect on neither blasts nor buries a track; a
// sample peak at most kPeakCeilingDbfs leaves a master bus its headroom.
// The tolerance is wider on the loud mix: the drive clips its louder body
// harder (and an echo that piles up, harder still), so the same settings
// give it less gain than the quieter mix.
#pragma once

#include <vector>

#include "reference_mix.h"

namespace quorv::test {

inline constexpr double kPeakCeilingDbfs = -1.0;

struct TestMix {
    const char* name;  // as it reads in a test's name: "reference", "loud"
    const std::vector<float>& (*samples)();
    double toleranceLU;
};

inline const std::vector<float>& referenceMix() {
    static const std::vector<float> mix = reference::synthesizeReferenceMix();
    return mix;
}

inline const std::vector<float>& loudMix() {
    static const std::vector<float> mix = reference::synthesizeLoudMix();
    return mix;
}

inline constexpr TestMix kReferenceMix = {"reference", referenceMix, 1.0};
inline constexpr TestMix kLoudMix = {"loud", loudMix, 3.0};
inline constexpr TestMix kTestMixes[] = {kReferenceMix, kLoudMix};

}  // namespace quorv::test
