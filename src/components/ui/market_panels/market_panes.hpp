// The market panels' pane kinds: ticker, order book, tape and watchlist, as entries of the pane
// grid's module registry. UI thread.
#pragma once

namespace orvane::ui {

class PaneModuleRegistry;

void register_market_panes(PaneModuleRegistry& registry);

}  // namespace orvane::ui
