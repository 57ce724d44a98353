#include "src/components/pane_kinds.hpp"

#include "src/components/ui/chart_panel/chart_pane_kind.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

namespace orvane::ui {

void register_pane_kinds(PaneModuleRegistry& registry) {
    // One line per panel folder, each adding its kinds.
    register_chart_pane(registry);
}

}  // namespace orvane::ui
