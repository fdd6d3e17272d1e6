// editor_host: a plugin host that shows the VST3 or CLAP plugin's editor in
// a top-level window of its own, runs its event loop (and the run loop or
// timers the editor asks for), plays audio through the plugin in real time
// on a thread of its own, and is driven line by line from standard input,
// so that scripts can try the editor on a real X server (or under wine).
//
//   editor_host vst3|clap PATH [--open] [--scale S] [--audio on|silence|off]
//                              [--instances N] [--watch] [--title TEXT]
//   editor_host where ID       the control's knob and value at 100%, and ends
//
// PATH is the VST3 bundle's binary or the CLAP file. --open opens every
// instance's editor at the start, at scale S when given (set before the
// editor is attached, as a host on a scaled screen does). --watch prints
// what the VST3 controller tells its view. The process ends on `quit` or
// when standard input closes.
//
// Commands, one a line ("#N " in front addresses instance N, 1 by default):
//   open [S]        open the editor (at scale S, before attaching)
//   close           close it, in the order a careful host uses
//   set ID VALUE    a host automation change, in the control's own units
//   program N       VST3: the program parameter; CLAP: a preset loaded as state
//   scale S         a new content scale factor for the open editor
//   resize W H      the host resizes the editor's window
//   show | hide     CLAP: the gui extension's show and hide, as a host minimises
//   audio on|silence|off   a sine, silence, or no processing at all
//   size            the editor's size, as it says, and the host's window's
//   state           the plugin's saved state, one control a line
//   controls        the controls, with their ranges
//   where ID        the control's knob and value in the editor, when the editor says
//   shown ID V      the value as the editor writes it
//   destroy         the plugin destroyed while its editor stays open
//   new             a new plugin instance after destroy
//   cpu             the process's CPU time so far
//   wait MS         the next commands wait MS milliseconds, while the loop runs on
//   ping            answered with pong, once every earlier command is done
//   quit
// ID is a control's symbol (as the LV2 plugin names its port) or its index.
//
// Events, one a line, flushed ("#N " in front when there are several instances):
//   opened W H | closed | resize W H | request W H | scaled S W H | window XID
//   begin ID | value ID V | end ID      the editor's edits, as the host gets them
//   told ID V                           (--watch) the VST3 controller to its view
//   size W H WINDOW_W WINDOW_H | state ID V ... state end
//   control INDEX ID MIN MAX DEFAULT | at ID KNOB_X Y W H VALUE_X Y W H | shown ID TEXT
//   left timers N fds M                 what the plugin left registered with the host
//   cpu USER SYSTEM WALL | destroyed | restart | rescan | pong | error TEXT | quit
// First: the X and Windows headers below define names (None) it uses.
#include "editor/layout.h"
#include "editor/value_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "clap/clap_host.h"
#include "core/controls.h"
#include "editor/host_loop.h"
#include "editor/host_window.h"
#include "vst3/vst3_host.h"

namespace {

using namespace quorv::test;
namespace plugin = quorv::plugin;
using Clock = std::chrono::steady_clock;

constexpr double kSampleRate = 48000.0;
constexpr uint32_t kBlock = 256;
const auto kStart = Clock::now();

std::string format(const char* fmt, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    return text;
}

// One line of output, whole and flushed, so that a script reading the pipe
// sees each event as it happens.
void sayLine(const std::string& prefix, const std::string& line) {
    std::fprintf(stdout, "%s%s\n", prefix.c_str(), line.c_str());
    std::fflush(stdout);
}

std::string symbol(int32_t control) { return plugin::controlRow(control).symbol; }

int32_t controlFromId(const std::string& id) {
    for (int32_t c = 0; c < plugin::kControlCount; ++c)
        if (id == symbol(c)) return c;
    char* end = nullptr;
    const long index = std::strtol(id.c_str(), &end, 10);
    if (end != id.c_str() && *end == 0 && plugin::isValidControl(static_cast<int32_t>(index)))
        return static_cast<int32_t>(index);
    return -1;
}

// The control's knob and value in the editor, on the window's pixels at a
// scale: what a hand aims at to drag and to type.
std::string placeText(int32_t control, double scale) {
    const auto& place = quorv::editor::placeOf(control);
    if (place.control != control) return "none";
    const auto px = [scale](float v) { return static_cast<int>(std::lround(v * scale)); };
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d", px(place.dial.x), px(place.dial.y),
                  px(place.dial.w), px(place.dial.h), px(place.value.x), px(place.value.y), px(place.value.w),
                  px(place.value.h));
    return text;
}

enum class AudioMode { kOff, kSine, kSilence };

struct Options {
    std::string format, path, title = "Quorvanelith editor host";
    bool open = false, watch = false;
    double scale = 0.0;
    AudioMode audio = AudioMode::kOff;
    int instances = 1;
};

// What both formats share: the window, the audio thread, the host
// automation waiting for the next block, and the events waiting to be said.
class Session {
public:
    Session(int index, int count, HostDisplay& display, HostLoop& loop, const Options& options)
        : index_(index),
          display_(display),
          loop_(loop),
          options_(options),
          prefix_(count > 1 ? "#" + std::to_string(index) + " " : "") {}
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void say(const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        sayLine(prefix_, format(fmt, args));
        va_end(args);
    }
    // From any thread; said by the main thread in idle().
    void later(std::string line) {
        const std::lock_guard<std::mutex> lock(laterMutex_);
        laterLines_.push_back(std::move(line));
    }

    virtual bool ok() const = 0;
    virtual bool editorOpen() const = 0;
    virtual bool open(double scale) = 0;
    virtual void close() = 0;
    virtual void set(int32_t control, double value) = 0;
    virtual void program(int32_t index) = 0;
    virtual void scale(double factor) = 0;
    virtual void resize(int32_t width, int32_t height) = 0;
    virtual void show(bool) { say("error the format has no show or hide"); }
    // The editor's size as it says it now.
    virtual bool editorSize(int& width, int& height) = 0;
    void saySize() {
        int w = 0, h = 0, ww = 0, wh = 0;
        if (!editorSize(w, h)) return say("error not open");
        if (window_ != nullptr) window_->size(ww, wh);
        say("size %d %d %d %d", w, h, ww, wh);
    }
    virtual std::vector<char> state() = 0;
    virtual void destroy() = 0;
    virtual void renew() = 0;
    virtual void idle() { sayLater(); }
    // A parameter of the format's, by the control's symbol, or by its id.
    virtual std::string nameOf(uint32_t id) const = 0;
    // The content scale the editor was last given.
    double currentScale() const { return scale_; }

    void audio(AudioMode mode) {
        if (!ok()) return say("error no plugin");
        if (mode == AudioMode::kOff) return stopAudio();
        mode_ = mode;
        if (!audioThread_.joinable()) startAudio();
    }
    bool audioRunning() const { return audioThread_.joinable(); }

    void stopAudio() {
        if (!audioThread_.joinable()) return;
        running_ = false;
        audioThread_.join();
        deactivate();
    }

protected:
    void startAudio() {
        if (!activate()) return say("error cannot activate");
        running_ = true;
        audioThread_ = std::thread([this] { audioMain(); });
    }
    // Main thread, around the audio thread's life.
    virtual bool activate() = 0;
    virtual void deactivate() = 0;
    // Audio thread.
    virtual void beginProcessing() {}
    virtual void processBlock(float* const* in, float* const* out, uint32_t frames) = 0;
    virtual void endProcessing() {}

    // The window the editor lives in, made for the size it asks.
    bool makeWindow(int width, int height) {
        const std::string title =
            options_.instances > 1 ? options_.title + " " + std::to_string(index_) : options_.title;
        window_ = std::make_unique<HostWindow>(display_, title, width, height, 20 + 40 * (index_ - 1),
                                               20 + 40 * (index_ - 1));
        if (!window_->ok()) {
            window_.reset();
            return false;
        }
        say("window 0x%lx", window_->id());
        return true;
    }
    // The host's window to the size the editor has, and the line that says so.
    void fitWindow(int width, int height, const std::string& what) {
        if (window_ == nullptr) return;
        int w = 0, h = 0;
        window_->size(w, h);
        if (w != width || h != height) window_->resize(width, height);
        say("%s %d %d", what.c_str(), width, height);
    }
    static std::string scaled(double factor) {
        char text[64];
        std::snprintf(text, sizeof text, "scaled %g", factor);
        return text;
    }
    void sayLater() {
        std::deque<std::string> lines;
        {
            const std::lock_guard<std::mutex> lock(laterMutex_);
            lines.swap(laterLines_);
        }
        for (const std::string& line : lines) sayLine(prefix_, line);
    }

    const int index_;
    HostDisplay& display_;
    HostLoop& loop_;
    const Options& options_;
    std::unique_ptr<HostWindow> window_;
    std::mutex pendingMutex_;  // the host automation, between the main and the audio thread
    double scale_ = 1.0;

private:
    void audioMain() {
        std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        beginProcessing();
        const auto blockTime = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(kBlock) / kSampleRate));
        auto next = Clock::now();
        double phase = 0.0;
        while (running_) {
            const bool sine = mode_ == AudioMode::kSine;
            for (uint32_t i = 0; i < kBlock; ++i) {
                const float v = sine ? 0.25f * static_cast<float>(std::sin(phase)) : 0.0f;
                phase = std::fmod(phase + 2.0 * 3.14159265358979323846 * 440.0 / kSampleRate,
                                  2.0 * 3.14159265358979323846);
                left[i] = right[i] = v;
            }
            processBlock(in, out, kBlock);
            next += blockTime;
            // A host that fell behind (a stall, a slow machine) starts again from now.
            if (Clock::now() - next > std::chrono::milliseconds(100)) next = Clock::now();
            std::this_thread::sleep_until(next);
        }
        endProcessing();
    }

    const std::string prefix_;
    std::mutex laterMutex_;
    std::deque<std::string> laterLines_;
    std::thread audioThread_;
    std::atomic<bool> running_{false};
    std::atomic<AudioMode> mode_{AudioMode::kSine};
};

// ---------------------------------------------------------------------------

class Vst3Session final : public Session {
public:
    Vst3Session(const Vst3Library& library, int index, int count, HostDisplay& display, HostLoop& loop,
                const Options& options)
        : Session(index, count, display, loop, options), library_(library) {
        handler_.observe = [this](char what, v3_param_id id, double value) { edited(what, id, value); };
        renew();
    }
    ~Vst3Session() override {
        stopAudio();
        editor_.reset();
        window_.reset();
        instance_.reset();
    }

    bool ok() const override { return instance_ != nullptr; }
    bool editorOpen() const override { return editor_ != nullptr; }

    void renew() override {
        if (instance_ != nullptr) return say("error the plugin is there");
        instance_ = std::make_unique<Vst3Instance>(library_, kSampleRate, static_cast<int32_t>(kBlock));
        if (!instance_->ok()) {
            instance_.reset();
            return say("error cannot make the VST3 instance");
        }
        instance_->attach(handler_);
        for (const FormatParam& p : instance_->paramList())
            if (p.programChange) {
                programParam_ = p.id;
                programSteps_ = p.stepCount;
            }
    }

    bool open(double scale) override {
        if (editor_ != nullptr) return say("error already open"), false;
        if (instance_ == nullptr) return say("error no plugin"), false;
        editor_ = std::make_unique<Vst3Editor>(instance_->controller(), loop_,
                                               [this](int32_t w, int32_t h) { return requested(w, h); });
        if (!editor_->ok()) return fail("createView gave no view");
        if (!editor_->supports(kVst3Platform)) return fail("the view does not support the platform");
        if (scale > 0.0) {
            if (!editor_->setScale(static_cast<float>(scale))) say("error setContentScaleFactor refused");
            scale_ = scale;
        }
        int32_t w = 0, h = 0;
        if (!editor_->size(w, h) || w <= 0 || h <= 0) return fail("getSize gave no size");
        if (!makeWindow(w, h)) return fail("cannot make the window");
        if (!editor_->attach(window_->handle(), kVst3Platform)) return fail("attached failed");
        editor_->size(w, h);
        fitWindow(w, h, "opened");
        return true;
    }

    void close() override {
        if (editor_ == nullptr) return say("error not open");
        editor_->remove();
        // A view that is removed has no business with the host's run loop any more.
        const std::size_t timers = editor_->frame().timers(), handlers = editor_->frame().handlers();
        editor_.reset();
        window_.reset();
        if (timers + handlers > 0) say("left timers %zu fds %zu", timers, handlers);
        say("closed");
    }

    void set(int32_t control, double value) override {
        if (instance_ == nullptr) return say("error no plugin");
        const double normalised = instance_->normalised(control, value);
        // As a host plays automation: the controller hears of it, and the
        // processor takes it in its next block.
        v3_edit_controller** controller = instance_->controller();
        v3_cpp_obj(controller)->set_parameter_normalised(controller, instance_->paramId(control), normalised);
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.push_back({instance_->paramId(control), normalised});
    }

    void program(int32_t index) override {
        if (instance_ == nullptr) return say("error no plugin");
        if (programSteps_ <= 0 || index < 0 || index > programSteps_)
            return say("error no program %d", index);
        const double normalised = static_cast<double>(index) / programSteps_;
        v3_edit_controller** controller = instance_->controller();
        v3_cpp_obj(controller)->set_parameter_normalised(controller, programParam_, normalised);
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.push_back({programParam_, normalised});
    }

    void scale(double factor) override {
        if (editor_ == nullptr) return say("error not open");
        if (!editor_->setScale(static_cast<float>(factor))) return say("error setContentScaleFactor refused");
        scale_ = factor;
        int32_t w = 0, h = 0;
        editor_->size(w, h);
        fitWindow(w, h, scaled(factor));
    }

    void resize(int32_t width, int32_t height) override {
        if (editor_ == nullptr) return say("error not open");
        if (!editor_->canResize()) return say("error the view cannot be resized");
        editor_->constrain(width, height);
        window_->resize(width, height);
        editor_->setSize(width, height);
        say("resize %d %d", width, height);
    }

    std::vector<char> state() override {
        return instance_ != nullptr ? instance_->save() : std::vector<char>{};
    }

    bool editorSize(int& width, int& height) override {
        int32_t w = 0, h = 0;
        if (editor_ == nullptr || !editor_->size(w, h)) return false;
        width = w;
        height = h;
        return true;
    }

    void destroy() override {
        if (instance_ == nullptr) return say("error no plugin");
        stopAudio();
        instance_.reset();
        say("destroyed");
    }

    std::string nameOf(uint32_t id) const override {
        if (instance_ != nullptr) {
            for (int32_t c = 0; c < plugin::kControlCount; ++c)
                if (instance_->paramId(c) == id) return symbol(c);
            if (programSteps_ > 0 && id == programParam_) return "program";
        }
        return "id:" + std::to_string(id);
    }

private:
    bool fail(const char* why) {
        say("error %s", why);
        editor_.reset();
        window_.reset();
        return false;
    }
    // The view asks for a size (resizeView): the window takes it, then the view.
    bool requested(int32_t width, int32_t height) {
        later("request " + std::to_string(width) + " " + std::to_string(height));
        if (window_ == nullptr || width <= 0 || height <= 0) return false;
        window_->resize(width, height);
        editor_->setSize(width, height);
        later("resize " + std::to_string(width) + " " + std::to_string(height));
        return true;
    }
    // The component handler's calls, said in order; the edits go on to the
    // processor with its next block, as a host passes them.
    void edited(char what, v3_param_id id, double value) {
        int32_t control = -1;
        if (instance_ != nullptr)
            for (int32_t c = 0; c < plugin::kControlCount; ++c)
                if (instance_->paramId(c) == id) control = c;
        const std::string name = nameOf(id);
        switch (what) {
            case 'b':
                later("begin " + name);
                break;
            case 'e':
                later("end " + name);
                break;
            case 'r':
                later("restart");
                break;
            case 'p': {
                char line[160];
                const double plain =
                    instance_ != nullptr && control >= 0 ? instance_->plain(control, value) : value;
                std::snprintf(line, sizeof line, "value %s %.9g", name.c_str(), plain);
                later(line);
                const std::lock_guard<std::mutex> lock(pendingMutex_);
                pending_.push_back({id, value});
                break;
            }
            default:
                break;
        }
        handler_.edits.clear();
    }

    bool activate() override { return instance_ != nullptr && instance_->activate(); }
    void deactivate() override {
        if (instance_ != nullptr) instance_->deactivate();
    }
    void processBlock(float* const* in, float* const* out, uint32_t frames) override {
        {
            const std::lock_guard<std::mutex> lock(pendingMutex_);
            for (const auto& [id, normalised] : pending_) instance_->setById(id, normalised);
            pending_.clear();
        }
        instance_->run(in, out, static_cast<int32_t>(frames));
    }

    const Vst3Library& library_;
    Vst3ComponentHandler handler_;
    std::unique_ptr<Vst3Instance> instance_;
    std::unique_ptr<Vst3Editor> editor_;
    v3_param_id programParam_ = 0;
    int32_t programSteps_ = 0;
    std::vector<std::pair<v3_param_id, double>> pending_;
};

// ---------------------------------------------------------------------------

class ClapSession final : public Session {
public:
    ClapSession(const ClapLibrary& library, int index, int count, HostDisplay& display, HostLoop& loop,
                const Options& options)
        : Session(index, count, display, loop, options), library_(library) {
        renew();
    }
    ~ClapSession() override {
        stopAudio();
        editor_.reset();
        window_.reset();
        instance_.reset();
        host_.reset();
    }

    bool ok() const override { return instance_ != nullptr; }
    bool editorOpen() const override { return editor_ != nullptr; }

    void renew() override {
        if (instance_ != nullptr) return say("error the plugin is there");
        host_ = std::make_unique<ClapEditorHost>(loop_);
        host_->requestResize = [this](uint32_t w, uint32_t h) { return requested(w, h); };
        host_->requestFlush = [this] { flushWanted_ = true; };
        host_->requestCallback = [this] { callbackWanted_ = true; };
        host_->requestRestart = [this] { later("restart"); };
        host_->rescanned = [this] { later("rescan"); };
        host_->closed = [this](bool destroyed) {
            later(destroyed ? "closed by the plugin" : "hidden by the plugin");
        };
        instance_ = std::make_unique<ClapInstance>(library_, kSampleRate, kBlock, host_->host());
        if (!instance_->ok()) {
            instance_.reset();
            host_.reset();
            return say("error cannot make the CLAP instance");
        }
        host_->setPlugin(instance_->plugin());
        instance_->setOutput(recorder_.events());
    }

    bool open(double scale) override {
        if (editor_ != nullptr) return say("error already open"), false;
        if (instance_ == nullptr) return say("error no plugin"), false;
        editor_ = std::make_unique<ClapEditor>(instance_->plugin());
        if (!editor_->ok()) return fail("the plugin has no gui extension");
        if (!editor_->supports(kClapApi)) return fail("the gui does not support the window API");
        if (!editor_->create(kClapApi)) return fail("gui.create failed");
        if (scale > 0.0) {
            if (!editor_->setScale(scale)) say("error gui.set_scale refused");
            scale_ = scale;
        }
        uint32_t w = 0, h = 0;
        if (!editor_->size(w, h) || w == 0 || h == 0) return fail("gui.get_size gave no size");
        if (!makeWindow(static_cast<int>(w), static_cast<int>(h))) return fail("cannot make the window");
        if (!editor_->setParent(window_->handle())) return fail("gui.set_parent failed");
        editor_->size(w, h);
        if (!editor_->show()) say("error gui.show failed");
        fitWindow(static_cast<int>(w), static_cast<int>(h), "opened");
        return true;
    }

    void close() override {
        if (editor_ == nullptr) return say("error not open");
        editor_.reset();
        window_.reset();
        if (host_ != nullptr) {
            const std::size_t timers = host_->timers(), fds = host_->fds();
            if (timers + fds > 0) say("left timers %zu fds %zu", timers, fds);
            host_->dropAll();
        }
        say("closed");
    }

    void set(int32_t control, double value) override {
        if (instance_ == nullptr) return say("error no plugin");
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        pending_.push_back({control, value});
        // Not processing: the plugin takes it from a flush on this thread.
        if (!audioRunning()) flushWanted_ = true;
    }

    void program(int32_t index) override {
        if (instance_ == nullptr) return say("error no plugin");
        // CLAP has no programs: a host loads the preset as the plugin's own state.
        if (!instance_->load(frameworkState({}, std::to_string(index))))
            say("error the preset's state was refused");
    }

    void scale(double factor) override {
        if (editor_ == nullptr) return say("error not open");
        if (!editor_->setScale(factor)) return say("error gui.set_scale refused");
        scale_ = factor;
        uint32_t w = 0, h = 0;
        editor_->size(w, h);
        fitWindow(static_cast<int>(w), static_cast<int>(h), scaled(factor));
    }

    void resize(int32_t width, int32_t height) override {
        if (editor_ == nullptr) return say("error not open");
        if (!editor_->canResize()) return say("error the gui cannot be resized");
        uint32_t w = static_cast<uint32_t>(std::max(width, 1)),
                 h = static_cast<uint32_t>(std::max(height, 1));
        editor_->adjust(w, h);
        window_->resize(static_cast<int>(w), static_cast<int>(h));
        if (!editor_->setSize(w, h)) say("error gui.set_size refused");
        say("resize %u %u", w, h);
    }

    bool editorSize(int& width, int& height) override {
        uint32_t w = 0, h = 0;
        if (editor_ == nullptr || !editor_->created() || !editor_->size(w, h)) return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return true;
    }

    void show(bool visible) override {
        if (editor_ == nullptr) return say("error not open");
        if (!(visible ? editor_->show() : editor_->hide()))
            say(visible ? "error gui.show failed" : "error gui.hide failed");
    }

    std::vector<char> state() override {
        return instance_ != nullptr ? instance_->save() : std::vector<char>{};
    }

    void destroy() override {
        if (instance_ == nullptr) return say("error no plugin");
        stopAudio();
        instance_.reset();
        if (editor_ != nullptr) editor_->forget();
        const std::size_t timers = host_->timers(), fds = host_->fds();
        if (timers + fds > 0) say("left timers %zu fds %zu", timers, fds);
        host_.reset();
        say("destroyed");
    }

    std::string nameOf(uint32_t id) const override {
        const int32_t control = static_cast<int32_t>(id);
        return plugin::isValidControl(control) ? symbol(control) : "id:" + std::to_string(id);
    }

    void idle() override {
        if (instance_ != nullptr) {
            if (callbackWanted_.exchange(false)) instance_->plugin()->on_main_thread(instance_->plugin());
            if (flushWanted_.exchange(false) && !audioRunning()) {
                const std::lock_guard<std::mutex> lock(pendingMutex_);
                for (const auto& [control, value] : pending_) instance_->set(control, value);
                pending_.clear();
                instance_->flush();
            }
        }
        for (const ClapEventRecorder::Event& e : recorder_.take()) {
            const std::string name = nameOf(e.param);
            if (e.kind == ClapEventRecorder::Event::kBegin) say("begin %s", name.c_str());
            if (e.kind == ClapEventRecorder::Event::kEnd) say("end %s", name.c_str());
            if (e.kind == ClapEventRecorder::Event::kValue) say("value %s %.9g", name.c_str(), e.value);
        }
        Session::idle();
    }

private:
    bool fail(const char* why) {
        say("error %s", why);
        editor_.reset();
        window_.reset();
        return false;
    }
    bool requested(uint32_t width, uint32_t height) {
        later("request " + std::to_string(width) + " " + std::to_string(height));
        if (window_ == nullptr || width == 0 || height == 0) return false;
        window_->resize(static_cast<int>(width), static_cast<int>(height));
        later("resize " + std::to_string(width) + " " + std::to_string(height));
        return true;
    }

    bool activate() override {
        if (instance_ == nullptr) return false;
        const clap_plugin_t* p = instance_->plugin();
        return p->activate(p, kSampleRate, 1, kBlock);
    }
    void deactivate() override {
        if (instance_ == nullptr) return;
        const clap_plugin_t* p = instance_->plugin();
        p->deactivate(p);
    }
    void beginProcessing() override {
        host_->setAudioThread(std::this_thread::get_id());
        instance_->plugin()->start_processing(instance_->plugin());
    }
    void processBlock(float* const* in, float* const* out, uint32_t frames) override {
        {
            const std::lock_guard<std::mutex> lock(pendingMutex_);
            for (const auto& [control, value] : pending_) instance_->set(control, value);
            pending_.clear();
        }
        instance_->run(in, out, frames);
    }
    void endProcessing() override { instance_->plugin()->stop_processing(instance_->plugin()); }

    const ClapLibrary& library_;
    std::unique_ptr<ClapEditorHost> host_;
    std::unique_ptr<ClapInstance> instance_;
    std::unique_ptr<ClapEditor> editor_;
    ClapEventRecorder recorder_;
    std::atomic<bool> flushWanted_{false}, callbackWanted_{false};
    std::vector<std::pair<int32_t, double>> pending_;
};

// ---------------------------------------------------------------------------

void sayCpu() {
    double user = 0.0, system = 0.0;
#if defined(_WIN32)
    FILETIME created, exited, kernel, userTime;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &userTime)) {
        auto seconds = [](const FILETIME& t) {
            return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) *
                   1e-7;
        };
        user = seconds(userTime);
        system = seconds(kernel);
    }
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    user = static_cast<double>(usage.ru_utime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_utime.tv_usec);
    system = static_cast<double>(usage.ru_stime.tv_sec) + 1e-6 * static_cast<double>(usage.ru_stime.tv_usec);
#endif
    const double wall = std::chrono::duration<double>(Clock::now() - kStart).count();
    char line[128];
    std::snprintf(line, sizeof line, "cpu %.3f %.3f %.3f", user, system, wall);
    sayLine("", line);
}

// The saved state as the framework writes it: name and value pairs, each
// ended by a zero byte; said with the controls' symbols.
void sayState(Session& session, const std::vector<char>& bytes) {
    std::vector<std::string> words;
    std::string word;
    for (char c : bytes) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& name = words[i];
        if (name.rfind("__dpf_", 0) == 0 && name != kProgramKey) continue;
        std::string id = name == kProgramKey ? "program" : name;
        for (int32_t c = 0; c < plugin::kControlCount; ++c)
            if (name == Vst3Instance::controlName(c) || name == plugin::controlRow(c).name) id = symbol(c);
        std::replace(id.begin(), id.end(), ' ', '_');
        session.say("state %s %s", id.c_str(), words[i + 1].c_str());
        ++i;
    }
    session.say("state end");
}

class Host {
public:
    Host(const Options& options, HostDisplay& display) : options_(options), display_(display) {}

    bool load() {
        if (options_.format == "vst3") {
            vst3_ = std::make_unique<Vst3Library>(options_.path);
            if (!vst3_->ok()) return std::fprintf(stderr, "%s\n", vst3_->error().c_str()), false;
            if (options_.watch) vst3HostApplication().watch = [this](const Vst3Message& m) { watched(m); };
        } else if (options_.format == "clap") {
            clap_ = std::make_unique<ClapLibrary>(options_.path);
            if (!clap_->ok()) return std::fprintf(stderr, "%s\n", clap_->error().c_str()), false;
        } else {
            return std::fprintf(stderr, "the format is vst3 or clap, not %s\n", options_.format.c_str()),
                   false;
        }
        for (int i = 1; i <= options_.instances; ++i) {
            if (vst3_ != nullptr)
                sessions_.push_back(
                    std::make_unique<Vst3Session>(*vst3_, i, options_.instances, display_, loop_, options_));
            else
                sessions_.push_back(
                    std::make_unique<ClapSession>(*clap_, i, options_.instances, display_, loop_, options_));
            if (!sessions_.back()->ok()) return false;
        }
        for (auto& session : sessions_) {
            if (options_.audio != AudioMode::kOff) session->audio(options_.audio);
            if (options_.open) session->open(options_.scale);
        }
        return true;
    }

    // Sessions first, then the libraries, whatever state they were left in.
    void end() {
        for (auto& session : sessions_) session->stopAudio();
        sessions_.clear();
        vst3HostApplication().watch = nullptr;
        vst3_.reset();
        clap_.reset();
    }

    bool quitting() const { return quit_; }
    // Until when the commands after a wait wait, while the loop runs on.
    Clock::time_point resumeAt() const { return resumeAt_; }
    HostLoop& loop() { return loop_; }

    void idle() {
        for (auto& session : sessions_) session->idle();
    }

    void command(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) return;
        std::size_t index = 1;
        if (word[0] == '#') {
            index = static_cast<std::size_t>(std::atoi(word.c_str() + 1));
            if (!(in >> word)) return;
        }
        if (index < 1 || index > sessions_.size())
            return sayLine("", "error no instance " + std::to_string(index));
        Session& s = *sessions_[index - 1];
        if (word == "open") {
            double scale = 0.0;
            in >> scale;
            s.open(scale);
        } else if (word == "close") {
            s.close();
        } else if (word == "set") {
            std::string id;
            double value = 0.0;
            in >> id >> value;
            const int32_t control = controlFromId(id);
            if (control < 0 || in.fail()) return s.say("error set what? %s", line.c_str());
            s.set(control, value);
        } else if (word == "program") {
            int32_t program = -1;
            in >> program;
            s.program(program);
        } else if (word == "scale") {
            double factor = 0.0;
            in >> factor;
            if (!(factor > 0.0)) return s.say("error scale what?");
            s.scale(factor);
        } else if (word == "resize") {
            int32_t w = 0, h = 0;
            in >> w >> h;
            if (w <= 0 || h <= 0) return s.say("error resize to what?");
            s.resize(w, h);
        } else if (word == "show" || word == "hide") {
            s.show(word == "show");
        } else if (word == "audio") {
            std::string mode;
            in >> mode;
            if (mode == "on")
                s.audio(AudioMode::kSine);
            else if (mode == "silence")
                s.audio(AudioMode::kSilence);
            else if (mode == "off")
                s.audio(AudioMode::kOff);
            else
                s.say("error audio on, silence or off");
        } else if (word == "size") {
            s.saySize();
        } else if (word == "state") {
            if (!s.ok()) return s.say("error no plugin");
            sayState(s, s.state());
        } else if (word == "controls") {
            for (int32_t c = 0; c < plugin::kControlCount; ++c) {
                const plugin::ControlRow row = plugin::controlRow(c);
                s.say("control %d %s %.9g %.9g %.9g", c, row.symbol, row.minValue, row.maxValue,
                      row.defaultValue);
            }
        } else if (word == "where") {
            std::string id;
            in >> id;
            where(s, id);
        } else if (word == "shown") {
            std::string id;
            double value = 0.0;
            in >> id >> value;
            const int32_t control = controlFromId(id);
            if (control < 0) return s.say("error shown what? %s", id.c_str());
            s.say("shown %s %s", symbol(control).c_str(),
                  quorv::editor::valueText(control, static_cast<float>(value)).c_str());
        } else if (word == "destroy") {
            s.destroy();
        } else if (word == "new") {
            s.renew();
        } else if (word == "cpu") {
            sayCpu();
        } else if (word == "wait") {
            int ms = 0;
            in >> ms;
            resumeAt_ = Clock::now() + std::chrono::milliseconds(std::clamp(ms, 0, 60000));
        } else if (word == "ping") {
            sayLine("", "pong");
        } else if (word == "quit") {
            quit_ = true;
        } else {
            s.say("error unknown command %s", word.c_str());
        }
    }

private:
    // What the framework's controller tells its view (the messages it
    // addresses as target 2), in the first instance's names: the host's
    // application is one for all of them.
    void watched(const Vst3Message& message) {
        int64_t target = 0, rindex = 0;
        double value = 0.0;
        if (!message.attributes().integer("__dpf_msg_target__", target) || target != 2) return;
        if (message.id() != "parameter-set" || !message.attributes().integer("rindex", rindex) ||
            !message.attributes().real("value", value))
            return;
        char line[160];
        const std::string name =
            sessions_.empty() ? std::to_string(rindex) : sessions_[0]->nameOf(static_cast<uint32_t>(rindex));
        std::snprintf(line, sizeof line, "told %s %.9g", name.c_str(), value);
        sessions_.empty() ? sayLine("", line) : sessions_[0]->later(line);
    }

    void where(Session& s, const std::string& id) {
        const int32_t control = controlFromId(id);
        if (control < 0) return s.say("error where what? %s", id.c_str());
        s.say("at %s %s", symbol(control).c_str(), placeText(control, s.currentScale()).c_str());
    }

    const Options& options_;
    HostDisplay& display_;
    HostLoop loop_;
    std::unique_ptr<Vst3Library> vst3_;
    std::unique_ptr<ClapLibrary> clap_;
    std::vector<std::unique_ptr<Session>> sessions_;
    bool quit_ = false;
    Clock::time_point resumeAt_ = Clock::now();
};

// Standard input's lines, as they come, to the main thread. A thread of
// its own reads them on Windows, where a pipe cannot be waited on with the
// window messages; on Linux the main loop polls it.
class CommandInput {
public:
#if defined(_WIN32)
    CommandInput() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        std::thread([this] {
            char buffer[1024];
            while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) push(buffer);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                closed_ = true;
            }
            SetEvent(event_);
        }).detach();
    }
    HANDLE event() const { return event_; }
#else
    int fd() const { return closed_ ? -1 : 0; }
    // Reads what is there, without waiting for more.
    void readAvailable() {
        char buffer[4096];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) {
            if (!partial_.empty()) push(partial_ + "\n");
            partial_.clear();
            closed_ = true;
            return;
        }
        partial_.append(buffer, static_cast<std::size_t>(n));
        std::size_t at;
        while ((at = partial_.find('\n')) != std::string::npos) {
            push(partial_.substr(0, at + 1));
            partial_.erase(0, at + 1);
        }
    }
#endif
    bool closed() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return closed_ && lines_.empty();
    }
    std::vector<std::string> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out(lines_.begin(), lines_.end());
        lines_.clear();
        return out;
    }

private:
    void push(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
#if defined(_WIN32)
        SetEvent(event_);
#endif
    }
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool closed_ = false;
#if defined(_WIN32)
    HANDLE event_;
#else
    std::string partial_;
#endif
};

// Waits for the next thing to do: a window message or X event, a line of
// input, an fd of the plugin's, the next timer, or the end of a wait.
void wait(HostDisplay& display, HostLoop& loop, CommandInput& input, Clock::time_point resume) {
    int timeout = loop.msToNextTimer(50);
    if (resume != Clock::time_point::max())
        timeout = std::clamp(
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(resume - Clock::now()).count()), 0,
            timeout);
#if defined(_WIN32)
    HANDLE event = input.event();
    MsgWaitForMultipleObjects(1, &event, FALSE, static_cast<DWORD>(timeout), QS_ALLINPUT);
    display.pump();
#else
    std::vector<pollfd> fds;
    fds.push_back({display.fd(), POLLIN, 0});
    if (input.fd() >= 0) fds.push_back({input.fd(), POLLIN, 0});
    const std::vector<int> watched = loop.fds();
    for (int fd : watched) fds.push_back({fd, POLLIN, 0});
    // An X event already read into the connection's queue is not seen by poll.
    const int ready = XPending(display.display()) > 0 ? 0 : poll(fds.data(), fds.size(), timeout);
    display.pump();
    if (ready <= 0) return;
    std::size_t i = 1;
    if (input.fd() >= 0) {
        if (fds[i].revents != 0) input.readAvailable();
        ++i;
    }
    for (; i < fds.size(); ++i)
        if (fds[i].revents != 0) loop.fdReady(fds[i].fd);
#endif
}

int usage() {
    std::fprintf(
        stderr,
        "usage: editor_host vst3|clap PATH [--open] [--scale S] [--audio on|silence|off] [--instances N] "
        "[--watch] [--title TEXT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // editor_host where ID: the control's place at 100%, for a check that
    // plays an editor another host shows.
    if (argc == 3 && std::string(argv[1]) == "where") {
        const int32_t control = controlFromId(argv[2]);
        if (control < 0) return usage();
        std::printf("%s\n", placeText(control, 1.0).c_str());
        return 0;
    }
    if (argc < 3) return usage();
    Options options;
    options.format = argv[1];
    options.path = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--open")
            options.open = true;
        else if (a == "--watch")
            options.watch = true;
        else if (a == "--scale" && more)
            options.scale = std::atof(argv[++i]);
        else if (a == "--instances" && more)
            options.instances = std::max(1, std::atoi(argv[++i]));
        else if (a == "--title" && more)
            options.title = argv[++i];
        else if (a == "--audio" && more) {
            const std::string mode = argv[++i];
            options.audio = mode == "on"        ? AudioMode::kSine
                            : mode == "silence" ? AudioMode::kSilence
                                                : AudioMode::kOff;
        } else
            return usage();
    }

#if defined(_WIN32)
    // Lines end in \n alone, as the scripts reading them expect.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    HostDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "editor_host: no display (is DISPLAY set?)\n");
        return 1;
    }
    CommandInput input;
    Host host(options, display);
    if (!host.load()) {
        host.end();
        return 1;
    }
    std::deque<std::string> lines;
    while (!host.quitting() && !(input.closed() && lines.empty())) {
        wait(display, host.loop(), input, lines.empty() ? Clock::time_point::max() : host.resumeAt());
        for (std::string& line : input.take()) lines.push_back(std::move(line));
        while (!lines.empty() && !host.quitting() && Clock::now() >= host.resumeAt()) {
            host.command(lines.front());
            lines.pop_front();
            host.idle();
        }
        host.loop().runDueTimers();
        display.pump();
        host.idle();
    }
    host.end();
    display.pump();
    sayCpu();
    if (display.errors() > 0) sayLine("", "xerrors " + std::to_string(display.errors()));
    sayLine("", "quit");
    return 0;
}
