#include "demo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "synth.h"

namespace quorv::render {

namespace {

using synth::kPi;
using synth::Mixer;
using synth::Noise;

constexpr double kBeatSeconds = 0.5;  // 120 beats per minute, 16 beats
constexpr double kPeak = 0.7;

struct Note {
    int midi;
    double startBeat, beats;
    double level;
    double pan;  // -1 left .. 1 right
    double attackSeconds;
};

// The phrase in A minor: a melody over a bass, a held chord, a lone high
// note fading out.
constexpr Note kNotes[] = {
    // melody
    {69, 0, 1, 0.30, 0.3, 0.01},
    {72, 1, 1, 0.30, 0.3, 0.01},
    {76, 2, 1.5, 0.30, 0.3, 0.01},
    {74, 3.5, 0.5, 0.30, 0.3, 0.01},
    {72, 4, 2, 0.30, 0.3, 0.01},
    {71, 6, 1, 0.30, 0.3, 0.01},
    {67, 7, 1, 0.30, 0.3, 0.01},
    // bass
    {45, 0, 4, 0.35, 0.0, 0.02},
    {41, 4, 4, 0.35, 0.0, 0.02},
    {45, 8, 4, 0.30, 0.0, 0.05},
    // held chord, spread wide
    {57, 8, 4, 0.16, -0.7, 0.3},
    {60, 8, 4, 0.16, 0.7, 0.3},
    {64, 8, 4, 0.16, -0.4, 0.3},
    {67, 8, 4, 0.16, 0.4, 0.3},
    // lone high note
    {76, 12, 3, 0.25, -0.2, 0.05},
};

constexpr double kKicks[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 14};
constexpr double kSnares[] = {1, 3, 5, 7, 9.5, 11, 14};
constexpr double kHatsUntil = 8;  // hats on every half beat before this

void addNote(Mixer& mixer, const Note& note) {
    constexpr double kReleaseSeconds = 0.25;
    const double frequency = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
    const double held = note.beats * kBeatSeconds;
    mixer.add(note.startBeat * kBeatSeconds, held + kReleaseSeconds, note.pan, [&](double t) {
        const double attack = std::min(1.0, t / note.attackSeconds);
        const double release = t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / kReleaseSeconds);
        const double sustain = 0.75 + 0.25 * std::exp(-t / 0.15);  // a little bite at the onset
        double tone = 0.0;
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            tone += std::sin(2.0 * kPi * frequency * harmonic * t) / (harmonic * harmonic);
        return note.level * attack * release * sustain * tone;
    });
}

void addKick(Mixer& mixer, double beat) {
    // A sine falling from 150 Hz to 50 Hz; its phase is the integral of that sweep.
    mixer.add(beat * kBeatSeconds, 0.4, 0.0, [](double t) {
        const double phase = 2.0 * kPi * (50.0 * t + 100.0 * 0.04 * (1.0 - std::exp(-t / 0.04)));
        return 0.8 * std::exp(-t / 0.12) * std::sin(phase);
    });
}

void addSnare(Mixer& mixer, double beat, Noise& noise) {
    mixer.add(beat * kBeatSeconds, 0.3, 0.1, [&](double t) {
        return 0.35 * std::exp(-t / 0.07) * noise.next() +
               0.3 * std::exp(-t / 0.05) * std::sin(2.0 * kPi * 190.0 * t);
    });
}

void addHat(Mixer& mixer, double beat, Noise& noise) {
    double previous = 0.0;
    mixer.add(beat * kBeatSeconds, 0.06, -0.5, [&](double t) {
        const double white = noise.next();
        const double bright = white - previous;  // a first difference leaves the hiss, not the thud
        previous = white;
        return 0.08 * std::exp(-t / 0.015) * bright;
    });
}

}  // namespace

std::vector<float> synthesizeDemo() {
    std::vector<double> stereo(2 * static_cast<std::size_t>(kDemoSeconds) * kDemoSampleRate, 0.0);
    Mixer mixer(stereo, kDemoSampleRate);
    Noise noise(12345u);
    for (const Note& note : kNotes) addNote(mixer, note);
    for (double beat : kKicks) addKick(mixer, beat);
    for (double beat : kSnares) addSnare(mixer, beat, noise);
    for (double beat = 0; beat < kHatsUntil; beat += 0.5) addHat(mixer, beat, noise);
    return synth::scaledToPeak(stereo, kPeak);
}

}  // namespace quorv::render
