// The VST3 and CLAP plugins: the plugin core behind the framework's plugin
// class. It hands the core the parameter values and buffers the framework
// passes on; everything it plays is the core's.
#include "DistrhoPlugin.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "core/core.h"
#include "dpf/editor_link.h"
#include "dpf/factory_programs.h"
#include "engine/identity.h"

START_NAMESPACE_DISTRHO

namespace {

namespace qp = quorv::plugin;

// The framework's bypass is 1 when bypassed: the core's "Enabled" inverted.
constexpr uint32_t kBypass = qp::kEnabled;

// A stepped switch, as hosts show it: on above its midpoint. (A NaN stays
// one, for the core to ignore.)
float enabledFromBypass(float bypass) { return std::isnan(bypass) ? bypass : bypass > 0.5f ? 0.0f : 1.0f; }

constexpr uint32_t kStateCount = 1;

// The transport as the framework gives it: its frame is VST3's project time
// (CLAP's steady time, which never jumps), its bar, beat and tick the
// song's position when the host tells a time signature too. Beats count in
// quarter notes, as the framework's tempo does.
qp::Transport transportOf(const TimePosition& time) {
    qp::Transport transport;
    transport.tempo = time.bbt.beatsPerMinute;
    transport.rolling = time.playing;
    transport.frame = static_cast<double>(time.frame);
    if (time.bbt.valid && time.bbt.beatType > 0.0f && time.bbt.ticksPerBeat > 0.0) {
        const double beats = (time.bbt.bar - 1) * static_cast<double>(time.bbt.beatsPerBar) +
                             (time.bbt.beat - 1) + time.bbt.tick / time.bbt.ticksPerBeat;
        transport.beats = beats * 4.0 / static_cast<double>(time.bbt.beatType);
    }
    return transport;
}

// Where the core stands while the host's rate is one it refuses: it keeps the
// controls and is never activated, so the instance plays silence.
constexpr double kStandInRate = 48000.0;

class QuorvanelithPlugin : public Plugin {
public:
    QuorvanelithPlugin()
        : Plugin(qp::kControlCount, static_cast<uint32_t>(quorv::dpf::factoryPrograms().size()),
                 kStateCount) {
        rebuild(getSampleRate());
    }

protected:
    const char* getLabel() const override { return quorv::kModuleName; }
    const char* getDescription() const override { return quorv::kModuleDescription; }
    const char* getMaker() const override { return quorv::kModuleAuthor; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('Q', 'r', 'v', 'n'); }

    void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
        Plugin::initAudioPort(input, index, port);
        port.groupId = kPortGroupStereo;
    }

    void initParameter(uint32_t index, Parameter& parameter) override {
        const auto id = static_cast<int32_t>(index);
        if (index == kBypass) {
            parameter.initDesignation(kParameterDesignationBypass);
            return;
        }
        const qp::ControlRow row = qp::controlRow(id);
        parameter.hints = kParameterIsAutomatable;
        if (qp::isIntegerControl(id)) parameter.hints |= kParameterIsInteger;
        if (quorv::isValidParam(id)) {
            const quorv::ParamRange& range = quorv::kParamRanges[index];
            if (range.logarithmic) parameter.hints |= kParameterIsLogarithmic;
            parameter.unit = quorv::unitSymbol(range.unit);
        }
        std::size_t noteCount = 0;
        if (const qp::NoteValue* notes = qp::noteValues(id, noteCount); notes != nullptr) {
            // Hosts list a sync control's notes by name.
            parameter.enumValues.count = static_cast<uint8_t>(noteCount);
            parameter.enumValues.restrictedMode = true;
            parameter.enumValues.values = new ParameterEnumerationValue[noteCount];
            for (std::size_t i = 0; i < noteCount; ++i)
                parameter.enumValues.values[i] =
                    ParameterEnumerationValue(static_cast<float>(i), notes[i].label);
        }
        parameter.name = row.name;
        parameter.symbol = row.symbol;
        parameter.ranges.min = row.minValue;
        parameter.ranges.max = row.maxValue;
        parameter.ranges.def = row.defaultValue;
    }

    float getParameterValue(uint32_t index) const override {
        const float value = core_->control(static_cast<int32_t>(index));
        return index == kBypass ? 1.0f - value : value;
    }

    void setParameterValue(uint32_t index, float value) override {
        core_->setControl(static_cast<int32_t>(index), index == kBypass ? enabledFromBypass(value) : value);
    }

    void initProgramName(uint32_t index, String& programName) override {
        programName = quorv::dpf::factoryPrograms()[index].name;
    }

    // A program sets the engine's parameters; the seed and the bypass stay.
    void loadProgram(uint32_t index) override {
        const std::span<const quorv::dpf::FactoryProgram> programs = quorv::dpf::factoryPrograms();
        if (index >= programs.size()) return;
        for (int32_t i = 0; i < quorv::kParamCount; ++i)
            core_->setControl(i, programs[index].values[static_cast<std::size_t>(i)]);
    }

    // The editor's own state: its size, which the framework keeps and saves
    // beside the parameters and hands the editor when it opens again. The
    // sound knows nothing of it.
    void initState(uint32_t index, State& state) override {
        if (index != 0) return;
        state.hints = kStateIsOnlyForUI;
        state.key = quorv::dpf::kEditorSizeKey;
        state.defaultValue = "";
        state.label = "Editor Size";
    }
    void setState(const char*, const char*) override {}

    // A failed activation leaves the core inactive: it then plays silence
    // rather than the input passed through unprocessed.
    void activate() override {
        if (playable_) core_->activate();
    }
    void deactivate() override { core_->deactivate(); }

    void run(const float** inputs, float** outputs, uint32_t frames) override {
        const qp::Transport transport = transportOf(getTimePosition());
        core_->process(inputs, outputs, frames, &transport);
        readings_.copy(core_->meters());
    }

    // The framework deactivates the plugin around this call.
    void sampleRateChanged(double newSampleRate) override { rebuild(newSampleRate); }

private:
    // A core for the rate, holding the controls of the one it replaces.
    void rebuild(double sampleRate) {
        playable_ = qp::Core::acceptedRate(sampleRate);
        auto next = std::make_unique<qp::Core>(playable_ ? sampleRate : kStandInRate);
        if (core_ != nullptr)
            for (int32_t id = 0; id < qp::kControlCount; ++id) next->setControl(id, core_->control(id));
        core_ = std::move(next);
        setLatency(playable_ ? static_cast<uint32_t>(core_->latencyFrames()) : 0);
    }

public:
    // What the editor reads: a copy of the core's latest meters, kept by the
    // plugin, whose lifetime is the editor's, while a change of rate
    // replaces the core.
    struct Readings {
        std::atomic<float> inputPeak{0.0f}, outputPeak{0.0f};
        std::atomic<bool> stutterRepeating{false}, dropoutRunning{false};
        std::atomic<uint32_t> runs{0};  // counting round: the editor sees when the host stops
        void copy(const qp::Meters& meters) {
            inputPeak.store(meters.inputPeak(), std::memory_order_relaxed);
            outputPeak.store(meters.outputPeak(), std::memory_order_relaxed);
            stutterRepeating.store(meters.stutterRepeating(), std::memory_order_relaxed);
            dropoutRunning.store(meters.dropoutRunning(), std::memory_order_relaxed);
            runs.store(runs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    };
    const Readings& readings() const { return readings_; }

private:
    std::unique_ptr<qp::Core> core_;
    bool playable_ = false;
    Readings readings_;

    DISTRHO_DECLARE_NON_COPYABLE(QuorvanelithPlugin)
};

}  // namespace

Plugin* createPlugin() { return new QuorvanelithPlugin(); }

END_NAMESPACE_DISTRHO

bool quorv::dpf::readingsOf(const void* pluginInstance, editor::Readings& readings) {
    if (pluginInstance == nullptr) return false;
    // The framework's pointer to the instance is the plugin class it made.
    const auto* plugin = static_cast<const DISTRHO::Plugin*>(pluginInstance);
    const auto& r = static_cast<const DISTRHO::QuorvanelithPlugin*>(plugin)->readings();
    readings = {r.inputPeak.load(std::memory_order_relaxed), r.outputPeak.load(std::memory_order_relaxed),
                r.stutterRepeating.load(std::memory_order_relaxed),
                r.dropoutRunning.load(std::memory_order_relaxed), r.runs.load(std::memory_order_relaxed)};
    return true;
}
