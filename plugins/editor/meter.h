// A peak meter's needle as the eye follows it: up at once, down at a steady
// rate, with the loudest peak held a moment in figures. It changes only with
// what it is fed and the time, so that an editor redraws a meter only when
// the meter has moved.
#pragma once

#include <algorithm>
#include <cmath>

#include "editor/layout.h"

namespace quorv::editor {

class PeakMeter {
public:
    static constexpr double kFallDbPerSecond = 24.0;
    static constexpr double kHoldSeconds = 1.5;

    // A peak (as a linear sample magnitude) seen at time now, in seconds.
    void feed(float peak, double now) {
        const double db = peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -HUGE_VAL;
        const double fallen = level_ - kFallDbPerSecond * std::max(0.0, now - at_);
        level_ = std::max({db, fallen, static_cast<double>(kMeterFloorDb)});
        at_ = now;
        if (db >= hold_ || now - heldAt_ > kHoldSeconds) {
            hold_ = std::max(db, static_cast<double>(kMeterFloorDb));
            heldAt_ = now;
        }
    }
    // The needle, and the held peak, in dBFS; the floor where there is nothing.
    float level() const { return static_cast<float>(level_); }
    float held() const { return static_cast<float>(hold_); }

    // Whether what is shown differs from another reading by as much as the
    // eye could tell on a bar a few hundred pixels long, or in the figures.
    bool looksDifferent(const PeakMeter& other) const {
        return std::abs(level_ - other.level_) >= 0.25 || std::abs(hold_ - other.hold_) >= 0.05;
    }

private:
    double level_ = kMeterFloorDb;
    double at_ = 0.0;
    double hold_ = kMeterFloorDb;
    double heldAt_ = 0.0;
};

}  // namespace quorv::editor
