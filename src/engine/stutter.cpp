#include "engine/stutter.h"

#include "engine/units.h"

namespace quorv {

namespace {

// Frames in a slice of lengthMs, kept within 1 and one less than the buffer holds.
int32_t sliceLength(float lengthMs, float sr, int32_t capacity) {
    const float frames = (kMsToSeconds * lengthMs) * sr;
    if (frames < 1.0f) return 1;
    if (frames > static_cast<float>(capacity - 1)) return capacity - 1;
    return static_cast<int32_t>(frames);
}

}  // namespace

Stutter::Settings Stutter::Settings::derive(const ParamSnapshot& p, float sr, int32_t capacity) {
    Settings s{};
    s.stutterInterval = checkInterval(p[kStutterRate], sr);
    s.stutterRepeats = roundToInt(p[kStutterRepeats]);
    s.amount = p[kStutterAmount];
    s.sliceFrames = sliceLength(p[kStutterLength], sr, capacity);
    s.largestSlice = sliceLength(kParamRanges[kStutterLength].maxValue, sr, capacity);
    return s;
}

}  // namespace quorv
