#include "reference_mix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "synth.h"

namespace quorv::reference {

namespace {

using synth::kPi;
using synth::Mixer;
using synth::Noise;

constexpr double kBeatSeconds = 0.5;  // 120 beats per minute: 40 beats, 10 bars of 4
constexpr int kBars = 10;
constexpr double kPeak = 0.630957344480193;      // -4 dBFS: headroom a mix leaves before mastering
constexpr double kLoudPeak = 0.966050878989813;  // -0.3 dBFS: as close to full scale as a master goes

// The loop Am F C G, voiced around middle C, with its roots two octaves down.
struct Chord {
    int notes[3];
    int root;
};
constexpr Chord kLoop[] = {
    {{57, 60, 64}, 45},
    {{53, 57, 60}, 41},
    {{55, 60, 64}, 48},
    {{55, 59, 62}, 43},
};

// Bars without drums: the intro and the break; the loudness gate sees the
// song's quieter parts as well as its full ones.
bool drumsIn(int bar) { return bar != 0 && bar != 6; }

double midiHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// One voice of the pad: eight harmonics falling as 1/h (a soft sawtooth),
// swelling in and fading out at the bar's end so that chords do not click.
void addPadVoice(Mixer& mixer, double start, double seconds, double hz, double pan, double level) {
    mixer.add(start, seconds, pan, [=](double t) {
        const double envelope =
            std::min(1.0, t / 0.08) * std::min(1.0, (seconds - t) / 0.05) * (0.8 + 0.2 * std::exp(-t / 0.4));
        double tone = 0.0;
        for (int h = 1; h <= 8; ++h) tone += std::sin(2.0 * kPi * hz * h * t) / h;
        return level * envelope * tone;
    });
}

void addBass(Mixer& mixer, double start, double seconds, double hz) {
    mixer.add(start, seconds, 0.0, [=](double t) {
        const double envelope = std::min(1.0, t / 0.005) * std::min(1.0, (seconds - t) / 0.01) *
                                (0.5 + 0.5 * std::exp(-t / 0.15));
        const double phase = 2.0 * kPi * hz * t;
        return 0.30 * envelope *
               (std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase));
    });
}

void addKick(Mixer& mixer, double start) {
    // A sine falling from 130 Hz to 45 Hz; its phase is the integral of that sweep.
    mixer.add(start, 0.45, 0.0, [](double t) {
        const double phase = 2.0 * kPi * (45.0 * t + 85.0 * 0.035 * (1.0 - std::exp(-t / 0.035)));
        return 0.85 * std::exp(-t / 0.16) * std::sin(phase);
    });
}

void addSnare(Mixer& mixer, double start, Noise& noise) {
    double previous = 0.0;
    mixer.add(start, 0.35, 0.05, [&](double t) {
        const double white = noise.next();
        const double rattle = 0.7 * white - 0.3 * previous;  // tilted up: the wires, not the shell
        previous = white;
        return 0.40 * std::exp(-t / 0.09) * rattle +
               0.35 * std::exp(-t / 0.05) * std::sin(2.0 * kPi * 185.0 * t);
    });
}

void addHat(Mixer& mixer, double start, double decaySeconds, double level, Noise& noise) {
    double previous = 0.0;
    mixer.add(start, 6.0 * decaySeconds, 0.35, [&, decaySeconds, level](double t) {
        const double white = noise.next();
        const double bright = white - previous;  // a first difference leaves the hiss, not the thud
        previous = white;
        return level * std::exp(-t / decaySeconds) * bright;
    });
}

// Room tone under everything, apart on the two sides: a one-pole lowpass of
// white noise, some 50 dB below the music.
void addNoiseBed(std::vector<double>& stereo) {
    Noise left(0x51ed270bu), right(0x2c1b3c6du);
    double l = 0.0, r = 0.0;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        l += 0.1 * (left.next() - l);
        r += 0.1 * (right.next() - r);
        stereo[i] += 0.02 * l;
        stereo[i + 1] += 0.02 * r;
    }
}

// A mastering limiter, as a loud record is made: every frame's gain brings
// the larger magnitude of its two channels to at most ceiling, without
// clipping. The gain a frame needs is taken as the least over the kLookFrames
// ahead of it, recovers towards 1 with a release, and is then averaged over
// the kLookFrames behind it; every frame in that average's window looks ahead
// over the frame itself, so the average never exceeds what the frame needs.
void limit(std::vector<double>& stereo, double ceiling) {
    constexpr std::size_t kLookFrames = 48;                           // 1 ms: an attack within 2 ms
    constexpr double kRelease = 1.0 / (0.05 * kReferenceSampleRate);  // recovering over some 50 ms
    const std::size_t frames = stereo.size() / 2;
    std::vector<double> needed(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double peak = std::max(std::fabs(stereo[2 * i]), std::fabs(stereo[2 * i + 1]));
        needed[i] = peak > ceiling ? ceiling / peak : 1.0;
    }
    std::vector<double> held(frames);
    double recovering = 1.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto ahead = needed.begin() + static_cast<std::ptrdiff_t>(i);
        const double least =
            *std::min_element(ahead, ahead + static_cast<std::ptrdiff_t>(std::min(kLookFrames, frames - i)));
        recovering = std::min(least, recovering + kRelease * (1.0 - recovering));
        held[i] = recovering;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t first = i + 1 >= kLookFrames ? i + 1 - kLookFrames : 0;
        double sum = 0.0;
        for (std::size_t k = first; k <= i; ++k) sum += held[k];
        const double gain = sum / static_cast<double>(i + 1 - first);
        stereo[2 * i] *= gain;
        stereo[2 * i + 1] *= gain;
    }
}

}  // namespace

std::vector<float> synthesizeReferenceMix() {
    std::vector<double> stereo(2 * static_cast<std::size_t>(kReferenceSeconds) * kReferenceSampleRate, 0.0);
    Mixer mixer(stereo, kReferenceSampleRate);
    Noise noise(12345u);
    constexpr double kBarSeconds = 4 * kBeatSeconds;
    constexpr double kEighth = kBeatSeconds / 2;
    for (int bar = 0; bar < kBars; ++bar) {
        const double start = bar * kBarSeconds;
        const Chord& chord = kLoop[bar % 4];
        for (int n = 0; n < 3; ++n) {
            // Two voices a few cents apart, one on each side, for width.
            const double hz = midiHz(chord.notes[n]);
            addPadVoice(mixer, start, kBarSeconds, hz * 1.0015, -0.6, 0.045);
            addPadVoice(mixer, start, kBarSeconds, hz / 1.0015, 0.6, 0.045);
        }
        if (!drumsIn(bar)) continue;
        // Bass on the eighths, its octave on the last two of the bar.
        for (int e = 0; e < 8; ++e)
            addBass(mixer, start + e * kEighth, kEighth * 0.9, midiHz(chord.root + (e >= 6 ? 12 : 0)));
        for (double beat : {0.0, 2.0, 2.5}) addKick(mixer, start + beat * kBeatSeconds);
        for (double beat : {1.0, 3.0}) addSnare(mixer, start + beat * kBeatSeconds, noise);
        for (int e = 0; e < 8; ++e) {
            const bool open = e == 7;
            addHat(mixer, start + e * kEighth, open ? 0.08 : 0.02, e % 2 == 0 ? 0.10 : 0.07, noise);
        }
    }
    addNoiseBed(stereo);
    return synth::scaledToPeak(stereo, kPeak);
}

// The loud mix: the same loop played as a finished record is, with no break,
// the chord doubled an octave up, a kick on every beat, the bass leaping
// octaves and hats on the sixteenths; then a limiter takes its peaks kLimitDb
// down, which leaves some 12 dB between its peaks and its loudness, and it is
// brought up to kLoudPeak.
std::vector<float> synthesizeLoudMix() {
    std::vector<double> stereo(2 * static_cast<std::size_t>(kReferenceSeconds) * kReferenceSampleRate, 0.0);
    Mixer mixer(stereo, kReferenceSampleRate);
    Noise noise(67890u);
    constexpr double kBarSeconds = 4 * kBeatSeconds;
    constexpr double kEighth = kBeatSeconds / 2, kSixteenth = kBeatSeconds / 4;
    for (int bar = 0; bar < kBars; ++bar) {
        const double start = bar * kBarSeconds;
        const Chord& chord = kLoop[bar % 4];
        for (int n = 0; n < 3; ++n) {
            const double hz = midiHz(chord.notes[n]);
            addPadVoice(mixer, start, kBarSeconds, hz * 1.0015, -0.6, 0.06);
            addPadVoice(mixer, start, kBarSeconds, hz / 1.0015, 0.6, 0.06);
            // The chord an octave up, brighter, for the density of a full arrangement.
            addPadVoice(mixer, start, kBarSeconds, 2.0 * hz, n == 1 ? 0.0 : (n == 0 ? -0.3 : 0.3), 0.035);
        }
        for (int e = 0; e < 8; ++e)
            addBass(mixer, start + e * kEighth, kEighth * 0.9, midiHz(chord.root + (e % 2 == 1 ? 12 : 0)));
        for (int beat = 0; beat < 4; ++beat) addKick(mixer, start + beat * kBeatSeconds);
        for (double beat : {1.0, 3.0}) addSnare(mixer, start + beat * kBeatSeconds, noise);
        for (int s = 0; s < 16; ++s) {
            const bool open = s % 4 == 2;
            addHat(mixer, start + s * kSixteenth, open ? 0.08 : 0.02, s % 2 == 0 ? 0.12 : 0.08, noise);
        }
    }
    addNoiseBed(stereo);
    constexpr double kLimitDb = 3.2;
    double largest = 0.0;
    for (double value : stereo) largest = std::max(largest, std::fabs(value));
    limit(stereo, largest * std::pow(10.0, -kLimitDb / 20.0));
    return synth::scaledToPeak(stereo, kLoudPeak);
}

}  // namespace quorv::reference
