// Hostile owners of several engines at once: reads its input as a script of
// calls to engine instances (call_script.h; an opcode byte names the call and
// the engine slot it goes to), interleaved in any order, with init, release
// and a fresh engine in place of an old one anywhere. After every call it
// checks what an owner must be able to rely on:
//   - every parameter reads back a number within its row's range, exactly
//     what the clamping rule makes of the last value set on that engine;
//   - a block is written only while its engine is ready, within [-4, 4] (a
//     NaN may pass through), without NaN while every input given to that
//     engine since its last init was finite and of magnitude at most 1e6;
//   - the caller's floating-point mode survives a processing call;
//   - each engine, replayed alone through its own calls of the script, gives
//     exactly what it gave interleaved with the others: nothing one engine
//     does reaches another, and init leaves nothing of what came before it.
// The sanitizers watch the engine's own code, built into this target.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "module/module.h"
#include "engine/params.h"
#include "fuzz_support.h"

namespace {

using namespace quorv::fuzz;
using quorv::kParamRanges;
using quorv::Module;

constexpr int kSlots = 3;
constexpr int kEveryone = -1;

float clampToRow(int32_t index, float value) {
    const quorv::ParamRange& row = kParamRanges[static_cast<std::size_t>(index)];
    if (row.minValue > value) return row.minValue;
    if (row.maxValue < value) return row.maxValue;
    return value;
}

// One engine slot: the engine, what its owner expects of it, and a digest of
// everything it gave back.
struct Slot {
    std::unique_ptr<Module> engine = std::make_unique<Module>();
    std::array<float, kParamCount> model{};  // 0.0 until the first init
    bool ready = false;
    bool trusted = true;
    bool initialised = false;  // since the engine was made; its cells hold 0.0 until then
    int inits = 0;
    int64_t framesDone = 0;
    uint64_t digest = 0xCBF29CE484222325ull;

    ~Slot() { engine->release(); }
};

class Run {
public:
    // Plays the script; with `only` a slot number, the calls to the other
    // slots are read but not made.
    Run(Reader reader, int only) : in_(reader), only_(only) {}

    std::array<uint64_t, kSlots> play() {
        // Each slot has a share of the budget, so that a slot played alone
        // meets the same limits as when it is played with the others.
        const Budget budget = in_.budget();
        budget_ = {budget.frames / kSlots, budget.inits / kSlots + 1};
        while (!in_.done()) {
            const uint8_t opcode = in_.byte();
            const auto op = static_cast<Op>(opcode % static_cast<uint8_t>(Op::kCount));
            const int slot = opcode / static_cast<uint8_t>(Op::kCount) % kSlots;
            step(op, slot);
            if (acts(slot)) checkParams(slots_[slot]);
        }
        std::array<uint64_t, kSlots> digests{};
        for (int i = 0; i < kSlots; ++i) digests[i] = slots_[i].digest;
        return digests;
    }

private:
    bool acts(int slot) const { return only_ == kEveryone || only_ == slot; }

    void step(Op op, int slot) {
        Slot& s = slots_[slot];
        switch (op) {
            case Op::Init:
                return init(s, slot);
            case Op::SetParam: {
                const int32_t index = in_.index();
                const bool valid = index >= 0 && index < kParamCount;
                const float value =
                    valid ? in_.value(kParamRanges[index].minValue, kParamRanges[index].maxValue)
                          : in_.value(-1.0f, 1.0f);
                if (!acts(slot)) return;
                trace("[%d] setParam(%d, %.9g)\n", slot, index, static_cast<double>(value));
                s.engine->setParam(index, value);
                if (valid && !std::isnan(value)) s.model[index] = clampToRow(index, value);
                return;
            }
            case Op::GetParam: {
                const int32_t index = in_.index();
                if (!acts(slot)) return;
                const float value = s.engine->getParam(index);
                trace("[%d] getParam(%d) = %.9g\n", slot, index, static_cast<double>(value));
                if (index >= 0 && index < kParamCount)
                    check(bitsOf(value) == bitsOf(s.model[index]), "getParam differs from the value set");
                else
                    check(value == 0.0f, "an invalid index does not read 0");
                mixInto(s.digest, bitsOf(value));
                return;
            }
            case Op::Process:
                return process(s, slot);
            case Op::Shutdown:
                if (!acts(slot)) return;
                trace("[%d] release()\n", slot);
                s.engine->release();
                s.ready = false;
                return;
            case Op::GetInfo:
                // The owner throws the engine away and makes a new one, not yet initialised.
                if (!acts(slot)) return;
                trace("[%d] new engine\n", slot);
                s.engine->release();
                s.engine = std::make_unique<Module>();
                s.model = {};
                s.initialised = false;
                s.ready = false;
                s.trusted = true;
                return;
            case Op::GetParamInfo:
            case Op::GetParamCount:
            case Op::kCount:
                return;
        }
    }

    void init(Slot& s, int slot) {
        const InitCall call = InitCall::read(in_);
        if (!acts(slot)) return;
        if (++s.inits > budget_.inits) return trace("[%d] init skipped: too many\n", slot);
        const int32_t result = s.engine->init(call.rate, call.maxBlock);
        trace("[%d] init(%.17g, %d) = %d\n", slot, call.rate, call.maxBlock, result);
        check(result == (call.bytes >= 0 ? 1 : 0),
              call.bytes >= 0 ? "init refused sizes that fit" : "init took sizes that do not fit");
        check(s.engine->ready() == (result == 1), "ready() disagrees with init");
        for (int32_t i = 0; i < kParamCount; ++i) s.model[i] = kParamRanges[i].defaultValue;
        s.ready = result == 1;
        s.initialised = true;
        s.trusted = true;
        mixInto(s.digest, static_cast<uint32_t>(result));
    }

    void process(Slot& s, int slot) {
        ProcessCall call = ProcessCall::read(in_);
        if (!acts(slot)) return;
        const std::span<float> block = call.block;
        trace("[%d] process(%s, %d) mxcsr %#x%s\n", slot, call.null ? "null" : "block",
              call.null ? call.count : call.passed(), call.callerMode, s.ready ? "" : " (not ready)");
        if (!call.null && call.frames > 0) {
            if (s.framesDone + call.frames > budget_.frames) return trace("  skipped: frame budget spent\n");
            s.framesDone += call.frames;
        }
        const std::vector<float> input(block.begin(), block.end());
        const bool blockTrusted = allModerate(input.data(), input.size());
        inCallerMode(call.callerMode,
                     [&] { s.engine->process(call.null ? nullptr : block.data(), call.passed()); });

        if (call.null) return;
        if (call.frames <= 0 || !s.ready) {
            check(std::memcmp(block.data(), input.data(), block.size() * sizeof(float)) == 0,
                  call.frames <= 0 ? "an empty call wrote the block"
                                   : "an engine that is not ready wrote the block");
            return;
        }
        s.trusted = s.trusted && blockTrusted;
        const OutputScan scan = scanOutput(block.data(), block.size(), s.digest);
        check(scan.bounded, "output beyond [-4, 4]");
        if (s.trusted) check(!scan.anyNaN, "NaN output for finite, moderate input");
    }

    static void checkParams(const Slot& s) {
        for (int32_t i = 0; i < kParamCount; ++i) {
            const float value = s.engine->getParam(i);
            check(bitsOf(value) == bitsOf(s.model[i]), "a parameter differs from the value set");
            // Before the first init every cell holds 0.0, which may lie outside its range.
            if (s.initialised) {
                check(!std::isnan(value), "a parameter reads NaN");
                check(value >= kParamRanges[i].minValue && value <= kParamRanges[i].maxValue,
                      "a parameter outside its range");
            }
        }
    }

    Reader in_;
    const int only_;
    Budget budget_{0, 0};
    std::array<Slot, kSlots> slots_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gTrace = std::getenv("QUORVANELITH_FUZZ_TRACE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::array<uint64_t, kSlots> together = Run(Reader(data, size), kEveryone).play();
    for (int slot = 0; slot < kSlots; ++slot) {
        trace("-- slot %d alone\n", slot);
        const std::array<uint64_t, kSlots> alone = Run(Reader(data, size), slot).play();
        check(alone[slot] == together[slot], "an engine gave other results beside other engines than alone");
    }
    return 0;
}
