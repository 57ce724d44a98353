// The main view's part of the agent's workspace overlay: the overlay's own panel, made on the
// first workspace render with the last published snapshot, and its two elements over the
// workspace, or the button that brings the composer back. Nothing of the overlay lies over a
// pane's controls: over a dashboard the conversation panel stands between the title bars beneath
// it (below the top row's, and above a lower pane's in the column it covers, shorter where it
// must), so the buttons at the right of each bar (a maximised pane's restore and close among
// them) stay in reach while it is open; and while the workspace shows an agent pane maximised,
// whose own prompt runs along the workspace's bottom, the composer and its button step aside:
// the trader is at an agent already.
#include "src/components/mainview/main_view.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/pane_layout/module_kinds.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

#include <algorithm>
#include <vector>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

bool maximises_agent_pane(const pui::Entity<HomePage>& view, const pui::App& app) {
    const auto& model = view.read(app).grid.read(app).grid.read(app).model;
    if (!model.maximized_pane() || !model.layout()) return false;
    const auto* pane = data::find_pane(*model.layout(), *model.maximized_pane());
    return pane && pane->data.type && data::is_agent_kind(*pane->data.type);
}

// Between the panel and a title bar below it.
constexpr float kClearOfTitleBar = 8.0f;

}  // namespace

VerticalBand conversation_band(std::span<const TitleBarBox> bars, float left, float right, float height, float wanted) {
    std::vector<VerticalBand> covered;
    for (const auto& bar : bars)
        if (bar.x < right && bar.x + bar.width > left) covered.push_back({bar.y, bar.y + bar.height});
    std::sort(covered.begin(), covered.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
    std::vector<VerticalBand> gaps;
    float from = 0;
    for (const auto& bar : covered) {
        if (bar.top > from) gaps.push_back({from, bar.top});
        from = std::max(from, bar.bottom);
    }
    if (height > from) gaps.push_back({from, height});
    if (gaps.empty()) return {0, height};
    const auto tall = [](const VerticalBand& gap) { return gap.bottom - gap.top; };
    for (const auto& gap : gaps)
        if (tall(gap) >= wanted) return gap;
    return *std::max_element(gaps.begin(), gaps.end(), [&](const auto& a, const auto& b) { return tall(a) < tall(b); });
}

std::optional<VerticalBand> MainView::conversation_box(const pui::Window& window, const pui::App& app) const {
    if (workspace.tabs().split_valid() || page == MainPage::File || !active_dashboard_view) return std::nullopt;
    const auto& renderer = active_dashboard_view->read(app).grid.read(app);
    // The grid fills the workspace: its box is the workspace's.
    if (!renderer.box) return std::nullopt;
    const float width = renderer.box->width.value, height = renderer.box->height.value;
    const auto bars = title_bar_boxes(renderer.grid.read(app).model, width, height);
    const float wanted = kOverlayPanelTop + agent_overlay_panel_height(window.viewport_size().height.value) + kClearOfTitleBar;
    auto band = conversation_band(bars, width - kOverlayPanelRight - kOverlayPanelWidth, width - kOverlayPanelRight, height, wanted);
    if (band.bottom < height) band.bottom = std::max(band.top, band.bottom - kClearOfTitleBar);
    return band;
}

bool MainView::shows_maximised_agent_pane(const pui::App& app) const {
    if (!workspace.tabs().split_valid())
        return page != MainPage::File && active_dashboard_view && maximises_agent_pane(*active_dashboard_view, app);
    for (const auto& active : workspace.tabs().active_tabs) {
        if (!active || !active->is_dashboard()) continue;
        const auto view = dashboard_views.find(active->text());
        if (view != dashboard_views.end() && maximises_agent_pane(view->second, app)) return true;
    }
    return false;
}

void MainView::render_agent_overlay_button(pui::Div& workspace, pui::Window& window, pui::Context<MainView>& cx) {
    if (!overlay_agent) {
        overlay_agent = create_agent_panel(cx);
        if (last_workspace_snapshot)
            overlay_agent->update(
                cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.set_workspace_snapshot(last_workspace_snapshot, pcx); });
    }
    const auto panel = *overlay_agent;
    const auto& state = panel.read(cx);
    const bool conversation = state.conversation_open;
    const bool composer = state.composer_open;
    if (conversation) {
        auto element = panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { return p.render_overlay(window, pcx); });
        // Over two dashboards side by side, below the top rows' title bars; over a file, the
        // whole workspace.
        const bool over_dashboard = this->workspace.tabs().split_valid() || page != MainPage::File;
        auto box = pui::div().absolute().left(pui::px(0)).right(pui::px(0));
        if (const auto band = conversation_box(window, cx)) box.top(pui::px(band->top)).h(pui::px(band->bottom - band->top));
        else box.top(pui::px(over_dashboard ? kTopTitleBarsEnd : 0.0f)).bottom(pui::px(0));
        workspace.child(std::move(box).child(std::move(element)));
    }
    if (shows_maximised_agent_pane(cx)) return;
    if (composer) {
        workspace.child(
            panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { return p.render_overlay_composer(window, pcx); }));
        return;
    }
    // The button keeps its clicks from the pane beneath it.
    workspace.child(pui::div()
                        .absolute()
                        .bottom(pui::px(20))
                        .left(pui::px(0))
                        .right(pui::px(0))
                        .flex()
                        .flex_row()
                        .justify_center()
                        .child(pui::div().occlude().child(
                            quenril::Button("agent-overlay-open")
                                .label("Ask Orvane…")
                                .on_click([weak = panel.downgrade()](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                                    (void)weak.update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.open_composer(w, pcx); });
                                }))));
}

}  // namespace orvane::ui
