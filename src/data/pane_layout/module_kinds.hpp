// Module kinds and the market a dashboard's panes share.
//
// Stored trees name their module kinds in free text; code that acts on a kind maps it with
// `normalize_module_kind` (or compares it lower-cased). A market configuration is a JSON object
// with "exchange", "symbol", "timeframe" and "interval"; its other keys travel along unchanged.
#pragma once

#include "src/data/pane_layout/pane_tree.hpp"

#include <array>
#include <string>
#include <string_view>

namespace orvane::data {

// The thirteen canonical kinds.
inline constexpr std::array<std::string_view, 13> kModuleKinds{"chart",     "ticker",    "orderbook", "trades", "watchlist",
                                                               "execution", "positions", "agent",     "time",   "feargreed",
                                                               "marketcap", "newsfeed",  "empty"};

inline constexpr std::string_view kDefaultExchange = "binance";
inline constexpr std::string_view kDefaultSymbol = "BTC/USDT";
inline constexpr std::string_view kDefaultTimeframe = "1h";

// Trims, lowers ASCII letters, turns spaces and hyphens into underscores and maps the result
// through the alias table; anything unknown is "empty".
std::string normalize_module_kind(std::string_view text);
// "agent" in any letter case (no trimming).
bool is_agent_kind(std::string_view text);

// {"exchange", "symbol", "timeframe", "interval"} taken from the first chart pane, else the
// first other market pane, else the defaults.
json::Object layout_market_defaults(const PaneNode& tree);

// The configuration of a pane of `kind` (canonical) completed with the market keys of `base`.
json::Object complete_market_config(std::string_view kind, const json::Object& base, const json::Value& config);

// Canonical kinds, object configurations and complete market keys for every pane.
void normalize_layout_tree(PaneNode& tree, const json::Object& defaults);

}  // namespace orvane::data
