// The "agent" pane kind: one panel per agent pane, bound to its pane and dashboard when made,
// given the grid's measured size and every new workspace snapshot the grid holds.
#include "src/components/ui/agent_panel/agent_panel.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

void register_agent_pane(PaneModuleRegistry& registry) {
    registry.add({.name = "agent",
                  .types = {"agent"},
                  .create = [](const PaneModuleContext& context, pui::App& app) -> pui::AnyView {
                      auto panel = create_agent_panel(app);
                      panel.update(app, [&](AgentPanel& p, AgentPanel::Cx& cx) {
                          bind_agent_panel_to_pane(p, context.dashboard_id, context.pane_id, nullptr, cx);
                          if (context.agent_context) p.set_workspace_snapshot(context.agent_context, cx);
                          p.set_view_size(context.width, context.height, cx);
                      });
                      return panel;
                  },
                  .update = [](PanelRecord& record, const PaneModuleContext& context, pui::App& app) {
                      if (!context.agent_context) return;
                      auto panel = *record.view.downcast<AgentPanel>();
                      // The grid hands every frame the snapshot it holds; only a new one is taken.
                      if (panel.read(app).workspace_snapshot == context.agent_context) return;
                      panel.update(app, [&](AgentPanel& p, AgentPanel::Cx& cx) {
                          p.set_workspace_snapshot(context.agent_context, cx);
                      });
                  },
                  .resize = [](PanelRecord& record, pui::App& app) {
                      record.view.downcast<AgentPanel>()->update(app, [&](AgentPanel& p, AgentPanel::Cx& cx) {
                          p.set_view_size(record.width, record.height, cx);
                      });
                  }});
}

}  // namespace orvane::ui
