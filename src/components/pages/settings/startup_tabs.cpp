// The settings page's start-up tab choice: the dashboard multiselect, its tab order list and the
// preview of a dragged row.
#include <fmt/format.h>

#include "platform/ui/text.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/checkbox.hpp"
#include "quenril/src/popover.hpp"
#include "quenril/src/setting/option_menu.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/settings/settings_page.hpp"

namespace orvane::ui {

namespace pui = platform::ui;
using data::AppSettings;
using data::DashboardChoice;
using pui::px;
using pui::rems;

std::string dashboard_multiselect_label(const std::vector<std::string>& chosen, const std::vector<DashboardChoice>& dashboards) {
    const std::size_t total = dashboards.size();
    const std::size_t n = data::startup_tabs_selected(chosen, dashboards).size();
    // Checked before the other cases because with no dashboards n is 0 as well, and n == total
    // would also hold.
    if (total == 0) return "No dashboards available";
    if (n == 0) return "Select dashboards";
    // With three dashboards on offer, a choice of two of them and one that is gone gives n = 2 and
    // "2 dashboards selected"; all three give "All dashboards (3, ordered)". A single dashboard
    // that is chosen also counts as all.
    if (n == total) return fmt::format("All dashboards ({}, ordered)", n);
    return fmt::format("{} dashboards selected", n);
}

pui::AnyElement StartupTabDragPreview::render(pui::Window&, pui::Context<StartupTabDragPreview>& cx) {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    // Drawn over the window, outside the root's tree: the root's font is set again.
    return pui::into_any_element(pui::div()
                                     .font_family(theme.font_family)
                                     .w(px(180))
                                     .p_y(px(4))
                                     .p_x(px(8))
                                     .border_1()
                                     .border_color(c.border)
                                     .rounded(px(4))
                                     .bg(c.popover)
                                     .text_xs()
                                     .child(pui::text(label)));
}

namespace {

// Runs `f(AppSettings&)` on the edited settings, then redraws every window.
template <typename F>
void edit(const pui::Entity<AppSettings>& settings, pui::App& app, F f) {
    // `f` is captured by reference and runs inside the update, so the callers' lambdas may refer
    // to their handler's own captures.
    settings.update(app, [&](AppSettings& s, pui::Context<AppSettings>&) { f(s); });
    // The button's label and the popover's list both read these settings while they are drawn, so
    // a change shows only after a redraw.
    app.refresh_windows();
}

pui::AnyElement heading(const char* text, pui::App& app) {
    return pui::into_any_element(
        pui::div().text_xs().text_color(quenril::Theme::global(app).colors.muted_foreground).child(pui::text(text)));
}

// One row of the ordered list. `first` and `last` describe its place at the time of drawing and
// only decide which arrow buttons exist; the handlers find the dashboard by identifier, not by
// position.
pui::AnyElement chosen_row(const pui::Entity<AppSettings>& settings, const DashboardChoice& dashboard, bool first, bool last,
                           pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    // A reference into the caller's list, which need not outlive this render. The lambdas below
    // capture it by value and so own their copy of the string, which they need because they run
    // later.
    const std::string& id = dashboard.first;
    // Makes the click handler of one arrow button: an offset of -1 is a step up the list, +1 a
    // step down.
    auto move = [settings, id](int offset) {
        return [settings, id, offset](const pui::ClickEvent&, pui::Window&, pui::App& a) {
            edit(settings, a, [&](AppSettings& s) { data::move_startup_tab_by(s.startup_dashboard_ids, id, offset); });
        };
    };
    auto row = pui::div()
                   .id(fmt::format("tabs-selected-{}", id))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(6))
                   .p_x(px(4))
                   .rounded(px(4))
                   .child(pui::div().text_color(c.muted_foreground).child(pui::text("⋮⋮")))
                   .child(pui::div().flex_1().min_w(px(0)).child(
                       quenril::Checkbox(fmt::format("tabs-dashboard-{}", id))
                           .label(dashboard.second)
                           .checked(true)
                           .on_click([settings, id](bool on, pui::Window&, pui::App& a) {
                               edit(settings, a, [&](AppSettings& s) { s.toggle_startup_dashboard(id, on); });
                           })));
    // With three rows the first has only ↓, the middle one both and the last only ↑. A single row
    // is first and last at once and gets neither.
    if (!first)
        row.child(quenril::Button(fmt::format("tabs-up-{}", id))
                      .label("↑")
                      .size(quenril::ComponentSize::xsmall())
                      .variant(quenril::ButtonVariant::Kind::Ghost)
                      .on_click(move(-1)));
    if (!last)
        row.child(quenril::Button(fmt::format("tabs-down-{}", id))
                      .label("↓")
                      .size(quenril::ComponentSize::xsmall())
                      .variant(quenril::ButtonVariant::Kind::Ghost)
                      .on_click(move(+1)));
    // The row is both a drag source and a drop target. The drag carries only the identifier, so
    // the drop handler combines the dragged row's identifier with its own, captured as `target`,
    // and edits the settings as they are at the time of the drop.
    return pui::into_any_element(
        std::move(row)
            .on_drag(StartupTabDrag{id},
                     [label = dashboard.second](const StartupTabDrag&, pui::Point<pui::Pixels>, pui::Window&, pui::App& a) {
                         return a.new_entity<StartupTabDragPreview>(
                             [&](pui::Context<StartupTabDragPreview>&) { return StartupTabDragPreview{label}; });
                     })
            .drag_over<StartupTabDrag>(pui::StyleRefinement{}.bg(c.list_hover))
            .on_drop<StartupTabDrag>([settings, target = id](const StartupTabDrag& dragged, pui::Window&, pui::App& a) {
                edit(settings, a,
                     [&](AppSettings& s) { data::move_startup_tab_before(s.startup_dashboard_ids, dragged.id, target); });
            }));
}

}  // namespace

pui::AnyElement SettingsPage::render_startup_tab_order(const pui::Entity<AppSettings>& settings,
                                                       const std::vector<DashboardChoice>& dashboards, pui::App& app) {
    // A reference into the settings entity, used only to build the two lists that follow. The
    // click handlers must not hold on to it; they go through `edit` and get the current settings.
    const std::vector<std::string>& chosen = settings.read(app).startup_dashboard_ids;
    // The two lists split the offered dashboards: the chosen ones in tab order, then the rest.
    // Both are worked out anew on each render, so a ticked dashboard moves from one section to the
    // other at the next redraw.
    const auto selected = data::startup_tabs_selected(chosen, dashboards);
    const auto available = data::startup_tabs_unselected(chosen, dashboards);
    // Without the check for an empty list, having no dashboards would also leave nothing
    // available, and the box would show as ticked with "Clear all".
    const bool all = !dashboards.empty() && available.empty();
    // The identifiers of all offered dashboards in their offered order, copied so that the click
    // handler can own them after this render.
    std::vector<std::string> ids;
    for (const auto& d : dashboards) ids.push_back(d.first);

    auto column = pui::div().flex().flex_col().gap(px(6)).text_sm().child(
        quenril::Checkbox("tabs-dashboard-select-all")
            .label(all ? "Clear all" : "Select all")
            .checked(all)
            .on_click([settings, ids = std::move(ids)](bool on, pui::Window&, pui::App& a) {
                // Passes the box's new state together with the full list of identifiers, so one
                // handler serves both "Select all" and "Clear all".
                edit(settings, a, [&](AppSettings& s) { s.set_all_startup_dashboards(on, ids); });
            }));
    // Each section appears with its heading only if it has rows; with no dashboards at all the
    // column holds just the box above.
    if (!selected.empty()) {
        column.child(heading("Selected — drag or use ↑↓ to set tab order", app));
        // With two rows, i = 0 is first and i = 1 is last, because i + 1 equals the size.
        for (std::size_t i = 0; i < selected.size(); ++i)
            column.child(chosen_row(settings, selected[i], i == 0, i + 1 == selected.size(), app));
    }
    if (!available.empty()) {
        column.child(heading("Available", app));
        for (const auto& dashboard : available) {
            // The handler needs its own copy, since `available` is gone once this function
            // returns. The box uses the same identifier pattern as in a chosen row, which relies
            // on a dashboard being in only one of the two lists.
            const std::string id = dashboard.first;
            column.child(quenril::Checkbox(fmt::format("tabs-dashboard-{}", id))
                             .label(dashboard.second)
                             .checked(false)
                             .on_click([settings, id](bool on, pui::Window&, pui::App& a) {
                                 edit(settings, a, [&](AppSettings& s) { s.toggle_startup_dashboard(id, on); });
                             }));
        }
    }
    return pui::into_any_element(std::move(column));
}

pui::AnyElement SettingsPage::render_dashboard_multiselect(const pui::Entity<AppSettings>& settings,
                                                           std::vector<DashboardChoice> dashboards, pui::Window& window,
                                                           pui::App& app) {
    // The label is made before `dashboards` is moved into the content callback below; that order
    // must stay, or it would be counted from a moved-from list.
    auto trigger = quenril::setting_trigger("tabs-dashboard-multiselect",
                                            dashboard_multiselect_label(settings.read(app).startup_dashboard_ids, dashboards));
    return quenril::popover::Popover("tabs-dashboard-multiselect-popover")
        .trigger(std::move(trigger))
        .content([settings, dashboards = std::move(dashboards)](quenril::popover::PopoverState&, pui::Window&,
                                                                pui::Context<quenril::popover::PopoverState>& cx) {
            // Reads the settings each time the content is drawn, so ticks and moves made while the
            // popover is open show up in it. The list of dashboards, however, is the one captured
            // when the button was rendered.
            return SettingsPage::render_startup_tab_order(settings, dashboards, cx.app());
        })
        .render(window, app);
}

}  // namespace orvane::ui
