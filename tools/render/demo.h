// The built-in input of --demo: a short phrase with sustained tones and
// percussive hits, so that warble and drift (on the held notes), echo and
// stutter (after the hits), dropouts and crackle (in the quiet end) can all
// be heard.
#pragma once

#include <vector>

namespace quorv::render {

constexpr int kDemoSampleRate = 48000;
constexpr int kDemoSeconds = 8;

// kDemoSeconds of interleaved stereo frames at kDemoSampleRate, peak 0.7.
std::vector<float> synthesizeDemo();

}  // namespace quorv::render
