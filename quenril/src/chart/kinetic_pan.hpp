// The chart view's glide after a fast pan: a critically damped spring from the release offset
// towards the projected resting offset, stepped once per animation frame; and the pointer
// velocity from the last samples of the drag. Values, UI thread; times come from the window's
// monotonic clock (virtual in tests).
#pragma once

#include <cstddef>

namespace quenril {

struct KineticPan {
    float value = 0.0f;     // current offset in bars
    float velocity = 0.0f;  // bars per second
    float target = 0.0f;    // resting offset
    float stiffness = 18.0f;
    bool running = false;

    // A critically damped spring never passes its target. A stalled frame advances it by at
    // most 0.064 s, so a long pause cannot throw it far. Returns whether it still runs.
    bool step(float dt_seconds);
};

struct VelocitySample {
    double time = 0.0;  // seconds since the press
    double x = 0.0;
};

class VelocityTracker {
public:
    static constexpr std::size_t capacity = 8;

    explicit VelocityTracker(double window_seconds = 0.08) : window_(window_seconds) {}

    void clear() { count_ = 0; }
    // Drops samples older than the window before t and keeps the last 8.
    void push(double t, double x);
    // Pixels per second between the first and the last kept sample; 0 over a span of 0.1 ms or less.
    double velocity() const;
    std::size_t size() const { return count_; }

private:
    double window_;
    VelocitySample samples_[capacity];
    std::size_t count_ = 0;
};

}  // namespace quenril
