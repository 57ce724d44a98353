// A window showing whatever element the test builds, under the dark theme colours.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"

namespace widgets_test {

namespace pui = platform::ui;

struct Host {
    std::function<pui::AnyElement()> build;
    pui::AnyElement render(pui::Window&, pui::Context<Host>&) { return build(); }
};

// An element built when it is laid out, from the window and App (for widgets that need them).
template <typename F>
struct Built {
    F build;
    pui::AnyElement render(pui::Window& window, pui::App& app) && { return pui::into_any_element(build(window, app)); }
};
template <typename F>
Built(F) -> Built<F>;

inline void use_dark_theme(pui::App& app) { app.set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark())); }

// A window whose first layer is a `Root` over a view built by `build(Context<V>&)`, after the
// library's start-up, drawn once.
template <typename V, typename F>
std::pair<pui::WindowId, pui::Entity<V>> open_in_root(pui::TestAppContext& cx, pui::WindowOptions options, F&& build) {
    quenril::init_component_library(cx.app());
    std::optional<pui::Entity<V>> view;
    auto id = cx.app().open_window(options, [&](pui::Window& window, pui::App& app) {
        view = app.new_entity<V>(std::forward<F>(build));
        return pui::AnyView(quenril::Root::make(pui::AnyView(*view), window, app));
    });
    cx.run_until_parked();
    return {*id, *view};
}

template <typename P>
std::vector<P> primitives_of(const pui::Scene& scene) {
    std::vector<P> out;
    for (const auto& p : scene.primitives())
        if (const auto* found = std::get_if<P>(&p)) out.push_back(*found);
    return out;
}

// The thumb of a vertical scrollbar laid along the right edge of `area`: the narrower quad painted
// in that 16 px track (the track itself fills it).
inline std::optional<pui::Quad> vertical_thumb_in(pui::TestAppContext& cx, pui::WindowId window, pui::Bounds<pui::Pixels> area) {
    for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
        if (q.bounds.origin.x >= area.right() - pui::px(16) && q.bounds.right() <= area.right() &&
            q.bounds.size.width < pui::px(16) && q.bounds.origin.y >= area.top() && q.bounds.bottom() <= area.bottom())
            return q;
    return std::nullopt;
}

// The box an element painted over its own bounds (none when it fills nothing and draws no border).
inline std::optional<pui::Quad> box_of(pui::TestAppContext& cx, pui::WindowId window, std::string_view path) {
    const pui::PaintedElement& e = cx.element_of(window, path);
    const auto& primitives = cx.scene(window).primitives();
    for (std::uint32_t i = e.primitives_begin; i < e.primitives_end; ++i)
        if (const auto* q = std::get_if<pui::Quad>(&primitives[i]); q && q->bounds == e.bounds) return *q;
    return std::nullopt;
}

// A wheel turn of `dy` px over the middle of an element, then the scrollbar thumb painted inside
// that element's bounds (none when no scrollbar shows there).
inline std::optional<pui::Quad> thumb_after_wheel(pui::TestAppContext& cx, pui::WindowId window, std::string_view path,
                                                  float dy) {
    const auto bounds = cx.bounds_of(window, path);
    cx.simulate_scroll_wheel(window, bounds.center(), {pui::ScrollDelta::Unit::Pixels, {0.0f, dy}});
    const pui::Hsla thumb = quenril::Theme::global(cx.app()).colors.scrollbar_thumb;
    for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
        if (q.background == thumb && bounds.contains(q.bounds.origin) && bounds.contains_inclusive(q.bounds.bottom_right()))
            return q;
    return std::nullopt;
}

// The colour of the first text an element painted.
inline pui::Hsla text_color_of(pui::TestAppContext& cx, pui::WindowId window, std::string_view path) {
    const pui::PaintedElement& e = cx.element_of(window, path);
    const auto& primitives = cx.scene(window).primitives();
    for (std::uint32_t i = e.primitives_begin; i < e.primitives_end; ++i)
        if (const auto* run = std::get_if<pui::GlyphRun>(&primitives[i])) return run->color;
    ADD_FAILURE() << "no text in " << path;
    return {};
}

}  // namespace widgets_test
