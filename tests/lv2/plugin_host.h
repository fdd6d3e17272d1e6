// The plugin's binary loaded the way an LV2 host loads it: opened by path
// (dlopen, or LoadLibrary for the DLL under wine), lv2_descriptor looked up by
// name, and instances driven through the descriptor's functions alone.
#pragma once

#include <lv2/core/lv2.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/params.h"
#include "lv2/ports.h"
#include "support/shared_library.h"

namespace quorv::test {

class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path) : library_(path), error_(library_.error()) {
        void* entry = library_.symbol("lv2_descriptor");
        if (library_.opened() && entry == nullptr) error_ = path + " has no lv2_descriptor";
        descriptorOf_ = reinterpret_cast<LV2_Descriptor_Function>(entry);
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const LV2_Descriptor* descriptor(uint32_t index) const {
        return descriptorOf_ != nullptr ? descriptorOf_(index) : nullptr;
    }

private:
    SharedLibrary library_;
    std::string error_;
    LV2_Descriptor_Function descriptorOf_ = nullptr;
};

// One instance with buffers of its own: two input and two output channels,
// a control value per parameter and a float per output, every port
// connected to them unless a test disconnects it. Instantiated without
// features, as some hosts do, unless features are given.
class PluginInstance {
public:
    PluginInstance(const LV2_Descriptor* d, double sampleRate, const LV2_Feature* const* features = nullptr)
        : d_(d) {
        handle_ = d_ != nullptr ? d_->instantiate(d_, sampleRate, "", features) : nullptr;
        for (int32_t i = 0; i < plugin::kControlCount; ++i)
            controls[static_cast<std::size_t>(i)] = plugin::controlRow(i).defaultValue;
        if (handle_ == nullptr) return;
        for (uint32_t c = 0; c < 2; ++c) {
            connect(lv2::kInLeft + c, nullptr);
            connect(lv2::kOutLeft + c, nullptr);
        }
        for (int32_t i = 0; i < plugin::kControlCount; ++i)
            connect(lv2::controlPort(i), &controls[static_cast<std::size_t>(i)]);
        connect(lv2::kLatencyPort, &latency);
        connect(lv2::kInputPeakPort, &inputPeak);
        connect(lv2::kOutputPeakPort, &outputPeak);
        connect(lv2::kStutterLampPort, &stutterLamp);
        connect(lv2::kDropoutLampPort, &dropoutLamp);
    }
    ~PluginInstance() {
        if (handle_ != nullptr) d_->cleanup(handle_);
    }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool ok() const { return handle_ != nullptr; }
    void connect(uint32_t port, void* data) { d_->connect_port(handle_, port, data); }
    // LV2's activate tells nothing: true, as the typed suite's formats answer.
    bool activate() {
        d_->activate(handle_);
        return true;
    }
    void deactivate() { d_->deactivate(handle_); }
    void run(uint32_t frames) { d_->run(handle_, frames); }

    // A control by the plugin core's id, read by the next run.
    void set(int32_t id, float value) { controls[static_cast<std::size_t>(id)] = value; }

    // Runs count interleaved frames through the connected channel buffers,
    // which it sizes and connects first; a run of none with the channels as
    // they are connected.
    void process(float* frames, uint32_t count) {
        if (count == 0) return run(0);
        for (auto* channels : {&in, &out})
            for (auto& channel : *channels) channel.resize(count);
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t i = 0; i < count; ++i) in[c][i] = frames[2 * i + c];
            connect(lv2::kInLeft + c, in[c].data());
            connect(lv2::kOutLeft + c, out[c].data());
        }
        run(count);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < count; ++i) frames[2 * i + c] = out[c][i];
    }

    std::array<float, plugin::kControlCount>
        controls{};         // the engine's parameters, then the seed and the bypass
    float latency = -1.0f;  // what the plugin reports, after a run
    // The meters, in dBFS and 0 or 1, after a run.
    float inputPeak = -1000.0f, outputPeak = -1000.0f, stutterLamp = -1.0f, dropoutLamp = -1.0f;
    std::array<std::vector<float>, 2> in, out;

private:
    const LV2_Descriptor* d_;
    LV2_Handle handle_ = nullptr;
};

}  // namespace quorv::test
