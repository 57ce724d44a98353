// What an empty pane shows: the twelve module kinds to choose from, as a card grid with
// descriptions in large panes, labelled tiles in middle-sized ones and one "Select Module"
// button in small ones. A choice is handed to `on_pick` with the kind's key. Stateless; built on
// every render of an empty pane.
#pragma once

#include "platform/ui/ui.hpp"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::ui {

struct ModuleChoice {
    std::string_view key;
    std::string_view title;
    std::string_view description;
    std::string_view icon;
};

inline constexpr std::array<ModuleChoice, 12> kModuleCatalogue{{
    {"chart", "Chart", "Candlestick & technical indicators", "icons/chart-candlestick.svg"},
    {"ticker", "Ticker", "Live price, stats & sparkline", "icons/trending-up.svg"},
    {"orderbook", "Order Book", "Level 2 market depth & ladder", "icons/sort-descending.svg"},
    {"agent", "Agent", "AI market assistant & cross-dashboard analysis", "icons/cpu.svg"},
    {"trades", "Trades / Tape", "Real-time executed market tape", "icons/trending-up.svg"},
    {"positions", "Positions", "Open positions and unrealized P&L", "icons/crosshair.svg"},
    {"execution", "Trade Desk", "Read-only order ticket preview", "icons/crosshair.svg"},
    {"watchlist", "Watchlist", "Multi-symbol real-time price tracker", "icons/star.svg"},
    {"marketcap", "Market Cap", "Crypto capitalization heatmap & table", "icons/chart-pie.svg"},
    {"newsfeed", "Newsfeed", "Real-time crypto & market news", "icons/message-square.svg"},
    {"time", "Clock", "Multi-timezone market clocks", "icons/globe.svg"},
    {"feargreed", "Fear & Greed", "Crypto market sentiment index", "icons/chart-pie.svg"},
}};

enum class PickerLook : std::uint8_t { Cards, Tiles, Button };
struct PickerLayout {
    PickerLook look = PickerLook::Button;
    int columns = 0;
    bool operator==(const PickerLayout&) const = default;
};
// The look and column count for a body of `width` by `height` px.
PickerLayout module_picker_layout(float width, float height);

using ModulePickHandler = std::function<void(std::string_view key, platform::ui::Window&, platform::ui::App&)>;

platform::ui::AnyElement module_picker(const std::string& pane_id, float width, float height, ModulePickHandler on_pick,
                                       const platform::ui::App& app);

}  // namespace orvane::ui
