// The agent's receipts and stored conversations with their JSON forms.
//
// Every record is written with all its keys in declared order (null for an absent value, []
// for an empty list) and read with the shared rules: unknown keys ignored, a repeated key
// refused, the record also accepted as an array of its values in key order.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/agent/agent_directives.hpp"
#include "src/data/trade_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data::agent {

namespace json = platform::json;

// The receipt of one trade directive.
struct TradeActionResult {
    std::string action;
    bool ok = false;
    std::optional<std::string> order_id;
    std::optional<std::string> symbol;
    std::optional<std::string> side;
    std::optional<std::string> order_type;
    std::optional<std::string> market_type;
    std::optional<std::string> mode;
    std::optional<std::string> status;
    std::optional<double> price;
    std::optional<double> quantity;
    std::optional<double> notional;
    std::optional<std::uint32_t> leverage;
    std::optional<double> margin;
    std::optional<double> pnl;
    std::string message;

    // A carried-out directive: the order's fields and "FILLED BTCUSDT BUY @ 64250.5".
    static TradeActionResult from_order(std::string_view action, const TradeOrder& order);
    // A failed directive: the text and nothing else.
    static TradeActionResult failure(std::string_view action, std::string_view message);

    bool operator==(const TradeActionResult&) const = default;
};

// The receipt of one UI, terminal or file directive.
struct UiActionResult {
    std::string action;
    bool ok = false;
    std::optional<std::string> dashboard;
    std::optional<std::string> pane;
    std::string message;

    bool operator==(const UiActionResult&) const = default;
};

// One exchange of a conversation: the request, the reply shown for it and the receipts of the
// directives the reply carried.
struct ChatMessageRecord {
    std::string prompt;
    std::string response;
    bool failed = false;
    std::optional<std::string> timestamp;  // local time of the send, "%b %d, %H:%M"
    std::vector<TradeActionResult> trade_receipts;
    std::vector<UiActionResult> ui_receipts;
    std::vector<UiActionResult> terminal_receipts;
    std::vector<UiActionResult> file_receipts;

    bool operator==(const ChatMessageRecord&) const = default;
};

struct ConversationRecord {
    std::string id;
    std::string title;
    std::string updated_at;         // local time of the last store, "%b %d, %H:%M"
    std::int64_t updated_at_ts = 0;  // the same moment, Unix milliseconds
    std::vector<ChatMessageRecord> messages;  // oldest first

    bool operator==(const ConversationRecord&) const = default;
};

// An exchange as the agent panel holds it: the stored fields and whether the reply is still
// arriving.
struct ChatMessage : ChatMessageRecord {
    bool pending = false;
};

// The message of a receipt: "{status} {symbol} {SIDE} @ {price}" with the price in its
// shortest exact decimal form, never with an exponent (3200, 0.25, 64250.5).
std::string format_receipt_price(double price);

// ---- Conversions ----

// The failed receipt of a trade directive, named by its kind.
TradeActionResult failed_trade_receipt(const TradeAction& directive, std::string_view error);
// The receipts alone, in directive order.
std::vector<TradeActionResult> trade_receipts(std::vector<std::pair<TradeAction, TradeActionResult>> pairs);
// Stored exchanges as panel messages, none of them pending.
std::vector<ChatMessage> panel_messages_from_records(const std::vector<ChatMessageRecord>& records);
// Old history entries as exchanges without time stamp or receipts.
std::vector<ChatMessageRecord> records_from_legacy_messages(const std::vector<LegacyMsg>& legacy);

// ---- Orders ----

// Newest first by `updated_at_ts`; equal stamps keep their order.
void sort_conversations(std::vector<ConversationRecord>& conversations);

// ---------------------------------------------------------------------------------------------

inline auto json_schema(json::tag<TradeActionResult>) {
    using R = TradeActionResult;
    return json::record<R>("TradeActionResult", json::required("action", &R::action), json::required("ok", &R::ok),
                           json::optional("order_id", &R::order_id), json::optional("symbol", &R::symbol),
                           json::optional("side", &R::side), json::optional("order_type", &R::order_type),
                           json::optional("market_type", &R::market_type), json::optional("mode", &R::mode),
                           json::optional("status", &R::status), json::optional("price", &R::price),
                           json::optional("quantity", &R::quantity), json::optional("notional", &R::notional),
                           json::optional("leverage", &R::leverage), json::optional("margin", &R::margin),
                           json::optional("pnl", &R::pnl), json::required("message", &R::message));
}

inline auto json_schema(json::tag<UiActionResult>) {
    using R = UiActionResult;
    return json::record<R>("UiActionResult", json::required("action", &R::action), json::required("ok", &R::ok),
                           json::optional("dashboard", &R::dashboard), json::optional("pane", &R::pane),
                           json::required("message", &R::message));
}

inline auto json_schema(json::tag<ChatMessageRecord>) {
    using R = ChatMessageRecord;
    return json::record<R>("ChatMessageRecord", json::required("prompt", &R::prompt), json::required("response", &R::response),
                           json::defaulted("failed", &R::failed, false), json::optional("timestamp", &R::timestamp),
                           json::defaulted("trade_receipts", &R::trade_receipts), json::defaulted("ui_receipts", &R::ui_receipts),
                           json::defaulted("terminal_receipts", &R::terminal_receipts),
                           json::defaulted("file_receipts", &R::file_receipts));
}

inline auto json_schema(json::tag<ConversationRecord>) {
    using R = ConversationRecord;
    return json::record<R>("ConversationRecord", json::required("id", &R::id), json::required("title", &R::title),
                           json::required("updated_at", &R::updated_at), json::required("updated_at_ts", &R::updated_at_ts),
                           json::required("messages", &R::messages));
}

}  // namespace orvane::data::agent
