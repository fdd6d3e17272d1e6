// Block set-ups for tests that drive one stage on its own.
#pragma once

#include <initializer_list>
#include <utility>

#include "engine/frame.h"
#include "engine/tape_delay.h"
#include "module/param_table.h"

namespace quorv::test {

inline ParamSnapshot defaultSnapshot() {
    ParamSnapshot s;
    for (int i = 0; i < kParamCount; ++i) s[i] = kParamRanges[i].defaultValue;
    return s;
}

// The defaults with some parameters changed, derived for the initialised module's ring.
inline BlockSetup setupWith(std::initializer_list<std::pair<ParamId, float>> changes, double sampleRate = 48000.0) {
    ParamSnapshot s = defaultSnapshot();
    for (const auto& [id, value] : changes) s[id] = value;
    return deriveBlock(s, sampleRate, gDelayFrames);
}

}  // namespace quorv::test
