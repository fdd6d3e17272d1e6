// The VST3 plugin loaded the way a VST3 host loads it, over the C interface
// of the framework's headers (travesty): the binary opened from the bundle
// (dlopen, or LoadLibrary for the DLL under wine), the module entry called,
// the component made by the factory and driven through its component, audio
// processor and edit controller interfaces alone. Parameter changes reach
// the plugin as normalised values in the next process call's parameter
// changes, each at frame 0, normalised by the plugin's own edit controller.
// Every component is initialised with the host application below, as a
// host passes its own; the editor (Vst3Editor) is the controller's view,
// attached to a window of the host's.
#pragma once

#include <travesty/audio_processor.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/message.h>
#include <travesty/view.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/controls.h"
#include "support/editor_loop.h"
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
        using Factory = const void*(V3_API*)();  // as the entry point is declared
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
    explicit Vst3Library(const void*(V3_API* getFactory)()) { findClass(getFactory); }

    void findClass(const void*(V3_API* getFactory)()) {
        factory_ = getFactory != nullptr ? static_cast<v3_plugin_factory**>(const_cast<void*>(getFactory()))
                                         : nullptr;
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

// An attribute list and a message, as the host's application makes them for
// the plugin (IHostApplication::createInstance): counted references, freed
// with the last.
class Vst3AttributeList {
    struct Table {
        v3_funknown unknown;
        v3_attribute_list list;
    };
    static const Table kTable;
    [[maybe_unused]] const Table* table_ = &kTable;  // first, as the plugin reads it through the pointer

public:
    v3_attribute_list** list() { return reinterpret_cast<v3_attribute_list**>(this); }
    uint32_t ref() { return ++refs_; }
    uint32_t unref() {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // What the plugin set, for a host that looks.
    bool integer(const std::string& id, int64_t& value) const { return find(ints_, id, value); }
    bool real(const std::string& id, double& value) const { return find(floats_, id, value); }

private:
    template <class Map, class Value>
    static bool find(const Map& map, const std::string& id, Value& value) {
        const auto it = map.find(id);
        if (it == map.end()) return false;
        value = it->second;
        return true;
    }
    static Vst3AttributeList* self(void* s) { return static_cast<Vst3AttributeList*>(s); }
    static v3_result V3_API query(void* s, const v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_attribute_list_iid)) {
            self(s)->ref();
            *obj = s;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API addRef(void* s) { return self(s)->ref(); }
    static uint32_t V3_API release(void* s) { return self(s)->unref(); }
    static v3_result V3_API setInt(void* s, const char* id, int64_t value) {
        self(s)->ints_[id] = value;
        return V3_OK;
    }
    static v3_result V3_API getInt(void* s, const char* id, int64_t* value) {
        return find(self(s)->ints_, id, *value) ? V3_OK : V3_INVALID_ARG;
    }
    static v3_result V3_API setFloat(void* s, const char* id, double value) {
        self(s)->floats_[id] = value;
        return V3_OK;
    }
    static v3_result V3_API getFloat(void* s, const char* id, double* value) {
        return find(self(s)->floats_, id, *value) ? V3_OK : V3_INVALID_ARG;
    }
    static v3_result V3_API setString(void* s, const char* id, const int16_t* text) {
        std::vector<int16_t>& stored = self(s)->strings_[id];
        stored.clear();
        for (const int16_t* c = text; *c != 0; ++c) stored.push_back(*c);
        return V3_OK;
    }
    // size is in bytes; the copy ends with a zero within it.
    static v3_result V3_API getString(void* s, const char* id, int16_t* text, uint32_t size) {
        const auto it = self(s)->strings_.find(id);
        if (it == self(s)->strings_.end() || size < sizeof(int16_t)) return V3_INVALID_ARG;
        const std::size_t n = std::min<std::size_t>(it->second.size(), size / sizeof(int16_t) - 1);
        std::copy_n(it->second.begin(), n, text);
        text[n] = 0;
        return V3_OK;
    }
    static v3_result V3_API setBinary(void* s, const char* id, const void* data, uint32_t size) {
        const char* bytes = static_cast<const char*>(data);
        self(s)->binaries_[id].assign(bytes, bytes + size);
        return V3_OK;
    }
    static v3_result V3_API getBinary(void* s, const char* id, const void** data, uint32_t* size) {
        const auto it = self(s)->binaries_.find(id);
        if (it == self(s)->binaries_.end()) return V3_INVALID_ARG;
        *data = it->second.data();
        *size = static_cast<uint32_t>(it->second.size());
        return V3_OK;
    }

    std::atomic<uint32_t> refs_{1};
    std::map<std::string, int64_t> ints_;
    std::map<std::string, double> floats_;
    std::map<std::string, std::vector<int16_t>> strings_;
    std::map<std::string, std::vector<char>> binaries_;
};
inline constexpr Vst3AttributeList::Table Vst3AttributeList::kTable = {
    {query, addRef, release},
    {setInt, getInt, setFloat, getFloat, setString, getString, setBinary, getBinary}};

class Vst3Message {
    struct Table {
        v3_funknown unknown;
        v3_message message;
    };
    static const Table kTable;
    [[maybe_unused]] const Table* table_ = &kTable;  // first, as the plugin reads it through the pointer

public:
    // A message that tells whoever watches of itself as it goes.
    explicit Vst3Message(std::function<void(const Vst3Message&)> released) : released_(std::move(released)) {}
    Vst3Message(const Vst3Message&) = delete;
    Vst3Message& operator=(const Vst3Message&) = delete;

    v3_message** message() { return reinterpret_cast<v3_message**>(this); }
    const std::string& id() const { return id_; }
    const Vst3AttributeList& attributes() const { return *attributes_; }

private:
    ~Vst3Message() {
        if (released_) released_(*this);
        attributes_->unref();
    }
    static Vst3Message* self(void* s) { return static_cast<Vst3Message*>(s); }
    static v3_result V3_API query(void* s, const v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_message_iid)) {
            ++self(s)->refs_;
            *obj = s;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API addRef(void* s) { return ++self(s)->refs_; }
    static uint32_t V3_API release(void* s) {
        const uint32_t left = --self(s)->refs_;
        if (left == 0) delete self(s);
        return left;
    }
    static const char* V3_API getId(void* s) { return self(s)->id_.c_str(); }
    static void V3_API setId(void* s, const char* id) { self(s)->id_ = id != nullptr ? id : ""; }
    // The message keeps the list; the caller takes no reference of its own.
    static v3_attribute_list** V3_API getAttributes(void* s) { return self(s)->attributes_->list(); }

    std::atomic<uint32_t> refs_{1};
    std::string id_;
    Vst3AttributeList* attributes_ = new Vst3AttributeList;
    std::function<void(const Vst3Message&)> released_;
};
inline constexpr Vst3Message::Table Vst3Message::kTable = {{query, addRef, release},
                                                           {getId, setId, getAttributes}};

// The host's application, the context a host initialises every component
// with: its name, and the messages and attribute lists the plugin asks it
// for. The framework's controller and view talk through such messages. A
// host keeps one for as long as any plugin object may hold it.
class Vst3HostApplication {
    struct Table {
        v3_funknown unknown;
        v3_host_application app;
    };
    static const Table kTable;
    [[maybe_unused]] const Table* table_ = &kTable;  // first, as the plugin reads it through the pointer

public:
    v3_funknown** context() { return reinterpret_cast<v3_funknown**>(this); }
    // Called with every message the plugin made, as it lets go of it: a host
    // that watches sees what the controller and its view tell each other.
    std::function<void(const Vst3Message&)> watch;

private:
    static Vst3HostApplication* self(void* s) { return static_cast<Vst3HostApplication*>(s); }
    static v3_result V3_API query(void* s, const v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
            *obj = s;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static v3_result V3_API getName(void*, v3_str_128 name) {
        static constexpr char kName[] = "Quorvanelith test host";
        std::size_t i = 0;
        for (; kName[i] != 0; ++i) name[i] = kName[i];
        name[i] = 0;
        return V3_OK;
    }
    static v3_result V3_API createInstance(void* s, v3_tuid, v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_message_iid)) {
            *obj = (new Vst3Message(self(s)->watch))->message();
            return V3_OK;
        }
        if (v3_tuid_match(iid, v3_attribute_list_iid)) {
            *obj = (new Vst3AttributeList)->list();
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
};
inline constexpr Vst3HostApplication::Table Vst3HostApplication::kTable = {
    {query, oneReference, oneReference}, {getName, createInstance}};

// The one application of the process, which outlives every plugin object.
inline Vst3HostApplication& vst3HostApplication() {
    static Vst3HostApplication* const host =
        new Vst3HostApplication;  // never freed: views may hold it to the end
    return *host;
}

// A stream of bytes, written to by get_state and read from by set_state, in
// reads of at most chunk bytes.
class Vst3Stream {
public:
    explicit Vst3Stream(std::vector<char> bytes = {}, std::size_t chunk = 4096)
        : bytes_(std::move(bytes)), chunk_(chunk) {}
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
        const std::size_t n =
            std::min({static_cast<std::size_t>(std::max(size, 0)), st->bytes_.size() - st->at_, st->chunk_});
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
        const int64_t base = mode == V3_SEEK_CUR   ? static_cast<int64_t>(st->at_)
                             : mode == V3_SEEK_END ? static_cast<int64_t>(st->bytes_.size())
                                                   : 0;
        st->at_ = static_cast<std::size_t>(
            std::clamp<int64_t>(base + pos, 0, static_cast<int64_t>(st->bytes_.size())));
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
    // Each call as it comes, for a host that acts on them in order: 'b'egin,
    // 'p'erform (with the normalised value), 'e'nd, 'r'estart (with the flags).
    std::function<void(char, v3_param_id, double)> observe;

private:
    struct Table {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    static Vst3ComponentHandler* self(void* h) { return static_cast<Vst3ComponentHandler*>(h); }
    void tell(char what, v3_param_id id, double value) const {
        if (observe) observe(what, id, value);
    }
    static v3_result V3_API beginEdit(void* h, v3_param_id id) {
        ++self(h)->begins;
        self(h)->tell('b', id, 0.0);
        return V3_OK;
    }
    static v3_result V3_API performEdit(void* h, v3_param_id id, double normalised) {
        self(h)->edits.push_back({id, normalised});
        self(h)->tell('p', id, normalised);
        return V3_OK;
    }
    static v3_result V3_API endEdit(void* h, v3_param_id id) {
        ++self(h)->ends;
        self(h)->tell('e', id, 0.0);
        return V3_OK;
    }
    static v3_result V3_API restart(void* h, int32_t flags) {
        ++self(h)->restarts;
        self(h)->tell('r', 0, flags);
        return V3_OK;
    }
};
inline constexpr Vst3ComponentHandler::Table Vst3ComponentHandler::kTable = {
    {noInterface, oneReference, oneReference}, {beginEdit, performEdit, endEdit, restart}};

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
    static constexpr ChangesTable kChangesTable = {{noInterface, oneReference, oneReference},
                                                   {count, data, addData}};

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
                    ->create_instance(library.factory(), library.classId(), v3_component_iid, &object) !=
                V3_OK ||
            object == nullptr)
            return;
        component_ = static_cast<v3_component**>(object);
        if (v3_cpp_obj_initialize(component_, vst3HostApplication().context()) != V3_OK) return;
        initialised_ = true;
        if (v3_cpp_obj_query_interface(component_, v3_audio_processor_iid, &processor_) != V3_OK)
            processor_ = nullptr;
        if (v3_cpp_obj_query_interface(component_, v3_edit_controller_iid, &controller_) != V3_OK)
            controller_ = nullptr;
        if (processor_ == nullptr || controller_ == nullptr) return;
        for (int32_t dir : {V3_INPUT, V3_OUTPUT})
            v3_cpp_obj(component_)->activate_bus(component_, V3_AUDIO, dir, 0, true);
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
        return v3_cpp_obj(controller_)
            ->normalised_parameter_to_plain(controller_, paramId(control), normalisedValue);
    }
    // Taken by the next process call, normalised as the controller does it.
    void set(int32_t control, double value) { setNormalised(control, normalised(control, value)); }
    void setNormalised(int32_t control, double normalisedValue) {
        changes_.add(paramId(control), normalisedValue);
    }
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
        return plain(control,
                     v3_cpp_obj(controller_)->get_parameter_normalised(controller_, paramId(control)));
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
        if (song_.shown()) {
            // As a DAW tells it.
            context.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_PROJECT_TIME_VALID |
                            V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_TIME_SIG_VALID |
                            V3_PROCESS_CTX_CONT_TIME_VALID;
            if (!song_.tempoShown()) context.state &= ~static_cast<uint32_t>(V3_PROCESS_CTX_TEMPO_VALID);
            context.sample_rate = sampleRate_;
            context.project_time_in_samples = song_.frame();
            context.continuous_time_in_samples = continuous_;
            context.project_time_quarters =
                static_cast<double>(song_.frame()) * song_.tempo() / (60.0 * sampleRate_);
            context.bpm = song_.tempo();
            context.time_sig_numerator = 4;
            context.time_sig_denom = 4;
            data.ctx = &context;
        }
        const v3_result result = v3_cpp_obj(processor_)->process(processor_, &data);
        changes_.clear();
        song_.rollOn(frames);
        continuous_ += frames;
        return result == V3_OK;
    }

    // The song the next process calls tell (HostSong).
    void playSong(double tempo, int64_t frame = 0) { song_.play(tempo, frame); }
    void hideSong(bool hidden) { song_.hide(hidden); }
    void hideTempo(bool hidden) { song_.hideTempo(hidden); }

    // Runs count interleaved frames in place, through buffers of its own.
    void process(float* frames, uint32_t count) {
        if (count > static_cast<uint32_t>(maxBlock_)) {
            // A host that breaks its own word on the largest block; the format lets a plugin trust it.
            std::fprintf(stderr, "a process call of %u frames after a largest block of %u\n", count,
                         static_cast<unsigned>(static_cast<uint32_t>(maxBlock_)));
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
    HostSong song_;
    int64_t continuous_ = 0;
    Vst3ParamChanges changes_, outputChanges_;
    StereoBuffers buffers_;
};

// The host's side of an editor: the plug frame the view asks to resize it,
// and, through the frame, the run loop the framework's Linux view runs its
// timers on (a host must offer one there; no other platform asks for it).
// The frame lends the loop's timers and fd handlers to the plugin, holding a
// reference to each handler while it is registered.
class Vst3PlugFrame {
    struct FrameTable {
        v3_funknown unknown;
        v3_plugin_frame frame;
    };
    struct LoopTable {
        v3_funknown unknown;
        v3_run_loop loop;
    };
    static const FrameTable kFrameTable;
    static const LoopTable kLoopTable;
    [[maybe_unused]] const FrameTable* table_ =
        &kFrameTable;  // first, as the plugin reads it through the pointer
    struct RunLoop {
        [[maybe_unused]] const LoopTable* table = &kLoopTable;
        Vst3PlugFrame* frame;
    } runLoop_{&kLoopTable, this};

public:
    // resize asks the host for a new size of the view's window; the host
    // resizes it and calls the view's onSize, or answers false.
    Vst3PlugFrame(EditorLoop& loop, std::function<bool(v3_plugin_view**, int32_t, int32_t)> resize)
        : loop_(loop), resize_(std::move(resize)) {}
    ~Vst3PlugFrame() { dropAll(); }
    Vst3PlugFrame(const Vst3PlugFrame&) = delete;
    Vst3PlugFrame& operator=(const Vst3PlugFrame&) = delete;

    v3_plugin_frame** frame() { return reinterpret_cast<v3_plugin_frame**>(this); }
    std::size_t timers() const { return timers_.size(); }
    std::size_t handlers() const { return handlers_.size(); }
    // What a host does with handlers a plugin left behind: forgets them.
    void dropAll() {
        for (const auto& [handler, id] : timers_) {
            loop_.removeTimer(id);
            v3_cpp_obj_unref(handler);
        }
        timers_.clear();
        for (const auto& [handler, id] : handlers_) {
            loop_.removeFd(id);
            v3_cpp_obj_unref(handler);
        }
        handlers_.clear();
    }

private:
    static Vst3PlugFrame* self(void* s) { return static_cast<Vst3PlugFrame*>(s); }
    static Vst3PlugFrame* ofLoop(void* s) { return static_cast<RunLoop*>(s)->frame; }
    static v3_result V3_API queryFrame(void* s, const v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) {
            *obj = s;
            return V3_OK;
        }
#if !defined(_WIN32)
        if (v3_tuid_match(iid, v3_run_loop_iid)) {
            *obj = &self(s)->runLoop_;
            return V3_OK;
        }
#endif
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static v3_result V3_API queryLoop(void* s, const v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_run_loop_iid)) {
            *obj = s;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static v3_result V3_API resizeView(void* s, v3_plugin_view** view, v3_view_rect* rect) {
        if (view == nullptr || rect == nullptr) return V3_INVALID_ARG;
        return self(s)->resize_(view, rect->right - rect->left, rect->bottom - rect->top) ? V3_OK : V3_FALSE;
    }
    static v3_result V3_API registerHandler(void* s, v3_event_handler** handler, int fd) {
        if (handler == nullptr || fd < 0) return V3_INVALID_ARG;
        Vst3PlugFrame* f = ofLoop(s);
        v3_cpp_obj_ref(handler);
        const EditorLoop::Id id =
            f->loop_.addFd(fd, [handler, fd] { v3_cpp_obj(handler)->on_fd_is_set(handler, fd); });
        f->handlers_.emplace(handler, id);
        return V3_OK;
    }
    static v3_result V3_API unregisterHandler(void* s, v3_event_handler** handler) {
        Vst3PlugFrame* f = ofLoop(s);
        auto [first, last] = f->handlers_.equal_range(handler);
        if (first == last) return V3_INVALID_ARG;
        for (auto it = first; it != last; ++it) {
            f->loop_.removeFd(it->second);
            v3_cpp_obj_unref(handler);
        }
        f->handlers_.erase(first, last);
        return V3_OK;
    }
    static v3_result V3_API registerTimer(void* s, v3_timer_handler** handler, uint64_t ms) {
        if (handler == nullptr) return V3_INVALID_ARG;
        Vst3PlugFrame* f = ofLoop(s);
        v3_cpp_obj_ref(handler);
        const EditorLoop::Id id = f->loop_.addTimer(static_cast<uint32_t>(std::clamp<uint64_t>(ms, 1, 60000)),
                                                    [handler] { v3_cpp_obj(handler)->on_timer(handler); });
        f->timers_.emplace(handler, id);
        return V3_OK;
    }
    static v3_result V3_API unregisterTimer(void* s, v3_timer_handler** handler) {
        Vst3PlugFrame* f = ofLoop(s);
        auto [first, last] = f->timers_.equal_range(handler);
        if (first == last) return V3_INVALID_ARG;
        for (auto it = first; it != last; ++it) {
            f->loop_.removeTimer(it->second);
            v3_cpp_obj_unref(handler);
        }
        f->timers_.erase(first, last);
        return V3_OK;
    }

    EditorLoop& loop_;
    std::function<bool(v3_plugin_view**, int32_t, int32_t)> resize_;
    std::multimap<v3_timer_handler**, EditorLoop::Id> timers_;
    std::multimap<v3_event_handler**, EditorLoop::Id> handlers_;
};
inline constexpr Vst3PlugFrame::FrameTable Vst3PlugFrame::kFrameTable = {
    {queryFrame, oneReference, oneReference}, {resizeView}};
inline constexpr Vst3PlugFrame::LoopTable Vst3PlugFrame::kLoopTable = {
    {queryLoop, oneReference, oneReference},
    {registerHandler, unregisterHandler, registerTimer, unregisterTimer}};

// The plugin's editor as a host drives it: the controller's view, made by
// createView("editor"), given the host's frame, sized, scaled and attached
// to a window of the host's, then removed and released. Sizes are the
// view's own pixels (on Windows and Linux the host's pixels too).
class Vst3Editor {
public:
    // resize is where the view's requests to resize go (the frame's resizeView).
    Vst3Editor(v3_edit_controller** controller, EditorLoop& loop,
               std::function<bool(int32_t, int32_t)> resize)
        : frame_(loop, [this, resize = std::move(resize)](v3_plugin_view** view, int32_t w, int32_t h) {
              return view == view_ && resize(w, h);
          }) {
        if (controller == nullptr) return;
        view_ = v3_cpp_obj(controller)->create_view(controller, "editor");
        if (view_ != nullptr) v3_cpp_obj(view_)->set_frame(view_, frame_.frame());
    }
    // Removed when still attached, then released: the careful order.
    ~Vst3Editor() { release(); }
    Vst3Editor(const Vst3Editor&) = delete;
    Vst3Editor& operator=(const Vst3Editor&) = delete;

    bool ok() const { return view_ != nullptr; }
    bool attached() const { return attached_; }
    v3_plugin_view** view() const { return view_; }
    Vst3PlugFrame& frame() { return frame_; }

    bool supports(const char* platform) const {
        return v3_cpp_obj(view_)->is_platform_type_supported(view_, platform) == V3_OK;
    }
    // IPlugViewContentScaleSupport, before or after attaching.
    bool setScale(float factor) {
        v3_plugin_view_content_scale** scale = nullptr;
        if (v3_cpp_obj_query_interface(view_, v3_plugin_view_content_scale_iid, &scale) != V3_OK ||
            scale == nullptr)
            return false;
        const v3_result result = v3_cpp_obj(scale)->set_content_scale_factor(scale, factor);
        v3_cpp_obj_unref(scale);
        return result == V3_OK;
    }
    bool size(int32_t& width, int32_t& height) const {
        v3_view_rect rect{};
        if (v3_cpp_obj(view_)->get_size(view_, &rect) != V3_OK) return false;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        return true;
    }
    bool canResize() const { return v3_cpp_obj(view_)->can_resize(view_) == V3_TRUE; }
    // The nearest size the view takes to the one asked for.
    bool constrain(int32_t& width, int32_t& height) const {
        v3_view_rect rect{0, 0, width, height};
        if (v3_cpp_obj(view_)->check_size_constraint(view_, &rect) != V3_TRUE) return false;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        return true;
    }
    // Tells the view its window has this size now.
    bool setSize(int32_t width, int32_t height) {
        v3_view_rect rect{0, 0, width, height};
        return v3_cpp_obj(view_)->on_size(view_, &rect) == V3_OK;
    }
    bool attach(void* parent, const char* platform) {
        attached_ = v3_cpp_obj(view_)->attached(view_, parent, platform) == V3_OK;
        return attached_;
    }
    bool remove() {
        if (!attached_) return false;
        attached_ = false;
        return v3_cpp_obj(view_)->removed(view_) == V3_OK;
    }
    // The last reference; a view still attached is removed first.
    void release() {
        if (view_ == nullptr) return;
        remove();
        v3_cpp_obj_unref(view_);
        view_ = nullptr;
        // Whatever the view did not unregister, the host stops calling.
        frame_.dropAll();
    }

private:
    Vst3PlugFrame frame_;
    v3_plugin_view** view_ = nullptr;
    bool attached_ = false;
};

}  // namespace quorv::test
