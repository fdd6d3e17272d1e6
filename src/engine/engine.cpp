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
    gSampleRate = sampleRate > kLowestSampleRate ? sampleRate : kFallbackSampleRate;
    gMaxBlock = maxBlock <= 0 ? kFallbackMaxBlock : maxBlock;
    gParams.installDefaults();
    cache_.valid = false;

    // Sizes that do not fit a frame count are refused before anything is
    // allocated; the engine is then left released, as after a failed
    // allocation. Each old buffer is freed just before its replacement is
    // allocated, so a failure leaves the state as it would be without the free.
    const int32_t delayFrames = bufferCapacity(kDelaySeconds, gSampleRate, gMaxBlock);
    const int32_t stutterCap = bufferCapacity(kStutterSeconds, gSampleRate, gMaxBlock);
    releaseBuffer(gDelayBuf);
    if (delayFrames == 0 || stutterCap == 0) return 0;

    gDelayFrames = delayFrames;
    gDelayBuf = allocateCleared(gDelayFrames);
    if (gDelayBuf == nullptr) return 0;
    running_.tape.gDelayWrite = 0;

    releaseBuffer(gStutterBuf);
    gStutterCap = stutterCap;
    gStutterBuf = allocateCleared(gStutterCap);
    if (gStutterBuf == nullptr) return 0;

    // The slice length is set whenever a stutter starts and read only after
    // that, so init leaves it as it is.
    const int32_t sliceFrames = running_.stutter.gStutterLenFrames;
    running_ = ChainState{};
    running_.stutter.gStutterLenFrames = sliceFrames;
    subnormals_ = SubnormalPolicy{};
    simd_ = widestSimd();
    return 1;
}

void Engine::release() {
    releaseBuffer(gDelayBuf);
    releaseBuffer(gStutterBuf);
}

// The set-up is looked up again only when a parameter has been written since
// the last block: a one-frame block should not read every cell and compare
// them all to learn that nothing changed. Init forgets it, so a new rate or
// ring is always seen.
const BlockSetup& Engine::setupForThisBlock() {
    const uint64_t writes = gParams.writes();
    if (cache_.valid && writes == cache_.writesSeen) return cache_.setup;
    const ParamSnapshot snapshot = gParams.snapshot();
    // Compared bit for bit, so that 0.0 and -0.0 count as different values.
    const bool same = cache_.valid && cache_.sampleRate == gSampleRate && cache_.delayFrames == gDelayFrames &&
                      cache_.stutterCap == gStutterCap &&
                      std::memcmp(cache_.snapshot.data(), snapshot.data(), sizeof snapshot) == 0;
    if (!same) {
        cache_.setup = deriveBlock(snapshot, gSampleRate, gDelayFrames, gStutterCap);
        cache_.snapshot = snapshot;
        cache_.sampleRate = gSampleRate;
        cache_.delayFrames = gDelayFrames;
        cache_.stutterCap = gStutterCap;
        cache_.valid = true;
    }
    cache_.writesSeen = writes;
    return cache_.setup;
}

void Engine::process(float* frames, int32_t count, OutputRamp ramp) {
    if (frames == nullptr || count <= 0 || !ready()) return;
    ScopedDefaultFpMode defaultMode;
    processChunks(frames, count, setupForThisBlock(), running_, {gDelayBuf, gStutterBuf}, subnormals_, simd_,
                  Multiplies::AsNeeded, ramp);
}

}  // namespace quorv
