/*
 * Advances a spring towards its resting offset and estimates pointer speed from recent samples.
 * The spring keeps its whole state in value and velocity, so each step continues from the last
 * one. The tracker keeps its samples in push order, which lets the speed be read from the two
 * ends.
 */
#include "quenril/src/chart/kinetic_pan.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

namespace {

constexpr float max_step_seconds = 0.064f;
constexpr float settled_distance = 0.01f;
constexpr float settled_velocity = 0.05f;

}  // namespace

bool KineticPan::step(float dt) {
    // With no usable time step nothing moves; only the running flag is refreshed.
    if (dt == 0.0f || std::isinf(dt) || std::isnan(dt)) {
        running = std::abs(value - target) > settled_distance || std::abs(velocity) > settled_velocity;
        return running;
    }
    dt = std::min(dt, max_step_seconds);
    const float k = stiffness;
    const float x = value - target;
    // The closed-form solution is (x + c * t) * exp(-k * t), so one long step lands where several
    // short ones would.
    const float c = velocity + k * x;
    const float e = std::exp(-k * dt);
    const float next_value = target + e * (x + c * dt);
    const float next_velocity = e * (c - k * (x + c * dt));
    // Both must be small, since a value crossing the target at speed has not settled.
    if (std::abs(next_value - target) <= settled_distance && std::abs(next_velocity) <= settled_velocity) {
        value = target;
        velocity = 0.0f;
        running = false;
    } else {
        value = next_value;
        velocity = next_velocity;
        running = true;
    }
    return running;
}

void VelocityTracker::push(double t, double x) {
    if (!std::isfinite(t) || !std::isfinite(x)) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (samples_[i].time >= t - window_) samples_[kept++] = samples_[i];
    }
    // Still full after the age filter, so the oldest sample makes room.
    if (kept == capacity) {
        std::copy(samples_ + 1, samples_ + capacity, samples_);
        --kept;
    }
    samples_[kept++] = {t, x};
    count_ = kept;
}

double VelocityTracker::velocity() const {
    if (count_ == 0) return 0.0;
    const VelocitySample& first = samples_[0];
    const VelocitySample& last = samples_[count_ - 1];
    const double span = last.time - first.time;
    return span > 0.0001 ? (last.x - first.x) / span : 0.0;
}

}  // namespace quenril
