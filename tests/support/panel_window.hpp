// A window in the dark theme showing one panel view, for the panels' scene tests, and a wait for
// work the panels hand to the runtime.
#pragma once

#include "platform/ui/test_platform.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::testing {

struct PanelHost {
    std::optional<platform::ui::AnyView> panel;
    platform::ui::AnyElement render(platform::ui::Window&, platform::ui::Context<PanelHost>&) {
        auto root = platform::ui::div().size_full();
        if (panel) root.child(*panel);
        return platform::ui::into_any_element(std::move(root));
    }
};

// `make(App&)` builds the panel inside a window of `width` x `height`.
template <typename Make>
platform::ui::WindowId open_panel_window(platform::ui::TestAppContext& cx, float width, float height, Make make) {
    cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    auto [window, host] = cx.open_window<PanelHost>(
        {platform::ui::px(width), platform::ui::px(height)},
        [&](platform::ui::Context<PanelHost>& hcx) { return PanelHost{platform::ui::AnyView(make(hcx.app()))}; });
    cx.run_until_parked();
    return window;
}

// Takes the panel out of the window opened by `open_panel_window`, which drops it.
inline void drop_panel(platform::ui::TestAppContext& cx, platform::ui::WindowId window) {
    auto host = cx.window(window).root_view().downcast<PanelHost>();
    host->update(cx.app(), [](PanelHost& h, platform::ui::Context<PanelHost>& hcx) {
        h.panel.reset();
        hcx.notify();
    });
    cx.run_until_parked();
}

// How many elements of the last frame carry the id `id`.
inline int count_named(platform::ui::TestAppContext& cx, platform::ui::WindowId window, std::string_view id) {
    int n = 0;
    for (const auto& e : cx.scene(window).elements()) n += e.id.name() == id;
    return n;
}
inline bool shows(platform::ui::TestAppContext& cx, platform::ui::WindowId window, std::string_view id) {
    return count_named(cx, window, id) > 0;
}

// The colour of the first primitive of type P that element `id` draws ("#rrggbb"), read by
// `color_of`; empty when it draws none.
template <typename P, typename ColorOf>
std::string first_color(platform::ui::TestAppContext& cx, platform::ui::WindowId window, std::string_view id, ColorOf color_of) {
    const auto& element = cx.element_of(window, id);
    const auto& primitives = cx.scene(window).primitives();
    for (auto i = element.primitives_begin; i < element.primitives_end; ++i)
        if (const auto* p = std::get_if<P>(&primitives[i])) return platform::ui::color_hex(color_of(*p));
    return {};
}
inline std::string text_color_of(platform::ui::TestAppContext& cx, platform::ui::WindowId window, std::string_view id) {
    return first_color<platform::ui::GlyphRun>(cx, window, id, [](const auto& run) { return run.color; });
}

// Runs the UI thread's work until `condition` holds (answers from the runtime arrive there).
template <typename F>
bool settle(platform::ui::TestAppContext& cx, F condition) {
    return platform::ui::eventually([&] {
        cx.run_until_parked();
        return condition();
    });
}

}  // namespace orvane::testing
