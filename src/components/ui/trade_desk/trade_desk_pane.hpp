// The trade desk's pane kind: "execution" (also stored as "tradedesk") panes show an
// `ExecutionPanel` priced by the pane's ticker stream and kept while the pane's exchange and
// symbol stay the same. UI thread, at start-up.
#pragma once

namespace orvane::ui {

class PaneModuleRegistry;

void register_trade_desk_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
