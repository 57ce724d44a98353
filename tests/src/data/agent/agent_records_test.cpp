/*
 * Checks how chat and conversation records, and the receipts for trade and UI actions, pass
 * between JSON text and typed values. The tests read JSON, compare the written text byte for byte,
 * and often read that text back to prove nothing is lost. Later tests build receipts from orders
 * and failures, convert older messages into records and then panel messages, and sort
 * conversations by time. They share no state, so they can run in any order.
 */
#include "src/data/agent/agent_records.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

TEST(ChatMessageRecord, DefaultsAndFullWrittenForm) {
    auto record = json::from_text<ChatMessageRecord>(R"({"prompt": "a", "response": "b"})");
    ASSERT_TRUE(record) << record.error().to_string();
    EXPECT_FALSE(record->failed);
    EXPECT_FALSE(record->timestamp);
    EXPECT_TRUE(record->trade_receipts.empty() && record->ui_receipts.empty() && record->terminal_receipts.empty() &&
                record->file_receipts.empty());
    // The comparison is on the whole text, so it fixes key order, spacing and the written form of
    // absent values: an unset timestamp becomes null and empty lists become [], not left out.
    // Reordering the record's fields would break it.
    EXPECT_EQ(json::to_text(*record), R"({"prompt":"a","response":"b","failed":false,"timestamp":null,"trade_receipts":[],)"
                                      R"("ui_receipts":[],"terminal_receipts":[],"file_receipts":[]})");
}

// Reading is all or nothing: a missing or null required field, a bad message nested in a
// conversation, or a repeated key makes the whole read fail.
TEST(AgentRecords, UnreadableRecords) {
    EXPECT_FALSE(json::from_text<ChatMessageRecord>(R"({"prompt": "a"})"));
    EXPECT_FALSE(json::from_text<ChatMessageRecord>(R"({"prompt": null, "response": "b"})"));
    EXPECT_FALSE(json::from_text<ConversationRecord>(
        R"({"id":"x","title":"t","updated_at":"Jan 01, 00:00","updated_at_ts":1,"messages":[{"prompt":"a"}]})"));
    EXPECT_FALSE(json::from_text<ConversationRecord>(R"({"id":"x","title":"t","updated_at":"u","messages":[]})"));
    EXPECT_FALSE(json::from_text<UiActionResult>(R"({"action":"x","ok":true,"message":"m","ok":false})"));
    EXPECT_FALSE(json::from_text<TradeActionResult>(R"({"action":"place_order","ok":true})"));
    EXPECT_FALSE(json::from_text<TradeActionResult>(R"({"action":"a","ok":true,"message":"m","leverage":-1})"));
    // 4294967296 is 2^32, one more than an unsigned 32-bit number holds, so the value is refused
    // instead of wrapping to 0.
    EXPECT_FALSE(json::from_text<TradeActionResult>(R"({"action":"a","ok":true,"message":"m","leverage":4294967296})"));
}

TEST(UiActionResult, AbsentDashboardAndPaneWrittenAsNull) {
    auto receipt = json::from_text<UiActionResult>(R"({"action": "x", "ok": true, "message": "done"})");
    ASSERT_TRUE(receipt);
    EXPECT_FALSE(receipt->dashboard);
    EXPECT_EQ(json::to_text(*receipt), R"({"action":"x","ok":true,"dashboard":null,"pane":null,"message":"done"})");
}

TEST(ConversationRecord, ExtraKeysDropAndNegativeStampsRoundTrip) {
    // The unknown key "model" does not fail the read, but it is not kept either, so it is gone
    // from the text written next.
    auto record = json::from_text<ConversationRecord>(
        R"({"id":"c","title":"t","updated_at":"Dec 31, 23:59","updated_at_ts":-5000,"model":"m","messages":[]})");
    ASSERT_TRUE(record);
    const std::string text = json::to_text(*record);
    EXPECT_EQ(text.find("model"), std::string::npos);
    auto again = json::from_text<ConversationRecord>(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->updated_at_ts, -5000);
    // The array form in key order reads too.
    auto array_form = json::from_text<ConversationRecord>(R"(["c","t","u",7,[]])");
    // With no keys to go by, values are matched by position: id, title, updated_at, updated_at_ts,
    // messages.
    ASSERT_TRUE(array_form);
    EXPECT_EQ(array_form->updated_at_ts, 7);
}

TEST(TradeActionResult, SixteenKeysInOrderWithNonFiniteAsNull) {
    TradeActionResult failed = TradeActionResult::failure("close_position", "Position not found");
    EXPECT_EQ(json::to_text(failed),
              R"({"action":"close_position","ok":false,"order_id":null,"symbol":null,"side":null,)"
              R"("order_type":null,"market_type":null,"mode":null,"status":null,"price":null,"quantity":null,)"
              R"("notional":null,"leverage":null,"margin":null,"pnl":null,"message":"Position not found"})");
    TradeActionResult odd = failed;
    // JSON has no way to write infinity, so the price must come out as null to keep the text
    // readable.
    odd.price = std::numeric_limits<double>::infinity();
    EXPECT_NE(json::to_text(odd).find(R"("price":null)"), std::string::npos);
    auto read = json::from_text<TradeActionResult>(json::to_text(failed));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, failed);
}

TEST(TradeActionResult, FromOrderMessage) {
    TradeOrder order;
    order.id = "1a2b3c4d";
    order.symbol = "BTCUSDT";
    order.status = "FILLED";
    order.price = 64250.5;
    order.side = OrderSide::BUY;
    order.market_type = MarketKind::FUTURES;
    order.mode = TradeMode::LIVE;
    order.order_type = OrderType::LIMIT;
    const auto receipt = TradeActionResult::from_order("place_order", order);
    EXPECT_TRUE(receipt.ok);
    // The message is built from status, symbol, side and price, while mode, order type and market
    // type are stored as lower-case words.
    EXPECT_EQ(receipt.message, "FILLED BTCUSDT BUY @ 64250.5");
    EXPECT_EQ(receipt.mode, "live");
    EXPECT_EQ(receipt.order_type, "limit");
    EXPECT_EQ(receipt.market_type, "futures");
    EXPECT_FALSE(receipt.pnl);

    // Prices are written without an exponent and without trailing zeros, so 3200.0 gives "3200"
    // and 1e-7 gives "0.0000001".
    for (auto [price, text] :
         {std::pair{3200.0, "3200"}, {0.25, "0.25"}, {65000.0, "65000"}, {1e-7, "0.0000001"}, {1e21, "1000000000000000000000"}}) {
        EXPECT_EQ(format_receipt_price(price), text);
    }
}

TEST(RecordConversions, LegacyPanelAndReceipts) {
    const auto records = records_from_legacy_messages({{"p", "r", true}, {"q", "s", false}});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].failed);
    EXPECT_FALSE(records[0].timestamp);
    EXPECT_EQ(records[1].prompt, "q");

    auto messages = panel_messages_from_records(records);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[0].pending);
    // The cast compares just the record part of the panel message, leaving out what the panel
    // adds, such as pending.
    EXPECT_EQ(static_cast<const ChatMessageRecord&>(messages[1]), records[1]);

    const TradeAction cancel{TradeAction::CancelOrder{"x"}};
    EXPECT_EQ(failed_trade_receipt(cancel, "Open order not found").action, "cancel_order");
    const auto receipts = trade_receipts({{cancel, TradeActionResult::failure("cancel_order", "a")},
                                          {TradeAction{}, TradeActionResult::failure("place_order", "b")}});
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[1].message, "b");
}

TEST(SortConversations, NewestFirstAndStable) {
    std::vector<ConversationRecord> list = {
        {"a", "", "", 1, {}}, {"b", "", "", 3, {}}, {"c", "", "", 1, {}}, {"d", "", "", 3, {}}};
    sort_conversations(list);
    std::string order;
    for (const auto& c : list) order += c.id;
    EXPECT_EQ(order, "bdac");
}

}  // namespace
}  // namespace orvane::data::agent
