// A hostile LV2 host: reads its input as a script of calls to the plugin's
// entry points (an opcode byte names the call and the instance slot it goes
// to) and makes them in any order: instantiate at any rate, connect any port
// to any buffer or to none (in and out sharing memory, controls sharing one
// cell, a control read from an audio buffer), activate, deactivate and run
// any number of frames, any control value, clean up anywhere. After every
// call it checks what a host must be able to rely on:
//   - instantiate refuses exactly the rates the plugin documents;
//   - nothing is written outside the buffers the host connected (every
//     buffer has guard zones), and no input buffer that is not also an
//     output is written;
//   - an instance that is not active writes silence;
//   - outputs lie within [-4, 4] (a NaN may pass through), or within the
//     largest finite input the instance has taken where that is larger: a
//     bypassed instance passes its input through as it is, a latency late,
//     as the mix hears it; and without NaN while
//     every input the instance read since its activation was finite and of
//     magnitude at most 1e6;
//   - the latency output, wherever it is connected (a host gives an output
//     a float of its own), holds the wet path's delay at the rate after a run;
//   - so do the meters' outputs hold finite values within their ranges:
//     the floor and the lamps off while the instance is not active, and
//     peaks at least those of the input the run took (past the guard) and
//     of the output it left, the lamps 0 or 1;
//   - the transport port, connected to an atom sequence of the host's (a
//     script writes it when it connects the port: time:Position objects
//     with any properties of any atom type and any values, other objects
//     and events, bytes of no atom at all, sizes that lie, cut or bent),
//     is read within the sizes the sequence states: a faithful host's
//     buffer is never read past its end;
//   - the same script gives the same results twice.
// The sanitizers watch the plugin and the engine, built into this target.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/dry_delay.h"
#include "core/meters.h"
#include "engine/params.h"
#include "fuzz_support.h"
#include "lv2/ports.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

using namespace quorv::fuzz;
using quorv::lv2::kDropoutLampPort;
using quorv::lv2::kFirstControl;
using quorv::lv2::kInLeft;
using quorv::lv2::kInputPeakPort;
using quorv::lv2::kInRight;
using quorv::lv2::kLatencyPort;
using quorv::lv2::kOutLeft;
using quorv::lv2::kOutputPeakPort;
using quorv::lv2::kOutRight;
using quorv::lv2::kPortCount;
using quorv::lv2::kStutterLampPort;
using quorv::lv2::kTransportPort;
using quorv::plugin::Meters;

constexpr int kSlots = 2;
constexpr int kBuffers = 4;                 // audio buffers the host owns
constexpr uint32_t kBufferFrames = 2048;    // a run never passes more
constexpr std::size_t kGuard = 16;          // floats on either side of a buffer
constexpr float kGuardValue = -12345.678f;  // no output of the plugin is ever this
constexpr uint32_t kAudioPorts = kFirstControl;
constexpr int kCells = 2 * quorv::kParamCount;
// The control outputs, the latency and the meters, in index order.
constexpr uint32_t kOutputs = kDropoutLampPort - kLatencyPort + 1;
constexpr bool isOutput(uint32_t port) { return port >= kLatencyPort && port <= kDropoutLampPort; }

using Call = PluginCall;

// A run of floats the host owns, with guard zones on either side.
struct GuardedFloats {
    explicit GuardedFloats(std::size_t n) : data(n + 2 * kGuard, kGuardValue) {
        std::fill(data.begin() + kGuard, data.end() - kGuard, 0.0f);
    }
    float* begin() { return data.data() + kGuard; }
    std::size_t size() const { return data.size() - 2 * kGuard; }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bitsOf(data[i]) != bitsOf(kGuardValue) ||
                bitsOf(data[data.size() - 1 - i]) != bitsOf(kGuardValue))
                return false;
        return true;
    }
    std::vector<float> data;
};

// Where a port points: nowhere, an audio buffer, a control cell, or the
// slot's own float for one of its control outputs (index: the slot's
// kOutputs floats, then the output's).
struct Target {
    enum Kind : uint8_t { None, Buffer, Cell, Output, Atoms } kind = None;
    int index = 0;
};

struct Slot {
    LV2_Handle handle = nullptr;
    std::array<Target, kPortCount> ports{};
    double rate = 0.0;
    bool active = false;
    bool trusted = true;
    float loudestInput = 0.0f;  // the largest finite input sample taken since instantiation
    // What the control outputs point at, the latency first.
    std::array<float, kOutputs> outputs = [] {
        std::array<float, kOutputs> o{};
        o.fill(-1.0f);
        return o;
    }();
};

bool acceptedRate(double rate) { return rate > 1000.0 && rate <= 768000.0; }

// The host's URID map, the same numbers in every run: the URIs the plugin
// asks for and those the scripts write, numbered in a fixed order, and any
// other URI past them.
constexpr const char* kUris[] = {
    LV2_ATOM__Sequence,       LV2_ATOM__Object, LV2_ATOM__Blank,   LV2_ATOM__Long,        LV2_ATOM__Int,
    LV2_ATOM__Float,          LV2_ATOM__Double, LV2_ATOM__Bool,    LV2_TIME__Position,    LV2_TIME__frame,
    LV2_TIME__speed,          LV2_TIME__bar,    LV2_TIME__barBeat, LV2_TIME__beatsPerBar, LV2_TIME__beatUnit,
    LV2_TIME__beatsPerMinute, LV2_TIME__Rate};
constexpr LV2_URID kUnknownUrid = std::size(kUris) + 1;
LV2_URID uridOf(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < std::size(kUris); ++i)
        if (std::strcmp(uri, kUris[i]) == 0) return static_cast<LV2_URID>(i + 1);
    return kUnknownUrid;
}
LV2_URID_Map gMap{nullptr, uridOf};
const LV2_Feature gMapFeature{LV2_URID__map, &gMap};
const LV2_Feature* const gFeatures[] = {&gMapFeature, nullptr};

// The atom sequence a host writes into the transport port's buffer, as a
// script bends it: built from its bytes, never stating a size past the
// buffer's capacity, which guards follow.
class AtomBuffer {
public:
    static constexpr std::size_t kCapacity = 640;  // bytes
    AtomBuffer() { clear(); }
    void* data() { return words_.data() + 1; }
    bool guardsIntact() const { return words_.front() == kGuardWord && words_.back() == kGuardWord; }

    void write(Reader& in) {
        clear();
        bytes_.clear();
        put(LV2_Atom_Sequence_Body{0, 0});
        const int events = in.byte() % 5;
        for (int e = 0; e < events; ++e) event(in);
        // The sequence's own header, as the host states it, then bent.
        LV2_Atom head{static_cast<uint32_t>(bytes_.size()), uridOf(nullptr, LV2_ATOM__Sequence)};
        const uint8_t damage = in.byte();
        if (damage % 8 == 4) head.size -= std::min<uint32_t>(head.size, in.byte());
        if (damage % 8 == 5 && !bytes_.empty()) bytes_[in.byte() % bytes_.size()] = in.byte();
        if (damage % 8 == 6) head.type = damage / 8;
        if (damage % 8 == 7) head.size = damage / 8 % 8;
        const std::size_t room = kCapacity - sizeof(LV2_Atom);
        if (bytes_.size() > room) bytes_.resize(room);
        head.size = std::min<uint32_t>(head.size, static_cast<uint32_t>(room));
        auto* at = reinterpret_cast<uint8_t*>(data());
        std::memcpy(at, &head, sizeof head);
        std::memcpy(at + sizeof head, bytes_.data(), bytes_.size());
    }

private:
    static constexpr uint64_t kGuardWord = 0x5151'5151'5151'5151ull;
    void clear() {
        words_.assign(kCapacity / 8 + 2, 0);
        words_.front() = words_.back() = kGuardWord;
    }
    template <class T>
    void put(const T& value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), b, b + sizeof value);
    }
    void pad() { bytes_.resize((bytes_.size() + 7) / 8 * 8, 0); }

    // Values a host may write: ordinary ones, the edges of the tempo's
    // range, and what no tempo or position is.
    static double valueOf(uint8_t choice, Reader& in) {
        constexpr double kValues[] = {0.0,
                                      1.0,
                                      4.0,
                                      120.0,
                                      127.0,
                                      19.999,
                                      20.0,
                                      999.0,
                                      999.001,
                                      -1.0,
                                      -120.0,
                                      1e9,
                                      1e300,
                                      0x1p60,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity()};
        if (choice < std::size(kValues)) return kValues[choice];
        return static_cast<double>(in.count()) * 0.37;
    }

    void event(Reader& in) {
        const auto time = static_cast<int64_t>(static_cast<int16_t>(in.byte() | in.byte() << 8));
        const uint8_t kind = in.byte();
        std::vector<uint8_t> body;
        LV2_URID type = uridOf(nullptr, LV2_ATOM__Object);
        if (kind % 8 <= 5) {
            const LV2_URID otype = uridOf(nullptr, kind % 8 == 5 ? LV2_TIME__Rate : LV2_TIME__Position);
            const LV2_Atom_Object_Body object{0, otype};
            append(body, &object, sizeof object);
            const int properties = in.byte() % 9;
            for (int p = 0; p < properties; ++p) {
                const uint8_t key = in.byte(), kindOfValue = in.byte();
                const double value = valueOf(in.byte(), in);
                const LV2_URID keys[] = {9, 10, 11, 12, 13, 14, 16, kUnknownUrid, 0};
                const LV2_URID types[] = {4, 5, 6, 7, 8, kUnknownUrid};
                const LV2_URID valueType = types[kindOfValue % std::size(types)];
                std::vector<uint8_t> v;
                const double whole = std::isnan(value) ? 0.0 : value;  // an integer atom holds no NaN
                if (valueType == 4) {
                    const auto x = static_cast<int64_t>(std::clamp(whole, -0x1p62, 0x1p62));
                    append(v, &x, sizeof x);
                } else if (valueType == 7) {
                    append(v, &value, sizeof value);
                } else if (valueType == 5 || valueType == 8) {
                    const auto x = static_cast<int32_t>(std::clamp(whole, -0x1p30, 0x1p30));
                    append(v, &x, sizeof x);
                } else {
                    const auto x = static_cast<float>(std::clamp(value, -3e38, 3e38));
                    append(v, &x, sizeof x);
                }
                if (kindOfValue / 8 % 4 == 1) v.resize(v.size() / 2);  // shorter than its type
                uint32_t size = static_cast<uint32_t>(v.size());
                if (kindOfValue / 8 % 4 == 2) size += kindOfValue;  // a size that lies
                const LV2_Atom_Property_Body head{keys[key % std::size(keys)], 0, {size, valueType}};
                append(body, &head, sizeof head);
                append(body, v.data(), v.size());
                body.resize((body.size() + 7) / 8 * 8, 0);
            }
        } else if (kind % 8 == 6) {
            type = uridOf(nullptr, LV2_ATOM__Float);
            body.resize(4, 0);
        } else {
            type = in.byte();
            body.resize(in.byte() % 64);
            for (uint8_t& b : body) b = in.byte();
        }
        LV2_Atom_Event head{};
        head.time.frames = time;
        head.body = {static_cast<uint32_t>(body.size()), type};
        if (kind / 8 % 4 == 1) head.body.size += kind;  // a size that lies
        put(head);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        pad();
    }
    static void append(std::vector<uint8_t>& to, const void* data, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        to.insert(to.end(), b, b + n);
    }

    std::vector<uint64_t> words_;
    std::vector<uint8_t> bytes_;
};

class Run {
public:
    explicit Run(Reader reader) : in_(reader) {
        for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(kBufferFrames);
    }

    uint64_t play() {
        const LV2_Descriptor* d = lv2_descriptor(0);
        check(d != nullptr && lv2_descriptor(1) == nullptr, "lv2_descriptor");
        descriptor_ = d;
        budget_ = in_.budget();
        while (!in_.done()) {
            const uint8_t opcode = in_.byte();
            step(static_cast<Call>(opcode % static_cast<uint8_t>(Call::kCount)),
                 opcode / static_cast<uint8_t>(Call::kCount) % kSlots);
            checkGuards();
        }
        for (Slot& s : slots_)
            if (s.handle != nullptr) descriptor_->cleanup(s.handle);
        return digest_;
    }

private:
    void step(Call call, int slot) {
        Slot& s = slots_[slot];
        switch (call) {
            case Call::Instantiate: {
                const double rate = in_.rate();
                if (s.handle != nullptr || ++instantiations_ > budget_.inits) return;
                s = Slot{};
                // A host with a URID map, as every host with a transport has.
                s.handle = descriptor_->instantiate(descriptor_, rate, "/nonexistent/", gFeatures);
                s.rate = rate;
                trace("[%d] instantiate(%.17g) = %s\n", slot, rate, s.handle ? "instance" : "NULL");
                check((s.handle != nullptr) == acceptedRate(rate),
                      "instantiate took a refused rate or refused one it takes");
                mixInto(digest_, s.handle != nullptr);
                return;
            }
            case Call::Connect: {
                const uint32_t port = in_.byte() % (kPortCount + 2);  // two indices past the last port too
                const uint8_t t = in_.byte();
                if (s.handle == nullptr) return;
                Target target;
                if (t % 3 == 1) target = {Target::Buffer, t / 3 % kBuffers};
                if (t % 3 == 2) target = {Target::Cell, t / 3 % kCells};
                // An audio port holds as many floats as a run passes: never a one-float cell.
                if (port < kAudioPorts && target.kind == Target::Cell)
                    target = {Target::Buffer, target.index % kBuffers};
                // The transport port takes the slot's atom sequence, written now.
                if (port == kTransportPort && target.kind != Target::None) {
                    target = {Target::Atoms, slot};
                    atoms_[static_cast<std::size_t>(slot)].write(in_);
                }
                // A host gives each output a float of its own.
                if (isOutput(port) && target.kind != Target::None)
                    target = {Target::Output,
                              slot * static_cast<int>(kOutputs) + static_cast<int>(port - kLatencyPort)};
                trace("[%d] connect(%u, %s %d)\n", slot, port,
                      target.kind == Target::None     ? "null"
                      : target.kind == Target::Buffer ? "buffer"
                      : target.kind == Target::Cell   ? "cell"
                      : target.kind == Target::Atoms  ? "atoms"
                                                      : "output",
                      target.index);
                descriptor_->connect_port(s.handle, port, address(target));
                if (port < kPortCount) s.ports[port] = target;
                return;
            }
            case Call::Activate:
                if (s.handle == nullptr) return;
                trace("[%d] activate\n", slot);
                descriptor_->activate(s.handle);
                s.active = true;
                s.trusted = true;
                return;
            case Call::Deactivate:
                if (s.handle == nullptr) return;
                trace("[%d] deactivate\n", slot);
                descriptor_->deactivate(s.handle);
                s.active = false;
                return;
            case Call::Run:
                return run(s, slot);
            case Call::SetControl: {
                const int cell = in_.byte() % kCells;
                const int32_t param = cell % quorv::kParamCount;
                *cellAt(cell) =
                    in_.value(quorv::kParamRanges[param].minValue, quorv::kParamRanges[param].maxValue);
                trace("cell %d = %.9g\n", cell, static_cast<double>(*cellAt(cell)));
                return;
            }
            case Call::FillBuffer: {
                GuardedFloats& b = buffers_[in_.byte() % kBuffers];
                std::vector<float> samples(b.size());
                ProcessCall::fillSignal(in_, samples);
                std::copy(samples.begin(), samples.end(), b.begin());
                return;
            }
            case Call::Cleanup:
                if (s.handle == nullptr) return;
                trace("[%d] cleanup\n", slot);
                descriptor_->cleanup(s.handle);
                s = Slot{};
                return;
            case Call::kCount:
                return;
        }
    }

    void run(Slot& s, int slot) {
        int32_t count = in_.count();
        if (s.handle == nullptr) return;
        const uint32_t frames = count <= 0 ? 0 : static_cast<uint32_t>((count - 1) % kBufferFrames + 1);
        if (framesDone_ + frames > budget_.frames)
            return trace("[%d] run skipped: frame budget spent\n", slot);
        framesDone_ += frames;
        trace("[%d] run(%u)%s\n", slot, frames, s.active ? "" : " (not active)");

        // What the run may touch: the buffers its audio ports point at.
        std::array<bool, kBuffers> input{}, output{};
        for (uint32_t p = 0; p < kAudioPorts; ++p)
            if (s.ports[p].kind == Target::Buffer)
                (p == kInLeft || p == kInRight ? input : output)[static_cast<std::size_t>(s.ports[p].index)] =
                    true;
        bool inputsModerate = true;
        float largestInput = 0.0f;
        std::array<std::vector<float>, kBuffers> before;
        for (int b = 0; b < kBuffers; ++b) {
            before[b].assign(buffers_[b].begin(), buffers_[b].begin() + kBufferFrames);
            if (!input[b]) continue;
            inputsModerate = allModerate(buffers_[b].begin(), frames) && inputsModerate;
            largestInput = std::max(largestInput, largestFinite(buffers_[b].begin(), frames));
        }
        // The crossfade between the effect and the dry input may round a
        // step past either end.
        s.loudestInput = std::max(s.loudestInput, largestInput);
        const float outputLimit = std::max(kOutputLimit, s.loudestInput * (1.0f + 0x1p-20f));

        inCallerMode(kDefaultMxcsr, [&] { descriptor_->run(s.handle, frames); });

        if (s.active) s.trusted = s.trusted && inputsModerate;
        for (int b = 0; b < kBuffers; ++b) {
            const float* now = buffers_[b].begin();
            if (!output[b]) {
                check(std::memcmp(now, before[b].data(), kBufferFrames * sizeof(float)) == 0,
                      "run wrote a buffer that is no output");
                continue;
            }
            // Past the frames of the run, nothing changes.
            check(std::memcmp(now + frames, before[b].data() + frames,
                              (kBufferFrames - frames) * sizeof(float)) == 0,
                  "run wrote past its frames");
            const OutputScan scan = scanOutput(now, frames, digest_, outputLimit);
            check(scan.bounded, "output beyond [-4, 4] and beyond every input");
            if (!s.active)
                check(!scan.anyNaN && allSilent(now, frames),
                      "an instance that is not active did not write silence");
            if (s.active && s.trusted) check(!scan.anyNaN, "NaN output for finite, moderate input");
        }
        if (s.ports[kLatencyPort].kind == Target::Output)
            check(s.outputs[0] == static_cast<float>(quorv::plugin::wetPathFrames(s.rate)),
                  "the latency output is not the wet path's delay");
        // The input as the core takes it: a finite sample at most at its limit, the others as silence.
        checkMeters(s, std::min(largestInput, quorv::plugin::Core::kInputLimit),
                    largestOutput(frames, output));
    }

    // The largest finite magnitude in the run's frames of the output buffers: what left, or a part of it.
    float largestOutput(uint32_t frames, const std::array<bool, kBuffers>& output) {
        float largest = 0.0f;
        for (int b = 0; b < kBuffers; ++b)
            if (output[b]) largest = std::max(largest, largestFinite(buffers_[b].begin(), frames));
        return largest;
    }

    void checkMeters(const Slot& s, float inputPeak, float outputPeak) {
        const auto at = [&](uint32_t port) {
            return s.ports[port].kind == Target::Output ? &s.outputs[port - kLatencyPort] : nullptr;
        };
        for (const uint32_t port : {kInputPeakPort, kOutputPeakPort}) {
            const float* db = at(port);
            if (db == nullptr) continue;
            check(*db >= Meters::kFloorDb && *db <= Meters::kCeilingDb, "a peak output outside its range");
            if (!s.active) check(*db == Meters::kFloorDb, "an instance that is not active shows a peak");
            // Every sample a run passes is in what it shows.
            const float least = Meters::decibels(port == kInputPeakPort ? inputPeak : outputPeak);
            if (s.active) check(*db >= least - 1e-3f, "a peak output below the run's own peak");
        }
        for (const uint32_t port : {kStutterLampPort, kDropoutLampPort}) {
            const float* lamp = at(port);
            if (lamp == nullptr) continue;
            check(*lamp == 0.0f || *lamp == 1.0f, "a lamp output neither 0 nor 1");
            if (!s.active) check(*lamp == 0.0f, "an instance that is not active shows a lamp");
        }
    }

    QUORV_NO_COVERAGE static bool allSilent(const float* samples, std::size_t n) {
        bool silent = true;
        for (std::size_t i = 0; i < n; ++i) silent = silent && samples[i] == 0.0f;
        return silent;
    }

    void* address(const Target& t) {
        if (t.kind == Target::Buffer) return buffers_[static_cast<std::size_t>(t.index)].begin();
        if (t.kind == Target::Cell) return cellAt(t.index);
        if (t.kind == Target::Atoms) return atoms_[static_cast<std::size_t>(t.index)].data();
        if (t.kind == Target::Output) {
            const auto index = static_cast<std::size_t>(t.index);
            return &slots_[index / kOutputs].outputs[index % kOutputs];
        }
        return nullptr;
    }

    void checkGuards() const {
        for (const GuardedFloats& b : buffers_) check(b.guardsIntact(), "a write outside an audio buffer");
        for (const AtomBuffer& a : atoms_) check(a.guardsIntact(), "a write around the transport's atoms");
        check(bitsOf(cells_.front()) == bitsOf(kGuardValue) && bitsOf(cells_.back()) == bitsOf(kGuardValue),
              "a write around the control cells");
    }

    Reader in_;
    const LV2_Descriptor* descriptor_ = nullptr;
    Budget budget_{0, 0};
    int instantiations_ = 0;
    int64_t framesDone_ = 0;
    std::vector<GuardedFloats> buffers_;
    // Control cells: two for every parameter, so that ports can share one or
    // keep their own, between two guards. The plugin only reads them.
    float* cellAt(int cell) { return &cells_[1 + static_cast<std::size_t>(cell)]; }
    std::array<float, kCells + 2> cells_ = [] {
        std::array<float, kCells + 2> c{};
        c.front() = c.back() = kGuardValue;
        for (int i = 0; i < kCells; ++i)
            c[1 + static_cast<std::size_t>(i)] =
                quorv::kParamRanges[static_cast<std::size_t>(i % quorv::kParamCount)].defaultValue;
        return c;
    }();
    std::array<Slot, kSlots> slots_{};
    std::array<AtomBuffer, kSlots> atoms_{};
    uint64_t digest_ = 0xCBF29CE484222325ull;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gTrace = std::getenv("QUORVANELITH_FUZZ_TRACE") != nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const uint64_t first = Run(Reader(data, size)).play();
    trace("-- again\n");
    const uint64_t second = Run(Reader(data, size)).play();
    check(first == second,
          "the same script gave different results: an instance kept something of an earlier one");
    return 0;
}
