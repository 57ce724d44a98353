/*
 * Turns trade store records into the plain values a chart draws. Positions are filtered by symbol
 * key, given a mark price and then valued at that one mark, so the P&L and the return shown
 * together agree. Nothing here changes the store.
 */
#include "src/data/trade_overlays.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::data {

namespace {
bool usable_price(std::optional<double> price) { return price && std::isfinite(*price) && *price > 0.0; }
}  // namespace

ChartOrderOverlay order_overlay(const TradeOrder& order) {
    return ChartOrderOverlay{
        .id = order.id,
        .symbol = order.symbol,
        .kind = order.order_type == OrderType::LIMIT ? "LIMIT" : "MARKET",
        .status = order.status,
        .price = order.price,
        .quantity = order.quantity,
        .is_buy = order.side == OrderSide::BUY,
        .is_live = order.mode == TradeMode::LIVE,
    };
}

// With entry 100 and leverage 10 the distance is 0.09: a long is estimated at 91, a short at 109.
// The cut at leverage 1 also keeps the division away from zero.
std::optional<double> estimated_liquidation_price(double entry_price, std::uint32_t leverage, bool is_long) {
    if (leverage <= 1) return std::nullopt;
    const double distance = 0.9 / static_cast<double>(leverage);
    if (!is_long) return entry_price * (1.0 + distance);
    return std::max(0.0, entry_price * (1.0 - distance));
}

std::vector<ChartPositionOverlay> build_position_overlays(std::span<const TradePosition> positions, const TradeStore& store,
                                                          std::string_view chart_symbol, double chart_price) {
    std::vector<ChartPositionOverlay> overlays;
    const std::string chart_key = normalize_trade_symbol(chart_symbol);
    // Without this return, a chart with no key would match positions whose symbols have no key
    // either.
    if (chart_key.empty()) return overlays;
    for (const TradePosition& position : positions) {
        if (normalize_trade_symbol(position.symbol) != chart_key) continue;
        const bool is_long = position.side == OrderSide::BUY;
        double mark = position.entry_price;
        // The first usable price wins: store, then chart, then the entry set above. NaN, infinite,
        // zero and negative prices are passed over.
        if (auto last = store.last_price(position.symbol); usable_price(last)) {
            mark = *last;
        } else if (usable_price(chart_price)) {
            mark = chart_price;
        }
        // The mark can still be unusable when the entry price itself is; the P&L then reads 0. For
        // a long of 10 at entry 100 and margin 100, a mark of 105 gives 50, a return of 50
        // percent.
        const double pnl = unrealised_pnl(position, mark).value_or(0.0);
        overlays.push_back(ChartPositionOverlay{
            .liquidation_price = estimated_liquidation_price(position.entry_price, position.leverage, is_long),
            .id = position.id,
            .symbol = position.symbol,
            .entry_price = position.entry_price,
            .quantity = position.quantity,
            .margin = position.margin,
            .mark_price = mark,
            .unrealised_pnl = pnl,
            .return_percent = return_on_margin(pnl, position.margin),
            .leverage = position.leverage,
            .is_long = is_long,
            .is_live = position.mode == TradeMode::LIVE,
        });
    }
    return overlays;
}

}  // namespace orvane::data
