#include "engine/sample_hold.h"

namespace quorv {

int32_t gHoldCounter = 0;
float gHoldL = 0.0f;
float gHoldR = 0.0f;

void resetSampleHold() {
    gHoldCounter = 0;
    gHoldL = 0.0f;
    gHoldR = 0.0f;
}

}  // namespace quorv
