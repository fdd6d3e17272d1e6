// A control's way from the value it has to a new one: a fixed number of
// frames, eased in and out, so that a knob turned in one jump is heard as a
// short sweep rather than a step. It counts frames, not calls, so the way
// is the same whatever the host's block size.
#pragma once

#include <cstdint>

namespace quorv::plugin {

class Glide {
public:
    // At value, at rest.
    void jump(float value) {
        from_ = to_ = value_ = value;
        elapsed_ = length_ = 0;
        perFrame_ = 0.0f;
    }

    // From the value it has now to target, over frames (> 0) frames; a
    // glide still under way sets out again from where it is.
    void start(float target, int32_t frames) {
        from_ = value_;
        to_ = target;
        elapsed_ = 0;
        length_ = frames;
        perFrame_ = 1.0f / static_cast<float>(frames);  // once, so that a frame's step divides nothing
    }

    bool moving() const { return elapsed_ < length_; }
    float target() const { return to_; }
    float value() const { return value_; }

    // The value frames later. The end of the way is the target itself,
    // not the last point of the curve, so that a control at rest holds
    // exactly the value it was given.
    float advance(int32_t frames) {
        if (!moving()) return value_;
        elapsed_ = frames < length_ - elapsed_ ? elapsed_ + frames : length_;
        if (elapsed_ == length_) return value_ = to_;
        const float x = static_cast<float>(elapsed_) * perFrame_;
        // Smoothstep: no corner where the way starts or ends, whose edge a
        // high-passed ear hears as a tick.
        const float eased = x * x * (3.0f - (x + x));
        return value_ = from_ + (to_ - from_) * eased;
    }

private:
    float from_ = 0.0f;
    float to_ = 0.0f;
    float value_ = 0.0f;
    int32_t elapsed_ = 0;
    int32_t length_ = 0;
    float perFrame_ = 0.0f;  // the share of the way one frame covers
};

}  // namespace quorv::plugin
