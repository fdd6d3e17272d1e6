// What every plugin format shows a host: the engine's 25 parameters, then
// the plugin's own: the seed and the bypass, and the two that put the echo
// and the stutter on the song's grid. Adapters number their controls in
// this order and describe them from these rows; a newer control comes
// after the older ones, so that every older number stays.
#pragma once

#include <cstdint>

#include "core/sync.h"
#include "engine/params.h"

namespace quorv::plugin {

enum ControlId : int32_t {
    // 0 .. 24 are the engine's ParamId.
    kSeed = kParamCount,
    kEnabled,
    kEchoSync,     // an index of kEchoNotes
    kStutterSync,  // an index of kStutterNotes
    kControlCount
};

struct ControlRow {
    const char* name;
    const char* symbol;
    float minValue;
    float maxValue;
    float defaultValue;
};

// Whole numbers that a float holds exactly; 0 is the module's own seed.
inline constexpr ControlRow kSeedRow = {"Seed", "seed", 0.0f, 65535.0f, 0.0f};
// 1 plays the effect, 0 the dry input; a host's bypass is its inverse.
inline constexpr ControlRow kEnabledRow = {"Enabled", "enabled", 0.0f, 1.0f, 1.0f};

// Off (0), or a note value, whose length at the host's tempo is the echo's
// time, or the stutter's grid.
inline constexpr ControlRow kEchoSyncRow = {"Echo Sync", "echo_sync", 0.0f,
                                            static_cast<float>(kEchoNotes.size() - 1), 0.0f};
inline constexpr ControlRow kStutterSyncRow = {"Stutter Sync", "stutter_sync", 0.0f,
                                               static_cast<float>(kStutterNotes.size() - 1), 0.0f};

// The note values of a sync control, by their labels; none for another control.
inline const NoteValue* noteValues(int32_t id, std::size_t& count) {
    count = id == kEchoSync ? kEchoNotes.size() : id == kStutterSync ? kStutterNotes.size() : 0;
    return id == kEchoSync ? kEchoNotes.data() : id == kStutterSync ? kStutterNotes.data() : nullptr;
}

// The plugin's own default for "Output Gain", which a new instance starts
// with and every format shows; the library keeps its 1. At 1, the library's
// other defaults come out some 10 LU louder than they went in, and a loud
// record over full scale: the default "Distortion Drive" of 0.2 lifts small
// signals by its normalised tanh's 3.4 times. This gain, the last step of
// the chain, brings them back to the input's level and leaves the sound as
// it is; every factory preset sets its own.
inline constexpr float kOutputGainDefault = 0.32f;

// The row of any control, the engine's included.
inline ControlRow controlRow(int32_t id) {
    if (id == kSeed) return kSeedRow;
    if (id == kEnabled) return kEnabledRow;
    if (id == kEchoSync) return kEchoSyncRow;
    if (id == kStutterSync) return kStutterSyncRow;
    if (!isValidParam(id)) return {"", "", 0.0f, 0.0f, 0.0f};  // no control's
    const ParamRange& p = kParamRanges[static_cast<std::size_t>(id)];
    return {p.name, p.symbol, p.minValue, p.maxValue,
            id == kOutputGain ? kOutputGainDefault : p.defaultValue};
}

// Controls that take whole numbers only, and the toggle.
inline bool isIntegerControl(int32_t id) {
    return (id >= kSeed && id < kControlCount) ||
           (isValidParam(id) && kParamRanges[static_cast<std::size_t>(id)].rounded);
}

constexpr bool isValidControl(int32_t id) {
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(kControlCount);
}

// The largest block the engine is initialised with, whatever the host's
// buffer size: it sizes the ring, and with it the sound once the ring has
// wrapped. One fixed value makes a plugin sound the same in every host, at
// every buffer size, and the same as the exported library initialised with
// 512. Longer host blocks are processed in pieces of this size.
inline constexpr int32_t kMaxBlock = 512;

}  // namespace quorv::plugin
