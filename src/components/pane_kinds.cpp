#include "src/components/pane_kinds.hpp"

#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/positions_panel/positions_pane.hpp"
#include "src/components/ui/trade_desk/trade_desk_pane.hpp"

namespace orvane::ui {

void register_pane_kinds(PaneModuleRegistry& registry) {
    // One line per panel folder, each adding its kinds.
    register_trade_desk_pane(registry);
    register_positions_pane(registry);
}

}  // namespace orvane::ui
