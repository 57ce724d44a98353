// Trade directives of an agent reply: reading the trade blocks, checking each directive and
// carrying it out against the trade store, one receipt per readable block.
//
// Threads: runs on the thread that handles the reply. Each directive takes the store's lock
// once, after its checks, and holds it until its store operation has returned, so the price
// lookup, the position lookup and the operation see one state.
#pragma once

#include "src/data/agent/agent_directives.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/trade_store.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data::agent {

// "buy", "bid", "long" give BUY; "sell", "ask", "short" give SELL (trimmed, any case).
std::optional<OrderSide> parse_trade_side(std::string_view text);

// True for "live" or "real" (trimmed, any case).
bool is_live_mode(const std::optional<std::string>& mode);

struct TradeDirectiveOptions {
    // Live-book orders from the agent run only when the trader allowed them; the model's own
    // "confirm" is not enough on its own, since file contents and service data in the
    // snapshot can steer what it writes.
    bool allow_live_orders = false;
};

inline constexpr std::string_view kLiveOrdersNotAllowed =
    "Live orders from the agent are turned off; place live orders on the trade desk.";

// The directives of the reply's closed trade blocks, in order; unreadable bodies are passed over.
std::vector<TradeAction> parse_trade_directives(std::string_view reply);

tl::expected<TradeActionResult, std::string> execute_trade_directive(const TradeAction& directive, const SharedTradeStore& store,
                                                                     TradeDirectiveOptions options = {});

// One receipt per readable trade block, in block order; a failure never stops the rest.
std::vector<TradeActionResult> run_trade_directives(std::string_view reply, const SharedTradeStore& store,
                                                    TradeDirectiveOptions options = {});

// The receipt of an order the store returned.
inline TradeActionResult trade_result_of_order(std::string_view action, const TradeOrder& order) {
    return TradeActionResult::from_order(action, order);
}

}  // namespace orvane::data::agent
