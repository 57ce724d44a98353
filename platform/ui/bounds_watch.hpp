// A child laid out and painted as it is, with a callback told the bounds it is laid out at, at
// each prepaint before the child's own: for a caller that places its next frame by this one's
// geometry (the heights of blocks left unbuilt, where a row was painted).
#pragma once

#include "platform/ui/element.hpp"

#include <utility>

namespace platform::ui {

template <typename F>
class BoundsWatch final : public Element {
public:
    BoundsWatch(AnyElement child, F seen) : child_(std::move(child)), seen_(std::move(seen)) {}

    LayoutId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override {
        seen_(bounds);
        child_.prepaint(window, app);
    }
    void paint(Bounds<Pixels>, Window& window, App& app) override { child_.paint(window, app); }

private:
    AnyElement child_;
    F seen_;
};

// `seen(bounds)` is called with the bounds `child` is laid out at, each frame.
template <typename F>
AnyElement watch_bounds(AnyElement child, F seen) {
    return AnyElement::make<BoundsWatch<F>>(std::move(child), std::move(seen));
}

}  // namespace platform::ui
