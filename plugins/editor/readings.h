// What the editor shows of the sound that no knob holds: the peaks going in
// and coming out, and whether a stutter slice repeats or a dropout runs.
#pragma once

#include <cstdint>

namespace quorv::editor {

struct Readings {
    float inputPeak = 0.0f;  // the largest sample magnitude lately, linear
    float outputPeak = 0.0f;
    bool stutterRepeating = false;
    bool dropoutRunning = false;
    // How many times the plugin has run, counting round, where the format
    // says; standing still, the host has stopped running it.
    uint32_t runs = 0;
};

}  // namespace quorv::editor
