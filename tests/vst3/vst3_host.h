// The VST3 plugin loaded the way a VST3 host loads it, over the C interface
// of the framework's headers (travesty): the binary opened from the bundle
// (dlopen, or LoadLibrary for the DLL under wine), the module entry called,
// the component made by the factory and driven through its component, audio
// processor and edit controller interfaces alone. Parameter changes reach
// the plugin as normalised values in the next process call's parameter
// changes, each at frame 0, normalised by the plugin's own edit controller.
#pragma once

#include <travesty/audio_processor.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <algorithm>
#include <array>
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

inline std::string fromUtf16(const int16_t* text, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size && text[i] != 0; ++i)
        out += text[i] > 0 && text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return out;
}

class Vst3Library {
public:
    explicit Vst3Library(const std::string& path) : library_(std::make_unique<SharedLibrary>(path)) {
        using Factory = const void* (V3_API*)();  // as the entry point is declared
        error_ = library_->error();
        if (!library_->opened()) return;
        auto lookUp = [&](const char* name) { return library_->symbol(name); };
#if defined(_WIN32)
        auto* enter = reinterpret_cast<bool(V3_API*)()>(lookUp("InitDll"));
        exit_ = reinterpret_cast<bool(V3_API*)()>(lookUp("ExitDll"));
        if (enter == nullptr || exit_ == nullptr || !enter()) error_ = "InitDll failed";
#else
        auto* enter = reinterpret_cast<bool (*)(void*)>(lookUp("ModuleEntry"));
        exit_ = reinterpret_cast<bool (*)()>(lookUp("ModuleExit"));
        if (enter == nullptr || exit_ == nullptr || !enter(library_->handle())) error_ = "ModuleEntry failed";
#endif
        if (!error_.empty()) return;
        findClass(reinterpret_cast<Factory>(lookUp("GetPluginFactory")));
    }
    // A plugin linked into the host's own executable, its module entered already.
    explicit Vst3Library(const void* (V3_API* getFactory)()) { findClass(getFactory); }

    void findClass(const void* (V3_API* getFactory)()) {
        factory_ = getFactory != nullptr ? static_cast<v3_plugin_factory**>(const_cast<void*>(getFactory())) : nullptr;
        if (factory_ == nullptr) {
            error_ = "no plugin factory";
            return;
        }
        for (int32_t i = 0, n = v3_cpp_obj(factory_)->num_classes(factory_); i < n; ++i) {
            v3_class_info info{};
            if (v3_cpp_obj(factory_)->get_class_info(factory_, i, &info) != V3_OK) continue;
            if (std::strcmp(info.category, "Audio Module Class") != 0) continue;
            std::memcpy(classId_, info.class_id, sizeof classId_);
            className_ = info.name;
            return;
        }
        error_ = "the factory has no audio module class";
    }
    ~Vst3Library() {
        if (factory_ != nullptr) v3_cpp_obj_unref(factory_);
        if (exit_ != nullptr) exit_();
    }
    Vst3Library(const Vst3Library&) = delete;
    Vst3Library& operator=(const Vst3Library&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    v3_plugin_factory** factory() const { return factory_; }
    const v3_tuid& classId() const { return classId_; }
    const std::string& className() const { return className_; }

private:
    std::unique_ptr<SharedLibrary> library_;  // none for a plugin linked in
    std::string error_;
#if defined(_WIN32)
    bool(V3_API* exit_)() = nullptr;
#else
    bool (*exit_)() = nullptr;
#endif
    v3_plugin_factory** factory_ = nullptr;
    v3_tuid classId_{};
    std::string className_;
};

// The host's side of an interface: an object whose first member points to
// the table of its functions, unknown's three first, as the interface
// defines; the host owns these objects, so reference counts are not kept.
inline v3_result V3_API noInterface(void*, const v3_tuid, void** obj) {
    *obj = nullptr;
    return V3_NO_INTERFACE;
}
inline uint32_t V3_API oneReference(void*) { return 1; }

// A stream of bytes, written to by get_state and read from by set_state, in
// reads of at most chunk bytes.
class Vst3Stream {
public:
    explicit Vst3Stream(std::vector<char> bytes = {}, std::size_t chunk = 4096) : bytes_(std::move(bytes)), chunk_(chunk) {}
    v3_bstream** stream() { return reinterpret_cast<v3_bstream**>(this); }
    const std::vector<char>& bytes() const { return bytes_; }

private:
    struct Table {
        v3_funknown unknown;
        v3_bstream stream;
    };
    static Vst3Stream* self(void* s) { return static_cast<Vst3Stream*>(s); }
    static v3_result V3_API read(void* s, void* buffer, int32_t size, int32_t* done) {
        Vst3Stream* st = self(s);
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(size, 0)), st->bytes_.size() - st->at_, st->chunk_});
        if (n > 0) std::memcpy(buffer, st->bytes_.data() + st->at_, n);
        st->at_ += n;
        if (done != nullptr) *done = static_cast<int32_t>(n);
        return V3_OK;
    }
    static v3_result V3_API write(void* s, void* buffer, int32_t size, int32_t* done) {
        Vst3Stream* st = self(s);
        const char* data = static_cast<const char*>(buffer);
        st->bytes_.insert(st->bytes_.end(), data, data + std::max(size, 0));
        if (done != nullptr) *done = size;
        return V3_OK;
    }
    static v3_result V3_API seek(void* s, int64_t pos, int32_t mode, int64_t* result) {
        Vst3Stream* st = self(s);
        const int64_t base = mode == V3_SEEK_CUR ? static_cast<int64_t>(st->at_)
                             : mode == V3_SEEK_END ? static_cast<int64_t>(st->bytes_.size())
                                                   : 0;
        st->at_ = static_cast<std::size_t>(std::clamp<int64_t>(base + pos, 0, static_cast<int64_t>(st->bytes_.size())));
        if (result != nullptr) *result = static_cast<int64_t>(st->at_);
        return V3_OK;
    }
    static v3_result V3_API tell(void* s, int64_t* pos) {
        *pos = static_cast<int64_t>(self(s)->at_);
        return V3_OK;
    }
    static constexpr Table kTable = {{noInterface, oneReference, oneReference}, {read, write, seek, tell}};

    [[maybe_unused]] const Table* table_ = &kTable;  // read by the plugin, through the pointer
    std::vector<char> bytes_;
    std::size_t at_ = 0;
    std::size_t chunk_;
};

// The host's component handler: what the plugin's controller tells the host,
// recorded. A host passes the edits on to the processor with its next
// process call (Vst3Instance::forward).
class Vst3ComponentHandler {
    struct Table;
    static const Table kTable;
    [[maybe_unused]] const Table* table_ = &kTable;  // first, as the plugin reads it through the pointer

public:
    struct Edit {
        v3_param_id id;
        double normalised;
    };
    v3_component_handler** handler() { return reinterpret_cast<v3_component_handler**>(this); }

    std::vector<Edit> edits;
    int begins = 0, ends = 0, restarts = 0;

private:
    struct Table {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    static Vst3ComponentHandler* self(void* h) { return static_cast<Vst3ComponentHandler*>(h); }
    static v3_result V3_API beginEdit(void* h, v3_param_id) {
        ++self(h)->begins;
        return V3_OK;
    }
    static v3_result V3_API performEdit(void* h, v3_param_id id, double normalised) {
        self(h)->edits.push_back({id, normalised});
        return V3_OK;
    }
    static v3_result V3_API endEdit(void* h, v3_param_id) {
        ++self(h)->ends;
        return V3_OK;
    }
    static v3_result V3_API restart(void* h, int32_t) {
        ++self(h)->restarts;
        return V3_OK;
    }
};
inline constexpr Vst3ComponentHandler::Table Vst3ComponentHandler::kTable = {
    {noInterface, oneReference, oneReference},
    {beginEdit, performEdit, endEdit, restart}};

// The parameter changes of one process call: one queue per parameter that
// changes, each with its points. Room for every parameter, made up front.
class Vst3ParamChanges {
public:
    Vst3ParamChanges() {
        for (Queue& q : queues_) q.points.reserve(8);
    }
    void add(v3_param_id id, double normalised, int32_t offset = 0) {
        Queue* queue = nullptr;
        for (std::size_t i = 0; i < used_; ++i)
            if (queues_[i].id == id) queue = &queues_[i];
        if (queue == nullptr) {
            if (used_ == queues_.size()) return;
            queue = &queues_[used_++];
            queue->id = id;
            queue->points.clear();
        }
        // One value per frame: a later one at the same frame replaces it.
        if (!queue->points.empty() && queue->points.back().first == offset)
            queue->points.back().second = normalised;
        else
            queue->points.emplace_back(offset, normalised);
    }
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }
    v3_param_changes** changes() { return reinterpret_cast<v3_param_changes**>(this); }

private:
    struct QueueTable {
        v3_funknown unknown;
        v3_param_value_queue queue;
    };
    struct Queue {
        const QueueTable* table = &kQueueTable;
        v3_param_id id = 0;
        std::vector<std::pair<int32_t, double>> points;
    };
    struct ChangesTable {
        v3_funknown unknown;
        v3_param_changes changes;
    };
    static Queue* queue(void* q) { return static_cast<Queue*>(q); }
    static v3_param_id V3_API paramId(void* q) { return queue(q)->id; }
    static int32_t V3_API pointCount(void* q) { return static_cast<int32_t>(queue(q)->points.size()); }
    static v3_result V3_API point(void* q, int32_t index, int32_t* offset, double* value) {
        const auto& points = queue(q)->points;
        if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return V3_INVALID_ARG;
        *offset = points[static_cast<std::size_t>(index)].first;
        *value = points[static_cast<std::size_t>(index)].second;
        return V3_OK;
    }
    static v3_result V3_API addPoint(void*, int32_t, double, int32_t*) { return V3_NOT_IMPLEMENTED; }
    static Vst3ParamChanges* self(void* c) { return static_cast<Vst3ParamChanges*>(c); }
    static int32_t V3_API count(void* c) { return static_cast<int32_t>(self(c)->used_); }
    static v3_param_value_queue** V3_API data(void* c, int32_t index) {
        Vst3ParamChanges* ch = self(c);
        if (index < 0 || static_cast<std::size_t>(index) >= ch->used_) return nullptr;
        return reinterpret_cast<v3_param_value_queue**>(&ch->queues_[static_cast<std::size_t>(index)]);
    }
    static v3_param_value_queue** V3_API addData(void*, v3_param_id*, int32_t*) { return nullptr; }
    static constexpr QueueTable kQueueTable = {{noInterface, oneReference, oneReference},
                                               {paramId, pointCount, point, addPoint}};
    static constexpr ChangesTable kChangesTable = {{noInterface, oneReference, oneReference}, {count, data, addData}};

    [[maybe_unused]] const ChangesTable* table_ = &kChangesTable;  // read by the plugin, through the pointer
    std::array<Queue, 2 * static_cast<std::size_t>(plugin::kControlCount)> queues_;
    std::size_t used_ = 0;
};

// One plugin instance with buffers of its own, set up for the rate and the
// largest block. Control ids are the plugin core's order; the parameter ids
// are found by name in the controller's list. The last control, the
// format's bypass, is 1 when bypassed.
class Vst3Instance {
public:
    Vst3Instance(const Vst3Library& library, double sampleRate, int32_t maxBlock = plugin::kMaxBlock)
        : maxBlock_(maxBlock), sampleRate_(sampleRate) {
        if (!library.ok()) return;
        void* object = nullptr;
        if (v3_cpp_obj(library.factory())
                ->create_instance(library.factory(), library.classId(), v3_component_iid, &object) != V3_OK ||
            object == nullptr)
            return;
        component_ = static_cast<v3_component**>(object);
        if (v3_cpp_obj_initialize(component_, nullptr) != V3_OK) return;
        initialised_ = true;
        if (v3_cpp_obj_query_interface(component_, v3_audio_processor_iid, &processor_) != V3_OK) processor_ = nullptr;
        if (v3_cpp_obj_query_interface(component_, v3_edit_controller_iid, &controller_) != V3_OK) controller_ = nullptr;
        if (processor_ == nullptr || controller_ == nullptr) return;
        for (int32_t dir : {V3_INPUT, V3_OUTPUT}) v3_cpp_obj(component_)->activate_bus(component_, V3_AUDIO, dir, 0, true);
        v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R, stereoOut = stereo;
        v3_cpp_obj(processor_)->set_bus_arrangements(processor_, &stereo, 1, &stereoOut, 1);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, maxBlock, sampleRate};
        setUp_ = v3_cpp_obj(processor_)->setup_processing(processor_, &setup) == V3_OK;
        ids_.fill(static_cast<v3_param_id>(-1));
        for (const FormatParam& p : paramList())
            for (int32_t c = 0; c < plugin::kControlCount; ++c)
                if (p.name == controlName(c)) ids_[static_cast<std::size_t>(c)] = p.id;
    }
    ~Vst3Instance() {
        deactivate();
        if (controller_ != nullptr) v3_cpp_obj_unref(controller_);
        if (processor_ != nullptr) v3_cpp_obj_unref(processor_);
        if (component_ == nullptr) return;
        if (initialised_) v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(component_);
    }
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // The name a control goes by in the format.
    static std::string controlName(int32_t control) {
        return control == plugin::kEnabled ? "Bypass" : plugin::controlRow(control).name;
    }

    bool ok() const { return setUp_; }
    uint32_t latency() const { return v3_cpp_obj(processor_)->get_latency_samples(processor_); }
    v3_component** component() const { return component_; }
    v3_audio_processor** processor() const { return processor_; }
    v3_edit_controller** controller() const { return controller_; }
    v3_param_id paramId(int32_t control) const { return ids_[static_cast<std::size_t>(control)]; }

    bool activate() {
        deactivate();
        active_ = v3_cpp_obj(component_)->set_active(component_, true) == V3_OK;
        if (active_) v3_cpp_obj(processor_)->set_processing(processor_, true);
        return active_;
    }
    void deactivate() {
        if (!active_) return;
        v3_cpp_obj(processor_)->set_processing(processor_, false);
        v3_cpp_obj(component_)->set_active(component_, false);
        active_ = false;
    }

    double normalised(int32_t control, double plain) const {
        return v3_cpp_obj(controller_)->plain_parameter_to_normalised(controller_, paramId(control), plain);
    }
    double plain(int32_t control, double normalisedValue) const {
        return v3_cpp_obj(controller_)->normalised_parameter_to_plain(controller_, paramId(control), normalisedValue);
    }
    // Taken by the next process call, normalised as the controller does it.
    void set(int32_t control, double value) { setNormalised(control, normalised(control, value)); }
    void setNormalised(int32_t control, double normalisedValue) { changes_.add(paramId(control), normalisedValue); }
    // Any id at all, as a hostile host may send it.
    void setById(v3_param_id id, double normalisedValue) { changes_.add(id, normalisedValue); }

    void attach(Vst3ComponentHandler& handler) {
        v3_cpp_obj(controller_)->set_component_handler(controller_, handler.handler());
    }
    // The edits the controller reported, taken by the next process call.
    void forward(Vst3ComponentHandler& handler) {
        for (const Vst3ComponentHandler::Edit& edit : handler.edits) changes_.add(edit.id, edit.normalised);
        handler.edits.clear();
    }
    // The value the controller shows, in plain units.
    double value(int32_t control) const {
        return plain(control, v3_cpp_obj(controller_)->get_parameter_normalised(controller_, paramId(control)));
    }

    bool run(float* const* in, float* const* out, int32_t frames) {
        v3_audio_bus_buffers input{}, output{};
        input.num_channels = 2;
        input.channel_buffers_32 = const_cast<float**>(in);
        output.num_channels = 2;
        output.channel_buffers_32 = const_cast<float**>(out);
        v3_process_data data{};
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = frames;
        data.num_input_buses = 1;
        data.num_output_buses = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.input_params = changes_.empty() ? nullptr : changes_.changes();
        data.output_params = outputChanges_.changes();  // the plugin has no output parameters
        v3_process_context context{};
        if (song_.told && !song_.hidden) {
            // A song rolling in 4/4 from songFrame on, told as a DAW tells it.
            context.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_TEMPO_VALID |
                            V3_PROCESS_CTX_TIME_SIG_VALID | V3_PROCESS_CTX_CONT_TIME_VALID;
            if (song_.tempoHidden) context.state &= ~static_cast<uint32_t>(V3_PROCESS_CTX_TEMPO_VALID);
            context.sample_rate = sampleRate_;
            context.project_time_in_samples = song_.frame;
            context.continuous_time_in_samples = continuous_;
            context.project_time_quarters = static_cast<double>(song_.frame) * song_.tempo / (60.0 * sampleRate_);
            context.bpm = song_.tempo;
            context.time_sig_numerator = 4;
            context.time_sig_denom = 4;
            data.ctx = &context;
        }
        const v3_result result = v3_cpp_obj(processor_)->process(processor_, &data);
        changes_.clear();
        song_.frame += frames;
        continuous_ += frames;
        return result == V3_OK;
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
        if (count > static_cast<uint32_t>(maxBlock_)) {
            // A host that breaks its own word on the largest block; the format lets a plugin trust it.
            std::fprintf(stderr, "a process call of %u frames after a largest block of %u\n", count, static_cast<unsigned>(static_cast<uint32_t>(maxBlock_)));
            std::abort();
        }
        buffers_.deinterleave(frames, count);
        run(buffers_.inputs(), buffers_.outputs(), static_cast<int32_t>(count));
        buffers_.interleave(frames, count);
    }

    std::vector<char> save() const {
        Vst3Stream stream;
        if (v3_cpp_obj(component_)->get_state(component_, stream.stream()) != V3_OK) return {};
        return stream.bytes();
    }
    // As a host restores a session: the component's state, then the same
    // bytes to the controller.
    bool load(const std::vector<char>& bytes, std::size_t chunk = 4096) {
        Vst3Stream stream(bytes, chunk);
        if (v3_cpp_obj(component_)->set_state(component_, stream.stream()) != V3_OK) return false;
        Vst3Stream again(bytes, chunk);
        return v3_cpp_obj(controller_)->set_component_state(controller_, again.stream()) == V3_OK;
    }

    std::vector<FormatParam> paramList() const {
        std::vector<FormatParam> list;
        for (int32_t i = 0, n = v3_cpp_obj(controller_)->get_parameter_count(controller_); i < n; ++i) {
            v3_param_info info{};
            if (v3_cpp_obj(controller_)->get_parameter_info(controller_, i, &info) != V3_OK) continue;
            FormatParam p;
            p.id = info.param_id;
            p.name = fromUtf16(info.title, 128);
            auto toPlain = [&](double n) {
                return v3_cpp_obj(controller_)->normalised_parameter_to_plain(controller_, info.param_id, n);
            };
            p.minValue = toPlain(0.0);
            p.maxValue = toPlain(1.0);
            p.defaultValue = toPlain(info.default_normalised_value);
            p.stepCount = info.step_count;
            p.stepped = info.step_count > 0;
            p.bypass = (info.flags & V3_PARAM_IS_BYPASS) != 0;
            p.automatable = (info.flags & V3_PARAM_CAN_AUTOMATE) != 0;
            p.hidden = (info.flags & V3_PARAM_IS_HIDDEN) != 0;
            p.programChange = (info.flags & V3_PARAM_PROGRAM_CHANGE) != 0;
            list.push_back(p);
        }
        return list;
    }

private:
    const int32_t maxBlock_;
    v3_component** component_ = nullptr;
    v3_audio_processor** processor_ = nullptr;
    v3_edit_controller** controller_ = nullptr;
    bool initialised_ = false;
    bool setUp_ = false;
    bool active_ = false;
    std::array<v3_param_id, plugin::kControlCount> ids_{};
    double sampleRate_;
    struct Song {
        bool told = false;
        double tempo = 0.0;
        int64_t frame = 0;
        bool hidden = false, tempoHidden = false;
    } song_;
    int64_t continuous_ = 0;
    Vst3ParamChanges changes_, outputChanges_;
    StereoBuffers buffers_;
};

}  // namespace quorv::test
