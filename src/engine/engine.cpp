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
    params_.installDefaults();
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

// The set-up is looked up again only when a parameter has been written since
// the last block: a one-frame block should not read every cell and compare
// them all to learn that nothing changed. Init forgets it, so a new rate or
// ring is always seen.
void Engine::configureAfterWrites(uint64_t writes) {
    const ParamSnapshot snapshot = params_.snapshot();
    // Compared bit for bit, so that 0.0 and -0.0 count as different values.
    const bool same = configured_.valid && configured_.sampleRate == sampleRate_ &&
                      configured_.delayFrames == delayFrames_ && configured_.stutterCap == stutterCap_ &&
                      std::memcmp(configured_.snapshot.data(), snapshot.data(), sizeof snapshot) == 0;
    if (!same) {
        chain_.configure(deriveBlock(snapshot, sampleRate_, delayFrames_, stutterCap_), {delayBuf_, stutterBuf_});
        configured_.snapshot = snapshot;
        configured_.sampleRate = sampleRate_;
        configured_.delayFrames = delayFrames_;
        configured_.stutterCap = stutterCap_;
        configured_.valid = true;
    }
    configured_.writesSeen = writes;
}

void Engine::process(float* frames, int32_t count, OutputRamp ramp) {
    if (frames == nullptr || count <= 0 || !ready()) return;
    ScopedDefaultFpMode defaultMode;
    configureForThisBlock();
    chain_.beginBlock(ramp);
    processChunks(chain_, frames, count, subnormals_);
}

}  // namespace quorv
