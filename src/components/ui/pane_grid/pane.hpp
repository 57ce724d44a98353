// What the pane grid draws for one pane, worked out from its node on every render: the sizes it
// was given, its module type, the configuration values with their defaults, its title. Pure
// functions of the node; the drawing is `PaneGridRenderer::render_pane` (pane.cpp).
#pragma once

#include "src/data/pane_layout/pane_tree.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ui {

struct PaneView {
    std::string id;
    float width = 0;          // the extent the grid gave the pane, px
    float height = 0;
    float content_width = 0;  // max(width - 6, 10)
    float body_height = 0;    // max(height - 6 - 33, 10)
    std::string module_type;  // as stored; "Empty" without module data
    std::string kind;         // lower-cased module type
    bool empty = false;
    std::string interval, chart_style, exchange, symbol, zone;
    bool market_bound = false;
    std::optional<std::string> kind_label;  // "TRADES", "OB", "DESK"
};

PaneView pane_view_of(const data::PaneNode::Pane& pane, float width, float height, std::string_view default_zone);

// Whether a pane of this lower-cased type follows a market (and shows the market badge).
bool is_market_bound(std::string_view kind);

// The title of a pane that follows no market ("Select Module", "Agent", a clock's zone, ...).
std::string pane_title_text(const PaneView& pane);

inline constexpr std::array<std::string_view, 15> kAllTimeframes{"1s", "1m", "3m", "5m",  "15m", "30m", "1h", "2h",
                                                                 "4h", "6h", "8h", "12h", "1d",  "1w",  "1M"};
inline constexpr std::array<std::string_view, 6> kQuickTimeframes{"1m", "5m", "15m", "1h", "4h", "1d"};
inline constexpr std::array<std::string_view, 9> kOtherTimeframes{"1s", "3m", "30m", "2h", "6h", "8h", "12h", "1w", "1M"};
// Below this pane width a chart's timeframes collapse into one dropdown button.
inline constexpr float kQuickTimeframesMinWidth = 520.0f;

}  // namespace orvane::ui
