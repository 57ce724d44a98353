// Overlays: deferred(child) and anchored().
//
// deferred(child).priority(n): the child takes its place in the layout, but it is prepainted and
// painted after the whole main tree, in ascending priority (ties in tree order), with the
// window's content mask and opacity, so its hitboxes lie above everything painted earlier. Its
// element ids, text style, key contexts and focus path are those of the place where it was built.
//
// anchored(): lays its children out at their own content size and places them at a position
// (default: where the layout put the anchored element) by an attach corner, plus an offset. With
// `snap_to_window_with_margin(m)`, they are moved into the window, `m` from its edges; content
// larger than the window is pinned at the top/left margin.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/fwd.hpp"

namespace platform::ui {

class Deferred final : public Element {
public:
    explicit Deferred(AnyElement child) : child_(std::move(child)) {}
    Deferred&& priority(int p) && {
        priority_ = p;
        return std::move(*this);
    }
    LayoutId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

private:
    AnyElement child_;
    int priority_ = 0;
    std::optional<std::size_t> slot_;
};

template <IntoElement C>
Deferred deferred(C&& child) {
    return Deferred(into_any_element(std::forward<C>(child)));
}

class Anchored final : public Element {
public:
    Anchored&& position(Point<Pixels> p) && {
        position_ = p;
        return std::move(*this);
    }
    Anchored&& anchor(Corner c) && {
        anchor_ = c;
        return std::move(*this);
    }
    Anchored&& offset(Point<Pixels> o) && {
        offset_ = o;
        return std::move(*this);
    }
    Anchored&& snap_to_window_with_margin(Pixels margin) && {
        snap_margin_ = margin;
        return std::move(*this);
    }
    Anchored&& snap_to_window() && {
        snap_margin_ = px(0);
        return std::move(*this);
    }
    template <IntoElement C>
    Anchored&& child(C&& c) && {
        children_.push_back(into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

    // Where content of `size` goes for an anchor at `at` inside a window of `window_size`.
    static Point<Pixels> place(Point<Pixels> at, Corner anchor, Point<Pixels> offset, Size<Pixels> size, Size<Pixels> window_size,
                               std::optional<Pixels> snap_margin);

private:
    std::vector<AnyElement> children_;
    std::optional<Point<Pixels>> position_;
    Corner anchor_ = Corner::TopLeft;
    Point<Pixels> offset_{};
    std::optional<Pixels> snap_margin_;
    std::vector<Point<Pixels>> shifts_;
};

inline Anchored anchored() { return Anchored{}; }

}  // namespace platform::ui
