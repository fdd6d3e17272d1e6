#include "engine/stutter.h"

namespace quorv {

int32_t gStutterCap = 0;
float* gStutterBuf = nullptr;

int32_t gStutterState = StutterIdle;
int32_t gStutterCheckCounter = 0;
int32_t gStutterLenFrames = 0;  // set whenever a stutter starts; init leaves it
int32_t gStutterWritePos = 0;
int32_t gStutterReadPos = 0;
int32_t gStutterRepeatsLeft = 0;

void resetStutter() {
    gStutterState = StutterIdle;
    gStutterCheckCounter = 0;
    gStutterWritePos = 0;
    gStutterReadPos = 0;
    gStutterRepeatsLeft = 0;
}

}  // namespace quorv
