// Animations: element.with_animation(id, Animation{duration}, step), or the free form
// with_animation(element, id, animation, step) for any element.
//
// `step(E&&, float t) -> element` gets the eased progress t from 0 to 1. Progress is keyed by
// (global element id, animation id) and starts at the first frame that draws the element. A
// one-shot animation holds its end state; a repeating one starts over. A new animation id starts
// afresh, and so does an element that reappears after its keyed entry was dropped. Frames are
// requested only while an animation runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/ui/dispatcher.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/fwd.hpp"

namespace platform::ui {

namespace easing {
inline float linear(float t) { return t; }
inline float quadratic(float t) { return t * t; }
// Quadratic ease in and out.
inline float ease_in_out(float t) { return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f; }
inline float ease_out_quint(float t) { return 1.0f - std::pow(1.0f - t, 5.0f); }
// 0 → 1 → 0 over the period.
inline float pulsating_between_0_and_1(float t) { return 1.0f - std::abs(2.0f * t - 1.0f); }
}  // namespace easing

struct Animation {
    Duration duration{};
    bool oneshot = true;
    float (*easing)(float) = &easing::linear;

    explicit Animation(Duration d) : duration(d) {}
    Animation&& repeat() && {
        oneshot = false;
        return std::move(*this);
    }
    Animation&& with_easing(float (*f)(float)) && {
        easing = f;
        return std::move(*this);
    }
    // Progress at `elapsed`, eased; `done` when a one-shot animation has ended.
    float progress(Duration elapsed, bool& done) const {
        float t = duration.count() > 0 ? static_cast<float>(elapsed.count()) / static_cast<float>(duration.count()) : 1.0f;
        done = false;
        if (oneshot) {
            if (t >= 1.0f) {
                t = 1.0f;
                done = true;
            }
        } else {
            t = t - std::floor(t);
        }
        return easing(std::clamp(t, 0.0f, 1.0f));
    }
};

template <typename E, typename F>
class AnimationElement final : public Element {
public:
    AnimationElement(E element, ElementId id, Animation animation, F step)
        : element_(std::move(element)), id_(std::move(id)), animation_(animation), step_(std::move(step)) {}
    const ElementId* element_id() const override { return &id_; }

    LayoutId request_layout(Window& window, App& app) override { return layout(window, app); }
    void prepaint(Bounds<Pixels>, Window& window, App& app) override { child_.prepaint(window, app); }
    void paint(Bounds<Pixels>, Window& window, App& app) override { child_.paint(window, app); }

private:
    // The start is kept as this element's own keyed state, one type per animation element.
    struct Start {
        TimePoint at;
    };
    // A template on the window, so that this header needs only the window's declaration: the
    // body is compiled where an animation is made, which includes window.hpp.
    template <typename W>
    LayoutId layout(W& window, App& app) {
        const TimePoint now = window.now();
        auto start = window.template current_element_state<Start>([now] { return Start{now}; });
        bool done = false;
        float t = animation_.progress(now - start->at, done);
        child_ = into_any_element(step_(std::move(*element_), t));
        element_.reset();
        if (!done) window.request_animation_frame();
        return child_.request_layout(window, app);
    }

    std::optional<E> element_;
    ElementId id_;
    Animation animation_;
    F step_;
    AnyElement child_;
};

// Gives an element `.with_animation(id, animation, step)`.
template <typename Self>
struct AnimationMethods {
    template <typename F>
    AnimationElement<Self, F> with_animation(ElementId id, Animation animation, F step) && {
        return AnimationElement<Self, F>(std::move(static_cast<Self&>(*this)), std::move(id), animation, std::move(step));
    }
};

template <typename E, typename F>
AnimationElement<std::remove_cvref_t<E>, F> with_animation(E&& element, ElementId id, Animation animation, F step) {
    return AnimationElement<std::remove_cvref_t<E>, F>(std::forward<E>(element), std::move(id), animation, std::move(step));
}

}  // namespace platform::ui
