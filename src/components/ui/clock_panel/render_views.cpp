// The clock pane for tools/render-view, at a fixed instant.
#include "platform/time/time.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/clock_panel/clock_panel.hpp"

namespace {

using namespace platform::ui;

struct ClockSample {
    Entity<orvane::ui::ClockPanel> panel;
    AnyElement render(Window&, Context<ClockSample>&) { return into_any_element(div().size_full().child(panel)); }
};

WindowId open_clock(TestAppContext& cx, Size<Pixels> size) {
    cx.set_wall_clock_ms(platform::time::from_civil_utc({2026, 3, 7, 14, 5, 9, 0}));
    return quenril::open_in_root<ClockSample>(cx, size,
                                              [&](Context<ClockSample>& scx) {
                                                  return ClockSample{orvane::ui::create_clock_panel(
                                                      scx, "America/New_York", size.width.value, size.height.value)};
                                              })
        .first;
}

const bool clock_panel_views = quenril::register_views({
    {"clock", {px(320), px(200)}, open_clock},
    // One row in a small pane of a crowded dashboard: the texts beside the time give way.
    {"clock-narrow-row", {px(200), px(90)}, open_clock},
    // A row too narrow for the time's seconds: it reads "09:05", whole, never cut at its edges.
    {"clock-slim-row", {px(140), px(90)}, open_clock},
    // A row too narrow for "09:05" at its size: the time shrinks to fit, the first thing shown.
    {"clock-tiny-row", {px(100), px(90)}, open_clock},
    // A stacked pane too narrow for its date and zone rows whole: each keeps the text that fits.
    {"clock-slim-stack", {px(80), px(200)}, open_clock},
});

}  // namespace
