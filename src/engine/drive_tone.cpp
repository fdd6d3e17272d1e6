#include "engine/drive_tone.h"

namespace quorv {

float gLpStateL = 0.0f;
float gLpStateR = 0.0f;
float gHpStateL = 0.0f;
float gHpStateR = 0.0f;
float gHpPrevInL = 0.0f;
float gHpPrevInR = 0.0f;

void resetDriveTone() {
    gLpStateL = 0.0f;
    gLpStateR = 0.0f;
    gHpStateL = 0.0f;
    gHpStateR = 0.0f;
    gHpPrevInL = 0.0f;
    gHpPrevInR = 0.0f;
}

}  // namespace quorv
