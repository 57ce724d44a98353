// The chart's order and position lines: which records of the trade store a chart of one
// symbol draws, with their labels' flags, the estimated liquidation price and the mark price.
//
// Called by the chart panel while it holds the trade store's lock; they take no lock.
#pragma once

#include "src/data/trade_store.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

struct ChartOrderOverlay {
    std::string id;
    std::string symbol;
    std::string kind;  // "LIMIT" or "MARKET"
    std::string status;
    double price = 0.0;
    double quantity = 0.0;
    bool is_buy = true;
    bool is_live = false;

    bool operator==(const ChartOrderOverlay&) const = default;
};

struct ChartPositionOverlay {
    std::optional<double> liquidation_price;
    std::string id;
    std::string symbol;
    double entry_price = 0.0;
    double quantity = 0.0;
    double margin = 0.0;
    double mark_price = 0.0;
    double unrealised_pnl = 0.0;  // at the mark
    double return_percent = 0.0;  // the P&L against the margin
    std::uint32_t leverage = 1;
    bool is_long = true;
    bool is_live = false;

    bool operator==(const ChartPositionOverlay&) const = default;
};

// The OPEN orders (status exactly "OPEN") of the chart's symbol, in the store's order.
template <typename Orders>
std::vector<ChartOrderOverlay> build_order_overlays(const Orders& orders, std::string_view chart_symbol);

// The positions of the chart's symbol, in the store's order, marked at the store's last
// price, else the chart's current price, else their entry, with their P&L at that mark.
std::vector<ChartPositionOverlay> build_position_overlays(std::span<const TradePosition> positions, const TradeStore& store,
                                                          std::string_view chart_symbol, double chart_price);

// Estimated liquidation: none at leverage 0 or 1; else entry × (1 ∓ 0.9 / leverage), a long's
// never below 0.
std::optional<double> estimated_liquidation_price(double entry_price, std::uint32_t leverage, bool is_long);

ChartOrderOverlay order_overlay(const TradeOrder& order);

template <typename Orders>
std::vector<ChartOrderOverlay> build_order_overlays(const Orders& orders, std::string_view chart_symbol) {
    std::vector<ChartOrderOverlay> overlays;
    const std::string chart_key = normalize_trade_symbol(chart_symbol);
    if (chart_key.empty()) return overlays;
    for (const TradeOrder& order : orders) {
        if (order.status == OrderStatus::OPEN && normalize_trade_symbol(order.symbol) == chart_key) {
            overlays.push_back(order_overlay(order));
        }
    }
    return overlays;
}

}  // namespace orvane::data
