// What the hosts of the plugin formats (tests/clap/, tests/vst3/) share: the
// parameter as a format lists it, and a host's own channel buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorv::test {

// One parameter as the format shows it, in plain values.
struct FormatParam {
    uint32_t id = 0;
    std::string name;
    double minValue = 0.0, maxValue = 0.0, defaultValue = 0.0;
    bool stepped = false;
    int32_t stepCount = 0;  // 0 for a continuous parameter
    bool bypass = false;
    bool automatable = false;
    bool hidden = false;
    bool programChange = false;
};

// Two input and two output channels, sized on demand; resizing happens
// before a process call, never during one.
class StereoBuffers {
public:
    void deinterleave(const float* frames, uint32_t count) {
        for (auto* channels : {&in_, &out_})
            for (auto& channel : *channels)
                if (channel.size() < count) channel.resize(count);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < count; ++i) in_[c][i] = frames[2 * i + c];
        inPtrs_ = {in_[0].data(), in_[1].data()};
        outPtrs_ = {out_[0].data(), out_[1].data()};
    }
    void interleave(float* frames, uint32_t count) const {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < count; ++i) frames[2 * i + c] = out_[c][i];
    }
    float* const* inputs() { return inPtrs_.data(); }
    float* const* outputs() { return outPtrs_.data(); }

private:
    std::array<std::vector<float>, 2> in_, out_;
    std::array<float*, 2> inPtrs_{}, outPtrs_{};
};

}  // namespace quorv::test
