// The song's tempo and grid as the plugins follow them: the note values the
// two sync controls offer, what a note is at a tempo, and what a host tells
// of its transport. The library knows nothing of it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/params.h"

namespace quorv::plugin {

// A note value in the host's beats, each of which counts as a quarter note:
// beats / perBeat of them, kept as a fraction, so that a triplet is exact
// until the one division that makes frames of it.
struct NoteValue {
    const char* label;
    int32_t beats;    // numerator
    int32_t perBeat;  // denominator
};

// "Echo Sync": Off, or 1/32 to 1/1, each as a triplet, plain and dotted.
inline constexpr std::array<NoteValue, 19> kEchoNotes = {{
    {"Off", 0, 1},  {"1/32T", 1, 12}, {"1/32", 1, 8}, {"1/32D", 3, 16}, {"1/16T", 1, 6},
    {"1/16", 1, 4}, {"1/16D", 3, 8},  {"1/8T", 1, 3}, {"1/8", 1, 2},    {"1/8D", 3, 4},
    {"1/4T", 2, 3}, {"1/4", 1, 1},    {"1/4D", 3, 2}, {"1/2T", 4, 3},   {"1/2", 2, 1},
    {"1/2D", 3, 1}, {"1/1T", 8, 3},   {"1/1", 4, 1},  {"1/1D", 6, 1},
}};

// "Stutter Sync": Off, or 1/4 to 1/32, each plain and as a triplet.
inline constexpr std::array<NoteValue, 9> kStutterNotes = {{
    {"Off", 0, 1},
    {"1/4", 1, 1},
    {"1/4T", 2, 3},
    {"1/8", 1, 2},
    {"1/8T", 1, 3},
    {"1/16", 1, 4},
    {"1/16T", 1, 6},
    {"1/32", 1, 8},
    {"1/32T", 1, 12},
}};

// A host that tells no tempo (LADSPA has no way to) plays at this one.
inline constexpr double kDefaultTempo = 120.0;
// Tempi outside these, and those that are not numbers, are a host's fault
// and ignored: the last tempo accepted holds.
inline constexpr double kLowestTempo = 20.0;
inline constexpr double kHighestTempo = 999.0;

// False for NaN.
inline bool acceptedTempo(double bpm) { return bpm >= kLowestTempo && bpm <= kHighestTempo; }

// A sync control's value as the index of its note; 0 is Off.
template <std::size_t N>
inline int32_t noteIndex(const std::array<NoteValue, N>& notes, float value) {
    if (!(value >= 0.0f)) return 0;
    return static_cast<int32_t>(std::min(static_cast<float>(notes.size() - 1), std::round(value)));
}

// The echo's time for a note at a tempo, in the echo's own range: a note
// longer than its longest time is held there (and one shorter than its
// shortest at that).
inline float echoMsFor(const NoteValue& note, double bpm) {
    const double ms = (60000.0 * note.beats) / (bpm * note.perBeat);
    const ParamRange& range = kParamRanges[kGhostEchoTime];
    return std::clamp(static_cast<float>(ms), range.minValue, range.maxValue);
}

// The frames of one beat at a tempo, and of a note.
inline double framesPerBeat(double bpm, double sampleRate) { return (60.0 * sampleRate) / bpm; }
inline double noteFrames(const NoteValue& note, double bpm, double sampleRate) {
    return (60.0 * sampleRate * note.beats) / (bpm * note.perBeat);
}

// What a host tells of its transport with a block, as at its first frame.
// A value the host does not tell is not a number.
struct Transport {
    static constexpr double kUntold = std::numeric_limits<double>::quiet_NaN();
    double tempo = kUntold;  // beats a minute
    bool rolling = false;
    double frame = kUntold;  // the song position in frames
    double beats = kUntold;  // the song position in beats
};

// How far a host's beats may lie from the song's own: hosts count them in
// ticks of 1/1920 beat, or 1/960, and round them.
inline constexpr double kBeatsPrecision = 1.0 / 960.0;

// A position is told when it is a number of a size a song can have: beyond
// it, a host's fault (a negative count cast to unsigned, say).
// False for NaN.
inline bool toldPosition(double position) { return std::fabs(position) <= 0x1p48; }

}  // namespace quorv::plugin
