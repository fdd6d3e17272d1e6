// Initialisation, release and the processing entry point.
#pragma once

#include <cstdint>

namespace quorv {

extern double gSampleRate;
extern int32_t gMaxBlock;

// Frames of a buffer holding `seconds` of audio plus a block and a margin,
// or 0 when that count does not fit a positive signed 32-bit number.
int32_t bufferCapacity(double seconds, double sampleRate, int32_t maxBlock);

}  // namespace quorv
