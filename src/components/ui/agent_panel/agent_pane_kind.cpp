// The "agent" pane kind: one panel per agent pane, bound to its pane and dashboard when made,
// given the grid's measured size and every new workspace snapshot the grid holds, and the
// conversations section of the pane's settings menu.
#include "platform/text/unicode.hpp"
#include "quenril/src/menu/popup_menu.hpp"
#include "src/components/ui/agent_panel/agent_panel.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

namespace {

// The pane's settings menu ends with its conversations: "New conversation", then every stored
// one, the panel's current one checked. Without a panel yet the items do nothing.
PopupMenu conversations_section(PopupMenu menu, const PanelRecord* record, pui::App& app) {
    std::optional<pui::Entity<AgentPanel>> panel;
    if (record) panel = record->view.downcast<AgentPanel>();
    const std::optional<std::string> current = panel ? panel->read(app).conversation_id : std::nullopt;
    const auto on_panel = [weak = panel ? std::optional(panel->downgrade()) : std::nullopt](auto act) {
        return [weak, act](const pui::ClickEvent&, pui::Window&, pui::App& app) {
            if (weak) (void)weak->update(app, [&](AgentPanel& p, AgentPanel::Cx& cx) { act(p, cx); });
        };
    };
    menu = std::move(menu).separator().item(PopupMenuItem::section("Conversations"));
    menu = std::move(menu).item(
        PopupMenuItem::item("New conversation").with_checked(!current).on_click(on_panel([](AgentPanel& p, AgentPanel::Cx& cx) {
            p.new_conversation(cx);
        })));
    const auto stored = agent_services(app)->conversations->load_agent_conversations();
    if (stored.empty()) return std::move(menu).item(PopupMenuItem::item("No past conversations").with_disabled(true));
    for (const auto& conversation : stored) {
        const std::string text = platform::text::trim(conversation.title).empty()
                                     ? fmt::format("Chat ({})", conversation.updated_at)
                                     : fmt::format("{} ({})", conversation.title, conversation.updated_at);
        menu = std::move(menu).item(
            PopupMenuItem::item(text)
                .with_checked(conversation.id == current)
                .on_click(on_panel([id = conversation.id](AgentPanel& p, AgentPanel::Cx& cx) { p.open_conversation(id, cx); })));
    }
    return menu;
}

}  // namespace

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
                  .update =
                      [](PanelRecord& record, const PaneModuleContext& context, pui::App& app) {
                          auto panel = *record.view.downcast<AgentPanel>();
                          // A rename or move of its dashboard gives the pane a new dashboard id.
                          if (panel.read(app).host_dashboard != context.dashboard_id)
                              panel.update(app, [&](AgentPanel& p, AgentPanel::Cx& cx) {
                                  bind_agent_panel_to_pane(p, context.dashboard_id, context.pane_id, nullptr, cx);
                              });
                          if (!context.agent_context) return;
                      // The grid hands every frame the snapshot it holds; only a new one is taken.
                          if (panel.read(app).workspace_snapshot == context.agent_context) return;
                          panel.update(app, [&](AgentPanel& p, AgentPanel::Cx& cx) {
                              p.set_workspace_snapshot(context.agent_context, cx);
                          });
                      },
                  .resize =
                      [](PanelRecord& record, pui::App& app) {
                          record.view.downcast<AgentPanel>()->update(
                              app, [&](AgentPanel& p, AgentPanel::Cx& cx) { p.set_view_size(record.width, record.height, cx); });
                      },
                  .settings_section = conversations_section});
}

}  // namespace orvane::ui
