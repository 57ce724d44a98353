/*
 * Fills a pane registry by passing it to the registration function of one panel folder after
 * another. It keeps no state of its own, so a new panel folder needs both its include and its call
 * here.
 */
#include "src/components/pane_kinds.hpp"

#include "src/components/ui/agent_panel/agent_panel.hpp"
#include "src/components/ui/chart_panel/chart_pane_kind.hpp"
#include "src/components/ui/clock_panel/clock_panel.hpp"
#include "src/components/ui/fear_greed_panel/fear_greed_panel.hpp"
#include "src/components/ui/market_cap_panel/market_cap_panel.hpp"
#include "src/components/ui/market_panels/market_panes.hpp"
#include "src/components/ui/newsfeed_panel/newsfeed_panel.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/positions_panel/positions_pane.hpp"
#include "src/components/ui/trade_desk/trade_desk_pane.hpp"

namespace orvane::ui {

void register_pane_kinds(PaneModuleRegistry& registry) {
    // One line per panel folder, each adding its kinds.
    register_clock_pane(registry);
    register_fear_greed_pane(registry);
    register_market_cap_pane(registry);
    register_newsfeed_pane(registry);
    // The calls run in the order written. As an entry of the same name is replaced, a later call
    // would win over an earlier one that used the same name.
    register_market_panes(registry);
    register_trade_desk_pane(registry);
    register_positions_pane(registry);
    register_chart_pane(registry);
    register_agent_pane(registry);
}

}  // namespace orvane::ui
