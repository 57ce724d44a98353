/*
 * Checks the path of a chart request from a fenced block in a reply to the candles that fill the
 * chart. A request is parsed and normalized into defaults, known styles and a millisecond window,
 * and a bad window is carried as an error inside the request. Replies are split into text, chart
 * and trade segments, and unreadable blocks stay as text. Loading then asks a candle source for
 * pages and refuses faulty or oversized windows before the first fetch. A fake source records its
 * queries, so the tests can check both the candles and how they were asked for.
 */
#include "src/data/agent/chart_requests.hpp"

#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::data::agent {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;
// 2024-03-01 00:00:00 UTC
constexpr std::int64_t kMarch1 = 1'709'251'200'000;

// EXPECT does not stop the caller, so a body that fails to parse marks the test failed and yields
// a default request instead of reading an empty result.
ChartRequest read(std::string_view body) {
    auto request = json::from_text<ChartRequest>(body);
    EXPECT_TRUE(request) << body;
    return request ? normalize_chart_request(*request) : ChartRequest{};
}

std::string chart(std::string_view body) { return "```chart\n" + std::string(body) + "\n```\n"; }

TEST(ChartRequests, ASymbolAloneTakesEveryDefault) {
    const ChartRequest request = read(R"({"symbol":"btcusdt"})");
    EXPECT_EQ(request.exchange, "binance");
    EXPECT_EQ(request.symbol, "BTC/USDT");
    EXPECT_EQ(request.timeframe, "1h");
    EXPECT_EQ(request.style, "candles");
    EXPECT_EQ(request.candles, 200u);
    // The two empty places at the end belong to a request that has no window.
    EXPECT_EQ(chart_cache_key(request), "binance:BTC/USDT:1h:candles:200::");
    EXPECT_FALSE(chart_range_label(request));
    // Normalizing twice must change nothing, otherwise one chart could end up under two cache
    // keys.
    const ChartRequest again = normalize_chart_request(request);
    EXPECT_EQ(chart_cache_key(again), chart_cache_key(request));
    EXPECT_EQ(again.error, request.error);
}

TEST(ChartRequests, CandleCountsAndStyles) {
    // Whole numbers are clamped to 1 through 500, so 0 becomes 1 and 9999 becomes 500. Quoted
    // numbers count too, with spaces and a plus sign allowed. Negative, fractional and non-numeric
    // values take the default of 200; -5 is not clamped to 1.
    const std::pair<const char*, std::uint64_t> counts[] = {{"0", 1},          {"9999", 500}, {"\"250\"", 250},
                                                            {"\" +42 \"", 42}, {"-5", 200},   {"12.5", 200},
                                                            {"\"ten\"", 200},  {"true", 200}, {"null", 200}};
    for (const auto& [written, count] : counts) {
        EXPECT_EQ(read(std::string(R"({"symbol":"x","candles":)") + written + "}").candles, count) << written;
    }
    // Style names are trimmed and matched without regard to case, and aliases map to one name. An
    // unknown style such as "renko" falls back to candles.
    const std::pair<const char*, const char*> styles[] = {
        {" Line ", "area"}, {"bar", "ohlc"}, {"HEIKIN-ASHI", "heikin_ashi"}, {"renko", "candles"}, {"stroke", "hollow"}};
    for (const auto& [written, style] : styles) {
        EXPECT_EQ(read(std::string(R"({"symbol":"x","style":")") + written + "\"}").style, style) << written;
    }
}

TEST(ChartDates, Forms) {
    struct Case {
        const char* text;
        bool is_end;
        std::optional<std::int64_t> millis;
    };
    // Bare numbers are seconds up to ten digits and milliseconds from 10000000000 on. A date
    // without a time means the first millisecond of its UTC day, or the last one when it is an
    // end; with a time, is_end changes nothing. Fractions are cut to milliseconds and the offset
    // is taken off: 12:00:00.1239+02:00 becomes 10:00:00.123.
    const Case cases[] = {
        {"1700000000", false, 1'700'000'000'000},
        {"9999999999", false, 9'999'999'999'000},
        {"10000000000", false, 10'000'000'000},
        {"-1", false, -1000},
        {"2024-03-01", false, kMarch1},
        {"2024-03-01", true, kMarch1 + kDay - 1},
        {"Mar 01, 2024", false, kMarch1},
        {"March 1, 2024", true, kMarch1 + kDay - 1},
        {"01 Mar 2024", false, kMarch1},
        {"1 March 2024", false, kMarch1},
        {"2024-03-01 12:00:00", true, kMarch1 + 12 * kHour},
        {"2024-03-01T12:00:00", false, kMarch1 + 12 * kHour},
        {"2024-03-01T12:00:00Z", false, kMarch1 + 12 * kHour},
        {"2024-03-01T12:00:00.1239+02:00", false, kMarch1 + 10 * kHour + 123},
        {"2024-02-30", false, std::nullopt},
        {"yesterday", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_chart_date(c.text, c.is_end), c.millis) << c.text;
}

TEST(ChartRequests, WindowsAndTheirErrors) {
    // "until" is read as the end. Naming the same day twice covers that whole day, because the end
    // moves to its last millisecond.
    const ChartRequest day = read(R"({"symbol":"x","start":"2024-03-01","until":"2024-03-01"})");
    EXPECT_FALSE(day.error);
    EXPECT_EQ(day.start_ms, kMarch1);
    EXPECT_EQ(day.end_ms, kMarch1 + kDay - 1);
    // The escaped bytes are the UTF-8 form of a right arrow.
    EXPECT_EQ(chart_range_label(day), "2024-03-01 \xE2\x86\x92 2024-03-01");
    EXPECT_EQ(read(R"({"symbol":"x","start":1700000000})").start_ms, 1'700'000'000'000);

    EXPECT_EQ(read(R"({"symbol":"x","start":"2024-03-05","end":"2024-03-01"})").error,
              "The chart start date must be before the end date.");
    EXPECT_EQ(read(R"({"symbol":"x","start":" yesterday "})").error, "Invalid chart start date: yesterday");
    // With both dates unreadable, the error for the end is the one reported.
    EXPECT_EQ(read(R"({"symbol":"x","from":"nope","to":"never"})").error, "Invalid chart end date: never");
}

TEST(UtcDateText, Edges) {
    EXPECT_EQ(utc_date_text(0), "1970-01-01");
    EXPECT_EQ(utc_date_text(kDay - 1), "1970-01-01");
    EXPECT_EQ(utc_date_text(kDay), "1970-01-02");
    // Days are found by rounding down, not toward zero, so one millisecond before the epoch falls
    // on 1969-12-31. Values too far out for a calendar date are written as the plain number.
    EXPECT_EQ(utc_date_text(-1), "1969-12-31");
    EXPECT_EQ(utc_date_text(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(utc_date_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(SplitReplySegments, TextChartsAndTradeCards) {
    const std::string reply = "Look:\n" + chart(R"({"symbol":"btcusdt"})") + "between\n" +
                              "```trade\n{\"action\":\"cancel_order\",\"order_id\":\"a\"}\n```\n" + "```trade\nnot json\n```\n" +
                              chart(R"({"symbol":" "})") + "```trade\n{\"action\":\"cancel_order\",\"order_id\":\"b\"}\n```" +
                              "\ntail\n```chart\n{\"symbol\":\"eth\"}\n";
    // One receipt is passed for two readable trade blocks: the first card gets it and the second
    // has none.
    const auto segments = split_reply_segments(reply, {TradeActionResult::failure("cancel_order", "first")});
    ASSERT_EQ(segments.size(), 7u);
    EXPECT_EQ(std::get<TextSegment>(segments[0]).text, "Look:\n");
    EXPECT_EQ(std::get<ChartSegment>(segments[1]).request.symbol, "BTC/USDT");
    EXPECT_EQ(std::get<TextSegment>(segments[2]).text, "between\n");
    EXPECT_EQ(std::get<TradeSegment>(segments[3]).receipt->message, "first");
    // The unreadable trade block and the blank chart stay as text, after the line break the
    // trade card left behind.
    EXPECT_EQ(std::get<TextSegment>(segments[4]).text, "\n```trade\nnot json\n```\n```chart\n{\"symbol\":\" \"}\n```\n");
    EXPECT_FALSE(std::get<TradeSegment>(segments[5]).receipt);
    // A trade block closed without a line feed leaves no pending break; the open chart stays text.
    EXPECT_EQ(std::get<TextSegment>(segments[6]).text, "\ntail\n```chart\n{\"symbol\":\"eth\"}\n");

    // Bodies that do not read as one request stay text.
    for (const char* body : {R"({"symbol":"btc"} extra)", R"({"symbol":"btc","start":"2024-01-01","since":"2024-01-02"})",
                             R"({"exchange":"binance"})", R"({"symbol":null})"}) {
        const auto kept = split_reply_segments(chart(body), {});
        ASSERT_EQ(kept.size(), 1u) << body;
        EXPECT_EQ(std::get<TextSegment>(kept[0]).text, chart(body)) << body;
    }
}

TEST(CleanCandles, DropsInvalidSortsAndKeepsTheFirstOfEachTime) {
    const double nan = std::nan("");
    // The candles at times 0 and 4 are dropped, for a zero time and a NaN close. A NaN in the
    // sixth field does not drop the candle at time 1. Of the two at time 3 the first stays, so
    // times 1, 2, 3 remain and the last closes at 10.
    auto cleaned = clean_candles({{3, 1, 1, 1, 10, 0},
                                  {1, 1, 1, 1, 1, nan},
                                  {3, 1, 1, 1, 11, 0},
                                  {2, 1, 1, 1, 2, 0},
                                  {0, 1, 1, 1, 1, 0},
                                  {4, 1, 1, 1, nan, 0}});
    ASSERT_EQ(cleaned.size(), 3u);
    EXPECT_EQ(cleaned[0].timestamp, 1);
    EXPECT_EQ(cleaned[2].close, 10);
}

// Serves a continuous 1h series ending at `last`, answering like the history service: the latest
// `limit` candles at or before `until`.
class FakeHistory : public ChartCandleSource {
public:
    std::int64_t first = 0;
    std::int64_t last = 0;
    // Counted from 1, since the query is recorded before the comparison; 2 makes the second fetch
    // fail.
    std::optional<int> fail_on_call;
    std::vector<ChartHistoryQuery> queries;

    std::int64_t timeframe_millis(std::string_view timeframe) const override { return timeframe == "1d" ? kDay : kHour; }
    boost::asio::awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> fetch_history(ChartHistoryQuery query) override {
        queries.push_back(query);
        if (fail_on_call && static_cast<int>(queries.size()) == *fail_on_call) {
            co_return tl::expected<std::vector<OhlcvCandle>, std::string>(tl::unexpect, "OHLCV history fetch failed: HTTP 500");
        }
        std::int64_t top = std::min(last, query.until.value_or(last));
        // Moves the top down to a candle time, counted in hours from first. An end of 23:59:59.999
        // lands on 23:00. Adding kHour before the second remainder keeps the result non-negative
        // when top lies before first; top then ends below first and the page is empty.
        top -= ((top - first) % kHour + kHour) % kHour;
        std::vector<OhlcvCandle> page;
        for (std::int64_t t = top; t >= first && page.size() < query.limit; t -= kHour) {
            // The loop walks back in time, so inserting at the front leaves the page oldest first.
            page.insert(page.begin(), OhlcvCandle{t, 1, 2, 0.5, 1.5, 10});
        }
        co_return page;
    }
};

class LoadChartCandles : public ::testing::Test {
protected:
    platform::runtime::Runtime runtime{{.worker_threads = 1, .name = "chart-test"}};
    FakeHistory history;
    // A fixed clock, 400 days after 2024-03-01, keeps the results independent of the day the tests
    // run.
    const std::int64_t now = kMarch1 + 400 * kDay;

    // Two results are nested here: the outer one tells whether the task itself finished, the inner
    // one holds the candles or the loader's message. Only the inner one reaches the test.
    tl::expected<std::vector<OhlcvCandle>, std::string> load(std::string_view body) {
        auto result = runtime.block_on(load_chart_candles(read(body), history, now));
        EXPECT_TRUE(result);
        return result ? std::move(*result) : tl::unexpected(std::string("join failed"));
    }
};

TEST_F(LoadChartCandles, LatestCandlesAndAnEndOnly) {
    history.first = kMarch1;
    history.last = now;
    auto latest = load(R"({"symbol":"btcusdt","candles":5})");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->size(), 5u);
    EXPECT_EQ(history.queries.at(0).limit, 5u);
    EXPECT_FALSE(history.queries.at(0).until);
    EXPECT_EQ(history.queries.at(0).symbol, "BTC/USDT");

    auto ended = load(R"({"symbol":"x","candles":3,"end":"2024-03-02"})");
    ASSERT_TRUE(ended);
    EXPECT_EQ(history.queries.at(1).until, kMarch1 + 2 * kDay - 1);
    // The end is the last millisecond of March 2, so the newest candle that fits opens at 23:00
    // that day.
    EXPECT_EQ(ended->back().timestamp, kMarch1 + kDay + 23 * kHour);
}

TEST_F(LoadChartCandles, WindowsArePagedNewestFirst) {
    history.first = kMarch1 - 1000 * kHour;
    history.last = now;
    // 4999 steps: 5000 candles expected, fetched in pages of at most 500.
    const std::int64_t start = kMarch1;
    const std::int64_t end = start + 4999 * kHour;
    auto window = load(fmt::format(R"({{"symbol":"x","start":{},"end":{}}})", start, end));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), 5000u);
    EXPECT_EQ(window->front().timestamp, start);
    EXPECT_EQ(window->back().timestamp, end);
    // 5000 candles at 500 a page need at least ten fetches; the bound leaves room for two more.
    EXPECT_LE(history.queries.size(), 12u);
    for (const auto& query : history.queries) EXPECT_LE(query.limit, 500u);
    EXPECT_EQ(history.queries.front().until, end);
}

TEST_F(LoadChartCandles, Refusals) {
    history.first = kMarch1;
    history.last = now;
    // 300 days of hourly candles are 7200 steps, and counting both ends gives 7201.
    EXPECT_EQ(load(fmt::format(R"({{"symbol":"x","start":{},"end":{}}})", kMarch1, kMarch1 + 300 * kDay)).error(),
              "Requested range covers about 7201 candles; the limit is 5000. Use a larger timeframe or a narrower "
              "window.");
    // No end is given, and 2030 lies after the fixed clock, so the window would run backwards.
    EXPECT_EQ(load(R"({"symbol":"x","start":"2030-01-01"})").error(), "The chart start date must be before the end date.");
    EXPECT_EQ(load(R"({"symbol":"x","start":"bad"})").error(), "Invalid chart start date: bad");
    EXPECT_TRUE(history.queries.empty());
    history.fail_on_call = 2;
    // Thirty days of hourly candles are 720, more than one page of 500, so a second fetch is
    // needed. Its failure fails the whole load, and the first page is not returned alone.
    EXPECT_EQ(load(R"({"symbol":"x","start":"2024-03-01","end":"2024-03-30"})").error(), "OHLCV history fetch failed: HTTP 500");
}

TEST_F(LoadChartCandles, PagingStopsAtTheStartOrAnEmptyPage) {
    // The series begins after the window's start: the second page comes back empty.
    history.first = kMarch1 + 10 * kHour;
    history.last = now;
    auto window = load(R"({"symbol":"x","start":"2024-03-01","end":"2024-03-01 20:00:00"})");
    ASSERT_TRUE(window);
    // Candles exist from 10:00 to 20:00, both included, which makes 11.
    EXPECT_EQ(window->size(), 11u);
    EXPECT_EQ(history.queries.size(), 2u);
}

}  // namespace
}  // namespace orvane::data::agent
