#include "engine/engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/fp_mode.h"

namespace quorv {

namespace {

constexpr double kDelaySeconds = 1.8;
constexpr double kStutterSeconds = 0.6;
constexpr int32_t kCapacityMargin = 64;

// All bits zero is 0.0f, so the cleared allocation is the cleared buffer.
float* allocateCleared(int32_t frames) {
    return static_cast<float*>(std::calloc(2 * static_cast<std::size_t>(frames), sizeof(float)));
}

void releaseBuffer(float*& buffer) {
    std::free(buffer);
    buffer = nullptr;
}

}  // namespace

int32_t bufferCapacity(double seconds, double sampleRate, int32_t maxBlock) {
    constexpr auto kMax = static_cast<double>(std::numeric_limits<int32_t>::max());
    const double frames = std::ceil(seconds * sampleRate);
    if (!(frames >= 0.0 && frames <= kMax)) return 0;
    const int64_t total = static_cast<int64_t>(static_cast<int32_t>(frames)) + maxBlock + kCapacityMargin;
    return total <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(total) : 0;
}

int32_t Engine::init(double sampleRate, int32_t maxBlock) {
    // Not above the lowest rate covers NaN as well.
    sampleRate_ = sampleRate > kLowestSampleRate ? sampleRate : kFallbackSampleRate;
    maxBlock_ = maxBlock <= 0 ? kFallbackMaxBlock : maxBlock;
    configured_.valid = false;
    // Frames decided ahead were decided for the rate and ring before.
    chain_.takeBackAhead();

    // Sizes that do not fit a frame count are refused before anything is
    // allocated; the engine is then left released, as after a failed
    // allocation. Each old buffer is freed just before its replacement is
    // allocated, so a failure leaves the state as it would be without the free.
    const int32_t delayFrames = bufferCapacity(kDelaySeconds, sampleRate_, maxBlock_);
    const int32_t stutterCap = bufferCapacity(kStutterSeconds, sampleRate_, maxBlock_);
    releaseBuffer(delayBuf_);
    if (delayFrames == 0 || stutterCap == 0) return 0;

    delayFrames_ = delayFrames;
    delayBuf_ = allocateCleared(delayFrames_);
    if (delayBuf_ == nullptr) return 0;
    chain_.tape.state().write = 0;

    releaseBuffer(stutterBuf_);
    stutterCap_ = stutterCap;
    stutterBuf_ = allocateCleared(stutterCap_);
    if (stutterBuf_ == nullptr) return 0;

    chain_.reset();
    chain_.useSimd(widestSimd());
    subnormals_ = SubnormalPolicy{};
    return 1;
}

void Engine::release() {
    releaseBuffer(delayBuf_);
    releaseBuffer(stutterBuf_);
}

// The values are looked at only when their count of changes differs from the
// last block's: a one-frame block should not compare them all to learn that
// nothing changed.
void Engine::configureForValues(const ParamSnapshot& values, uint64_t version) {
    if (!configured_.valid) {
        configured_.setup = deriveBlock(values, sampleRate_, delayFrames_, stutterCap_);
        chain_.configure(configured_.setup, {delayBuf_, stutterBuf_}, true);
    } else if (const ParamMask changed = differingParams(configured_.values, values); changed != 0) {
        rederiveBlock(configured_.setup, values, changed);
        chain_.configure(configured_.setup, {delayBuf_, stutterBuf_}, (changed & kDecidingParams) != 0);
    }
    configured_.values = values;
    configured_.version = version;
    configured_.valid = true;
}

void Engine::process(float* frames, int32_t count, BlockControls controls) {
    if (frames == nullptr || count <= 0 || !ready()) return;
    ScopedDefaultFpMode defaultMode;
    configureForThisBlock(controls);
    gridForThisBlock(controls.stutterGrid);
    chain_.beginBlock(controls.frames);
    processChunks(chain_, frames, count, subnormals_);
}

}  // namespace quorv
