#include "engine/tape_delay.h"

namespace quorv {

int32_t gDelayFrames = 0;
float* gDelayBuf = nullptr;
int32_t gDelayWrite = 0;

void resetTapeDelay() { gDelayWrite = 0; }

}  // namespace quorv
