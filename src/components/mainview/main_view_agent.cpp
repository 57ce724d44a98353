// The main view's part of the agent's workspace overlay: the overlay's own panel, made on the
// first workspace render with the last published snapshot, and its two elements over the
// workspace, or the button that brings the composer back. Nothing of the overlay lies over a
// pane's controls: over a dashboard the conversation panel stands below the title bars of the
// grid's top row, so the buttons at the top right (a maximised pane's restore and close among
// them) stay in reach while it is open; and while the workspace shows an agent pane maximised,
// whose own prompt runs along the workspace's bottom, the composer and its button step aside:
// the trader is at an agent already.
#include "src/components/mainview/main_view.hpp"

#include "quenril/src/button/button.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/pane_layout/module_kinds.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

bool maximises_agent_pane(const pui::Entity<HomePage>& view, const pui::App& app) {
    const auto& model = view.read(app).grid.read(app).grid.read(app).model;
    if (!model.maximized_pane() || !model.layout()) return false;
    const auto* pane = data::find_pane(*model.layout(), *model.maximized_pane());
    return pane && pane->data.type && data::is_agent_kind(*pane->data.type);
}

}  // namespace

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
        const bool over_dashboard = this->workspace.tabs().split_valid() || page != MainPage::File;
        workspace.child(pui::div()
                            .absolute()
                            .top(pui::px(over_dashboard ? kTopTitleBarsEnd : 0.0f))
                            .left(pui::px(0))
                            .right(pui::px(0))
                            .bottom(pui::px(0))
                            .child(std::move(element)));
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
