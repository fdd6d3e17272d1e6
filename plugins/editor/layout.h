// Where everything sits in the editor, in base-sized pixels (the window at
// 100%; the editor scales the whole of it): the sections in the order the
// chain runs through them, each control's knob and value, the bypass switch,
// the preset menu, the meters and the lamps. Drawing, the mouse and the
// tests all read it, so that what is drawn is what is hit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorv::editor {

inline constexpr float kBaseWidth = 960.0f;
inline constexpr float kBaseHeight = 520.0f;
// The window's size is kept between these, as a percentage of the base size.
inline constexpr int32_t kSmallestSizePercent = 100;
inline constexpr int32_t kLargestSizePercent = 300;

struct Rect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    float centreX() const { return x + w / 2.0f; }
    float centreY() const { return y + h / 2.0f; }
};

// A lamp that lights while the sound does something a knob cannot show.
enum class Lamp { None, StutterRepeating, DropoutRunning };

struct Section {
    std::string_view title;
    std::span<const int32_t> controls;
    Lamp lamp;
};

// The sections, in chain order; every control of the plugin core is in
// exactly one of them.
std::span<const Section> sections();

// A control's name as its section shows it: without the section's own name
// where it begins with it ("Amount" under "Stutter").
std::string_view shortName(const Section& section, int32_t control);

struct ControlPlace {
    int32_t control = -1;
    Rect cell;   // the control's whole area
    Rect name;   // its name, up to two lines
    Rect dial;   // the knob (or the switch), the square around it
    Rect value;  // its value, where a click opens typed entry
};

// Where a control sits; a control that is no control of the core has an
// empty place.
const ControlPlace& placeOf(int32_t control);
Rect sectionRect(std::size_t section);
Rect lampRect(Lamp lamp);

Rect presetButton();
inline constexpr std::size_t kPresetRows = 10;
Rect presetRow(std::size_t row);  // the open menu's rows, below the button
Rect presetMenu();                // all of them

struct MeterPlace {
    Rect bar;
    Rect label;
    Rect reading;  // the held peak, in figures
};
MeterPlace inputMeter();
MeterPlace outputMeter();
Rect meterArea();  // both meters, what a meter's change repaints
inline constexpr float kMeterFloorDb = -60.0f;
inline constexpr float kMeterTopDb = 6.0f;
// Where on a meter's bar a level lies, 0 at its floor and 1 at its top.
float meterTravel(float db);

// What lies under a point: a control's knob or value, the preset button or
// nothing. The open preset menu is the editor's to ask about first.
struct Hit {
    enum Kind { Nothing, Dial, Value, PresetButton } kind = Nothing;
    int32_t control = -1;
};
Hit hitAt(float x, float y);

}  // namespace quorv::editor
