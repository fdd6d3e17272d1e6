/*
 * Turns a block's parameter snapshot into a hold period of at least one frame and a rounding grid.
 */
#include "engine/sample_hold.h"

#include "engine/math_functions.h"
#include "engine/units.h"

namespace quorv {

SampleHold::Settings SampleHold::Settings::derive(const ParamSnapshot& p) {
    Settings s{};
    const int32_t hold = roundToInt(p[kSampleHold]);
    s.holdPeriod = hold > 0 ? hold : 1;
    s.crushOn = p[kBitcrushBits] < kCrushBelowBits;
    const float bits = p[kBitcrushBits] > 1.0f ? p[kBitcrushBits] : 1.0f;
    // 8 bits give 256 steps per unit.
    s.crushLevels = fn::pow2(bits);
    return s;
}

}  // namespace quorv
