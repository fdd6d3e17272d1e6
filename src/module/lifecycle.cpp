#include "module/lifecycle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/fp_mode.h"
#include "engine/frame.h"
#include "engine/stutter.h"
#include "engine/tape_delay.h"
#include "module/param_table.h"
#include "module/text_field.h"
#include "quorvanelith.h"

namespace quorv {

double gSampleRate = 48000.0;
int32_t gMaxBlock = 0;

namespace {

constexpr double kLowestSampleRate = 1000.0;  // a rate must lie above this
constexpr double kFallbackSampleRate = 48000.0;
constexpr int32_t kFallbackMaxBlock = 512;
constexpr double kDelaySeconds = 1.8;
constexpr double kStutterSeconds = 0.6;
constexpr int32_t kCapacityMargin = 64;

// All bits zero is 0.0f, so the cleared allocation is the cleared buffer.
float* allocateCleared(int32_t frames) {
    return static_cast<float*>(std::calloc(2 * static_cast<std::size_t>(frames), sizeof(float)));
}

void release(float*& buffer) {
    std::free(buffer);
    buffer = nullptr;
}

bool isReady() { return gDelayBuf != nullptr && gStutterBuf != nullptr; }

// The block set-up is looked up again only when a parameter has been written
// since the last block: a one-frame block should not read every cell and
// compare them all to learn that nothing changed. Init writes the defaults,
// so a new rate or ring is always seen.
const BlockSetup& setupForThisBlock() {
    static const BlockSetup* setup = nullptr;
    static uint64_t writesSeen = 0;
    const uint64_t writes = gParamWrites.load(std::memory_order_acquire);
    if (setup == nullptr || writes != writesSeen) {
        setup = &blockSetupFor(takeSnapshot(), gSampleRate, gDelayFrames);
        writesSeen = writes;
    }
    return *setup;
}

}  // namespace

int32_t bufferCapacity(double seconds, double sampleRate, int32_t maxBlock) {
    constexpr auto kMax = static_cast<double>(std::numeric_limits<int32_t>::max());
    const double frames = std::ceil(seconds * sampleRate);
    if (!(frames >= 0.0 && frames <= kMax)) return 0;
    const int64_t total = static_cast<int64_t>(static_cast<int32_t>(frames)) + maxBlock + kCapacityMargin;
    return total <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(total) : 0;
}

}  // namespace quorv

using namespace quorv;

extern "C" {

QUORVANELITH_API void wexo_mod_get_info(ModuleInfo* info) {
    if (info == nullptr) return;
    ModuleInfo record;
    copyTextField(record.name, "Quorvanelith");
    copyTextField(record.author, "Drelt");
    copyTextField(record.version, "1.0");
    record.hostTag = 1;
    std::memcpy(info, &record, sizeof record);
}

QUORVANELITH_API int32_t wexo_mod_init(double sampleRate, int32_t maxBlock) {
    // Not above the lowest rate covers NaN as well.
    gSampleRate = sampleRate > kLowestSampleRate ? sampleRate : kFallbackSampleRate;
    gMaxBlock = maxBlock <= 0 ? kFallbackMaxBlock : maxBlock;
    installDefaults();

    // Sizes that do not fit a frame count are refused before anything is
    // allocated; the module is then left released, as after a failed allocation.
    const int32_t delayFrames = bufferCapacity(kDelaySeconds, gSampleRate, gMaxBlock);
    const int32_t stutterCap = bufferCapacity(kStutterSeconds, gSampleRate, gMaxBlock);
    release(gDelayBuf);
    if (delayFrames == 0 || stutterCap == 0) return 0;

    gDelayFrames = delayFrames;
    gDelayBuf = allocateCleared(gDelayFrames);
    if (gDelayBuf == nullptr) return 0;
    gDelayWrite = 0;

    release(gStutterBuf);
    gStutterCap = stutterCap;
    gStutterBuf = allocateCleared(gStutterCap);
    if (gStutterBuf == nullptr) return 0;

    resetRunningState();
    return 1;
}

QUORVANELITH_API void wexo_mod_process(float* frames, int32_t count) {
    if (frames == nullptr || count <= 0 || !isReady()) return;
    ScopedDefaultFpMode defaultMode;
    processBlock(frames, count, setupForThisBlock());
}

QUORVANELITH_API void wexo_mod_shutdown(void) {
    release(gDelayBuf);
    release(gStutterBuf);
}

}  // extern "C"
