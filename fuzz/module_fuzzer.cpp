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
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "quorvanelith.h"

namespace {

using namespace quorv::fuzz;

std::array<ParamInfo, kParamCount> gRows;  // as the module describes them, read once

float clampToRow(int32_t index, float value) {
    const ParamInfo& row = gRows[index];
    if (row.minValue > value) return row.minValue;
    if (row.maxValue < value) return row.maxValue;
    return value;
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
        budget_ = in_.budget();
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
        const InitCall call = InitCall::read(in_);
        if (++inits_ > budget_.inits) return trace("init skipped: too many\n");
        const int32_t result = wexo_mod_init(call.rate, call.maxBlock);
        trace("init(%.17g, %d) = %d\n", call.rate, call.maxBlock, result);
        check(result == (call.bytes >= 0 ? 1 : 0),
              call.bytes >= 0 ? "init refused sizes that fit" : "init took sizes that do not fit");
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
        ProcessCall call = ProcessCall::read(in_);
        const std::span<float> block = call.block;
        trace("process(%s, %d) mxcsr %#x, first samples %.9g %.9g%s\n", call.null ? "null" : "block",
              call.null ? call.count : call.passed(), call.callerMode, static_cast<double>(block[0]),
              static_cast<double>(block[1]), ready_ ? "" : " (not ready)");
        if (!call.null && call.frames > 0) {
            if (framesDone_ + call.frames > budget_.frames) return trace("  skipped: frame budget spent\n");
            framesDone_ += call.frames;
        }
        const std::vector<float> input(block.begin(), block.end());
        const bool blockTrusted = allModerate(input.data(), input.size());

        inCallerMode(call.callerMode, [&] {
            if (call.null)
                wexo_mod_process(nullptr, call.count);
            else
                wexo_mod_process(block.data(), call.passed());
        });

        if (call.null) return;
        if (call.frames <= 0 || !ready_) {
            check(std::memcmp(block.data(), input.data(), block.size() * sizeof(float)) == 0,
                  call.frames <= 0 ? "an empty call wrote the block"
                                   : "a module that is not ready wrote the block");
            return;
        }
        trusted_ = trusted_ && blockTrusted;
        const OutputScan scan = scanOutput(block.data(), block.size(), digest_);
        check(scan.bounded, "output beyond [-4, 4]");
        if (trusted_) check(!scan.anyNaN, "NaN output for finite, moderate input");
    }

    void installDefaults() {
        for (int32_t i = 0; i < kParamCount; ++i) model_[i] = gRows[i].defaultValue;
    }

    QUORV_NO_COVERAGE void checkParams() {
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
    Budget budget_{0, 0};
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
