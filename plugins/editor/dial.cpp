/*
 * Converts between a control's value and its knob travel by way of the control's row, and turns
 * drags and wheel notches into new travel or values. Values going in and coming out pass through
 * heldValue, so both directions agree on range, whole steps and NaN.
 */
#include "editor/dial.h"

#include <algorithm>
#include <cmath>

#include "core/controls.h"

namespace quorv::editor {

namespace {

// The validity test comes first because kParamRanges is indexed by engine parameters alone; other
// controls count as linear.
bool logarithmic(int32_t control) {
    return isValidParam(control) && kParamRanges[static_cast<std::size_t>(control)].logarithmic;
}

}  // namespace

float heldValue(int32_t control, float value) {
    const plugin::ControlRow row = plugin::controlRow(control);
    // Caught before the clamp, whose comparisons would let a NaN through.
    if (std::isnan(value)) return row.defaultValue;
    value = std::clamp(value, row.minValue, row.maxValue);
    return plugin::isIntegerControl(control) ? std::round(value) : value;
}

double travelOf(int32_t control, float value) {
    if (!plugin::isValidControl(control)) return 0.0;
    const plugin::ControlRow row = plugin::controlRow(control);
    const double v = heldValue(control, value), lo = row.minValue, hi = row.maxValue;
    if (hi <= lo) return 0.0;
    // Needs a minimum above zero. From 20 to 2000, a value of 200 gives log 10 / log 100 = 0.5.
    if (logarithmic(control)) return std::log(v / lo) / std::log(hi / lo);
    return (v - lo) / (hi - lo);
}

float valueAt(int32_t control, double travel) {
    if (!plugin::isValidControl(control)) return 0.0f;
    const plugin::ControlRow row = plugin::controlRow(control);
    travel = std::clamp(std::isnan(travel) ? 0.0 : travel, 0.0, 1.0);
    const double lo = row.minValue, hi = row.maxValue;
    const double v = logarithmic(control) ? lo * std::pow(hi / lo, travel) : lo + (hi - lo) * travel;
    return heldValue(control, static_cast<float>(v));
}

double draggedTravel(double startTravel, double pixelsUp, bool fine) {
    const double travel = startTravel + pixelsUp / kDragPixelsPerTravel * (fine ? kFineFactor : 1.0);
    return std::clamp(travel, 0.0, 1.0);
}

float wheeledValue(int32_t control, float value, double notches, bool fine) {
    if (!plugin::isValidControl(control) || std::isnan(notches)) return heldValue(control, value);
    if (plugin::isIntegerControl(control)) {
        // Rounds away from zero, so a touchpad's 0.3 notch still moves one step and 1.5 moves two.
        const double steps = notches > 0.0 ? std::ceil(notches) : std::floor(notches);
        return heldValue(control, static_cast<float>(std::round(heldValue(control, value)) + steps));
    }
    return valueAt(control, travelOf(control, value) + notches * kWheelTravel * (fine ? kFineFactor : 1.0));
}

}  // namespace quorv::editor
