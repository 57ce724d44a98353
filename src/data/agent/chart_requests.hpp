// Chart requests of an agent reply: reading and normalising a chart block, its dates, cache key
// and range label, splitting a stored reply into text, chart and trade segments, and loading
// the candles of a request through the market data service.
//
// Splitting, normalising, keying and date parsing are pure; the loader is a task on the
// process-wide runtime that owns its copy of the request.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/agent/agent_directives.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/market_records.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::data::agent {

inline constexpr std::uint64_t kDefaultChartCandles = 200;
inline constexpr std::uint64_t kMaxChartCandles = 500;
inline constexpr std::int64_t kMaxChartWindowCandles = 5000;
inline constexpr int kMaxChartPages = 12;

// Exchange, symbol and timeframe normalised, style one of "candles", "area", "ohlc", "hollow",
// "heikin_ashi", candles within 1..500, title trimmed, the window parsed. A request that cannot
// be drawn carries its reason in `error`. Idempotent.
ChartRequest normalize_chart_request(ChartRequest request);

// A window bound in Unix milliseconds (UTC): whole numbers below 10^10 in magnitude are seconds,
// other whole numbers milliseconds; RFC 3339 times; dates ("2024-03-01", "Mar 01, 2024",
// "1 March 2024", ...) at midnight, or at 23:59:59.999 for an end; "2024-03-01 12:00:00".
std::optional<std::int64_t> parse_chart_date(std::string_view text, bool is_end);

// "{start} → {end}" with both bounds as UTC dates, when the request has both.
std::optional<std::string> chart_range_label(const ChartRequest& request);

// "exchange:symbol:timeframe:style:candles:start:end" with the raw window texts; no title.
std::string chart_cache_key(const ChartRequest& request);

// A UTC calendar date "%Y-%m-%d" for Unix milliseconds, or the number itself when the date is
// out of the calendar's range.
std::string utc_date_text(std::int64_t millis);

// ---- Reply segments ----

struct TextSegment {
    std::string text;
    bool operator==(const TextSegment&) const = default;
};
struct ChartSegment {
    ChartRequest request;  // normalised
};
struct TradeSegment {
    TradeAction action;
    std::optional<TradeActionResult> receipt;
};
using ReplySegment = std::variant<TextSegment, ChartSegment, TradeSegment>;

// A stored reply as the pane shows it: text runs, chart cards and trade cards in reply order.
// The n-th readable trade block is paired with the n-th receipt.
std::vector<ReplySegment> split_reply_segments(std::string_view reply, const std::vector<TradeActionResult>& trade_receipts);

// ---- Candles ----

// Candles with a time above 0 and finite prices, sorted by time (stable), the first of each
// time kept.
std::vector<OhlcvCandle> clean_candles(std::vector<OhlcvCandle> candles);
// `clean_candles` in place.
void sort_agent_candles(std::vector<OhlcvCandle>& candles);

// One history request: the latest `limit` candles, ending at or before `until` when given.
struct ChartHistoryQuery {
    std::string exchange;
    std::string symbol;
    std::string timeframe;
    std::uint32_t limit = 500;
    std::optional<std::int64_t> until;
};

// Where chart candles come from: the market data gateway's history request.
class ChartCandleSource {
public:
    virtual ~ChartCandleSource() = default;
    // The length of one candle of the timeframe in milliseconds.
    virtual std::int64_t timeframe_millis(std::string_view timeframe) const = 0;
    virtual platform::runtime::Awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> fetch_history(
        ChartHistoryQuery query) = 0;
};

// The candles of a normalised request: the latest ones, or the window paged newest first (at
// most 12 pages, at most 5000 candles expected). `now_ms` is the current Unix time.
platform::runtime::Awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> load_chart_candles(ChartRequest request,
                                                                                                     ChartCandleSource& source,
                                                                                                     std::int64_t now_ms);
// The same as a task on the process-wide runtime, which holds `source` until it ends and reads
// the clock when it starts; a dropped handle cancels it.
platform::runtime::JoinHandle<tl::expected<std::vector<OhlcvCandle>, std::string>> spawn_load_chart_candles(
    ChartRequest request, std::shared_ptr<ChartCandleSource> source);

}  // namespace orvane::data::agent
