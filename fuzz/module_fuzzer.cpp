// A hostile host: reads its input as a script of calls to the eight exported
// functions (call_script.h) and, after every call, checks what a host must be
// able to rely on whatever it passed:
//   - every parameter reads back a number within its row's range, and exactly
//     the value the clamping rule makes of the last value set;
//   - the records are filled exactly and nothing is written around them;
//   - a block is written only while the module is ready, and its outputs lie
//     within [-4, 4] (a NaN may pass through), without NaN whenever every
//     input since the last init was finite and of magnitude at most 1e6;
//   - the caller's floating-point mode survives a processing call;
//   - the same script gives the same results twice: init leaves nothing of
//     what came before it.
// The sanitizers watch the module's own code, built into this target.
// With QUORVANELITH_FUZZ_TRACE set, the calls of each script are printed, to
// read what a crashing input did.
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_script.h"
#include "quorvanelith.h"

namespace {

using namespace quorv::fuzz;

constexpr int32_t kParamCount = 25;
constexpr float kOutputLimit = 4.0f;
constexpr float kTrustedMagnitude = 1e6f;

// A sample rate such as 1e9 fits a 32-bit frame count and init would take
// gigabytes for it. Sizes above this budget are sent down init's refusal path
// instead (an infinite rate, which init refuses without allocating), so the
// target's memory stays bounded and inputs quick; every rate up to about
// 3.4 MHz is used as given.
constexpr int64_t kBufferBudgetBytes = int64_t{64} << 20;
// Bounds that keep one input quick.
constexpr int64_t kFramesPerRun = int64_t{1} << 15;
constexpr int kInitsPerRun = 32;

std::array<ParamInfo, kParamCount> gRows;  // as the module describes them, read once
bool gTrace = false;

void trace(const char* format, ...) {
    if (!gTrace) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "module fault: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A record with guard bytes on both sides, to see writes past its ends.
template <typename Record>
class Guarded {
public:
    Guarded() {
        for (std::size_t i = 0; i < sizeof bytes_; ++i) bytes_[i] = pattern(i);
    }
    Record* record() { return reinterpret_cast<Record*>(bytes_ + kGuard); }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != pattern(i) ||
                bytes_[kGuard + sizeof(Record) + i] != pattern(kGuard + sizeof(Record) + i))
                return false;
        return true;
    }
    bool recordUntouched() const {
        for (std::size_t i = kGuard; i < kGuard + sizeof(Record); ++i)
            if (bytes_[i] != pattern(i)) return false;
        return true;
    }
    const unsigned char* recordBytes() const { return bytes_ + kGuard; }

private:
    static constexpr std::size_t kGuard = 16;
    static unsigned char pattern(std::size_t i) { return static_cast<unsigned char>(0xA5u ^ (i * 29u)); }
    alignas(16) unsigned char bytes_[kGuard + sizeof(Record) + kGuard];
};

// A text field holds a non-empty text and zero bytes up to its end.
template <std::size_t N>
bool isPaddedText(const char (&field)[N], const char* expected) {
    const std::size_t length = strnlen(field, N);
    if (length == 0 || length == N) return false;
    if (expected != nullptr && std::strcmp(field, expected) != 0) return false;
    for (std::size_t i = length; i < N; ++i)
        if (field[i] != 0) return false;
    return true;
}

float clampToRow(int32_t index, float value) {
    const ParamInfo& row = gRows[index];
    if (row.minValue > value) return row.minValue;
    if (row.maxValue < value) return row.maxValue;
    return value;
}

// The bytes of audio buffers init takes for these arguments, or -1 when the
// sizes do not fit a signed 32-bit frame count and init must refuse them.
int64_t bufferBytes(double sampleRate, int32_t maxBlock) {
    const double rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
    const int64_t block = maxBlock <= 0 ? 512 : maxBlock;
    int64_t bytes = 0;
    for (const double seconds : {1.8, 0.6}) {
        const double frames = std::ceil(seconds * rate);
        if (!(frames <= INT32_MAX)) return -1;
        const int64_t capacity = static_cast<int64_t>(frames) + block + 64;
        if (capacity > INT32_MAX) return -1;
        bytes += capacity * 2 * static_cast<int64_t>(sizeof(float));
    }
    return bytes;
}

// The loops over every sample are kept out of the coverage instrumentation:
// the fuzzer learns nothing from them, and tracing their comparisons would
// cost more than the module's own work.
#define QUORV_NO_COVERAGE __attribute__((no_sanitize("coverage")))

void mixInto(uint64_t& digest, uint32_t value) {
    digest = (digest ^ value) * 0x100000001B3ull;  // FNV-1a over words
}

QUORV_NO_COVERAGE void fillNoise(std::vector<float>& block, float amplitude, uint32_t x) {
    for (float& sample : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float u = static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;  // [-1, 1)
        sample = amplitude * u;
    }
}

QUORV_NO_COVERAGE void fillRepeating(std::vector<float>& block, const std::vector<float>& pattern) {
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = pattern.empty() ? 0.0f : pattern[i % pattern.size()];
}

QUORV_NO_COVERAGE bool allModerate(const std::vector<float>& samples) {
    bool moderate = true;
    for (const float x : samples) moderate = moderate && std::fabs(x) <= kTrustedMagnitude;
    return moderate;
}

struct OutputScan {
    bool bounded = true;  // every sample within [-4, 4] or NaN
    bool anyNaN = false;
};

QUORV_NO_COVERAGE OutputScan scanOutput(const std::vector<float>& block, uint64_t& digest) {
    OutputScan scan;
    for (const float out : block) {
        if (std::isnan(out))
            scan.anyNaN = true;
        else if (!(out >= -kOutputLimit && out <= kOutputLimit))
            scan.bounded = false;
        mixInto(digest, bitsOf(out));
    }
    return scan;
}

class Run {
public:
    explicit Run(Reader reader) : in_(reader) {}

    // Plays the script from a known start (released, every parameter at its
    // default) and returns a digest of everything the module gave back.
    uint64_t play() {
        check(wexo_mod_init(1000.5, 1) == 1, "init at 1000.5 Hz failed");
        wexo_mod_shutdown();
        installDefaults();
        while (!in_.done()) {
            step(static_cast<Op>(in_.byte() % static_cast<uint8_t>(Op::kCount)));
            checkParams();
        }
        wexo_mod_shutdown();
        return digest_;
    }

private:
    void step(Op op) {
        switch (op) {
            case Op::Init:
                return init();
            case Op::SetParam:
                return setParam();
            case Op::GetParam:
                return getParam();
            case Op::GetParamInfo:
                return getParamInfo();
            case Op::GetInfo:
                return getInfo();
            case Op::GetParamCount:
                trace("get_param_count()\n");
                return check(wexo_mod_get_param_count() == kParamCount, "param count");
            case Op::Process:
                return process();
            case Op::Shutdown:
                trace("shutdown()\n");
                wexo_mod_shutdown();
                ready_ = false;
                return;
            case Op::kCount:
                return;
        }
    }

    void init() {
        double rate = in_.rate();
        const int32_t maxBlock = in_.maxBlock();
        if (++inits_ > kInitsPerRun) return trace("init skipped: too many\n");
        int64_t bytes = bufferBytes(rate, maxBlock);
        if (bytes > kBufferBudgetBytes) {
            trace("init(%.17g, %d) would take %lld bytes: refused instead\n", rate, maxBlock,
                  static_cast<long long>(bytes));
            rate = kDoubleInf;
            bytes = -1;
        }
        const int32_t result = wexo_mod_init(rate, maxBlock);
        trace("init(%.17g, %d) = %d\n", rate, maxBlock, result);
        check(result == (bytes >= 0 ? 1 : 0),
              bytes >= 0 ? "init refused sizes that fit" : "init took sizes that do not fit");
        // A refused init installs the defaults too; the module is then released.
        installDefaults();
        ready_ = result == 1;
        trusted_ = true;
        mix(static_cast<uint32_t>(result));
    }

    void setParam() {
        const int32_t index = in_.index();
        const bool valid = index >= 0 && index < kParamCount;
        const float value =
            valid ? in_.value(gRows[index].minValue, gRows[index].maxValue) : in_.value(-1.0f, 1.0f);
        wexo_mod_set_param(index, value);
        trace("set_param(%d, %.9g)\n", index, static_cast<double>(value));
        // A value that is not a number is ignored, like an invalid index.
        if (valid && !std::isnan(value)) model_[index] = clampToRow(index, value);
    }

    void getParam() {
        const int32_t index = in_.index();
        const float value = wexo_mod_get_param(index);
        trace("get_param(%d) = %.9g\n", index, static_cast<double>(value));
        if (index >= 0 && index < kParamCount)
            check(bitsOf(value) == bitsOf(model_[index]), "get_param differs from the value set");
        else
            check(value == 0.0f, "an invalid index does not read 0");
        mix(bitsOf(value));
    }

    void getParamInfo() {
        const int32_t index = in_.index();
        const bool null = in_.byte() & 1u;
        trace("get_param_info(%d, %s)\n", index, null ? "null" : "record");
        if (null) return wexo_mod_get_param_info(index, nullptr);
        Guarded<ParamInfo> info;
        wexo_mod_get_param_info(index, info.record());
        check(info.guardsIntact(), "get_param_info wrote outside the record");
        if (index >= 0 && index < kParamCount)
            check(std::memcmp(info.recordBytes(), &gRows[index], sizeof(ParamInfo)) == 0,
                  "ParamInfo changed");
        else
            check(info.recordUntouched(), "get_param_info wrote for an invalid index");
    }

    void getInfo() {
        const bool null = in_.byte() & 1u;
        trace("get_info(%s)\n", null ? "null" : "record");
        if (null) return wexo_mod_get_info(nullptr);
        Guarded<ModuleInfo> info;
        wexo_mod_get_info(info.record());
        check(info.guardsIntact(), "get_info wrote outside the record");
        ModuleInfo record;
        std::memcpy(&record, info.recordBytes(), sizeof record);
        check(isPaddedText(record.name, "Quorvanelith") && isPaddedText(record.author, "Drelt") &&
                  isPaddedText(record.version, "1.0") && record.hostTag == 1,
              "ModuleInfo content");
    }

    void process() {
        const bool null = in_.byte() & 1u;
        const int32_t count = in_.count();
        // A real block must hold count frames: fold long counts into range.
        const int32_t frames = count > kMaxBlockFrames ? (count - 1) % kMaxBlockFrames + 1 : count;
        std::vector<float> block(2 * static_cast<std::size_t>(frames > 0 ? frames : 1), 0.5f);
        fillSignal(block);
        const unsigned callerMode = callerMxcsr(in_.byte());

        trace("process(%s, %d) mxcsr %#x, first samples %.9g %.9g%s\n", null ? "null" : "block",
              null ? count : (frames > 0 ? frames : count), callerMode, static_cast<double>(block[0]),
              static_cast<double>(block[1]), ready_ ? "" : " (not ready)");
        if (!null && frames > 0) {
            if (framesDone_ + frames > kFramesPerRun) return trace("  skipped: frame budget spent\n");
            framesDone_ += frames;
        }
        const std::vector<float> input = block;
        const bool blockTrusted = allModerate(input);

        const unsigned saved = _mm_getcsr();
        _mm_setcsr(callerMode);
        if (null)
            wexo_mod_process(nullptr, count);
        else
            wexo_mod_process(block.data(), frames > 0 ? frames : count);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        check((after & ~0x3Fu) == (callerMode & ~0x3Fu), "caller's floating-point mode lost");  // flags aside

        if (null) return;
        if (frames <= 0 || !ready_) {
            check(
                std::memcmp(block.data(), input.data(), block.size() * sizeof(float)) == 0,
                frames <= 0 ? "an empty call wrote the block" : "a module that is not ready wrote the block");
            return;
        }
        trusted_ = trusted_ && blockTrusted;
        const OutputScan scan = scanOutput(block, digest_);
        check(scan.bounded, "output beyond [-4, 4]");
        if (trusted_) check(!scan.anyNaN, "NaN output for finite, moderate input");
    }

    void fillSignal(std::vector<float>& block) {
        const std::size_t n = block.size();
        switch (static_cast<Signal>(in_.byte() % static_cast<uint8_t>(Signal::kCount))) {
            case Signal::Silence:
                std::fill(block.begin(), block.end(), 0.0f);
                break;
            case Signal::Constant:
                std::fill(block.begin(), block.end(), in_.value(-1.0f, 1.0f));
                break;
            case Signal::Noise: {
                const float amplitude = in_.value(0.0f, 1.0f);
                fillNoise(block, amplitude, 0x9E3779B9u ^ in_.byte());
                break;
            }
            case Signal::Raw: {
                std::vector<float> pattern(in_.byte());
                for (float& x : pattern) x = in_.raw<float>();
                fillRepeating(block, pattern);
                break;
            }
            case Signal::kCount:
                break;
        }
        const int spikes = in_.byte() % kMaxSpikes;
        for (int s = 0; s < spikes; ++s) {
            const std::size_t position = in_.u16() % n;
            block[position] = in_.value(-1.0f, 1.0f);
        }
    }

    void installDefaults() {
        for (int32_t i = 0; i < kParamCount; ++i) model_[i] = gRows[i].defaultValue;
    }

    void checkParams() {
        for (int32_t i = 0; i < kParamCount; ++i) {
            const float value = wexo_mod_get_param(i);
            check(!std::isnan(value), "a parameter reads NaN");
            check(value >= gRows[i].minValue && value <= gRows[i].maxValue, "a parameter outside its range");
            check(bitsOf(value) == bitsOf(model_[i]), "a parameter differs from the value set");
        }
    }

    void mix(uint32_t value) { mixInto(digest_, value); }

    Reader in_;
    std::array<float, kParamCount> model_{};
    bool ready_ = false;
    bool trusted_ = true;
    int inits_ = 0;
    int64_t framesDone_ = 0;
    uint64_t digest_ = 0xCBF29CE484222325ull;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gTrace = std::getenv("QUORVANELITH_FUZZ_TRACE") != nullptr;
    check(wexo_mod_get_param_count() == kParamCount, "param count");
    for (int32_t i = 0; i < kParamCount; ++i) {
        Guarded<ParamInfo> info;
        wexo_mod_get_param_info(i, info.record());
        check(info.guardsIntact(), "get_param_info wrote outside the record");
        std::memcpy(&gRows[i], info.recordBytes(), sizeof(ParamInfo));
        const ParamInfo& row = gRows[i];
        check(isPaddedText(row.name, nullptr), "ParamInfo name not zero-padded");
        check(std::isfinite(row.minValue) && std::isfinite(row.maxValue) &&
                  row.minValue <= row.defaultValue && row.defaultValue <= row.maxValue,
              "ParamInfo range");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const uint64_t first = Run(Reader(data, size)).play();
    trace("-- again\n");
    const uint64_t second = Run(Reader(data, size)).play();
    check(first == second, "the same script gave different results: state outlived init");
    return 0;
}
