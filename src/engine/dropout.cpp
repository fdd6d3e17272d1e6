#include "engine/dropout.h"

namespace quorv {

int32_t gDropoutCheckCounter = 0;
bool gDropoutActive = false;
int32_t gDropoutFramesLeft = 0;
float gDropoutEnv = 1.0f;  // full gain before the first init too

void resetDropout() {
    gDropoutCheckCounter = 0;
    gDropoutActive = false;
    gDropoutFramesLeft = 0;
    gDropoutEnv = 1.0f;
}

}  // namespace quorv
