// The CLAP plugin loaded the way a CLAP host loads it: the file opened by
// path (dlopen, or LoadLibrary for the DLL under wine), clap_entry looked up
// and initialised once, the plugin made by the factory, and instances driven
// through the plugin's functions and its params, state and audio-ports
// extensions alone. Parameter changes reach the plugin as param-value events
// in the next process call (or through the params extension's flush).
#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/controls.h"
#include "support/format_host.h"
#include "support/shared_library.h"

namespace quorv::test {

class ClapLibrary {
public:
    explicit ClapLibrary(const std::string& path) : library_(std::make_unique<SharedLibrary>(path)) {
        error_ = library_->error();
        if (!library_->opened()) return;
        void* symbol = library_->symbol("clap_entry");
        if (symbol == nullptr) {
            error_ = path + " has no clap_entry";
            return;
        }
        entry_ = static_cast<const clap_plugin_entry_t*>(symbol);
        if (!entry_->init(path.c_str())) {
            error_ = "clap_entry.init failed";
            entry_ = nullptr;
            return;
        }
        factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (factory_ == nullptr) error_ = "no plugin factory";
    }
    // A plugin linked into the host's own executable.
    explicit ClapLibrary(const clap_plugin_entry_t* entry) : entry_(entry) {
        if (!entry_->init("")) {
            error_ = "clap_entry.init failed";
            entry_ = nullptr;
            return;
        }
        factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (factory_ == nullptr) error_ = "no plugin factory";
    }
    ~ClapLibrary() {
        if (entry_ != nullptr) entry_->deinit();
    }
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const clap_plugin_entry_t* entry() const { return entry_; }
    const clap_plugin_factory_t* factory() const { return factory_; }

private:
    std::unique_ptr<SharedLibrary> library_;  // none for a plugin linked in
    std::string error_;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
};

// A host that offers no extensions and ignores every request.
inline const clap_host_t* clapHost() {
    static const clap_host_t host = {
        CLAP_VERSION_INIT,
        nullptr,
        "quorvanelith tests",
        "",
        "",
        "1.0",
        [](const clap_host_t*, const char*) -> const void* { return nullptr; },
        [](const clap_host_t*) {},
        [](const clap_host_t*) {},
        [](const clap_host_t*) {},
    };
    return &host;
}

// The events of one process call, in time order: param-value events set by
// set() since the last call. Room for every control twice, made up front, so
// that a process call allocates nothing on the host's side either.
class ClapInputEvents {
public:
    ClapInputEvents() { events_.reserve(4 * static_cast<std::size_t>(plugin::kControlCount)); }

    void add(clap_id param, double value, uint32_t time = 0, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        clap_event_param_value_t event{};
        event.header = {sizeof(clap_event_param_value_t), time, space, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = param;
        event.cookie = nullptr;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        events_.push_back(event);
    }
    void clear() { events_.clear(); }
    bool empty() const { return events_.empty(); }
    const clap_input_events_t* list() {
        list_.ctx = this;
        return &list_;
    }

private:
    static uint32_t size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const ClapInputEvents*>(list->ctx)->events_.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        const auto& events = static_cast<const ClapInputEvents*>(list->ctx)->events_;
        return index < events.size() ? &events[index].header : nullptr;
    }

    std::vector<clap_event_param_value_t> events_;
    clap_input_events_t list_{nullptr, size, get};
};

// Output events, taken and dropped.
inline const clap_output_events_t* clapOutputEvents() {
    static const clap_output_events_t out = {nullptr,
                                             [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    return &out;
}

// One plugin instance with buffers of its own. Control ids are the plugin
// core's order, which the plugin's parameter ids follow; the last one, the
// format's bypass, is 1 when bypassed.
class ClapInstance {
public:
    ClapInstance(const ClapLibrary& library, double sampleRate, uint32_t maxFrames = plugin::kMaxBlock)
        : sampleRate_(sampleRate), maxFrames_(maxFrames) {
        if (!library.ok()) return;
        const clap_plugin_descriptor_t* d = library.factory()->get_plugin_descriptor(library.factory(), 0);
        if (d == nullptr) return;
        plugin_ = library.factory()->create_plugin(library.factory(), clapHost(), d->id);
        if (plugin_ == nullptr) return;
        if (!plugin_->init(plugin_)) {
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
            return;
        }
        params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        ports_ = static_cast<const clap_plugin_audio_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
        latency_ = static_cast<const clap_plugin_latency_t*>(plugin_->get_extension(plugin_, CLAP_EXT_LATENCY));
    }
    ~ClapInstance() {
        if (plugin_ == nullptr) return;
        deactivate();
        plugin_->destroy(plugin_);
    }
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    bool ok() const { return plugin_ != nullptr && params_ != nullptr && state_ != nullptr && ports_ != nullptr; }
    // What the latency extension answers; none when it is missing.
    uint32_t latency() const { return latency_ != nullptr ? latency_->get(plugin_) : UINT32_MAX; }
    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_params_t* params() const { return params_; }
    const clap_plugin_audio_ports_t* ports() const { return ports_; }

    bool activate() {
        deactivate();
        active_ = plugin_->activate(plugin_, sampleRate_, 1, maxFrames_);
        if (active_) plugin_->start_processing(plugin_);
        return active_;
    }
    void deactivate() {
        if (!active_) return;
        plugin_->stop_processing(plugin_);
        plugin_->deactivate(plugin_);
        active_ = false;
    }

    // Taken by the next process call, or by flush().
    void set(int32_t control, double value) { events_.add(static_cast<clap_id>(control), value); }
    // Any id in any event space, as a hostile host may send it.
    void send(clap_id id, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) { events_.add(id, value, 0, space); }
    void flush() {
        params_->flush(plugin_, events_.list(), clapOutputEvents());
        events_.clear();
    }
    double value(int32_t control) const {
        double value = 0.0;
        params_->get_value(plugin_, static_cast<clap_id>(control), &value);
        return value;
    }

    // frames stereo frames of the channel buffers through the plugin.
    bool run(const float* const* in, float* const* out, uint32_t frames) {
        clap_audio_buffer_t input{const_cast<float**>(in), nullptr, 2, 0, 0};
        clap_audio_buffer_t output{const_cast<float**>(out), nullptr, 2, 0, 0};
        clap_process_t process{};
        process.steady_time = static_cast<int64_t>(time_);
        process.frames_count = frames;
        clap_event_transport_t transport{};
        process.transport = nullptr;
        if (song_.told && !song_.hidden) {
            // A song rolling in 4/4 from songFrame on, in the format's fixed point.
            const double seconds = static_cast<double>(song_.frame) / sampleRate_;
            transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
            transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                              CLAP_TRANSPORT_IS_PLAYING;
            if (song_.tempoHidden) transport.flags &= ~static_cast<uint32_t>(CLAP_TRANSPORT_HAS_TEMPO);
            transport.song_pos_beats = std::llround(seconds * song_.tempo / 60.0 * CLAP_BEATTIME_FACTOR);
            transport.song_pos_seconds = std::llround(seconds * CLAP_SECTIME_FACTOR);
            transport.tempo = song_.tempo;
            transport.tsig_num = 4;
            transport.tsig_denom = 4;
            process.transport = &transport;
        }
        process.audio_inputs = &input;
        process.audio_outputs = &output;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = events_.list();
        process.out_events = clapOutputEvents();
        const clap_process_status status = plugin_->process(plugin_, &process);
        events_.clear();
        time_ += frames;
        song_.frame += frames;
        return status != CLAP_PROCESS_ERROR;
    }

    // A song rolling at a tempo from the next process call on, from its
    // start or a frame of it (a jump, when it rolls already), the tempo as
    // given, whatever it is.
    void playSong(double tempo, int64_t frame = 0) { song_ = {true, tempo, frame}; }
    // Whether the next process calls tell the song at all, and its tempo
    // among it; the song rolls on either way.
    void hideSong(bool hidden) { song_.hidden = hidden; }
    void hideTempo(bool hidden) { song_.tempoHidden = hidden; }

    // Runs count interleaved frames in place, through buffers of its own.
    void process(float* frames, uint32_t count) {
        if (count > maxFrames_) {
            // A host that breaks its own word on the largest block; the format lets a plugin trust it.
            std::fprintf(stderr, "a process call of %u frames after a largest block of %u\n", count, static_cast<unsigned>(maxFrames_));
            std::abort();
        }
        buffers_.deinterleave(frames, count);
        run(buffers_.inputs(), buffers_.outputs(), count);
        buffers_.interleave(frames, count);
    }

    std::vector<char> save() const {
        std::vector<char> bytes;
        clap_ostream_t stream{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                  auto* out = static_cast<std::vector<char>*>(s->ctx);
                                  out->insert(out->end(), static_cast<const char*>(data),
                                              static_cast<const char*>(data) + size);
                                  return static_cast<int64_t>(size);
                              }};
        if (!state_->save(plugin_, &stream)) return {};
        return bytes;
    }
    // In pieces of at most chunk bytes, as hosts that stream from a file read it.
    bool load(const std::vector<char>& bytes, std::size_t chunk = 4096) {
        struct Reader {
            const std::vector<char>& bytes;
            std::size_t at, chunk;
        } reader{bytes, 0, chunk};
        clap_istream_t stream{&reader, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                  auto* r = static_cast<Reader*>(s->ctx);
                                  std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size),
                                                                         r->bytes.size() - r->at, r->chunk});
                                  if (n > 0) std::memcpy(data, r->bytes.data() + r->at, n);
                                  r->at += n;
                                  return static_cast<int64_t>(n);
                              }};
        return state_->load(plugin_, &stream);
    }

    // The parameters as the plugin lists them.
    std::vector<FormatParam> paramList() const {
        std::vector<FormatParam> list;
        for (uint32_t i = 0, n = params_->count(plugin_); i < n; ++i) {
            clap_param_info_t info{};
            if (!params_->get_info(plugin_, i, &info)) continue;
            FormatParam p;
            p.id = info.id;
            p.name = info.name;
            p.minValue = info.min_value;
            p.maxValue = info.max_value;
            p.defaultValue = info.default_value;
            p.stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
            p.stepCount = p.stepped ? static_cast<int32_t>(info.max_value - info.min_value) : 0;
            p.bypass = (info.flags & CLAP_PARAM_IS_BYPASS) != 0;
            p.automatable = (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0;
            p.hidden = (info.flags & CLAP_PARAM_IS_HIDDEN) != 0;
            list.push_back(p);
        }
        return list;
    }

private:
    const double sampleRate_;
    const uint32_t maxFrames_;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_audio_ports_t* ports_ = nullptr;
    const clap_plugin_latency_t* latency_ = nullptr;
    bool active_ = false;
    uint64_t time_ = 0;
    struct Song {
        bool told = false;
        double tempo = 0.0;
        int64_t frame = 0;
        bool hidden = false, tempoHidden = false;
    } song_;
    ClapInputEvents events_;
    StereoBuffers buffers_;
};

}  // namespace quorv::test
