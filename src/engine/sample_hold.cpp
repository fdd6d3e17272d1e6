/*
 * Derives a block's hold period and rounding grid from its parameter snapshot, for configure() to
 * take.
 */
#include "engine/sample_hold.h"

#include "engine/math_functions.h"
#include "engine/units.h"

namespace quorv {

SampleHold::Crush SampleHold::crushOf(float bits) {
    // Counts below 1 are taken as 1, so crushed() never divides by zero levels.
    return {bits < kCrushBelowBits, fn::pow2(bits > 1.0f ? bits : 1.0f)};
}

SampleHold::Settings SampleHold::Settings::derive(const ParamSnapshot& p) {
    Settings s{};
    const int32_t hold = roundToInt(p[kSampleHold]);
    s.holdPeriod = hold > 0 ? hold : 1;
    const Crush crush = crushOf(p[kBitcrushBits]);
    s.crushOn = crush.on;
    s.crushLevels = crush.levels;
    return s;
}

}  // namespace quorv
