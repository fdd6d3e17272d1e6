// Stutter: records a slice of the tape signal and replays it in place of the live signal.
#pragma once

#include <cstdint>

namespace quorv {

// The capture buffer, sized and allocated by init: gStutterCap frames, left then right.
extern int32_t gStutterCap;
extern float* gStutterBuf;

void resetStutter();

}  // namespace quorv
