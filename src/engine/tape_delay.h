// Tape delay line: a ring read back at a warbling, fluttering, drifting
// distance, with a darkened ghost echo fed back into it.
#pragma once

#include <cstdint>

namespace quorv {

// The ring, sized and allocated by init: gDelayFrames frames, left then right.
extern int32_t gDelayFrames;
extern float* gDelayBuf;
extern int32_t gDelayWrite;

void resetTapeDelay();

}  // namespace quorv
