/*
 * Derives the noise stage's settings, turning crackles per second into a per-frame chance.
 */
#include "engine/noise_crackle.h"

namespace quorv {

NoiseCrackle::Settings NoiseCrackle::Settings::derive(const ParamSnapshot& p, float sr) {
    return {p[kNoiseFloor], p[kCrackleDensity] / sr, p[kCrackleIntensity]};
}

}  // namespace quorv
