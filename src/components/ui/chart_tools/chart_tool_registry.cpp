/*
 * Opens, tracks and closes the chart tool windows, and builds the header, root and body they are
 * made from. A request enters through `open_window`, which sweeps out entries of closed windows,
 * then either activates the live window for the key or marks the key as opening and spawns a task.
 * The task creates the view and trades the mark for a window entry, or drops the mark on failure.
 * Both maps live in an App global created by the first request. An entry can outlast its window,
 * so ids are checked against the app's window list before they are used.
 */
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"

#include "platform/log/log.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/app_icon.hpp"
#include "src/components/ui/chart_tools/color_window.hpp"
#include "src/components/ui/chart_tools/indicator_window.hpp"

#include <algorithm>
#include <functional>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

constexpr std::string_view kChartToolRegistryLog = "orvane::components::ui::chart_tools";

// The indicator window may be resized down to 360 x 400; the colour window keeps the fixed size
// from `tool_window_size`, since its picker is laid out at a fixed width.
pui::WindowOptions tool_window_options(ChartToolKind kind, pui::Bounds<pui::Pixels> bounds) {
    pui::WindowOptions options;
    options.bounds = bounds;
    options.titlebar = pui::TitlebarOptions{std::nullopt, true, pui::Point<pui::Pixels>{pui::px(9), pui::px(9)}};
    options.decorations = pui::WindowDecorations::Client;
    options.kind = pui::WindowKind::Floating;
    options.app_id = "orvane";
    const auto icon = app_icon();
    options.icon_png.assign(icon.begin(), icon.end());
    options.focus = options.show = options.is_movable = true;
    options.is_minimizable = false;
    options.is_resizable = kind == ChartToolKind::Indicators;
    if (kind == ChartToolKind::Indicators) options.min_size = pui::Size<pui::Pixels>{pui::px(360), pui::px(400)};
    options.background = pui::WindowBackgroundAppearance::Opaque;
    return options;
}

// The colour window's 240 px must hold the picker's 208 px controls and its 12 px of padding on
// either side, 232 px together, so change these widths together.
pui::Size<pui::Pixels> tool_window_size(ChartToolKind kind) {
    return kind == ChartToolKind::DrawingColor ? pui::Size<pui::Pixels>{pui::px(240), pui::px(340)}
                                               : pui::Size<pui::Pixels>{pui::px(440), pui::px(600)};
}

// Parameters are taken by value because the coroutine runs on after `open_window` has returned;
// references to the caller's arguments would dangle.
pui::Task<void> open_chart_tool_window_task(pui::WindowOptions options, ChartToolTarget target, ChartToolKey key,
                                            pui::AsyncApp cx) {
    std::string failure;
    auto opened = cx.update([&](pui::App& app) {
        return app.open_window(options, [&](pui::Window& window, pui::App& app) -> pui::AnyView {
            if (key.kind == ChartToolKind::DrawingColor) {
                // `target` is copied into the view, not moved, because the registration further
                // down still needs its grid.
                auto view =
                    app.new_entity<ColorWindow>([&](pui::Context<ColorWindow>& vcx) { return ColorWindow(target, window, vcx); });
                return pui::AnyView(quenril::Root::make(pui::AnyView(view), window, app));
            }
            auto view = app.new_entity<IndicatorWindow>(
                [&](pui::Context<IndicatorWindow>& vcx) { return IndicatorWindow(target, window, vcx); });
            return pui::AnyView(quenril::Root::make(pui::AnyView(view), window, app));
        });
    });
    // Two layers can fail: the outer result belongs to `cx.update`, the inner one to
    // `app.open_window`. Success therefore takes two dereferences to reach the window id.
    if (!opened) failure = std::string(pui::to_string(opened.error()));
    else if (!*opened) failure = opened->error();
    if (failure.empty()) {
        const pui::WindowId id = **opened;
        (void)cx.update([&](pui::App& app) {
            app.update_global<ChartToolRegistry>([&](ChartToolRegistry& r, pui::App&) {
                // If the grid went away while the window was being created, the window is still
                // registered, under a default grid id, so a repeated request finds it instead of
                // opening a second one.
                if (const auto grid = target.pane_grid.upgrade()) r.register_window(key, id, grid->entity_id());
                else r.register_window(key, id, {});
            });
        });
        co_return;
    }
    (void)cx.update([&](pui::App& app) {
        // Without this, a failed open would go on blocking the same key until its mark expired.
        app.update_global<ChartToolRegistry>([&](ChartToolRegistry& r, pui::App&) { r.clear_opening(key); });
    });
    platform::log::error(kChartToolRegistryLog, "failed to open chart tool window: {} (pane_id {}, kind {})", failure,
                         key.pane_id, chart_tool_label(key.kind));
}

}  // namespace

std::string_view chart_tool_label(ChartToolKind kind) {
    return kind == ChartToolKind::DrawingColor ? "Drawing color" : "Indicators";
}

// The title cell grows and has a minimum width of 0, so a long title is truncated instead of
// pushing the close button out of the row.
pui::AnyElement tool_window_header(const ToolWindowHeader& header, pui::App& app) {
    const auto& colors = quenril::Theme::global(app).colors;
    return pui::into_any_element(
        pui::div()
            .id(header.id)
            .flex()
            .flex_row()
            .items_center()
            .flex_shrink_0()
            .h(pui::px(header.height))
            .p_x(pui::px(10))
            .gap(pui::px(8))
            .border_b(pui::px(1))
            .border_color(colors.title_bar_border)
            .bg(colors.title_bar)
            .child(pui::div()
                       .flex()
                       .flex_row()
                       .flex_grow()
                       .min_w(pui::px(0))
                       .gap(pui::px(8))
                       .items_center()
                       .child(pui::svg().path(header.icon).size(pui::px(15)).text_color(colors.foreground))
                       .child(pui::div()
                                  .flex_grow()
                                  .min_w(pui::px(0))
                                  .truncate()
                                  .text_size(pui::rems(0.875f))
                                  .font_weight(600)
                                  .child(header.title)))
            .child(quenril::Button(header.close_id)
                       .icon(quenril::Icon::blank().with_path("icons/close.svg"))
                       .tooltip("Close")
                       .variant(quenril::ButtonVariant::Kind::Ghost)
                       .size(quenril::ComponentSize::xsmall())
                       .on_click([](const pui::ClickEvent&, pui::Window& window, pui::App& app) {
                           app.stop_propagation();
                           // The registry is not told here. Its entry stays behind until the sweep
                           // in the next `open_window` finds the id missing from the app's
                           // windows.
                           app.remove_window(window.id());
                       })));
}

// Tracking the focus handle on the root lets key handlers that a caller chains onto it, such as
// Escape in the colour window, hear keys while the handle is focused.
pui::Div tool_window_root(std::string id, const pui::FocusHandle& focus, pui::App& app) {
    const auto& colors = quenril::Theme::global(app).colors;
    return pui::div()
        .id(std::move(id))
        .size_full()
        .flex()
        .flex_col()
        .bg(colors.background)
        .text_color(colors.foreground)
        .track_focus(focus);
}

// Basis 0 sizes the column from the space left over rather than from its content, and minimum
// height 0 lets it become shorter than that content.
pui::Div tool_window_body() {
    return pui::div().flex().flex_col().flex_grow().flex_shrink().flex_basis(pui::px(0)).min_h(pui::px(0));
}

// Covers the same three fields that `operator==` compares. The kind is 0 or 1 and flips the lowest
// bit, so the two tools of one pane and window get different hashes.
std::size_t ChartToolKeyHash::operator()(const ChartToolKey& key) const {
    const std::size_t a = std::hash<std::string>{}(key.pane_id);
    const std::size_t b = std::hash<std::uint64_t>{}(key.window_id.value);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2)) ^ static_cast<std::size_t>(key.kind);
}

// A 440 x 600 window over a 1200 x 800 parent at (100, 50) may have x in 124..836 and y in
// 74..226; the centre gives (480, 150), which is within both.
pui::Bounds<pui::Pixels> centered_tool_window_bounds(pui::Bounds<pui::Pixels> parent, float width, float height) {
    const float x = parent.origin.x.value, y = parent.origin.y.value;
    const float w = parent.size.width.value, h = parent.size.height.value;
    const float low_x = x + 24.0f, low_y = y + 24.0f;
    // `std::clamp` needs low <= high, which a small parent would break. For a 400 px wide parent
    // at x 100 the upper limit would be 36, so it is raised to 124: the window starts 24 px inside
    // and may stick out on the far side.
    const float high_x = std::max(x + w - width - 24.0f, low_x), high_y = std::max(y + h - height - 24.0f, low_y);
    const float cx = x + (w - width) / 2.0f, cy = y + (h - height) / 2.0f;
    return {{pui::px(std::clamp(cx, low_x, high_x)), pui::px(std::clamp(cy, low_y, high_y))}, {pui::px(width), pui::px(height)}};
}

// The id may belong to a window that has since been closed; `open_window` tests it before use.
std::optional<pui::WindowId> ChartToolRegistry::window_for(const ChartToolKey& key) const {
    const auto found = windows.find(key);
    return found == windows.end() ? std::nullopt : std::optional(found->second.id);
}

// Returns copies of the keys, so callers can erase entries while looping over the result.
std::vector<ChartToolKey> ChartToolRegistry::open_windows() const {
    std::vector<ChartToolKey> keys;
    for (const auto& [key, open] : windows) keys.push_back(key);
    return keys;
}

// Expired marks go first, so an old mark for this very key does not block it. The age is cut to
// whole seconds: 14.9 s counts as 14 and still blocks.
bool ChartToolRegistry::mark_opening(const ChartToolKey& key, pui::TimePoint now) {
    std::erase_if(opening, [&](const auto& entry) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - entry.second) >= kChartToolOpeningExpiry;
    });
    if (opening.contains(key)) return false;
    opening.emplace(key, now);
    return true;
}

// Drops the opening mark as well as the window entry, whereas `forget_window` leaves the mark in
// place.
void ChartToolRegistry::remove_window(const ChartToolKey& key) {
    forget_window(key);
    opening.erase(key);
}

void ChartToolRegistry::register_window(const ChartToolKey& key, pui::WindowId id, pui::EntityId grid) {
    opening.erase(key);
    windows.insert_or_assign(key, OpenWindow{id, grid});
}

void ChartToolRegistry::close_windows_on(pui::EntityId grid, pui::App& app) {
    // No global means that `open_window` has not run yet, so there is nothing to close.
    if (!app.has_global<ChartToolRegistry>()) return;
    std::vector<pui::WindowId> closing;
    app.update_global<ChartToolRegistry>([&](ChartToolRegistry& r, pui::App&) {
        for (const auto& key : r.open_windows()) {
            const OpenWindow& open = r.windows.at(key);
            if (open.grid != grid) continue;
            // The id is saved before `remove_window` erases the entry that `open` refers to.
            // Entries go at once although the windows close later, so a request made in between
            // does not activate a window about to close.
            closing.push_back(open.id);
            r.remove_window(key);
        }
    });
    if (closing.empty()) return;
    // Not while a window may be drawing or opening.
    app.defer([closing = std::move(closing)](pui::App& app) {
        // Looked up when the deferred call runs, so windows closed in the meantime are skipped.
        const auto open = app.windows();
        for (const auto id : closing)
            if (std::find(open.begin(), open.end(), id) != open.end()) app.remove_window(id);
    });
}

void ChartToolRegistry::open_window(ChartToolKind kind, ChartToolTarget target, pui::Window& window, pui::App& app) {
    // The hosting window is part of the key: the same pane shown from another window gets a tool
    // window of its own.
    const ChartToolKey key{target.pane_id, window.id(), kind};
    if (!app.has_global<ChartToolRegistry>()) app.set_global(ChartToolRegistry{});
    // Each registry access is a short update of its own, so no reference into the registry is held
    // while `app` is used for other work.
    auto registry = [&](auto f) {
        return app.update_global<ChartToolRegistry>([&](ChartToolRegistry& r, pui::App&) { return f(r); });
    };
    auto alive = [&](pui::WindowId id) {
        const auto open = app.windows();
        return std::find(open.begin(), open.end(), id) != open.end();
    };

    for (const auto& stale : registry([](ChartToolRegistry& r) { return r.open_windows(); }))
        if (const auto id = registry([&](ChartToolRegistry& r) { return r.window_for(stale); }); id && !alive(*id))
            registry([&](ChartToolRegistry& r) { r.forget_window(stale); });

    if (const auto id = registry([&](ChartToolRegistry& r) { return r.window_for(key); })) {
        // If the window is gone or cannot be updated, control falls through: the old entry is
        // removed and a new window is opened below.
        if (alive(*id) && app.update_window(*id, [](pui::Window& w, pui::App&) { w.activate_window(); })) {
            registry([&](ChartToolRegistry& r) { r.clear_opening(key); });
            return;
        }
        registry([&](ChartToolRegistry& r) { r.remove_window(key); });
    }
    const pui::TimePoint now = app.platform().dispatcher().now();
    // A younger mark means that a task for this key is still creating its window, so the request
    // ends here.
    if (!registry([&](ChartToolRegistry& r) { return r.mark_opening(key, now); })) return;

    const auto size = tool_window_size(kind);
    // The bounds are worked out now, while the hosting window is at hand; the task receives only
    // the finished options.
    const auto bounds = centered_tool_window_bounds(window.window_bounds(), size.width.value, size.height.value);
    // `key` holds its own copy of the pane id, so `target` can be moved into the task.
    app.foreground_executor()
        .spawn(open_chart_tool_window_task(tool_window_options(kind, bounds), std::move(target), key, app.to_async()))
        .detach();
}

}  // namespace orvane::ui
