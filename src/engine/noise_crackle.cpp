#include "engine/noise_crackle.h"

namespace quorv {

float gCrackleEnvL = 0.0f;
float gCrackleEnvR = 0.0f;

void resetNoiseCrackle() {
    gCrackleEnvL = 0.0f;
    gCrackleEnvR = 0.0f;
}

}  // namespace quorv
