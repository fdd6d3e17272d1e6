// What an LV2 host hands the plugin's transport port: a URID map, and atom
// sequences of time:Position objects as jalv and Ardour write them, or cut
// and bent as a test breaks them.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quorv::test {

// The host's URID map: every URI its own number, from 1.
class UridMap {
public:
    UridMap()
        : map_{this,
               [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->id(uri); }} {}
    LV2_URID id(const char* uri) {
        auto [at, added] = ids_.try_emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        return at->second;
    }
    const LV2_Feature* const* features() {
        feature_ = {LV2_URID__map, &map_};
        list_[0] = &feature_;
        return list_;
    }

private:
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_;
    LV2_Feature feature_{};
    const LV2_Feature* list_[2] = {nullptr, nullptr};
};

// An atom sequence as a host writes it into the port's buffer before a run,
// built from whole atoms, or cut and bent where a test breaks it.
class Sequence {
public:
    explicit Sequence(UridMap& map) : map_(map) { clear(); }

    void clear() {
        bytes_.assign(sizeof(LV2_Atom_Sequence), 0);
        LV2_Atom_Sequence h{};
        h.atom = {sizeof(LV2_Atom_Sequence_Body), map_.id(LV2_ATOM__Sequence)};
        keep(h);
    }

    struct Property {
        const char* key;
        const char* type;  // an atom type URI
        double value;
    };
    // A time:Position object at a frame of the run.
    void position(int64_t frame, const std::vector<Property>& properties,
                  const char* otype = LV2_TIME__Position) {
        std::vector<uint8_t> body(sizeof(LV2_Atom_Object_Body), 0);
        LV2_Atom_Object_Body object{0, map_.id(otype)};
        std::memcpy(body.data(), &object, sizeof object);
        for (const Property& p : properties) {
            std::vector<uint8_t> value = encode(p);
            LV2_Atom_Property_Body head{
                map_.id(p.key), 0, {static_cast<uint32_t>(value.size()), map_.id(p.type)}};
            append(body, &head, sizeof head);
            append(body, value.data(), value.size());
            body.resize((body.size() + 7) / 8 * 8, 0);
        }
        event(frame, map_.id(LV2_ATOM__Object), body);
    }
    void event(int64_t frame, LV2_URID type, const std::vector<uint8_t>& body) {
        LV2_Atom_Event head{};
        head.time.frames = frame;
        head.body = {static_cast<uint32_t>(body.size()), type};
        append(bytes_, &head, sizeof head);
        append(bytes_, body.data(), body.size());
        bytes_.resize((bytes_.size() + 7) / 8 * 8, 0);
        LV2_Atom_Sequence h = header();
        h.atom.size = static_cast<uint32_t>(bytes_.size() - sizeof(LV2_Atom));
        keep(h);
    }

    // Where a test breaks what it wrote: the raw bytes, and the header.
    std::vector<uint8_t>& bytes() { return bytes_; }
    LV2_Atom_Sequence header() const {
        LV2_Atom_Sequence h;
        std::memcpy(&h, bytes_.data(), sizeof h);
        return h;
    }
    // What the host's buffer holds for the next run.
    void* buffer() {
        storage_.assign((bytes_.size() + 7) / 8 + 64, 0);  // a host's buffer, larger than what it holds
        std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
        return storage_.data();
    }
    // Writes the header back into the bytes after a test changed it.
    void keep(const LV2_Atom_Sequence& h) { std::memcpy(bytes_.data(), &h, sizeof h); }

private:
    std::vector<uint8_t> encode(const Property& p) {
        std::vector<uint8_t> v;
        const std::string type = p.type;
        if (type == LV2_ATOM__Long) {
            const auto x = static_cast<int64_t>(p.value);
            append(v, &x, sizeof x);
        } else if (type == LV2_ATOM__Int) {
            const auto x = static_cast<int32_t>(p.value);
            append(v, &x, sizeof x);
        } else if (type == LV2_ATOM__Double) {
            append(v, &p.value, sizeof p.value);
        } else {
            const auto x = static_cast<float>(p.value);
            append(v, &x, sizeof x);
        }
        return v;
    }
    static void append(std::vector<uint8_t>& to, const void* data, std::size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        to.insert(to.end(), b, b + n);
    }

    UridMap& map_;
    std::vector<uint8_t> bytes_;
    std::vector<uint64_t> storage_;
};

// What jalv and Ardour write: the frame, the speed, the bar and beat, the meter and the tempo.
inline std::vector<Sequence::Property> rolling(int64_t frame, double tempo, double rate) {
    const double beats = static_cast<double>(frame) * tempo / (60.0 * rate);
    const double bar = std::floor(beats / 4.0);
    return {{LV2_TIME__frame, LV2_ATOM__Long, static_cast<double>(frame)},
            {LV2_TIME__speed, LV2_ATOM__Float, 1.0},
            {LV2_TIME__barBeat, LV2_ATOM__Float, beats - 4.0 * bar},
            {LV2_TIME__bar, LV2_ATOM__Long, bar},
            {LV2_TIME__beatUnit, LV2_ATOM__Int, 4.0},
            {LV2_TIME__beatsPerBar, LV2_ATOM__Float, 4.0},
            {LV2_TIME__beatsPerMinute, LV2_ATOM__Float, tempo}};
}

}  // namespace quorv::test
