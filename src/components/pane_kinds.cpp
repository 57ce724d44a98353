#include "src/components/pane_kinds.hpp"

#include "src/components/ui/market_panels/market_panes.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

namespace orvane::ui {

void register_pane_kinds(PaneModuleRegistry& registry) {
    // One line per panel folder, each adding its kinds.
    (void)registry;
    register_market_panes(registry);
}

}  // namespace orvane::ui
