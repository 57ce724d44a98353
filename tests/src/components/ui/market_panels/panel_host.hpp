// A test window showing one market panel on the dark theme, with helpers to read the scene and
// to let the virtual clock run while the panel's feeds fill on the real runtime.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "tests/support/gateway_fixture.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace market_test {

namespace pui = platform::ui;
using namespace std::chrono_literals;

struct PanelHost {
    pui::TestAppContext cx;
    pui::WindowId window{};

    PanelHost() { cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark())); }

    template <typename V, typename F>
    pui::Entity<V> open(float width, float height, F&& build) {
        auto [w, view] = cx.open_window<V>({pui::px(width), pui::px(height)}, std::forward<F>(build));
        window = w;
        return view;
    }
    void resize(float width, float height) {
        cx.platform_window(window).resize({pui::px(width), pui::px(height)});
        cx.run_until_parked();
    }
    bool shows(std::string_view id) {
        for (const auto& e : cx.scene(window).elements())
            if (e.id.display_string() == id) return true;
        return false;
    }
    std::string text(std::string_view id) { return cx.text_of(window, id); }
    // Steps the virtual clock by `step` until `condition` holds (real time passes too, for the
    // runtime's tasks); false when it never did.
    template <typename C>
    bool pump_until(C condition, std::chrono::milliseconds limit = 5000ms, pui::Duration step = 100ms) {
        return orvane::data::testing::gateway::eventually(
            [&] {
                cx.advance_clock(step);
                return condition();
            },
            limit);
    }
};

}  // namespace market_test
