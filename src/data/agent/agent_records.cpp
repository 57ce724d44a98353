/*
 * Builds the receipts that report how trade directives ended, and converts stored or older
 * conversation entries into the forms the agent uses. A receipt starts from an order that was
 * carried out or from an error text, and both paths fill the same record. The conversions copy
 * their input and keep its order; only the conversation sort works in place.
 */
#include "src/data/agent/agent_records.hpp"

#include "platform/text/ascii.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane::data::agent {

namespace {

std::string_view side_text(OrderSide side) { return side == OrderSide::BUY ? "buy" : "sell"; }

std::string_view market_kind_text(MarketKind kind) {
    switch (kind) {
        case MarketKind::SPOT: return "spot";
        case MarketKind::MARGIN: return "margin";
        case MarketKind::FUTURES: return "futures";
    }
    // Reached only by a value outside the three enumerators; it also gives every path a return.
    return "spot";
}

}  // namespace

std::string format_receipt_price(double price) {
    // `price != price` is true only for NaN, which must be told apart before the sign is tested.
    if (!std::isfinite(price)) return price != price ? "NaN" : (price > 0 ? "inf" : "-inf");
    // Fixed notation, shortest digits that read back to the same double: 1e-7 is 0.0000001.
    char buffer[400];
    // Fixed notation writes out every zero, so very large or tiny doubles take over 300
    // characters; 400 holds the longest of them.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed);
    if (error != std::errc()) return std::to_string(price);
    return std::string(buffer, end);
}

// `pnl` stays empty, as it is not taken from the order.
TradeActionResult TradeActionResult::from_order(std::string_view action, const TradeOrder& order) {
    TradeActionResult result;
    result.action = std::string(action);
    result.ok = true;
    result.order_id = order.id;
    result.symbol = order.symbol;
    result.side = std::string(side_text(order.side));
    result.order_type = order.order_type == OrderType::LIMIT ? "limit" : "market";
    result.market_type = std::string(market_kind_text(order.market_type));
    result.mode = order.mode == TradeMode::LIVE ? "live" : "paper";
    result.status = order.status;
    result.price = order.price;
    result.quantity = order.quantity;
    result.notional = order.notional;
    result.leverage = order.leverage;
    result.margin = order.margin;
    result.message = order.status + " " + order.symbol + " " + platform::text::ascii_upper(side_text(order.side)) + " @ " +
                     format_receipt_price(order.price);
    return result;
}

TradeActionResult TradeActionResult::failure(std::string_view action, std::string_view message) {
    TradeActionResult result;
    result.action = std::string(action);
    result.ok = false;
    result.message = std::string(message);
    return result;
}

TradeActionResult failed_trade_receipt(const TradeAction& directive, std::string_view error) {
    // Indexed by the variant's position, so the names must follow the order of
    // `TradeAction::Variant`: index 1 is a `CancelOrder` and gives "cancel_order".
    static constexpr std::string_view kNames[] = {"place_order", "cancel_order", "close_position"};
    return TradeActionResult::failure(kNames[directive.action.index()], error);
}

std::vector<TradeActionResult> trade_receipts(std::vector<std::pair<TradeAction, TradeActionResult>> pairs) {
    std::vector<TradeActionResult> receipts;
    receipts.reserve(pairs.size());
    // The pairs were taken by value, so their receipts can be moved out without touching the
    // caller's data.
    for (auto& pair : pairs) receipts.push_back(std::move(pair.second));
    return receipts;
}

std::vector<ChatMessage> panel_messages_from_records(const std::vector<ChatMessageRecord>& records) {
    std::vector<ChatMessage> messages;
    messages.reserve(records.size());
    for (const auto& record : records) {
        ChatMessage message;
        // Assigns only the stored base part; `pending` keeps its initial false.
        static_cast<ChatMessageRecord&>(message) = record;
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<ChatMessageRecord> records_from_legacy_messages(const std::vector<LegacyMsg>& legacy) {
    std::vector<ChatMessageRecord> records;
    records.reserve(legacy.size());
    for (const auto& entry : legacy) {
        ChatMessageRecord record;
        record.prompt = entry.prompt;
        record.response = entry.response;
        record.failed = entry.failed;
        records.push_back(std::move(record));
    }
    return records;
}

void sort_conversations(std::vector<ConversationRecord>& conversations) {
    // The comparison must stay strict: with `>=`, equal stamps would break the ordering rules the
    // sort relies on.
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const ConversationRecord& a, const ConversationRecord& b) { return a.updated_at_ts > b.updated_at_ts; });
}

}  // namespace orvane::data::agent
