// How a knob turns: where on its travel a value lies, and the value a drag
// or a turn of the mouse wheel leads to. The travel follows the control's
// range, on a logarithmic scale where the control is heard on one, so that
// a frequency or a time moves evenly by ear.
#pragma once

#include <cstdint>

namespace quorv::editor {

// Knob travel (0 at the range's start, 1 at its end) of a value, and back.
double travelOf(int32_t control, float value);
float valueAt(int32_t control, double travel);

// Base-sized pixels of vertical drag over the whole travel; a held Shift
// makes every pixel count a tenth as much.
inline constexpr double kDragPixelsPerTravel = 250.0;
inline constexpr double kFineFactor = 0.1;
// A wheel notch moves the travel this much, a tenth of it with Shift; a
// stepped control moves by one step whatever the notch.
inline constexpr double kWheelTravel = 0.02;

// The value a drag that started at startTravel has reached after pixelsUp
// base-sized pixels (downwards is negative). The drag keeps its own travel,
// so that a stepped control rounds only what it shows and sends.
double draggedTravel(double startTravel, double pixelsUp, bool fine);
float wheeledValue(int32_t control, float value, double notches, bool fine);

// The value as the control takes it: within its range, whole where it steps.
float heldValue(int32_t control, float value);

}  // namespace quorv::editor
