// The plugin's editor, in every format that shows one: the controls of the
// plugin core, section by section in the chain's order, each a knob with
// its name and its value (the bypass a switch), a menu of the factory
// presets, and meters and lamps for what the sound is doing.
//
// Playing it: a knob follows a vertical drag, finer under Shift, and the
// mouse wheel; a double-click sets its default; a click on a value opens
// typed entry (Enter takes it, Escape leaves the value as it was). Every
// change reaches the host as an edit gesture, begin, value, end, so that
// hosts record automation and undo it.
//
// It draws only when something it shows has changed: a value, the menu, a
// meter that has moved by as much as the eye could tell (at most 30 times a
// second, and only the meters' area), a lamp.
#include "DistrhoUI.hpp"
// The framework's own NanoVG and its framebuffers, compiled into its NanoVG
// source; here their declarations alone.
#include "src/nanovg/nanovg.h"
#include "src/nanovg/nanovg_gl_utils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "core/controls.h"
#include "dpf/factory_programs.h"
#include "editor/dial.h"
#include "editor/layout.h"
#include "editor/meter.h"
#include "editor/preset_choice.h"
#include "editor/readings.h"
#include "editor/value_text.h"
#include "dpf/editor_link.h"
#include "lv2/ports.h"

START_NAMESPACE_DISTRHO

namespace {

namespace qe = quorv::editor;
namespace qp = quorv::plugin;

// How the framework numbers what the editor shows. In the VST3 and CLAP
// plugins, a control's parameter is its number in the core. In the LV2 UI,
// a parameter is an LV2 port after the audio ones: the early controls, the
// latency, the readings, then the later controls.
#ifdef QUORVANELITH_LV2_UI
uint32_t indexOf(int32_t control) { return quorv::lv2::controlPort(control) - quorv::lv2::kFirstControl; }
int32_t controlOfIndex(uint32_t index) {
    return quorv::lv2::controlOfPort(index + quorv::lv2::kFirstControl);
}
constexpr uint32_t kInputPeakIndex = quorv::lv2::kInputPeakPort - quorv::lv2::kFirstControl;
constexpr uint32_t kOutputPeakIndex = quorv::lv2::kOutputPeakPort - quorv::lv2::kFirstControl;
constexpr uint32_t kStutterLampIndex = quorv::lv2::kStutterLampPort - quorv::lv2::kFirstControl;
constexpr uint32_t kDropoutLampIndex = quorv::lv2::kDropoutLampPort - quorv::lv2::kFirstControl;
#else
uint32_t indexOf(int32_t control) { return static_cast<uint32_t>(control); }
int32_t controlOfIndex(uint32_t index) {
    return index < static_cast<uint32_t>(qp::kControlCount) ? static_cast<int32_t>(index) : -1;
}
#endif

// The VST3 and CLAP plugins show the framework's bypass, 1 when bypassed, in
// the place of "Enabled"; the LV2 plugin shows "Enabled" itself.
// Their editor also sets its own size (the host's scale, the size kept with
// the session), which the framework asks of the host; an LV2 host sizes the
// window itself.
#ifdef QUORVANELITH_LV2_UI
constexpr bool kHostShowsBypass = false;
constexpr bool kResizesItself = false;
#else
constexpr bool kHostShowsBypass = true;
constexpr bool kResizesItself = true;
#endif
float fromHost(int32_t control, float value) {
    return control == qp::kEnabled && kHostShowsBypass ? 1.0f - value : value;
}
float toHost(int32_t control, float value) { return fromHost(control, value); }

constexpr double kDoubleClickSeconds = 0.4;
constexpr float kDoubleClickPixels = 6.0f;
constexpr double kMeterPeriodSeconds = 1.0 / 30.0;
constexpr double kWheelGestureSeconds = 0.3;
#if DISTRHO_PLUGIN_WANT_DIRECT_ACCESS
constexpr double kStoppedSeconds = 0.25;
#endif
constexpr std::size_t kLongestEntry = 24;

// Colours of a tape machine's panel: dark wood and brass.
const Color kBackground(28, 26, 24);
const Color kPanel(42, 39, 35);
const Color kTitle(230, 210, 170);
const Color kText(216, 204, 184);
const Color kDim(138, 128, 112);
const Color kKnob(62, 56, 50);
const Color kArc(232, 160, 80);
const Color kTrack(20, 18, 16);
const Color kStutterLit(255, 176, 64);
const Color kDropoutLit(255, 80, 64);

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Editor : public UI {
public:
    Editor()
        : UI(static_cast<uint>(qe::kBaseWidth), static_cast<uint>(qe::kBaseHeight)),
          presets_(quorv::dpf::factoryPrograms()) {
        loadSharedResources();
        for (int32_t c = 0; c < qp::kControlCount; ++c)
            values_[static_cast<std::size_t>(c)] = qp::controlRow(c).defaultValue;
        setGeometryConstraints(static_cast<uint>(qe::kBaseWidth), static_cast<uint>(qe::kBaseHeight), true,
                               false);
        // A host that draws at a scale has the editor at it from the start,
        // the size it asks the editor for before it makes its container.
        showAtPercent(percentOfScale(getScaleFactor()));
    }

    // A gesture the host was told of is ended, so that it does not wait on it.
    ~Editor() override {
        endWheel();
        endDrag();
        dropPanel();
    }

protected:
    // ---- what the host says ----

    void parameterChanged(uint32_t index, float value) override {
        const int32_t control = controlOfIndex(index);
        if (control >= 0) {
            const auto i = static_cast<std::size_t>(control);
            const float held = qe::heldValue(control, fromHost(control, value));
            if (held != values_[i]) {
                values_[i] = held;
                redraw();
            }
            return;
        }
#ifdef QUORVANELITH_LV2_UI
        switch (index) {
            case kInputPeakIndex:
                hostReadings_.inputPeak = linearOfDb(value);
                break;
            case kOutputPeakIndex:
                hostReadings_.outputPeak = linearOfDb(value);
                break;
            case kStutterLampIndex:
                hostReadings_.stutterRepeating = value > 0.5f;
                break;
            case kDropoutLampIndex:
                hostReadings_.dropoutRunning = value > 0.5f;
                break;
            default:
                break;
        }
#endif
    }

#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void programLoaded(uint32_t index) override {
        presets_.choose(index);
        redraw();
    }
#endif

#if DISTRHO_PLUGIN_WANT_STATE
    void stateChanged(const char* key, const char* value) override {
        if (std::string_view(key) != quorv::dpf::kEditorSizeKey || value == nullptr) return;
        int32_t percent = 0;
        const std::string_view text(value);
        if (std::from_chars(text.data(), text.data() + text.size(), percent).ec == std::errc{})
            showAtPercent(percent);
    }
#endif

    void uiScaleFactorChanged(double scaleFactor) override { showAtPercent(percentOfScale(scaleFactor)); }

    // The meters and lamps, at most 30 times a second, redrawn where they moved.
    void uiIdle() override {
        const double now = secondsNow();
        if (wheel_.control >= 0 && now - wheel_.seconds > kWheelGestureSeconds) endWheel();
        if (now - meteredAt_ < kMeterPeriodSeconds) return;
        meteredAt_ = now;
        qe::Readings readings = hostReadings_;
#if DISTRHO_PLUGIN_WANT_DIRECT_ACCESS
        if (!quorv::dpf::readingsOf(getPluginInstancePointer(), readings)) readings = {};
        // A plugin the host has stopped running plays nothing: its meters
        // fall and its lamps go out, as they would on silence.
        if (readings.runs != lastRuns_) {
            lastRuns_ = readings.runs;
            ranAt_ = now;
        } else if (now - ranAt_ > kStoppedSeconds) {
            readings = {};
        }
#endif
        inMeter_.feed(readings.inputPeak, now);
        outMeter_.feed(readings.outputPeak, now);
        if (inMeter_.looksDifferent(inShown_) || outMeter_.looksDifferent(outShown_))
            repaintArea(qe::meterArea());
        if (readings.stutterRepeating != stutterLit_) {
            stutterLit_ = readings.stutterRepeating;
            panelStale_ = true;
            repaintArea(qe::lampRect(qe::Lamp::StutterRepeating));
        }
        if (readings.dropoutRunning != dropoutLit_) {
            dropoutLit_ = readings.dropoutRunning;
            panelStale_ = true;
            repaintArea(qe::lampRect(qe::Lamp::DropoutRunning));
        }
    }

    // ---- drawing ----

    // Everything but the meters is kept in a picture of the window, drawn
    // anew only when something in it has changed: a frame that moves only
    // the meters copies it and draws them, which costs a fraction of
    // drawing every knob and every line of text again.
    void onNanoDisplay() override {
        const int width = static_cast<int>(getWidth()), height = static_cast<int>(getHeight());
        if (panel_ != nullptr && (width != panelWidth_ || height != panelHeight_)) dropPanel();
        if (panel_ == nullptr && width > 0 && height > 0) {
            panel_ = nvgluCreateFramebuffer(getContext(), width, height,
                                            NVG_IMAGE_FLIPY | NVG_IMAGE_PREMULTIPLIED);
            panelWidth_ = width;
            panelHeight_ = height;
            panelStale_ = true;
        }
        if (panel_ == nullptr) {
            drawPanel(width, height);
        } else {
            if (panelStale_) {
                // The frame the framework began is set aside (nothing is in
                // it yet) while the picture is drawn, and begun again after.
                NVGcontext* const vg = getContext();
                nvgEndFrame(vg);
                nvgluBindFramebuffer(panel_);
                glViewport(0, 0, width, height);
                glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                nvgBeginFrame(vg, static_cast<float>(width), static_cast<float>(height), 1.0f);
                drawPanel(width, height);
                nvgEndFrame(vg);
                nvgluBindFramebuffer(nullptr);
                glViewport(0, 0, width, height);
                nvgBeginFrame(vg, static_cast<float>(width), static_cast<float>(height), 1.0f);
                panelStale_ = false;
            }
            NVGcontext* const vg = getContext();
            const auto w = static_cast<float>(width), h = static_cast<float>(height);
            nvgBeginPath(vg);
            nvgRect(vg, 0, 0, w, h);
            nvgFillPaint(vg, nvgImagePattern(vg, 0, 0, w, h, 0, panel_->image, 1.0f));
            nvgFill(vg);
        }
        save();
        scale(scale_, scale_);
        drawMeters();
        if (menuOpen_) drawMenu();
        restore();
        inShown_ = inMeter_;
        outShown_ = outMeter_;
    }

    void drawPanel(int width, int height) {
        beginPath();
        rect(0, 0, static_cast<float>(width), static_cast<float>(height));
        fillColor(kBackground);
        fill();
        save();
        scale(scale_, scale_);
        drawHeader();
        for (std::size_t s = 0; s < qe::sections().size(); ++s) drawSection(s);
        restore();
    }

    void dropPanel() {
        if (panel_ != nullptr) nvgluDeleteFramebuffer(panel_);
        panel_ = nullptr;
    }

    // What the panel shows has changed.
    void redraw() {
        panelStale_ = true;
        repaint();
    }

    // ---- the mouse and the keyboard ----

    bool onMouse(const MouseEvent& ev) override {
        if (ev.button != 1) return false;
        const float x = static_cast<float>(ev.pos.getX()) / scale_,
                    y = static_cast<float>(ev.pos.getY()) / scale_;
        if (!ev.press) {
            endDrag();
            return true;
        }
        if (entryControl_ >= 0) {
            if (qe::placeOf(entryControl_).value.contains(x, y)) return true;
            closeEntry();
        }
        if (menuOpen_) {
            menuOpen_ = false;
            for (std::size_t row = 0; row < presets_.presets().size() && row < qe::kPresetRows; ++row)
                if (qe::presetRow(row).contains(x, y)) applyPreset(row);
            redraw();
            return true;
        }
        const qe::Hit hit = qe::hitAt(x, y);
        switch (hit.kind) {
            case qe::Hit::PresetButton:
                menuOpen_ = true;
                redraw();
                return true;
            case qe::Hit::Dial:
                pressDial(hit.control, x, y, ev.time, (ev.mod & kModifierShift) != 0);
                return true;
            case qe::Hit::Value:
                if (hit.control == qp::kEnabled) return true;
                entryControl_ = hit.control;
                entryText_.clear();
                redraw();
                return true;
            case qe::Hit::Nothing:
                break;
        }
        return false;
    }

    bool onMotion(const MotionEvent& ev) override {
        if (drag_.control < 0) return false;
        const float y = static_cast<float>(ev.pos.getY()) / scale_;
        const bool fine = (ev.mod & kModifierShift) != 0;
        // Shift pressed or let go in the middle of a drag changes the rate
        // from where the knob stands, without a jump.
        if (fine != drag_.fine) {
            drag_.travel = qe::draggedTravel(drag_.travel, drag_.y - y, drag_.fine);
            drag_.y = y;
            drag_.fine = fine;
        }
        dragTo(qe::valueAt(drag_.control, qe::draggedTravel(drag_.travel, drag_.y - y, fine)));
        return true;
    }

    bool onScroll(const ScrollEvent& ev) override {
        const float x = static_cast<float>(ev.pos.getX()) / scale_,
                    y = static_cast<float>(ev.pos.getY()) / scale_;
        const qe::Hit hit = qe::hitAt(x, y);
        if (hit.kind != qe::Hit::Dial || hit.control == qp::kEnabled || drag_.control >= 0) return false;
        const auto i = static_cast<std::size_t>(hit.control);
        const float value =
            qe::wheeledValue(hit.control, values_[i], ev.delta.getY(), (ev.mod & kModifierShift) != 0);
        if (value == values_[i]) return true;
        // A turn of the wheel is one gesture, however many notches it takes:
        // it ends once the wheel has rested a moment, or another control moves.
        if (wheel_.control != hit.control) {
            endWheel();
            editParameter(indexOf(hit.control), true);
            wheel_.control = hit.control;
        }
        wheel_.seconds = secondsNow();
        send(hit.control, value);
        return true;
    }

    bool onKeyboard(const KeyboardEvent& ev) override {
        if (entryControl_ < 0 || !ev.press) return false;
        if (ev.key == '\r' || ev.key == '\n') {
            if (const std::optional<float> value = qe::typedValue(entryControl_, entryText_))
                edit(entryControl_, *value);
            closeEntry();
        } else if (ev.key == kKeyEscape) {
            closeEntry();
        } else if (ev.key == kKeyBackspace && !entryText_.empty()) {
            entryText_.pop_back();
            redraw();
        }
        return true;
    }

    bool onCharacterInput(const CharacterInputEvent& ev) override {
        if (entryControl_ < 0) return false;
        if (ev.character >= 0x20 && ev.character < 0x7F && entryText_.size() < kLongestEntry) {
            entryText_.push_back(static_cast<char>(ev.character));
            redraw();
        }
        return true;
    }

    void onResize(const ResizeEvent& ev) override {
        UI::onResize(ev);
        const double byWidth = ev.size.getWidth() / static_cast<double>(qe::kBaseWidth);
        const double byHeight = ev.size.getHeight() / static_cast<double>(qe::kBaseHeight);
        scale_ = static_cast<float>(std::clamp(std::min(byWidth, byHeight), qe::kSmallestSizePercent / 100.0,
                                               qe::kLargestSizePercent / 100.0));
        // A size the editor asked for is already what the plugin keeps, and
        // the host's answer to it, when the host sets another (it may refuse
        // the one asked for), is no musician's choice either.
        if (askedWidth_ != 0) {
            if (ev.size.getWidth() != askedWidth_) askedWidth_ = 0;
            return;
        }
        const int32_t percent = percentOfScale(scale_);
        if (percent != keptPercent_) keepPercent(percent);
    }

private:
    struct Drag {
        int32_t control = -1;
        double travel = 0.0;  // where the knob stood when the drag (or its rate) started
        float y = 0.0f;       // and where the mouse was
        bool fine = false;
        bool begun = false;  // whether the host has been told of it
    };
    struct Wheel {
        int32_t control = -1;
        double seconds = 0.0;  // when the last notch came
    };
    struct Press {
        int32_t control = -1;
        double seconds = -1.0;
        float x = 0.0f, y = 0.0f;
    };

    static float linearOfDb(float db) { return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 0.0f; }

    static int32_t percentOfScale(double scale) {
        return std::clamp(static_cast<int32_t>(std::lround(100.0 * scale)), qe::kSmallestSizePercent,
                          qe::kLargestSizePercent);
    }

    static std::pair<uint, uint> sizeAt(int32_t percent) {
        percent = std::clamp(percent, qe::kSmallestSizePercent, qe::kLargestSizePercent);
        return {static_cast<uint>(std::lround(qe::kBaseWidth * static_cast<float>(percent) / 100.0f)),
                static_cast<uint>(std::lround(qe::kBaseHeight * static_cast<float>(percent) / 100.0f))};
    }

    // The window at a size the editor was asked for, which it then keeps. An
    // LV2 host sizes the window itself: the framework gives an LV2 UI no way
    // to ask it for another size once shown, and a window grown without the
    // host's knowing would be cut off by the host's container.
    void showAtPercent(int32_t percent) {
        if constexpr (!kResizesItself) return;
        percent = std::clamp(percent, qe::kSmallestSizePercent, qe::kLargestSizePercent);
        keptPercent_ = percent;
        const auto [width, height] = sizeAt(percent);
        if (getWidth() == width && getHeight() == height) return;
        askedWidth_ = width;
        setSize(width, height);
    }

    // A size the musician chose, kept where the format keeps the editor's own.
    void keepPercent(int32_t percent) {
        keptPercent_ = percent;
#if DISTRHO_PLUGIN_WANT_STATE
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(percent));
        setState(quorv::dpf::kEditorSizeKey, text);
#endif
    }

    void repaintArea(const qe::Rect& r) {
        const float x0 = std::floor(r.x * scale_), y0 = std::floor(r.y * scale_);
        const float x1 = std::ceil((r.x + r.w) * scale_), y1 = std::ceil((r.y + r.h) * scale_);
        repaint(Rectangle<uint>(static_cast<uint>(x0), static_cast<uint>(y0), static_cast<uint>(x1 - x0),
                                static_cast<uint>(y1 - y0)));
    }

    // A value sent to the host as it would move the knob itself.
    void send(int32_t control, float value) {
        const auto i = static_cast<std::size_t>(control);
        if (value == values_[i]) return;
        values_[i] = value;
        setParameterValue(indexOf(control), toHost(control, value));
        redraw();
    }
    // One whole gesture: the host records a single step.
    void edit(int32_t control, float value) {
        endWheel();
        editParameter(indexOf(control), true);
        send(control, value);
        editParameter(indexOf(control), false);
    }

    void pressDial(int32_t control, float x, float y, uint timeMs, bool fine) {
        const auto i = static_cast<std::size_t>(control);
        if (control == qp::kEnabled) {
            edit(control, values_[i] > 0.5f ? 0.0f : 1.0f);
            return;
        }
        const double seconds = timeMs / 1000.0;
        const bool again = press_.control == control && seconds - press_.seconds < kDoubleClickSeconds &&
                           std::abs(x - press_.x) < kDoubleClickPixels &&
                           std::abs(y - press_.y) < kDoubleClickPixels;
        if (again) {
            press_ = {};
            edit(control, qp::controlRow(control).defaultValue);
            return;
        }
        endWheel();
        press_ = {control, seconds, x, y};
        drag_ = {control, qe::travelOf(control, values_[i]), y, fine};
    }

    // A drag begins its gesture with its first move: a click that moves
    // nothing, the first of a double-click among them, is no edit.
    void dragTo(float value) {
        if (!drag_.begun) {
            if (value == values_[static_cast<std::size_t>(drag_.control)]) return;
            editParameter(indexOf(drag_.control), true);
            drag_.begun = true;
        }
        send(drag_.control, value);
    }

    void endDrag() {
        if (drag_.control >= 0 && drag_.begun) editParameter(indexOf(drag_.control), false);
        drag_ = {};
    }

    void endWheel() {
        if (wheel_.control >= 0) editParameter(indexOf(wheel_.control), false);
        wheel_ = {};
    }

    void closeEntry() {
        entryControl_ = -1;
        entryText_.clear();
        redraw();
    }

    // A preset sets the engine's parameters, each as one gesture; the seed and
    // the bypass stay, as a program change leaves them.
    void applyPreset(std::size_t preset) {
        const quorv::dpf::FactoryProgram& p = presets_.presets()[preset];
        for (int32_t c = 0; c < quorv::kParamCount; ++c)
            edit(c, qe::heldValue(c, p.values[static_cast<std::size_t>(c)]));
        presets_.choose(preset);
    }

    quorv::ParamSnapshot engineValues() const {
        quorv::ParamSnapshot v{};
        std::copy_n(values_.begin(), v.size(), v.begin());
        return v;
    }

    // ---- the pieces drawn, in base-sized pixels ----

    void label(const qe::Rect& r, const char* text, float size, const Color& colour, int align) {
        fontSize(size);
        fillColor(colour);
        textAlign(align);
        const float x = (align & ALIGN_CENTER) ? r.centreX() : (align & ALIGN_RIGHT) ? r.x + r.w : r.x;
        this->text(x, r.centreY(), text, nullptr);
    }

    void drawHeader() {
        label({16.0f, 10.0f, 170.0f, 28.0f}, DISTRHO_PLUGIN_NAME, 24.0f, kTitle, ALIGN_LEFT | ALIGN_MIDDLE);
        const qe::Rect b = qe::presetButton();
        beginPath();
        roundedRect(b.x, b.y, b.w, b.h, 4.0f);
        fillColor(kPanel);
        fill();
        const std::string shown = presets_.label(engineValues());
        label({b.x + 10.0f, b.y, b.w - 30.0f, b.h}, shown.c_str(), 14.0f, kText, ALIGN_LEFT | ALIGN_MIDDLE);
        beginPath();  // the menu's arrow
        moveTo(b.x + b.w - 20.0f, b.y + 11.0f);
        lineTo(b.x + b.w - 10.0f, b.y + 11.0f);
        lineTo(b.x + b.w - 15.0f, b.y + 17.0f);
        closePath();
        fillColor(kDim);
        fill();
        label({460.0f, 10.0f, 480.0f, 28.0f},
              "Drag, Shift-drag finer, wheel  -  double-click: default  -  click a value: type it", 11.0f,
              kDim, ALIGN_RIGHT | ALIGN_MIDDLE);
    }

    void drawSection(std::size_t index) {
        const qe::Section& section = qe::sections()[index];
        const qe::Rect r = qe::sectionRect(index);
        beginPath();
        roundedRect(r.x, r.y, r.w, r.h, 6.0f);
        fillColor(kPanel);
        fill();
        const std::string title(section.title);
        label({r.x + 10.0f, r.y + 2.0f, r.w - 20.0f, 20.0f}, title.c_str(), 13.0f, kTitle,
              ALIGN_LEFT | ALIGN_MIDDLE);
        if (section.lamp != qe::Lamp::None) drawLamp(section.lamp);
        for (const int32_t control : section.controls) {
            const qe::ControlPlace& place = qe::placeOf(control);
            const std::string name(control == qp::kEnabled ? "Bypass" : qe::shortName(section, control));
            fontSize(11.0f);
            fillColor(kText);
            textAlign(ALIGN_CENTER | ALIGN_BOTTOM);
            textLineHeight(1.0f);
            textBox(place.name.x, place.name.y + 12.0f, place.name.w, name.c_str(), nullptr);
            if (control == qp::kEnabled)
                drawSwitch(place);
            else
                drawKnob(place);
            drawValue(place);
        }
    }

    void drawLamp(qe::Lamp lamp) {
        const qe::Rect r = qe::lampRect(lamp);
        const bool lit = lamp == qe::Lamp::StutterRepeating ? stutterLit_ : dropoutLit_;
        beginPath();
        circle(r.centreX(), r.centreY(), r.w / 2.0f);
        fillColor(lit ? (lamp == qe::Lamp::StutterRepeating ? kStutterLit : kDropoutLit) : kTrack);
        fill();
        label({r.x - 80.0f, r.y - 2.0f, 74.0f, r.h + 4.0f},
              lamp == qe::Lamp::StutterRepeating ? "repeating" : "running", 10.0f, lit ? kText : kDim,
              ALIGN_RIGHT | ALIGN_MIDDLE);
    }

    void drawKnob(const qe::ControlPlace& place) {
        constexpr float kStart = 0.75f * std::numbers::pi_v<float>, kSweep = 1.5f * std::numbers::pi_v<float>;
        const qe::Rect d = place.dial;
        const float cx = d.centreX(), cy = d.centreY(), radius = d.w / 2.0f - 4.0f;
        const auto travel =
            static_cast<float>(qe::travelOf(place.control, values_[static_cast<std::size_t>(place.control)]));
        beginPath();
        arc(cx, cy, radius, kStart, kStart + kSweep, CW);
        strokeColor(kTrack);
        strokeWidth(4.0f);
        stroke();
        if (travel > 0.0f) {
            beginPath();
            arc(cx, cy, radius, kStart, kStart + kSweep * travel, CW);
            strokeColor(kArc);
            stroke();
        }
        beginPath();
        circle(cx, cy, radius - 6.0f);
        fillColor(kKnob);
        fill();
        const float angle = kStart + kSweep * travel;
        beginPath();
        moveTo(cx + std::cos(angle) * (radius - 16.0f), cy + std::sin(angle) * (radius - 16.0f));
        lineTo(cx + std::cos(angle) * (radius - 7.0f), cy + std::sin(angle) * (radius - 7.0f));
        strokeColor(kTitle);
        strokeWidth(2.5f);
        lineCap(ROUND);
        stroke();
    }

    void drawSwitch(const qe::ControlPlace& place) {
        const bool bypassed = values_[qp::kEnabled] < 0.5f;
        const qe::Rect d = place.dial;
        const qe::Rect track = {d.x + 4.0f, d.centreY() - 11.0f, d.w - 8.0f, 22.0f};
        beginPath();
        roundedRect(track.x, track.y, track.w, track.h, 11.0f);
        fillColor(bypassed ? kArc : kTrack);
        fill();
        beginPath();
        circle(bypassed ? track.x + track.w - 11.0f : track.x + 11.0f, track.centreY(), 8.0f);
        fillColor(kTitle);
        fill();
    }

    void drawValue(const qe::ControlPlace& place) {
        const auto i = static_cast<std::size_t>(place.control);
        if (place.control == entryControl_) {
            beginPath();
            roundedRect(place.value.x, place.value.y, place.value.w, place.value.h, 3.0f);
            fillColor(kTitle);
            fill();
            const std::string shown = entryText_ + "|";
            label(place.value, shown.c_str(), 12.0f, kBackground, ALIGN_CENTER | ALIGN_MIDDLE);
            return;
        }
        const std::string text = place.control == qp::kEnabled ? (values_[i] < 0.5f ? "bypassed" : "off")
                                                               : qe::valueText(place.control, values_[i]);
        label(place.value, text.c_str(), 12.0f, kText, ALIGN_CENTER | ALIGN_MIDDLE);
    }

    void drawMeter(const qe::MeterPlace& m, const char* name, const qe::PeakMeter& meter) {
        label(m.label, name, 12.0f, kText, ALIGN_LEFT | ALIGN_MIDDLE);
        beginPath();
        rect(m.bar.x, m.bar.y, m.bar.w, m.bar.h);
        fillColor(kTrack);
        fill();
        const float level = qe::meterTravel(meter.level());
        if (level > 0.0f) {
            beginPath();
            rect(m.bar.x, m.bar.y, m.bar.w * level, m.bar.h);
            fillPaint(
                linearGradient(m.bar.x, 0.0f, m.bar.x + m.bar.w, 0.0f, Color(110, 170, 90), kDropoutLit));
            fill();
        }
        const float held = qe::meterTravel(meter.held());
        if (held > 0.0f) {
            beginPath();
            rect(m.bar.x + m.bar.w * held - 1.0f, m.bar.y, 2.0f, m.bar.h);
            fillColor(kTitle);
            fill();
        }
        char figures[24];
        if (meter.held() > qe::kMeterFloorDb)
            std::snprintf(figures, sizeof figures, "%+.1f dB", static_cast<double>(meter.held()));
        else
            std::snprintf(figures, sizeof figures, "-inf dB");
        label(m.reading, figures, 12.0f, kText, ALIGN_RIGHT | ALIGN_MIDDLE);
    }

    void drawMeters() {
        const qe::Rect area = qe::meterArea();
        label({area.x, area.y - 26.0f, area.w, 18.0f}, "Peak level, dBFS", 13.0f, kTitle,
              ALIGN_LEFT | ALIGN_MIDDLE);
        drawMeter(qe::inputMeter(), "In", inMeter_);
        drawMeter(qe::outputMeter(), "Out", outMeter_);
        const qe::MeterPlace in = qe::inputMeter();
        for (const float db : {-60.0f, -48.0f, -36.0f, -24.0f, -12.0f, -6.0f, 0.0f, 6.0f}) {
            char tick[8];
            std::snprintf(tick, sizeof tick, "%.0f", static_cast<double>(db));
            const float x = in.bar.x + in.bar.w * qe::meterTravel(db);
            label({x - 15.0f, qe::outputMeter().bar.y + 18.0f, 30.0f, 14.0f}, tick, 10.0f, kDim,
                  ALIGN_CENTER | ALIGN_MIDDLE);
        }
    }

    void drawMenu() {
        const qe::Rect menu = qe::presetMenu();
        beginPath();
        rect(menu.x, menu.y, menu.w, menu.h);
        fillColor(kTrack);
        fill();
        for (std::size_t row = 0; row < presets_.presets().size() && row < qe::kPresetRows; ++row) {
            const qe::Rect r = qe::presetRow(row);
            if (presets_.chosen() == row) {
                beginPath();
                rect(r.x, r.y, r.w, r.h);
                fillColor(kKnob);
                fill();
            }
            label({r.x + 10.0f, r.y, r.w - 20.0f, r.h}, presets_.presets()[row].name, 13.0f, kText,
                  ALIGN_LEFT | ALIGN_MIDDLE);
        }
    }

    std::array<float, qp::kControlCount> values_{};
    qe::PresetChoice presets_;
    qe::Readings hostReadings_;
    qe::PeakMeter inMeter_, outMeter_, inShown_, outShown_;
    bool stutterLit_ = false, dropoutLit_ = false;
    double meteredAt_ = 0.0;
    NVGLUframebuffer* panel_ = nullptr;
    int panelWidth_ = 0, panelHeight_ = 0;
    bool panelStale_ = true;
#if DISTRHO_PLUGIN_WANT_DIRECT_ACCESS
    uint32_t lastRuns_ = 0;
    double ranAt_ = 0.0;
#endif
    Drag drag_;
    Wheel wheel_;
    Press press_;
    int32_t entryControl_ = -1;
    std::string entryText_;
    bool menuOpen_ = false;
    float scale_ = 1.0f;
    int32_t keptPercent_ = 0;
    uint askedWidth_ = 0;  // the width of a size asked for and not yet answered

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

}  // namespace

UI* createUI() { return new Editor(); }

END_NAMESPACE_DISTRHO
