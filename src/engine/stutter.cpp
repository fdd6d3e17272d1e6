#include "engine/stutter.h"

namespace quorv {

int32_t gStutterCap = 0;
float* gStutterBuf = nullptr;

void resetStutter() {}

}  // namespace quorv
