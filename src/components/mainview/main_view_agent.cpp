// The main view's part of the agent's workspace overlay: the overlay's own panel, made on the
// first workspace render with the last published snapshot, and its two elements over the
// workspace, or the button that brings the composer back.
#include "src/components/mainview/main_view.hpp"

#include "quenril/src/button/button.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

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
    if (conversation)
        workspace.child(panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { return p.render_overlay(window, pcx); }));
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
