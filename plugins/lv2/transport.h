// The host's transport as it reaches the LV2 plugin: time:Position objects
// in an atom sequence, each at a frame of the run. A host's buffer is read
// only within the sizes it states, each event within the sequence and each
// property within its object, and a value of a kind or a size it cannot be
// is passed over: a malformed or truncated object changes nothing that it
// does not state in full. Touched by the run alone, on the audio thread.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/sync.h"

namespace quorv::lv2 {

class TransportPort {
public:
    // The URIs it reads, mapped by the host; without a map no position is read.
    void map(const LV2_URID_Map* map) {
        if (map == nullptr || map->map == nullptr) return;
        auto id = [map](const char* uri) { return map->map(map->handle, uri); };
        urids_ = {id(LV2_ATOM__Sequence),    id(LV2_ATOM__Object),
                  id(LV2_ATOM__Blank),       id(LV2_ATOM__Long),
                  id(LV2_ATOM__Int),         id(LV2_ATOM__Float),
                  id(LV2_ATOM__Double),      id(LV2_TIME__Position),
                  id(LV2_TIME__frame),       id(LV2_TIME__speed),
                  id(LV2_TIME__bar),         id(LV2_TIME__barBeat),
                  id(LV2_TIME__beatsPerBar), id(LV2_TIME__beatsPerMinute),
                  id(LV2_TIME__frame)};
        mapped_ = urids_.sequence != 0 && urids_.position != 0;
    }
    void connect(const void* data) { port_ = static_cast<const LV2_Atom_Sequence*>(data); }

    // play(offset, count, transport) over the run's frames, in pieces cut
    // where a position arrives; transport is null until the host has told one.
    template <class Play>
    void run(uint32_t frames, Play&& play) {
        uint32_t done = 0;
        forEachPosition(frames, [&](uint32_t at, const std::byte* object, uint32_t size) {
            if (at > done) {
                play(done, at - done, told_ ? &transport_ : nullptr);
                transport_.frame = transport_.beats = plugin::Transport::kUntold;
                done = at;
            }
            read(object, size);
        });
        if (done < frames || frames == 0) play(done, frames - done, told_ ? &transport_ : nullptr);
        transport_.frame = transport_.beats = plugin::Transport::kUntold;
    }

private:
    struct Urids {
        LV2_URID sequence = 0, object = 0, blank = 0, longType = 0, intType = 0, floatType = 0,
                 doubleType = 0;
        LV2_URID position = 0, frame = 0, speed = 0, bar = 0, barBeat = 0, beatsPerBar = 0,
                 beatsPerMinute = 0;
        LV2_URID frameUnit = 0;  // events timed in frames
    };

    template <class T>
    static T load(const std::byte* at) {
        T value;
        std::memcpy(&value, at, sizeof(T));  // a host's buffer, of whatever alignment it has
        return value;
    }
    static uint64_t padded(uint64_t size) { return (size + 7u) & ~uint64_t{7}; }

    // Each time:Position object of the sequence, with the frame of the run
    // it arrives on: in order, never before the one before it, within the run.
    template <class Each>
    void forEachPosition(uint32_t frames, Each&& each) const {
        if (!mapped_ || port_ == nullptr) return;
        const auto sequence = load<LV2_Atom>(reinterpret_cast<const std::byte*>(port_));
        if (sequence.type != urids_.sequence || sequence.size < sizeof(LV2_Atom_Sequence_Body)) return;
        const std::byte* const body = reinterpret_cast<const std::byte*>(port_) + sizeof(LV2_Atom);
        const uint32_t unit = load<LV2_Atom_Sequence_Body>(body).unit;
        const bool inFrames = unit == 0 || unit == urids_.frameUnit;
        uint64_t at = sizeof(LV2_Atom_Sequence_Body);
        uint32_t last = 0;
        while (at + sizeof(LV2_Atom_Event) <= sequence.size) {
            const auto event = load<LV2_Atom_Event>(body + at);
            const uint64_t start = at + sizeof(LV2_Atom_Event);
            if (event.body.size > sequence.size - start) return;  // truncated: nothing of it, nor after it
            if ((event.body.type == urids_.object || event.body.type == urids_.blank) &&
                event.body.size >= sizeof(LV2_Atom_Object_Body) &&
                load<LV2_Atom_Object_Body>(body + start).otype == urids_.position) {
                // A beat-timed sequence gives no frame: its positions take effect at once.
                int64_t frame = inFrames ? event.time.frames : 0;
                if (frame < last) frame = last;
                if (frame > frames) frame = frames;
                last = static_cast<uint32_t>(frame);
                each(last, body + start, event.body.size);
            }
            at = start + padded(event.body.size);
        }
    }

    // A number of any of the atom's numeric kinds, or NaN.
    double number(const LV2_Atom& atom, const std::byte* data) const {
        if (atom.type == urids_.doubleType && atom.size >= sizeof(double)) return load<double>(data);
        if (atom.type == urids_.floatType && atom.size >= sizeof(float)) return load<float>(data);
        if (atom.type == urids_.longType && atom.size >= sizeof(int64_t))
            return static_cast<double>(load<int64_t>(data));
        if (atom.type == urids_.intType && atom.size >= sizeof(int32_t)) return load<int32_t>(data);
        return plugin::Transport::kUntold;
    }

    void read(const std::byte* object, uint32_t size) {
        double frame = plugin::Transport::kUntold, speed = frame, bar = frame, barBeat = frame,
               perBar = frame, tempo = frame;
        uint64_t at = sizeof(LV2_Atom_Object_Body);
        while (at + sizeof(LV2_Atom_Property_Body) <= size) {
            const auto property = load<LV2_Atom_Property_Body>(object + at);
            const uint64_t start = at + sizeof(LV2_Atom_Property_Body);
            if (property.value.size > size - start) break;
            const double value = number(property.value, object + start);
            if (property.key == urids_.frame) frame = value;
            if (property.key == urids_.speed) speed = value;
            if (property.key == urids_.bar) bar = value;
            if (property.key == urids_.barBeat) barBeat = value;
            if (property.key == urids_.beatsPerBar) perBar = value;
            if (property.key == urids_.beatsPerMinute) tempo = value;
            at = start + padded(property.value.size);
        }
        told_ = true;
        // The core takes or ignores the tempo and the position; a speed that
        // is not a number says nothing of whether the transport rolls.
        if (!std::isnan(tempo)) transport_.tempo = tempo;
        if (!std::isnan(speed)) transport_.rolling = speed != 0.0;
        transport_.frame = frame;
        transport_.beats = perBar > 0.0 ? bar * perBar + barBeat : plugin::Transport::kUntold;
    }

    const LV2_Atom_Sequence* port_ = nullptr;
    Urids urids_{};
    bool mapped_ = false;
    bool told_ = false;
    plugin::Transport transport_{};
};

}  // namespace quorv::lv2
