// The LADSPA plugin's binary, opened by path as a host opens it: the checks
// every format passes (support/format_playing_tests.h), with controls set on
// their ports, and what is LADSPA's own: the one descriptor it exports, its
// ports and hints as a host reads them, and its sound in place and whatever
// it feeds in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ladspa.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/controls.h"
#include "engine/params.h"
#include "module_host.h"
#include "support/format_host.h"
#include "support/format_playing_tests.h"
#include "support/plugin_reference.h"
#include "support/streams.h"

using namespace quorv;
using namespace quorv::test;

namespace {

class PluginLibrary {
public:
    PluginLibrary() : handle_(dlopen(QUORVANELITH_LADSPA_BINARY, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) return;
        entry_ = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(handle_, "ladspa_descriptor"));
    }
    ~PluginLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    const LADSPA_Descriptor* descriptor(unsigned long index) const {
        return entry_ != nullptr ? entry_(index) : nullptr;
    }
    bool ok() const { return descriptor(0) != nullptr; }
    std::string error() const { return std::string(QUORVANELITH_LADSPA_BINARY) + " has no descriptor"; }

private:
    void* handle_;
    LADSPA_Descriptor_Function entry_ = nullptr;
};

// The library is opened on the first call and stays open until the process ends, so the descriptor
// pointers that the instances keep stay valid. C++ makes this initialisation thread-safe, which
// matters as instances are also built on several threads.
const PluginLibrary& pluginLibrary() {
    static const PluginLibrary library;
    return library;
}
const LADSPA_Descriptor* descriptor() { return pluginLibrary().descriptor(0); }

constexpr unsigned long kControlPorts = 4;  // after the four audio ports
// The latency after the bypass, and the controls newer than it after the
// latency, so that a command line written for the older ports plays as it did.
constexpr unsigned long kLatency = kControlPorts + plugin::kEnabled + 1;
constexpr unsigned long portOf(int32_t control) {
    return control <= plugin::kEnabled ? kControlPorts + static_cast<unsigned long>(control)
                                       : kLatency + static_cast<unsigned long>(control - plugin::kEnabled);
}

// The value a host derives from a port's default hint, by the rules of the
// LADSPA header, rounded for an integer port.
float hintedDefault(const LADSPA_PortRangeHint& h) {
    const int kind = h.HintDescriptor & LADSPA_HINT_DEFAULT_MASK;
    const double lo = h.LowerBound, hi = h.UpperBound;
    const bool log = LADSPA_IS_HINT_LOGARITHMIC(h.HintDescriptor);
    auto between = [&](double share) {
        return log ? std::exp(std::log(lo) * (1 - share) + std::log(hi) * share)
                   : lo * (1 - share) + hi * share;
    };
    double value = NAN;
    switch (kind) {
        case LADSPA_HINT_DEFAULT_MINIMUM:
            value = lo;
            break;
        case LADSPA_HINT_DEFAULT_LOW:
            value = between(0.25);
            break;
        case LADSPA_HINT_DEFAULT_MIDDLE:
            value = between(0.5);
            break;
        case LADSPA_HINT_DEFAULT_HIGH:
            value = between(0.75);
            break;
        case LADSPA_HINT_DEFAULT_MAXIMUM:
            value = hi;
            break;
        case LADSPA_HINT_DEFAULT_0:
            value = 0;
            break;
        case LADSPA_HINT_DEFAULT_1:
            value = 1;
            break;
        case LADSPA_HINT_DEFAULT_100:
            value = 100;
            break;
        case LADSPA_HINT_DEFAULT_440:
            value = 440;
            break;
        default:
            break;
    }
    if (LADSPA_IS_HINT_INTEGER(h.HintDescriptor)) value = std::round(value);
    return static_cast<float>(value);
}

// What a host that takes the hints plays, control by control: the hint
// LADSPA has nearest the default (on the logarithmic scale for the
// logarithmic controls) and the value it gives.
struct HintRow {
    const char* name;
    int defaultHint;
    // Written to about six digits, so it is compared with a relative tolerance and not bit by bit.
    float hostValue;
    bool logarithmic;
    bool integer;
};
const std::array<HintRow, plugin::kControlCount - 1> kHintTable = {{
    {"Stutter Amount", LADSPA_HINT_DEFAULT_LOW, 0.25f, false, false},
    {"Stutter Rate", LADSPA_HINT_DEFAULT_HIGH, 5.31829f, true, false},
    {"Stutter Length", LADSPA_HINT_DEFAULT_100, 100.0f, true, false},
    {"Stutter Repeats", LADSPA_HINT_DEFAULT_LOW, 3.0f, false, true},
    {"Warble Depth", LADSPA_HINT_DEFAULT_LOW, 3.75f, false, false},
    {"Warble Rate", LADSPA_HINT_DEFAULT_MIDDLE, 0.632456f, true, false},
    {"Flutter Amount", LADSPA_HINT_DEFAULT_LOW, 0.25f, false, false},
    {"Pitch Drift", LADSPA_HINT_DEFAULT_MINIMUM, 0.0f, false, false},
    {"Bitcrush Bits", LADSPA_HINT_DEFAULT_MAXIMUM, 16.0f, false, false},
    {"Sample Hold", LADSPA_HINT_DEFAULT_MINIMUM, 1.0f, false, true},
    {"Noise Floor", LADSPA_HINT_DEFAULT_MINIMUM, 0.0f, false, false},
    {"Crackle Density", LADSPA_HINT_DEFAULT_1, 1.0f, false, false},
    {"Crackle Intensity", LADSPA_HINT_DEFAULT_MIDDLE, 0.5f, false, false},
    {"Dropout Amount", LADSPA_HINT_DEFAULT_MINIMUM, 0.0f, false, false},
    {"Dropout Rate", LADSPA_HINT_DEFAULT_MIDDLE, 3.16228f, true, false},
    {"Dropout Length", LADSPA_HINT_DEFAULT_MIDDLE, 38.7298f, true, false},
    {"Distortion Drive", LADSPA_HINT_DEFAULT_LOW, 0.25f, false, false},
    {"Ghost Echo Mix", LADSPA_HINT_DEFAULT_LOW, 0.25f, false, false},
    {"Ghost Echo Time", LADSPA_HINT_DEFAULT_440, 440.0f, true, false},
    {"Ghost Echo Feedback", LADSPA_HINT_DEFAULT_LOW, 0.2375f, false, false},
    {"Ghost Echo Darken", LADSPA_HINT_DEFAULT_MIDDLE, 0.5f, false, false},
    {"Lowpass Muffle", LADSPA_HINT_DEFAULT_MAXIMUM, 20000.0f, true, false},
    {"Highpass Rumble", LADSPA_HINT_DEFAULT_MINIMUM, 20.0f, true, false},
    {"Mix", LADSPA_HINT_DEFAULT_MAXIMUM, 1.0f, false, false},
    {"Output Gain", LADSPA_HINT_DEFAULT_LOW, 0.5f, false, false},
    {"Seed", LADSPA_HINT_DEFAULT_MINIMUM, 0.0f, false, true},
    {"Echo Sync", LADSPA_HINT_DEFAULT_MINIMUM, 0.0f, false, true},
    {"Stutter Sync", LADSPA_HINT_DEFAULT_MINIMUM, 0.0f, false, true},
}};
// The row of a control in the table, which has none for the bypass.
constexpr std::size_t hintRowOf(int32_t control) {
    return static_cast<std::size_t>(control < plugin::kEnabled ? control : control - 1);
}

// A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use descriptor()
// and library() without checking them again.
class LadspaPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The message is built when the assertion fails, so dlerror still describes the failed
        // dlopen or dlsym.
        ASSERT_NE(descriptor(), nullptr) << QUORVANELITH_LADSPA_BINARY << ": " << dlerror();
        ASSERT_TRUE(library().ok()) << library().error();
    }
};

// One instance with its own buffers, every port connected, the controls at
// the exact defaults.
class Instance {
public:
    explicit Instance(unsigned long rate) : d_(descriptor()), handle_(d_->instantiate(d_, rate)) {
        for (int32_t id = 0; id < plugin::kControlCount; ++id)
            controls[static_cast<std::size_t>(id)] = plugin::controlRow(id).defaultValue;
        if (handle_ == nullptr) return;
        for (int32_t id = 0; id < plugin::kControlCount; ++id)
            d_->connect_port(handle_, portOf(id), &controls[static_cast<std::size_t>(id)]);
        d_->connect_port(handle_, kLatency, &latency);
    }
    ~Instance() {
        if (handle_ != nullptr) d_->cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    bool ok() const { return handle_ != nullptr; }
    // LADSPA's activate tells nothing: true, as the typed suite's formats answer.
    bool activate() {
        d_->activate(handle_);
        return true;
    }
    void deactivate() {
        if (d_->deactivate != nullptr) d_->deactivate(handle_);
    }
    // A control by the plugin core's id, read by the next run.
    void set(int32_t id, float value) { controls[static_cast<std::size_t>(id)] = value; }
    // Interleaved frames in one run, through the host's own channel buffers;
    // a run of none with the channels as they are connected.
    void process(float* frames, uint32_t count) {
        if (count == 0) return d_->run(handle_, 0);
        buffers_.deinterleave(frames, count);
        for (unsigned long c = 0; c < 2; ++c) {
            d_->connect_port(handle_, c, buffers_.inputs()[c]);
            d_->connect_port(handle_, 2 + c, buffers_.outputs()[c]);
        }
        d_->run(handle_, count);
        buffers_.interleave(frames, count);
    }

    // Interleaved frames through the plugin in runs whose sizes cycle
    // through runs; the output into the input's own buffers when inPlace.
    void render(std::vector<float>& frames, const std::vector<unsigned long>& runs, bool inPlace = false) {
        const std::size_t count = frames.size() / 2;
        std::array<std::vector<float>, 2> in, out;
        for (std::size_t c = 0; c < 2; ++c) {
            in[c].resize(count);
            out[c].resize(count);
            for (std::size_t i = 0; i < count; ++i) in[c][i] = frames[2 * i + c];
        }
        std::size_t next = 0;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min<std::size_t>(runs[next++ % runs.size()], count - done);
            for (unsigned long c = 0; c < 2; ++c) {
                d_->connect_port(handle_, c, in[c].data() + done);
                d_->connect_port(handle_, 2 + c, (inPlace ? in[c] : out[c]).data() + done);
            }
            d_->run(handle_, n);
            done += n;
        }
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < count; ++i) frames[2 * i + c] = (inPlace ? in[c] : out[c])[i];
    }

    std::array<LADSPA_Data, plugin::kControlCount> controls{};
    LADSPA_Data latency = -1.0f;  // what the plugin reports

private:
    const LADSPA_Descriptor* d_;
    LADSPA_Handle handle_;
    StereoBuffers buffers_;
};

// The plugin through the typed suite.
struct Ladspa {
    using Instance = ::Instance;
    static const PluginLibrary& library() { return pluginLibrary(); }
    // LADSPA has no largest run to tell, and a whole number of frames a second.
    static std::unique_ptr<Instance> make(double rate, int32_t) {
        return std::make_unique<Instance>(static_cast<unsigned long>(rate));
    }
    static constexpr bool kInstantiatesOnAnyThread = true;
    static constexpr bool kMayPlaySilenceAtARefusedRate = false;
    static std::vector<double> refusedRates() { return {0.0, 1000.0, 769000.0, 1e9}; }
    static std::vector<double> acceptedRates() { return {1001.0, 8000.0, 48000.0, 768000.0}; }
};

std::vector<float> pluginReference(double rate,
                                   const std::array<LADSPA_Data, plugin::kControlCount>& controls,
                                   std::vector<float> audio) {
    Settings settings;
    for (int32_t id = 0; id < kParamCount; ++id)
        settings.emplace_back(id, controls[static_cast<std::size_t>(id)]);
    return test::pluginReference(rate, settings, std::move(audio));
}

}  // namespace

namespace quorv::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Ladspa, FormatPlaying, ::Ladspa);
}

TEST_F(LadspaPlugin, IsOnePluginKnownByItsIdAndLabel) {
    const LADSPA_Descriptor* d = descriptor();
    EXPECT_EQ(pluginLibrary().descriptor(1), nullptr);
    // The largest index becomes -1 if it is narrowed to a signed integer, so this catches a bound
    // that is checked after such a conversion.
    EXPECT_EQ(pluginLibrary().descriptor(std::numeric_limits<unsigned long>::max()), nullptr);
    EXPECT_EQ(d->UniqueID, 7341509ul);
    EXPECT_STREQ(d->Label, "quorvanelith");
    EXPECT_STREQ(d->Name, "Quorvanelith");
    EXPECT_STREQ(d->Maker, "Drelt");
    EXPECT_TRUE(LADSPA_IS_HARD_RT_CAPABLE(d->Properties));
    // The host may then pass the same buffer as input and output, which the in-place renders below
    // put to use.
    EXPECT_FALSE(LADSPA_IS_INPLACE_BROKEN(d->Properties));
    EXPECT_NE(d->activate, nullptr);
    EXPECT_NE(d->deactivate, nullptr);
}

TEST_F(LadspaPlugin, PortsAreStereoAudioThenTheControlsInTheCoresOrderThenTheLatencyThenTheNewerControls) {
    const LADSPA_Descriptor* d = descriptor();
    ASSERT_EQ(d->PortCount, 4ul + 27ul + 1ul + 2ul);
    const std::array<const char*, 4> audioNames = {"Left In", "Right In", "Left Out", "Right Out"};
    for (unsigned long p = 0; p < 4; ++p) {
        EXPECT_TRUE(LADSPA_IS_PORT_AUDIO(d->PortDescriptors[p])) << p;
        EXPECT_EQ(LADSPA_IS_PORT_INPUT(d->PortDescriptors[p]) != 0, p < 2) << p;
        EXPECT_EQ(LADSPA_IS_PORT_OUTPUT(d->PortDescriptors[p]) != 0, p >= 2) << p;
        EXPECT_STREQ(d->PortNames[p], audioNames[p]);
    }
    for (unsigned long p = kControlPorts; p < d->PortCount; ++p) {
        EXPECT_TRUE(LADSPA_IS_PORT_CONTROL(d->PortDescriptors[p])) << p;
        EXPECT_EQ(LADSPA_IS_PORT_INPUT(d->PortDescriptors[p]) != 0, p != kLatency) << p;
    }
    EXPECT_STREQ(d->PortNames[kControlPorts + 25], "Seed");
    EXPECT_STREQ(d->PortNames[kControlPorts + 26], "Enabled");
    // Hosts that compensate a LADSPA plugin's latency find it by this name.
    EXPECT_STREQ(d->PortNames[kControlPorts + 27], "latency");
    EXPECT_TRUE(LADSPA_IS_PORT_OUTPUT(d->PortDescriptors[kControlPorts + 27]));
    EXPECT_STREQ(d->PortNames[kControlPorts + 28], "Echo Sync");
    EXPECT_STREQ(d->PortNames[kControlPorts + 29], "Stutter Sync");
}

TEST_F(LadspaPlugin, HintsBoundEveryControlAndDefaultAsNearAsLadspaCan) {
    const LADSPA_Descriptor* d = descriptor();
    for (int32_t id = 0; id < plugin::kControlCount; ++id) {
        if (id == plugin::kEnabled) continue;
        const HintRow& want = kHintTable[hintRowOf(id)];
        const plugin::ControlRow row = plugin::controlRow(id);
        const unsigned long port = portOf(id);
        const LADSPA_PortRangeHint& h = d->PortRangeHints[port];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(d->PortNames[port], want.name);
        EXPECT_TRUE(LADSPA_IS_HINT_BOUNDED_BELOW(h.HintDescriptor));
        EXPECT_TRUE(LADSPA_IS_HINT_BOUNDED_ABOVE(h.HintDescriptor));
        EXPECT_EQ(h.LowerBound, row.minValue);
        EXPECT_EQ(h.UpperBound, row.maxValue);
        EXPECT_EQ(LADSPA_IS_HINT_LOGARITHMIC(h.HintDescriptor) != 0, want.logarithmic);
        EXPECT_EQ(LADSPA_IS_HINT_INTEGER(h.HintDescriptor) != 0, want.integer);
        EXPECT_FALSE(LADSPA_IS_HINT_TOGGLED(h.HintDescriptor));
        EXPECT_FALSE(LADSPA_IS_HINT_SAMPLE_RATE(h.HintDescriptor));
        EXPECT_EQ(h.HintDescriptor & LADSPA_HINT_DEFAULT_MASK, want.defaultHint);
        EXPECT_NEAR(hintedDefault(h), want.hostValue, 1e-5 * std::fabs(want.hostValue));
    }
    // The toggle carries no other hint than its default, on.
    const LADSPA_PortRangeHint& enabled = d->PortRangeHints[kControlPorts + plugin::kEnabled];
    EXPECT_EQ(enabled.HintDescriptor, LADSPA_HINT_TOGGLED | LADSPA_HINT_DEFAULT_1);
}

// Inputs and outputs on the same buffers, as hosts that process in place
// connect them, at the defaults and at busy settings, whatever the sizes of
// the host's runs.
TEST_F(LadspaPlugin, InputsAndOutputsMaySharePorts) {
    const std::vector<float> input = testSignal(110250, 3);
    Instance probe(44100);
    std::array<LADSPA_Data, plugin::kControlCount> busy = probe.controls;
    busy[kStutterAmount] = 1.0f;
    busy[kDropoutAmount] = 0.6f;
    busy[kBitcrushBits] = 6.5f;
    busy[kSampleHold] = 3.0f;
    busy[kGhostEchoFeedback] = 0.8f;
    busy[kMix] = 0.7f;
    for (const auto& controls : {probe.controls, busy}) {
        const std::vector<float> expected = pluginReference(44100.0, controls, input);
        for (const std::vector<unsigned long>& runs : std::vector<std::vector<unsigned long>>{
                 {1}, {512}, {513}, {4096}, {110250}, {1, 1000, 3, 700, 20000}}) {
            Instance instance(44100);
            ASSERT_TRUE(instance.ok());
            instance.controls = controls;
            instance.activate();
            std::vector<float> audio = input;
            instance.render(audio, runs, true);
            EXPECT_EQ(difference(audio, expected), "")
                << "runs of " << runs[0] << (runs.size() > 1 ? " and others" : "");
        }
    }
}

// The latency output holds the frames the output runs behind the input at
// the rate, after every run.
TEST_F(LadspaPlugin, ReportsItsLatencyAtEveryRate) {
    for (const unsigned long rate : {44100ul, 48000ul, 96000ul}) {
        Instance instance(rate);
        ASSERT_TRUE(instance.ok());
        instance.activate();
        std::vector<float> audio(2 * 64);
        instance.render(audio, {64});
        EXPECT_EQ(instance.latency, static_cast<float>(plugin::wetPathFrames(static_cast<double>(rate))))
            << rate;
    }
}

TEST_F(LadspaPlugin, NonFiniteInputAndControlsGiveFiniteOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Instance instance(48000);
    ASSERT_TRUE(instance.ok());
    instance.controls[kGhostEchoFeedback] = nan;
    instance.controls[kOutputGain] = inf;
    instance.controls[kStutterRate] = -inf;
    instance.controls[plugin::kSeed] = 1e30f;
    instance.activate();
    std::vector<float> audio = testSignal(48000, 7);
    const float big = std::numeric_limits<float>::max();
    const float hostile[] = {nan, inf, -inf, big, -big, 1e30f};
    for (std::size_t i = 0; i < audio.size(); i += 97) audio[i] = hostile[i % std::size(hostile)];
    instance.render(audio, {1000});
    std::size_t loud = 0;
    for (const float sample : audio) {
        ASSERT_TRUE(std::isfinite(sample));
        loud += std::fabs(sample) > 1e-3f;
    }
    EXPECT_GT(loud, audio.size() / 4);
}
