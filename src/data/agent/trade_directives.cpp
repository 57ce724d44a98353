/*
 * Carries out the trade directives found in an agent's reply. The reply's closed trade blocks are
 * parsed into typed actions, each action is executed on its own, and its result or refusal becomes
 * a receipt. An order goes through check before place, and that order matters because place
 * dereferences optionals that check has vouched for. Cancel and close need a non-blank id, and the
 * rest is left to the store. The trade store is the state the directives share, so a later
 * directive sees what an earlier one changed.
 */
#include "src/data/agent/trade_directives.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/agent/directive_blocks.hpp"
#include "src/data/agent/market_normalize.hpp"
#include "src/data/market_kinds.hpp"

#include <cmath>
#include <limits>

namespace orvane::data::agent {

namespace {

std::string lower_trimmed_word(std::string_view text) { return platform::text::ascii_lower(platform::text::trim(text)); }

// Absent, NaN, infinite, zero and negative values all fail, so a caller may dereference the
// optional once this is true.
bool positive_finite(const std::optional<double>& value) { return value && std::isfinite(*value) && *value > 0; }

bool is_limit(const std::optional<std::string>& order_type) { return order_type && lower_trimmed_word(*order_type) == "limit"; }

// Returns the first refusal found, or nullopt when the order may go to place. Two of the tests are
// preconditions of place: the side must parse, and a limit order must carry a usable price.
std::optional<std::string> check(const TradeAction::PlaceOrder& order, TradeDirectiveOptions options) {
    if (platform::text::trim(order.symbol).empty()) return "Trade directive is missing a symbol.";
    if (!parse_trade_side(order.side)) {
        return "Invalid side '" + order.side + "': use buy, sell, long, or short.";
    }
    if (order.order_type) {
        const std::string type = lower_trimmed_word(*order.order_type);
        // A blank order_type passes and is later handled as a market order, because is_limit
        // matches nothing but "limit".
        if (!type.empty() && type != "market" && type != "limit") {
            return "Invalid order_type '" + type + "': use market or limit.";
        }
    }
    if (is_limit(order.order_type) && !positive_finite(order.price)) return "Limit orders require a positive price.";
    if (!positive_finite(order.margin)) return "Trade directive requires a positive margin.";
    // NaN compares false with everything, so "< 1" alone would let it through; the isfinite test
    // stops it. An absent leverage is accepted and becomes 1 in whole_leverage.
    if (order.leverage && (!std::isfinite(*order.leverage) || *order.leverage < 1)) return "Leverage must be at least 1.";
    // Asked before the trader's option, so a live order that lacks both is told about the missing
    // confirm first.
    if (is_live_mode(order.mode) && !order.confirm) {
        return "Live orders require \"confirm\":true and an explicit user request.";
    }
    if (is_live_mode(order.mode) && !options.allow_live_orders) return std::string(kLiveOrdersNotAllowed);
    return std::nullopt;
}

// Rounds half up to a whole number of at least 1: 2.4 gives 2, 2.5 gives 3, and no value gives 1.
std::uint32_t whole_leverage(const std::optional<double>& leverage) {
    if (!leverage) return 1;
    const double rounded = std::floor(std::max(*leverage, 1.0) + 0.5);
    // Converting a double that does not fit the integer type is undefined behaviour, so large
    // values are capped before the cast.
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(rounded);
}

// The book names each market one way: the agent's order takes the spelling the book already uses
// for its key (the desk's "BTC/USDT" for a directive's "BTCUSDT"), else the terminal's
// "BASE/QUOTE", else the key itself.
std::string book_spelling(const TradeStore& store, const std::string& key, std::string_view written) {
    // Orders are searched before positions and the first match wins. The caller must hold the
    // store's lock, since both lists are walked in place.
    for (const TradeOrder& o : store.orders())
        if (normalize_trade_symbol(o.symbol) == key) return o.symbol;
    for (const TradePosition& p : store.positions())
        if (normalize_trade_symbol(p.symbol) == key) return p.symbol;
    std::string terminal = normalize_market_symbol(written);
    // The terminal's spelling is used only when it normalizes back to the same key; otherwise the
    // order would be booked under a different market from the one whose price was looked up.
    return normalize_trade_symbol(terminal) == key ? terminal : key;
}

// Expects an order that check has passed: the side and margin, and a limit order's price, are
// dereferenced here without another test.
tl::expected<TradeActionResult, std::string> place(const TradeAction::PlaceOrder& order, const SharedTradeStore& shared) {
    const OrderSide side = *parse_trade_side(order.side);
    const bool limit = is_limit(order.order_type);
    const MarketKind kind = parse_market_type(order.market_type ? *order.market_type : "futures");
    const TradeMode mode = is_live_mode(order.mode) ? TradeMode::LIVE : TradeMode::PAPER;
    const std::uint32_t leverage = whole_leverage(order.leverage);
    const std::string key = normalize_trade_symbol(order.symbol);

    // Held until the function returns, so the price, the book's spelling and the placement all
    // come from one state of the store.
    auto store = shared.lock();
    double price = 0;
    // A limit order uses its own price. A market order prefers the store's last price and falls
    // back to the directive's: with a last price of 100 and a directive price of 90, it is placed
    // at 100.
    if (limit) {
        price = *order.price;
    } else if (auto last = store->last_price(key)) {
        price = *last;
    } else if (order.price) {
        price = *order.price;
    } else {
        return tl::unexpected("No market price available for " + key + "; supply a limit price or wait for a live quote.");
    }
    const std::string symbol = book_spelling(*store, key, order.symbol);
    // A spot sell is sized by quantity rather than margin, so the margin is divided by the price:
    // 50 at a price of 100 sells 0.5. Leverage plays no part in that call, while every other
    // combination passes margin and leverage on as they are.
    auto placed =
        kind == MarketKind::SPOT && side == OrderSide::SELL
            ? store->place_spot_sell(mode, symbol, limit ? OrderType::LIMIT : OrderType::MARKET, price, *order.margin / price)
            : store->place_order(mode, kind, symbol, side, limit ? OrderType::LIMIT : OrderType::MARKET, price, *order.margin,
                                 leverage);
    if (!placed) return tl::unexpected(std::move(placed).error());
    return TradeActionResult::from_order("place_order", *placed);
}

tl::expected<TradeActionResult, std::string> close(const TradeAction::ClosePosition& close, const SharedTradeStore& shared) {
    const std::string id(platform::text::trim(close.pos_id));
    // A price that is absent, not finite or not positive counts as not given, and the store is
    // then asked to close without one.
    const std::optional<double> given = positive_finite(close.current_price) ? close.current_price : std::nullopt;
    auto store = shared.lock();
    std::optional<double> pnl;
    // The profit is worked out before close_position runs, from the position as it stood, at the
    // given price or else the store's mark price. If no id matches, pnl stays empty and
    // close_position still decides the outcome.
    for (const TradePosition& position : store->positions()) {
        if (position.id != id) continue;
        pnl = data::unrealised_pnl(position, given ? *given : store->mark_price(position));
        break;
    }
    auto closed = store->close_position(id, given);
    if (!closed) return tl::unexpected(std::move(closed).error());
    TradeActionResult result = TradeActionResult::from_order("close_position", *closed);
    result.pnl = pnl;
    return result;
}

}  // namespace

std::optional<OrderSide> parse_trade_side(std::string_view text) {
    const std::string side = lower_trimmed_word(text);
    if (side == "buy" || side == "bid" || side == "long") return OrderSide::BUY;
    if (side == "sell" || side == "ask" || side == "short") return OrderSide::SELL;
    return std::nullopt;
}

bool is_live_mode(const std::optional<std::string>& mode) {
    if (!mode) return false;
    const std::string text = lower_trimmed_word(*mode);
    return text == "live" || text == "real";
}

std::vector<TradeAction> parse_trade_directives(std::string_view reply) {
    std::vector<TradeAction> directives;
    for (const DirectiveBlock& block : closed_blocks_of_kind(reply, DirectiveKind::trade)) {
        auto directive = platform::json::from_text<TradeAction>(platform::text::trim(block.body));
        if (directive) directives.push_back(std::move(*directive));
    }
    return directives;
}

tl::expected<TradeActionResult, std::string> execute_trade_directive(const TradeAction& directive, const SharedTradeStore& store,
                                                                     TradeDirectiveOptions options) {
    if (const auto* order = std::get_if<TradeAction::PlaceOrder>(&directive.action)) {
        if (auto refusal = check(*order, options)) return tl::unexpected(std::move(*refusal));
        return place(*order, store);
    }
    if (const auto* cancel = std::get_if<TradeAction::CancelOrder>(&directive.action)) {
        const std::string_view id = platform::text::trim(cancel->order_id);
        if (id.empty()) return tl::unexpected(std::string("Cancel directive is missing an order_id."));
        // The lock is a temporary that lasts to the end of this statement, so it is released once
        // cancel_order has returned and the receipt is built without it.
        auto cancelled = store.lock()->cancel_order(id);
        if (!cancelled) return tl::unexpected(std::move(cancelled).error());
        return TradeActionResult::from_order("cancel_order", *cancelled);
    }
    // The two other kinds returned above; std::get would throw if the variant held anything but a
    // close here.
    const auto& position = std::get<TradeAction::ClosePosition>(directive.action);
    if (platform::text::trim(position.pos_id).empty()) {
        return tl::unexpected(std::string("Close directive is missing a pos_id."));
    }
    return close(position, store);
}

std::vector<TradeActionResult> run_trade_directives(std::string_view reply, const SharedTradeStore& store,
                                                    TradeDirectiveOptions options) {
    std::vector<TradeActionResult> receipts;
    for (const TradeAction& directive : parse_trade_directives(reply)) {
        auto result = execute_trade_directive(directive, store, options);
        // The result is moved from only on success; on failure its error text goes into a receipt
        // that also takes the directive, and the loop carries on.
        receipts.push_back(result ? std::move(*result) : failed_trade_receipt(directive, result.error()));
    }
    return receipts;
}

}  // namespace orvane::data::agent
