#include "engine/dropout.h"

#include "engine/units.h"

namespace quorv {

namespace {

// Frames of target 0 in one dropout: at least 1, at most two seconds.
int32_t dropoutLength(float lengthMs, float sr) {
    const float frames = (kMsToSeconds * lengthMs) * sr;
    if (frames < 1.0f) return 1;
    const float longest = Dropout::kLongestSeconds * sr;
    return truncToInt(frames <= longest ? frames : longest);
}

}  // namespace

Dropout::Settings Dropout::Settings::derive(const ParamSnapshot& p, float sr) {
    Settings s{};
    s.dropoutInterval = checkInterval(p[kDropoutRate], sr);
    s.amount = p[kDropoutAmount];
    s.dropoutFrames = dropoutLength(p[kDropoutLength], sr);
    return s;
}

}  // namespace quorv
