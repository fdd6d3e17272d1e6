// What the hosts of the plugin formats (tests/clap/, tests/vst3/) share: the
// parameter as a format lists it, the song a host tells, and a host's own
// channel buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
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

// A state as the framework's VST3 and CLAP plugins write it: each name and
// value ended by a zero byte, between the parameters' markers, and 0xfe at
// the end; a program, when one was chosen, named before them.
inline constexpr char kProgramKey[] = "__dpf_program__";
inline std::vector<char> frameworkState(const std::vector<std::pair<std::string, std::string>>& values,
                                        const std::string& program = "") {
    std::string text;
    auto add = [&](const std::string& word) { text += word + '\0'; };
    if (!program.empty()) {
        add(kProgramKey);
        add(program);
    }
    add("__dpf_parameters_begin__");
    for (const auto& [name, value] : values) {
        add(name);
        add(value);
    }
    add("__dpf_parameters_end__");
    add("\xfe");
    return {text.begin(), text.end()};
}

// The song a host tells the plugin with each process call, rolling in 4/4;
// each host writes it in its format's own terms.
class HostSong {
public:
    // A song rolling at a tempo from the next process call on, from its
    // start or a frame of it (a jump, when it rolls already), the tempo as
    // given, whatever it is.
    void play(double tempo, int64_t frame = 0) { *this = HostSong{tempo, frame}; }
    // Whether the next process calls tell the song at all, and its tempo
    // among it; the song rolls on either way.
    void hide(bool hidden) { hidden_ = hidden; }
    void hideTempo(bool hidden) { tempoHidden_ = hidden; }
    // After each process call: the song has rolled on by its frames.
    void rollOn(int64_t frames) { frame_ += frames; }

    bool shown() const { return told_ && !hidden_; }
    bool tempoShown() const { return !tempoHidden_; }
    double tempo() const { return tempo_; }
    int64_t frame() const { return frame_; }

    HostSong() = default;

private:
    HostSong(double tempo, int64_t frame) : told_(true), tempo_(tempo), frame_(frame) {}

    bool told_ = false;
    double tempo_ = 0.0;
    int64_t frame_ = 0;
    bool hidden_ = false, tempoHidden_ = false;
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
