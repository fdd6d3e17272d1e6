#include "engine/tape_delay.h"

namespace quorv {

int32_t gDelayFrames = 0;
float* gDelayBuf = nullptr;
int32_t gDelayWrite = 0;

float gWarblePhase = 0.0f;
int32_t gDriftCounter = 0;
float gDriftTarget = 0.0f;
float gDriftValue = 0.0f;
float gEchoLpStateL = 0.0f;
float gEchoLpStateR = 0.0f;

void resetTapeDelay() {
    gDelayWrite = 0;
    gWarblePhase = 0.0f;
    gDriftCounter = 0;
    gDriftTarget = 0.0f;
    gDriftValue = 0.0f;
    gEchoLpStateL = 0.0f;
    gEchoLpStateR = 0.0f;
}

}  // namespace quorv
