// The CLAP plugin loaded the way a CLAP host loads it: the file opened by
// path (dlopen, or LoadLibrary for the DLL under wine), clap_entry looked up
// and initialised once, the plugin made by the factory, and instances driven
// through the plugin's functions and its params, state and audio-ports
// extensions alone. Parameter changes reach the plugin as param-value events
// in the next process call (or through the params extension's flush).
// An instance is made with a host that offers no extensions, unless it is
// given another: ClapEditorHost offers what a host showing the plugin's
// editor does, and ClapEditor drives the editor through the gui extension.
#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/controls.h"
#include "support/editor_loop.h"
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
    static const clap_output_events_t out = {
        nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    return &out;
}

// One plugin instance with buffers of its own. Control ids are the plugin
// core's order, which the plugin's parameter ids follow; the last one, the
// format's bypass, is 1 when bypassed.
class ClapInstance {
public:
    ClapInstance(const ClapLibrary& library, double sampleRate, uint32_t maxFrames = plugin::kMaxBlock,
                 const clap_host_t* host = clapHost())
        : sampleRate_(sampleRate), maxFrames_(maxFrames) {
        if (!library.ok()) return;
        const clap_plugin_descriptor_t* d = library.factory()->get_plugin_descriptor(library.factory(), 0);
        if (d == nullptr) return;
        plugin_ = library.factory()->create_plugin(library.factory(), host, d->id);
        if (plugin_ == nullptr) return;
        if (!plugin_->init(plugin_)) {
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
            return;
        }
        params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        ports_ = static_cast<const clap_plugin_audio_ports_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
        latency_ =
            static_cast<const clap_plugin_latency_t*>(plugin_->get_extension(plugin_, CLAP_EXT_LATENCY));
    }
    ~ClapInstance() {
        if (plugin_ == nullptr) return;
        deactivate();
        plugin_->destroy(plugin_);
    }
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    bool ok() const {
        return plugin_ != nullptr && params_ != nullptr && state_ != nullptr && ports_ != nullptr;
    }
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
    void send(clap_id id, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        events_.add(id, value, 0, space);
    }
    void flush() {
        params_->flush(plugin_, events_.list(), output_);
        events_.clear();
    }
    // Where the plugin's output events go, from process and flush; dropped
    // unless a host takes them.
    void setOutput(const clap_output_events_t* out) { output_ = out != nullptr ? out : clapOutputEvents(); }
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
        if (song_.shown()) {
            // In the format's fixed point.
            const double seconds = static_cast<double>(song_.frame()) / sampleRate_;
            transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
            transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                              CLAP_TRANSPORT_IS_PLAYING;
            if (!song_.tempoShown()) transport.flags &= ~static_cast<uint32_t>(CLAP_TRANSPORT_HAS_TEMPO);
            transport.song_pos_beats = std::llround(seconds * song_.tempo() / 60.0 * CLAP_BEATTIME_FACTOR);
            transport.song_pos_seconds = std::llround(seconds * CLAP_SECTIME_FACTOR);
            transport.tempo = song_.tempo();
            transport.tsig_num = 4;
            transport.tsig_denom = 4;
            process.transport = &transport;
        }
        process.audio_inputs = &input;
        process.audio_outputs = &output;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = events_.list();
        process.out_events = output_;
        const clap_process_status status = plugin_->process(plugin_, &process);
        events_.clear();
        time_ += frames;
        song_.rollOn(frames);
        return status != CLAP_PROCESS_ERROR;
    }

    // The song the next process calls tell (HostSong).
    void playSong(double tempo, int64_t frame = 0) { song_.play(tempo, frame); }
    void hideSong(bool hidden) { song_.hide(hidden); }
    void hideTempo(bool hidden) { song_.hideTempo(hidden); }

    // Runs count interleaved frames in place, through buffers of its own.
    void process(float* frames, uint32_t count) {
        if (count > maxFrames_) {
            // A host that breaks its own word on the largest block; the format lets a plugin trust it.
            std::fprintf(stderr, "a process call of %u frames after a largest block of %u\n", count,
                         static_cast<unsigned>(maxFrames_));
            std::abort();
        }
        buffers_.deinterleave(frames, count);
        run(buffers_.inputs(), buffers_.outputs(), count);
        buffers_.interleave(frames, count);
    }

    std::vector<char> save() const {
        std::vector<char> bytes;
        clap_ostream_t stream{&bytes,
                              [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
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
                                  std::size_t n = std::min<std::size_t>(
                                      {static_cast<std::size_t>(size), r->bytes.size() - r->at, r->chunk});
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
    HostSong song_;
    ClapInputEvents events_;
    const clap_output_events_t* output_ = clapOutputEvents();
    StereoBuffers buffers_;
};

// What the plugin tells its host as output events: the gestures and values
// of the editor's edits, in order, taken from process (the audio thread) or
// params.flush (the main thread) and read on the main thread.
class ClapEventRecorder {
public:
    struct Event {
        enum Kind { kBegin, kValue, kEnd } kind;
        clap_id param;
        double value;
    };
    const clap_output_events_t* events() { return &events_; }
    std::vector<Event> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Event> out;
        out.swap(recorded_);
        return out;
    }

private:
    static bool push(const clap_output_events_t* list, const clap_event_header_t* event) {
        auto* self = static_cast<ClapEventRecorder*>(list->ctx);
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
        Event e{Event::kValue, 0, 0.0};
        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value_t)) {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
            e = {Event::kValue, value->param_id, value->value};
        } else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                    event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                   event->size >= sizeof(clap_event_param_gesture_t)) {
            const auto* gesture = reinterpret_cast<const clap_event_param_gesture_t*>(event);
            e = {event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? Event::kBegin : Event::kEnd,
                 gesture->param_id, 0.0};
        } else {
            return true;
        }
        const std::lock_guard<std::mutex> lock(self->mutex_);
        self->recorded_.push_back(e);
        return true;
    }

    std::mutex mutex_;
    std::vector<Event> recorded_;
    clap_output_events_t events_{this, push};
};

// The posix-fd-support extension, which the framework's copy of the CLAP
// headers leaves out; its ids and layout as CLAP defines them.
inline constexpr char kClapExtPosixFdSupport[] = "clap.posix-fd-support";
enum : uint32_t { kClapPosixFdRead = 1 << 0, kClapPosixFdWrite = 1 << 1, kClapPosixFdError = 1 << 2 };
struct ClapPluginPosixFdSupport {
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, uint32_t flags);
};
struct ClapHostPosixFdSupport {
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, uint32_t flags);
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, uint32_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
};

// A host that shows the plugin's editor: the gui, timer-support,
// posix-fd-support, params, latency and thread-check extensions, over the
// host program's event loop. One per plugin instance, made before it (the
// plugin reads the host's extensions as it is made) and told the plugin
// once it exists. What the plugin asks the host for goes to the callbacks;
// a callback left empty refuses, or ignores, the request.
class ClapEditorHost {
public:
    explicit ClapEditorHost(EditorLoop& loop) : loop_(loop), mainThread_(std::this_thread::get_id()) {}
    ~ClapEditorHost() { dropAll(); }
    ClapEditorHost(const ClapEditorHost&) = delete;
    ClapEditorHost& operator=(const ClapEditorHost&) = delete;

    const clap_host_t* host() const { return &host_; }
    void setPlugin(const clap_plugin_t* plugin) { plugin_ = plugin; }
    // The audio thread, once it runs, for is_audio_thread.
    void setAudioThread(std::thread::id id) { audioThread_ = id; }

    std::function<bool(uint32_t, uint32_t)> requestResize;
    std::function<void()> resizeHintsChanged, requestShow, requestHide, requestFlush, requestCallback,
        requestRestart, rescanned;
    std::function<void(bool)> closed;

    std::size_t timers() const { return timers_.size(); }
    std::size_t fds() const { return fds_.size(); }
    // What a host does with timers and fds a plugin left behind: forgets them.
    void dropAll() {
        for (const auto& [id, loopId] : timers_) loop_.removeTimer(loopId);
        timers_.clear();
        for (const auto& [fd, loopId] : fds_) loop_.removeFd(loopId);
        fds_.clear();
    }

private:
    static ClapEditorHost* self(const clap_host_t* host) {
        return static_cast<ClapEditorHost*>(host->host_data);
    }
    static const void* extension(const clap_host_t* host, const char* id) {
        ClapEditorHost* h = self(host);
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &h->gui_;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &h->timer_;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &h->params_;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &h->latency_;
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &h->threadCheck_;
#if !defined(_WIN32)
        if (std::strcmp(id, kClapExtPosixFdSupport) == 0) return &h->fd_;
#endif
        return nullptr;
    }
    static void call(const std::function<void()>& f) {
        if (f) f();
    }

    static bool registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* timerId) {
        ClapEditorHost* h = self(host);
        if (timerId == nullptr) return false;
        const clap_id id = h->nextTimer_++;
        h->timers_[id] = h->loop_.addTimer(std::clamp<uint32_t>(periodMs, 1, 60000), [h, id] {
            const auto* timers = static_cast<const clap_plugin_timer_support_t*>(
                h->plugin_->get_extension(h->plugin_, CLAP_EXT_TIMER_SUPPORT));
            if (timers != nullptr) timers->on_timer(h->plugin_, id);
        });
        *timerId = id;
        return true;
    }
    static bool unregisterTimer(const clap_host_t* host, clap_id timerId) {
        ClapEditorHost* h = self(host);
        const auto it = h->timers_.find(timerId);
        if (it == h->timers_.end()) return false;
        h->loop_.removeTimer(it->second);
        h->timers_.erase(it);
        return true;
    }
    static bool registerFd(const clap_host_t* host, int fd, uint32_t flags) {
        ClapEditorHost* h = self(host);
        if (fd < 0 || h->fds_.count(fd) != 0) return false;
        // Only reading is watched; the framework asks for no more.
        if ((flags & kClapPosixFdRead) == 0) return true;
        h->fds_[fd] = h->loop_.addFd(fd, [h, fd] {
            const auto* fds = static_cast<const ClapPluginPosixFdSupport*>(
                h->plugin_->get_extension(h->plugin_, kClapExtPosixFdSupport));
            if (fds != nullptr) fds->on_fd(h->plugin_, fd, kClapPosixFdRead);
        });
        return true;
    }
    static bool modifyFd(const clap_host_t* host, int fd, uint32_t flags) {
        ClapEditorHost* h = self(host);
        if (h->fds_.count(fd) != 0) unregisterFd(host, fd);
        return registerFd(host, fd, flags);
    }
    static bool unregisterFd(const clap_host_t* host, int fd) {
        ClapEditorHost* h = self(host);
        const auto it = h->fds_.find(fd);
        if (it == h->fds_.end()) return false;
        h->loop_.removeFd(it->second);
        h->fds_.erase(it);
        return true;
    }

    EditorLoop& loop_;
    const std::thread::id mainThread_;
    std::thread::id audioThread_;
    const clap_plugin_t* plugin_ = nullptr;
    clap_id nextTimer_ = 1;
    std::map<clap_id, EditorLoop::Id> timers_;
    std::map<int, EditorLoop::Id> fds_;

    const clap_host_t host_ = {
        CLAP_VERSION_INIT,
        this,
        "quorvanelith editor host",
        "",
        "",
        "1.0",
        extension,
        [](const clap_host_t* h) { call(self(h)->requestRestart); },
        [](const clap_host_t* h) {
            call(self(h)->requestFlush);
        },  // request_process: a flush does as much here
        [](const clap_host_t* h) { call(self(h)->requestCallback); },
    };
    const clap_host_gui_t gui_ = {
        [](const clap_host_t* h) { call(self(h)->resizeHintsChanged); },
        [](const clap_host_t* h, uint32_t w, uint32_t height) {
            return self(h)->requestResize ? self(h)->requestResize(w, height) : false;
        },
        [](const clap_host_t* h) {
            call(self(h)->requestShow);
            return static_cast<bool>(self(h)->requestShow);
        },
        [](const clap_host_t* h) {
            call(self(h)->requestHide);
            return static_cast<bool>(self(h)->requestHide);
        },
        [](const clap_host_t* h, bool wasDestroyed) {
            if (self(h)->closed) self(h)->closed(wasDestroyed);
        },
    };
    const clap_host_timer_support_t timer_ = {registerTimer, unregisterTimer};
    const ClapHostPosixFdSupport fd_ = {registerFd, modifyFd, unregisterFd};
    const clap_host_params_t params_ = {
        [](const clap_host_t* h, clap_param_rescan_flags) { call(self(h)->rescanned); },
        [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [](const clap_host_t* h) { call(self(h)->requestFlush); },
    };
    const clap_host_latency_t latency_ = {[](const clap_host_t*) {}};
    const clap_host_thread_check_t threadCheck_ = {
        [](const clap_host_t* h) { return std::this_thread::get_id() == self(h)->mainThread_; },
        [](const clap_host_t* h) { return std::this_thread::get_id() == self(h)->audioThread_; },
    };
};

// The plugin's editor as a host drives it through the gui extension:
// created for a window API, embedded (never floating), scaled, sized and
// given the host's window, shown, hidden and destroyed.
class ClapEditor {
public:
    explicit ClapEditor(const clap_plugin_t* plugin)
        : plugin_(plugin),
          gui_(plugin != nullptr
                   ? static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI))
                   : nullptr) {}
    // Hidden and destroyed when still there: the careful order.
    ~ClapEditor() { destroy(); }
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    bool ok() const { return gui_ != nullptr; }
    bool created() const { return created_; }
    bool supports(const char* api) const { return gui_->is_api_supported(plugin_, api, false); }
    bool create(const char* api) {
        api_ = api;
        created_ = gui_->create(plugin_, api, false);
        return created_;
    }
    bool setScale(double scale) { return gui_->set_scale(plugin_, scale); }
    bool size(uint32_t& width, uint32_t& height) const { return gui_->get_size(plugin_, &width, &height); }
    bool canResize() const { return gui_->can_resize(plugin_); }
    bool hints(clap_gui_resize_hints_t& hints) const { return gui_->get_resize_hints(plugin_, &hints); }
    bool adjust(uint32_t& width, uint32_t& height) const {
        return gui_->adjust_size(plugin_, &width, &height);
    }
    bool setSize(uint32_t width, uint32_t height) { return gui_->set_size(plugin_, width, height); }
    // The host's window, as the API names it.
    bool setParent(void* window) {
        clap_window_t parent{};
        parent.api = api_;
        parent.ptr = window;
        return gui_->set_parent(plugin_, &parent);
    }
    bool show() {
        shown_ = gui_->show(plugin_);
        return shown_;
    }
    bool hide() {
        shown_ = false;
        return gui_->hide(plugin_);
    }
    void destroy() {
        if (!created_) return;
        if (shown_) hide();
        gui_->destroy(plugin_);
        created_ = false;
    }
    // What a host does after the plugin is gone: forgets the editor.
    void forget() { created_ = shown_ = false; }

private:
    const clap_plugin_t* plugin_;
    const clap_plugin_gui_t* gui_;
    const char* api_ = CLAP_WINDOW_API_X11;
    bool created_ = false;
    bool shown_ = false;
};

}  // namespace quorv::test
