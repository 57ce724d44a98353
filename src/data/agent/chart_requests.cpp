/*
 * Turns a stored agent reply into segments, and a chart request into candles. Splitting reads the
 * fenced blocks of the reply and normalises each chart block, which turns the written window texts
 * into Unix milliseconds or an error. The cache key uses the raw texts of such a request, while
 * the range label and the loader use the parsed bounds, so normalising has to come first. The
 * loader either fetches the latest candles or pages backwards through the window, then sorts and
 * deduplicates what it collected. The functions share no mutable state.
 */
#include "src/data/agent/chart_requests.hpp"

#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"
#include "src/data/agent/directive_blocks.hpp"
#include "src/data/agent/market_normalize.hpp"

#include <fmt/format.h>
#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

// g++ 12 pairs the network library's recycled coroutine-frame allocation with the wrong
// deallocation when it inlines it into this file's coroutines (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane::data::agent {

namespace {

constexpr std::int64_t kDayMillis = 86'400'000;

// ---- Calendar arithmetic on 64-bit day counts (proleptic Gregorian, days since 1970-01-01) ----

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Subtracting 399 makes the truncating division round down for negative years, which keeps yoe
    // within 0..399: year -1 gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Inverse of `days_from_civil`. Day 0 becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp
// 10, which is January 1; the final `m <= 2` then moves the March-based year 1969 on to 1970.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool valid_date(std::int64_t y, unsigned m, unsigned d) {
    if (m < 1 || m > 12 || d < 1) return false;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400, so February 29 passes in 2000 and
    // fails in 1900.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// ---- A small cursor over the date text ----

struct Cursor {
    // A view, so the text must outlive the cursor. `at` stays within 0..size, and a failed `eat`,
    // `digits` or `month_name` leaves it where it was.
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at == text.size(); }
    bool eat(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    void spaces() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }
    // Between `min` and `max` decimal digits.
    std::optional<unsigned> digits(std::size_t min, std::size_t max) {
        std::size_t n = 0;
        unsigned value = 0;
        // Stops at `max` even when more digits follow: four digits asked of "20245" give 2024 and
        // leave the "5", which then fails the caller's next check. Callers ask for at most four
        // digits, so `value` cannot overflow.
        while (n < max && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[at + n] - '0');
            ++n;
        }
        if (n < min) return std::nullopt;
        at += n;
        return value;
    }
    // An English month name, full or its first three letters, in any case.
    std::optional<unsigned> month_name() {
        static constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                                     "may",       "june",     "july",     "august",
                                                                     "september", "october",  "november", "december"};
        std::size_t n = 0;
        std::string word;
        // The casts to unsigned char are needed because `std::isalpha` and `std::tolower` are
        // undefined for negative values, which bytes above 127 can be.
        while (at + n < text.size() && std::isalpha(static_cast<unsigned char>(text[at + n]))) {
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + n]))));
            ++n;
        }
        for (unsigned i = 0; i < kMonths.size(); ++i) {
            // The whole run of letters has to match, so "mar" and "march" both give 3, while
            // "sept" gives nothing. An empty word matches no month.
            if (word == kMonths[i] || (word.size() == 3 && kMonths[i].starts_with(word))) {
                at += n;
                return i + 1;
            }
        }
        return std::nullopt;
    }
};

struct DateParts {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Leaves the cursor just after the day so that a time can follow; the caller checks `done()` if
// nothing may. Month and day may have one digit, so "2024-3-1" is read too. A failure can leave
// the cursor part-way, so callers give up or start a fresh one.
std::optional<DateParts> iso_date(Cursor& c) {
    auto y = c.digits(4, 4);
    if (!y || !c.eat('-')) return std::nullopt;
    auto m = c.digits(1, 2);
    if (!m || !c.eat('-')) return std::nullopt;
    auto d = c.digits(1, 2);
    if (!d || !valid_date(*y, *m, *d)) return std::nullopt;
    return DateParts{*y, *m, *d};
}

// "HH:MM:SS" as milliseconds into the day.
std::optional<std::int64_t> clock_time(Cursor& c) {
    auto h = c.digits(2, 2);
    if (!h || !c.eat(':')) return std::nullopt;
    auto mi = c.digits(2, 2);
    if (!mi || !c.eat(':')) return std::nullopt;
    auto s = c.digits(2, 2);
    // Second 60 is let through for leap seconds; "23:59:60" yields 86,400,000, the same instant as
    // the next midnight.
    if (!s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    return (static_cast<std::int64_t>(*h) * 3600 + *mi * 60 + *s) * 1000;
}

std::int64_t day_start_millis(const DateParts& date) { return days_from_civil(date.year, date.month, date.day) * kDayMillis; }

// Gives nothing for text that is not purely an optional sign and digits, or that does not fit 64
// bits, so the caller can go on to the date forms.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (digits.starts_with('+') || digits.starts_with('-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    // Read with the sign so that the most negative value fits.
    const std::string signed_text = (negative ? "-" : "") + std::string(digits);
    const auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    if (error != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
    // Separates seconds from milliseconds by magnitude: 1709251200 becomes 1709251200000
    // (2024-03-01), while 1709251200000 is returned unchanged. The bound also keeps the
    // multiplication far from overflow.
    if (value > -10'000'000'000 && value < 10'000'000'000) return value * 1000;
    return value;
}

// Requires a zone, either Z or a numeric offset. A time without one gives nothing here and is left
// to `parse_date_time`.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
    Cursor c{text};
    auto date = iso_date(c);
    if (!date || !(c.eat('T') || c.eat('t') || c.eat(' '))) return std::nullopt;
    auto time = clock_time(c);
    if (!time) return std::nullopt;
    std::int64_t millis = day_start_millis(*date) + *time;
    if (c.eat('.')) {
        std::size_t n = 0;
        std::int64_t fraction = 0;
        while (!c.done() && text[c.at] >= '0' && text[c.at] <= '9') {
            // Digits after the third are consumed but dropped, so ".123456" counts as 123 ms.
            // Shorter fractions are padded below: ".5" becomes 500 ms.
            if (n < 3) fraction = fraction * 10 + (text[c.at] - '0');
            ++n;
            ++c.at;
        }
        if (n == 0) return std::nullopt;
        for (std::size_t i = n; i < 3; ++i) fraction *= 10;
        millis += fraction;
    }
    if (c.eat('Z') || c.eat('z')) return c.done() ? std::optional(millis) : std::nullopt;
    const bool ahead = c.eat('+');
    if (!ahead && !c.eat('-')) return std::nullopt;
    auto oh = c.digits(2, 2);
    if (!oh || !c.eat(':')) return std::nullopt;
    auto om = c.digits(2, 2);
    if (!om || *oh > 23 || *om > 59 || !c.done()) return std::nullopt;
    const std::int64_t offset = (static_cast<std::int64_t>(*oh) * 60 + *om) * 60'000;
    // An offset ahead of UTC is subtracted: 12:00 at +02:00 is 10:00 UTC.
    return ahead ? millis - offset : millis + offset;
}

// A date alone in one of the written forms, or none.
std::optional<DateParts> parse_plain_date(std::string_view text) {
    {
        // Each form starts with its own cursor at the beginning, since a failed attempt may
        // already have moved the previous one. All forms must use up the whole text.
        Cursor c{text};
        if (auto date = iso_date(c); date && c.done()) return date;
    }
    {
        // "Mar 01, 2024" and "March 01, 2024"
        Cursor c{text};
        if (const auto m = c.month_name()) {
            const unsigned month = *m;
            c.spaces();
            if (const auto d = c.digits(1, 2); d && c.eat(',')) {
                const unsigned day = *d;
                c.spaces();
                const auto y = c.digits(4, 4);
                if (y && c.done() && valid_date(*y, month, day)) return DateParts{*y, month, day};
            }
        }
    }
    {
        // "01 Mar 2024" and "01 March 2024"
        Cursor c{text};
        if (const auto d = c.digits(1, 2)) {
            const unsigned day = *d;
            c.spaces();
            if (const auto m = c.month_name()) {
                const unsigned month = *m;
                c.spaces();
                const auto y = c.digits(4, 4);
                if (y && c.done() && valid_date(*y, month, day)) return DateParts{*y, month, day};
            }
        }
    }
    return std::nullopt;
}

// The written time is taken as UTC. Neither a fraction nor a zone may follow the seconds.
std::optional<std::int64_t> parse_date_time(std::string_view text) {
    Cursor c{text};
    auto date = iso_date(c);
    if (!date || !(c.eat(' ') || c.eat('T'))) return std::nullopt;
    auto time = clock_time(c);
    if (!time || !c.done()) return std::nullopt;
    return day_start_millis(*date) + *time;
}

std::string lower_trimmed(std::string_view text) { return platform::text::ascii_lower(platform::text::trim(text)); }

// Each result maps to itself, which lets a request be normalised twice with the same outcome.
// Blank and unknown styles become "candles".
std::string canonical_style(std::string_view style) {
    const std::string written = lower_trimmed(style);
    if (written == "line" || written == "area") return "area";
    if (written == "ohlc" || written == "bars" || written == "bar") return "ohlc";
    if (written == "hollow" || written == "stroke" || written == "up_stroke") return "hollow";
    if (written == "heikin" || written == "heikin_ashi" || written == "heikin-ashi") return "heikin_ashi";
    return "candles";
}

// No count gives 200, 0 gives 1 and 9000 gives 500.
std::uint64_t clamped_count(const std::optional<std::uint64_t>& candles) {
    return std::clamp<std::uint64_t>(candles.value_or(kDefaultChartCandles), 1, kMaxChartCandles);
}

}  // namespace

// The order decides what ambiguous text means: whole numbers come first, so "2024" is 2024 seconds
// after 1970 and not a year.
std::optional<std::int64_t> parse_chart_date(std::string_view text, bool is_end) {
    const std::string_view trimmed = platform::text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    if (auto number = parse_whole_number(trimmed)) return number;
    if (auto instant = parse_rfc3339(trimmed)) return instant;
    if (auto date = parse_plain_date(trimmed)) {
        // An end date covers its whole day, so the same date as start and end is a valid window:
        // "2024-03-01" gives 1709251200000 as a start and 1709337599999 as an end.
        return day_start_millis(*date) + (is_end ? kDayMillis - 1 : 0);
    }
    return parse_date_time(trimmed);
}

ChartRequest normalize_chart_request(ChartRequest request) {
    request.exchange = normalize_exchange_id(request.exchange.value_or(""));
    request.symbol = normalize_market_symbol(request.symbol);
    request.timeframe = normalize_timeframe(request.timeframe.value_or(""));
    request.style = canonical_style(request.style.value_or(""));
    request.candles = clamped_count(request.candles);
    if (request.title) {
        const std::string_view title = platform::text::trim(*request.title);
        // `title` views the string inside `request.title`, so the new string is built from it
        // before the assignment replaces that storage.
        request.title = title.empty() ? std::nullopt : std::optional<std::string>(title);
    }
    // Parsed bounds and errors already in the request are discarded and worked out again from the
    // written texts, so values carried in from a reply cannot contradict `start` and `end`.
    request.start_ms.reset();
    request.end_ms.reset();
    request.error.reset();
    if (request.start) {
        const std::string_view start = platform::text::trim(*request.start);
        if (!start.empty()) {
            request.start_ms = parse_chart_date(start, false);
            if (!request.start_ms) request.error = fmt::format("Invalid chart start date: {}", start);
        }
    }
    if (request.end) {
        const std::string_view end = platform::text::trim(*request.end);
        if (!end.empty()) {
            request.end_ms = parse_chart_date(end, true);
            // When both dates are unreadable, this replaces the message about the start.
            if (!request.end_ms) request.error = fmt::format("Invalid chart end date: {}", end);
        }
    }
    // Equal bounds are refused as well. An unreadable date keeps its own message, because the
    // order is checked only while no error is set.
    if (!request.error && request.start_ms && request.end_ms && *request.start_ms >= *request.end_ms) {
        request.error = "The chart start date must be before the end date.";
    }
    return request;
}

std::string utc_date_text(std::int64_t millis) {
    // Floor division, so a moment before 1970 falls on the day before.
    std::int64_t days = millis / kDayMillis;
    // For -1 ms the division gives 0 and the remainder is negative, so the day becomes -1, which
    // is 1969-12-31.
    if (millis % kDayMillis < 0) --days;
    const Civil date = civil_from_days(days);
    if (date.year < -262143 || date.year > 262142) return std::to_string(millis);
    // The sign is written apart from the digits because a width of 4 would count it: year -5
    // becomes "-0005" instead of "-005".
    if (date.year < 0) return fmt::format("-{:04}-{:02}-{:02}", -date.year, date.month, date.day);
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// A date-only end is stored as the last millisecond of its day, so the label shows the date as
// written and not the following one.
std::optional<std::string> chart_range_label(const ChartRequest& request) {
    if (!request.start_ms || !request.end_ms) return std::nullopt;
    return utc_date_text(*request.start_ms) + " \xE2\x86\x92 " + utc_date_text(*request.end_ms);
}

// The count is clamped, so requests for 500 and for 9000 candles share a key. The window enters as
// written, so two spellings of one date give different keys.
std::string chart_cache_key(const ChartRequest& request) {
    return fmt::format("{}:{}:{}:{}:{}:{}:{}", request.exchange.value_or("binance"), request.symbol,
                       request.timeframe.value_or("1h"), request.style.value_or("candles"), clamped_count(request.candles),
                       request.start.value_or(""), request.end.value_or(""));
}

// Walks the lines once, gathering ordinary text in `pending` and flushing it before a card so that
// the reply order is kept. A block that cannot be read as a card stays in the text. Lines are
// joined without a separator, so they have to carry their own line breaks.
std::vector<ReplySegment> split_reply_segments(std::string_view reply, const std::vector<TradeActionResult>& trade_receipts) {
    const auto lines = reply_lines(reply);
    std::vector<ReplySegment> segments;
    std::string pending;
    std::size_t readable_trades = 0;
    const auto flush = [&] {
        if (!pending.empty()) segments.emplace_back(TextSegment{std::move(pending)});
        // A moved-from string has an unspecified value, so it is cleared before more text is
        // gathered.
        pending.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto kind = directive_kind_of_fence(lines[i]);
        if (!kind) {
            pending.append(lines[i]);
            continue;
        }
        std::size_t close = i + 1;
        while (close < lines.size() && !is_fence_close(lines[close])) ++close;
        // An opening fence without a closing one turns itself and the rest of the reply into plain
        // text; directives further down are not looked at.
        if (close == lines.size()) {
            for (std::size_t j = i; j < lines.size(); ++j) pending.append(lines[j]);
            break;
        }
        std::string body;
        for (std::size_t j = i + 1; j < close; ++j) body.append(lines[j]);
        const std::string_view trimmed = platform::text::trim(body);
        bool became_segment = false;
        if (*kind == DirectiveKind::chart) {
            auto request = platform::json::from_text<ChartRequest>(trimmed);
            // A chart without a symbol is left as text. One with a bad date still becomes a card,
            // carrying its reason in `error`.
            if (request && !platform::text::trim(request->symbol).empty()) {
                flush();
                segments.emplace_back(ChartSegment{normalize_chart_request(std::move(*request))});
                became_segment = true;
            }
        } else if (*kind == DirectiveKind::trade) {
            auto action = platform::json::from_text<TradeAction>(trimmed);
            if (action) {
                flush();
                std::optional<TradeActionResult> receipt;
                // Counts only trade blocks that could be read. With receipts A and B and three
                // blocks of which the second is unreadable, the first gets A and the third gets B.
                // Once the receipts run out, a card has none.
                if (readable_trades < trade_receipts.size()) receipt = trade_receipts[readable_trades];
                ++readable_trades;
                segments.emplace_back(TradeSegment{std::move(*action), std::move(receipt)});
                // Keeps the line break after the closing fence as the start of the next text.
                // Nothing is lost by assigning, since `flush` has just emptied `pending`.
                if (lines[close].ends_with('\n')) pending = "\n";
                became_segment = true;
            }
        }
        // Puts the block back with its fences, and ends it with a line break if the closing fence
        // was the last line without one.
        if (!became_segment) {
            pending.append(lines[i]);
            pending.append(body);
            pending.append(lines[close]);
            if (!lines[close].ends_with('\n')) pending.push_back('\n');
        }
        i = close;
    }
    flush();
    return segments;
}

void sort_agent_candles(std::vector<OhlcvCandle>& candles) {
    std::erase_if(candles, [](const OhlcvCandle& c) {
        return c.timestamp <= 0 || !std::isfinite(c.open) || !std::isfinite(c.high) || !std::isfinite(c.low) ||
               !std::isfinite(c.close);
    });
    // The order of these steps matters: `std::unique` compares neighbours only, so equal times
    // must be adjacent, and the stable sort makes the one kept the first in input order.
    std::stable_sort(candles.begin(), candles.end(),
                     [](const OhlcvCandle& a, const OhlcvCandle& b) { return a.timestamp < b.timestamp; });
    candles.erase(std::unique(candles.begin(), candles.end(),
                              [](const OhlcvCandle& a, const OhlcvCandle& b) { return a.timestamp == b.timestamp; }),
                  candles.end());
}

std::vector<OhlcvCandle> clean_candles(std::vector<OhlcvCandle> candles) {
    sort_agent_candles(candles);
    return candles;
}

namespace {

// Drops from the front, so the candles must already be sorted oldest first for the newest to
// remain.
void keep_last(std::vector<OhlcvCandle>& candles, std::size_t count) {
    if (candles.size() > count) candles.erase(candles.begin(), candles.end() - static_cast<std::ptrdiff_t>(count));
}

}  // namespace

// The request is taken by value because the coroutine may outlive the caller's object. `source` is
// a reference and must stay alive until the coroutine ends.
boost::asio::awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> load_chart_candles(ChartRequest request,
                                                                                               ChartCandleSource& source,
                                                                                               std::int64_t now_ms) {
    using Result = tl::expected<std::vector<OhlcvCandle>, std::string>;
    if (request.error) co_return Result(tl::unexpect, *request.error);
    ChartHistoryQuery query;
    query.exchange = request.exchange.value_or("binance");
    query.symbol = request.symbol;
    query.timeframe = request.timeframe.value_or("1h");
    // At least 1, as the step is a divisor below.
    const std::int64_t step = std::max<std::int64_t>(source.timeframe_millis(query.timeframe), 1);
    const auto count = static_cast<std::uint32_t>(clamped_count(request.candles));

    if (!request.start_ms) {
        query.limit = count;
        if (request.end_ms) query.until = std::min(*request.end_ms, now_ms);
        auto fetched = co_await source.fetch_history(query);
        if (!fetched) co_return Result(tl::unexpect, std::move(fetched).error());
        auto candles = clean_candles(std::move(*fetched));
        // Enforces the end on whatever the source returned. It must precede `keep_last`, or
        // candles past the end would take up places in the count.
        if (query.until) std::erase_if(candles, [&](const OhlcvCandle& c) { return c.timestamp > *query.until; });
        keep_last(candles, count);
        co_return candles;
    }

    const std::int64_t start = *request.start_ms;
    // A window ending in the future is cut at the current time, so one lying wholly in the future
    // fails the next check.
    const std::int64_t end = request.end_ms ? std::min(*request.end_ms, now_ms) : now_ms;
    if (start >= end) co_return Result(tl::unexpect, std::string("The chart start date must be before the end date."));
    // Adds one because both ends can hold a candle: one full day at one hour is 86399999 / 3600000
    // = 23, plus 1, so 24. Seven days at one minute give about 10080 and are refused before
    // fetching.
    const std::int64_t expected = std::max<std::int64_t>((end - start) / step, 0) + 1;
    if (expected > kMaxChartWindowCandles) {
        co_return Result(tl::unexpect, fmt::format("Requested range covers about {} candles; the limit is {}. Use a larger "
                                                   "timeframe or a narrower window.",
                                                   expected, kMaxChartWindowCandles));
    }
    std::vector<OhlcvCandle> collected;
    std::int64_t cursor = end;
    // Pages from the end towards the start. The cursor falls with every further round, and the
    // page cap bounds the requests; 12 pages of 500 leave room above the 5000 candle limit for
    // short pages. Reaching the cap returns what was collected.
    for (int pages = 0; cursor >= start && pages < kMaxChartPages;) {
        // Asks for what is left, up to 500. A window of 1201 hourly candles is fetched as 500, 500
        // and 201 when the pages come back full.
        query.limit = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(std::max<std::int64_t>((cursor - start) / step, 0) + 1, 1, kMaxChartCandles));
        query.until = cursor;
        auto page = co_await source.fetch_history(query);
        // A failed page fails the whole load; candles from earlier pages are not returned.
        if (!page) co_return Result(tl::unexpect, std::move(page).error());
        if (page->empty()) break;
        // Searches for the minimum, so the order of candles within a page does not matter.
        const std::int64_t earliest =
            std::min_element(page->begin(), page->end(), [](const OhlcvCandle& a, const OhlcvCandle& b) {
                return a.timestamp < b.timestamp;
            })->timestamp;
        collected.insert(collected.end(), page->begin(), page->end());
        // Goes on only if the page began after the start and moved the cursor back. A page lying
        // wholly past the cursor would otherwise be requested again.
        if (earliest > start && earliest <= cursor) {
            cursor = earliest - 1;
            ++pages;
        } else {
            break;
        }
    }
    // Both bounds are inclusive. Cleaning then sorts the pages, which were appended newest first.
    std::erase_if(collected, [&](const OhlcvCandle& c) { return c.timestamp < start || c.timestamp > end; });
    co_return clean_candles(std::move(collected));
}

platform::runtime::JoinHandle<tl::expected<std::vector<OhlcvCandle>, std::string>> spawn_load_chart_candles(
    ChartRequest request, std::shared_ptr<ChartCandleSource> source) {
    // Request and source are parameters of the lambda and not captures: parameters are moved into
    // the coroutine frame, while captures would die with the temporary lambda. The shared pointer
    // in the frame keeps the reference given to `load_chart_candles` valid.
    return platform::runtime::http_runtime().spawn(
        [](ChartRequest request, std::shared_ptr<ChartCandleSource> source)
            -> boost::asio::awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> {
            co_return co_await load_chart_candles(std::move(request), *source, platform::time::now_ms());
        }(std::move(request), std::move(source)));
}

}  // namespace orvane::data::agent
