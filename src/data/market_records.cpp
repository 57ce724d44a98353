/*
 * Turns JSON market data into candles, trades, symbols and exchanges. Catalogue answers pass
 * through one envelope search that finds the list or the service's error; each element is then
 * tried as a plain text, by its strict codec, and last by a tolerant reading of alternative keys.
 * Single candles likewise try the strict codec before the lenient number readers. An element that
 * can't be used is skipped or gives none, while a broken document or envelope is returned as an
 * error.
 */
#include "src/data/market_records.hpp"

#include "platform/expected/try.hpp"
#include "platform/text/ascii.hpp"
#include "platform/time/time.hpp"
#include "src/data/market_records_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvane::data {

namespace {

constexpr std::string_view timestamp_expectation = "an integer timestamp or an ISO 8601 string";

// Without a slash the whole symbol counts as the base.
std::string base_of(std::string_view symbol) {
    const auto slash = symbol.find('/');
    return std::string(slash == std::string_view::npos ? symbol : symbol.substr(0, slash));
}

// Takes the text between the first and second slash: "A/B/C" gives "B", and a symbol without a
// slash gives an empty quote.
std::string quote_of(std::string_view symbol) {
    const auto slash = symbol.find('/');
    if (slash == std::string_view::npos) return {};
    const auto rest = symbol.substr(slash + 1);
    return std::string(rest.substr(0, rest.find('/')));
}

// The first key that is present decides even if its value isn't a text: with "symbol" set to 5 and
// "pair" to "A/B", the result is null and "pair" isn't tried.
const std::string* first_present_string(const json::Object& object, std::initializer_list<std::string_view> keys) {
    const json::Value* v = first_present(object, keys);
    return v ? v->as_string() : nullptr;
}

// Fills gaps only, so it must run after the values given by the service are in place.
void complete_symbol(SymbolInfo& s) {
    // Builds the nested precision from the flat fields when at least one of them is set; a nested
    // precision sent by the service is kept.
    if (!s.precision && (s.tickSize || s.pricePrecision || s.amountPrecision)) {
        s.precision = PrecisionInfo{s.pricePrecision, s.amountPrecision, s.tickSize};
    }
    if (s.base.empty()) s.base = base_of(s.symbol);
    if (s.quote.empty()) s.quote = quote_of(s.symbol);
    if (s.type.empty()) s.type = "spot";
}

// Finds the list of a catalogue answer (steps 1 to 3 of the shared envelope).
tl::expected<const json::Array*, AppError> catalogue_list(const json::Value& root, std::string_view list_key,
                                                          std::string_view format_error) {
    if (const auto* object = root.as_object()) {
        const auto* success = object->find("success");
        // Only a JSON false marks a failure. An absent "success", or one of another type, lets the
        // search go on.
        if (success && success->as_bool() && !*success->as_bool()) {
            std::string message = "API error";
            // When "error" is present but isn't a text, "message" isn't consulted and the general
            // wording stays.
            if (const auto* error = object->find("error")) {
                if (const auto* text = error->as_string()) message = *text;
            } else if (const auto* msg = object->find("message")) {
                if (const auto* text = msg->as_string()) message = *text;
            }
            return tl::unexpected(AppError::api(400, std::move(message)));
        }
    }
    // The list may be the holder itself, sit under its key inside "data", or stand beside "data"
    // at the top; the nearest to "data" wins. The returned pointer leads into `root`, which the
    // caller must keep alive while it reads the list.
    const json::Value* data = root.find("data");
    const json::Value& holder = data ? *data : root;
    if (const auto* array = holder.as_array()) return array;
    if (const auto* inner = holder.find(list_key); inner && inner->as_array()) return inner->as_array();
    if (const auto* top = root.find(list_key); top && top->as_array()) return top->as_array();
    return tl::unexpected(AppError::api(200, std::string(format_error)));
}

}  // namespace

// An integer number, or a text of an optional sign and digits, within the signed 64-bit range.
std::optional<std::int64_t> lenient_open_time(const json::Value& v) {
    if (const auto* n = v.as_number()) {
        // The kind decides, not the value: floating numbers give none, and an unsigned one is
        // checked against the signed maximum before the cast, which would otherwise wrap to a
        // negative time.
        if (n->kind == json::Number::Kind::negative_integer) return n->i;
        if (n->kind == json::Number::Kind::unsigned_integer &&
            n->u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(n->u);
        }
        return std::nullopt;
    }
    if (const auto* s = v.as_string()) {
        std::string_view text = *s;
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
            // from_chars reads a minus sign but no plus. With the plus removed, "+-5" would pass
            // as -5, so this pair of signs is refused here.
            if (!text.empty() && text.front() == '-') return std::nullopt;
        }
        std::int64_t out = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        // The whole text must be digits after the sign: "12.5", "12 " and a lone "+" give none, as
        // does a number beyond 64 bits.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// A number, or a text that parses completely as a floating-point number; finite either way, so
// "NaN", "inf" and a number beyond the double range never reach a price.
std::optional<double> lenient_price(const json::Value& v) {
    if (const auto* n = v.as_number()) {
        // A number too large for a double can become infinite here, hence the test that follows.
        const double out = n->as_double();
        if (!std::isfinite(out)) return std::nullopt;
        return out;
    }
    if (const auto* s = v.as_string()) {
        std::string_view text = *s;
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
            if (!text.empty() && text.front() == '-') return std::nullopt;
        }
        if (text.empty()) return std::nullopt;
        double out = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        // Exponents are accepted, so "1e3" gives 1000, but a rest such as in "1,5" makes the text
        // unusable.
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::optional<std::int64_t> lenient_candle_time(const json::Value& v) {
    // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z: a time outside them is no date at all.
    constexpr std::int64_t kFirst = -62'135'596'800'000;
    constexpr std::int64_t kLast = 253'402'300'799'999;
    const auto raw = lenient_open_time(v);
    if (!raw) return std::nullopt;
    // The limits are in milliseconds, so scaling has to come first: 1,700,000,000 becomes
    // 1,700,000,000,000 and is then compared.
    const std::int64_t ms = scale_seconds_to_millis(*raw);
    if (ms < kFirst || ms > kLast) return std::nullopt;
    return ms;
}

// The first of `keys` present in `object` decides.
const json::Value* first_present(const json::Object& object, std::initializer_list<std::string_view> keys) {
    // The order of `keys` sets the priority, not the order of members in the object. Presence
    // alone counts, so an unusable value under an earlier key hides a good one under a later key.
    for (const auto key : keys) {
        if (const auto* v = object.find(key)) return v;
    }
    return nullptr;
}

UnifiedTick UnifiedTick::make(std::string exchange, std::string symbol, double price, double amount, TradeSide side,
                              std::int64_t timestamp_ms) {
    UnifiedTick tick;
    tick.exchange = std::move(exchange);
    tick.symbol = std::move(symbol);
    tick.price = price;
    tick.amount = amount;
    tick.side = side;
    tick.timestamp_ms = timestamp_ms;
    return tick;
}

json::Value UnifiedTick::serialize() const { return json::to_value(*this); }

// Identifier and value both take the text as given, and the label is its ASCII upper case: "okx"
// is shown as "OKX".
ExchangeInfo ExchangeInfo::from_id(std::string_view id) {
    return ExchangeInfo{std::string(id), std::string(id), platform::text::ascii_upper(id)};
}

// "BTC/USDT" gives base "BTC" and quote "USDT"; "BTCUSDT" has no slash, so all of it becomes the
// base and the quote stays empty.
SymbolInfo split_symbol_pair(std::string_view symbol) {
    SymbolInfo s;
    s.symbol = std::string(symbol);
    s.base = base_of(symbol);
    s.quote = quote_of(symbol);
    return s;
}

// Values from 1 to 9,999,999,999 are taken as seconds; zero, negative and larger ones pass
// unchanged. Apply it once per timestamp: 5,000 becomes 5,000,000, which a second call would
// multiply again.
std::int64_t scale_seconds_to_millis(std::int64_t timestamp) {
    return timestamp >= 1 && timestamp <= 9'999'999'999 ? timestamp * 1000 : timestamp;
}

// Stricter than lenient_candle_time about texts: they must be RFC 3339 dates, so a text of digits
// fails here.
json::Result<std::int64_t> parse_candle_timestamp(const json::Value& value) {
    if (const auto* n = value.as_number()) {
        switch (n->kind) {
            case json::Number::Kind::negative_integer: return n->i;
            case json::Number::Kind::unsigned_integer:
                if (n->u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return json::fail(json::text::invalid_value(n->describe(), "i64"));
                return scale_seconds_to_millis(static_cast<std::int64_t>(n->u));
            // Leaves the switch for the type error at the end, which a floating number shares with
            // values that are neither number nor text.
            case json::Number::Kind::floating: break;
        }
    } else if (const auto* s = value.as_string()) {
        auto ms = platform::time::parse_rfc3339(*s);
        if (!ms) return json::fail("Failed to parse timestamp: " + ms.error());
        // Already in milliseconds, so it isn't scaled; a date early in 1970 would otherwise be
        // mistaken for seconds.
        return *ms;
    }
    return json::fail(json::text::invalid_type(value.describe(), timestamp_expectation));
}

// Widens the range until it covers open and close: open 10, high 9, low 11, close 12 becomes high
// 12 and low 10. Open and close are never changed.
void repair_candle_range(OhlcvCandle& candle) {
    candle.high = std::max({candle.open, candle.high, candle.close});
    candle.low = std::min({candle.open, candle.low, candle.close});
}

std::optional<OhlcvCandle> candle_from_value(const json::Value& value) {
    // A value the strict codec accepts is returned as it reads it; the rules below apply to
    // refused values only.
    if (auto strict = json::from_value<OhlcvCandle>(value)) return *strict;
    OhlcvCandle candle;
    std::optional<std::int64_t> open_time;
    if (const auto* array = value.as_array()) {
        // Time and four prices are required, in the order open, high, low, close; volume in sixth
        // place is optional.
        if (array->size() < 5) return std::nullopt;
        open_time = lenient_candle_time((*array)[0]);
        const auto o = lenient_price((*array)[1]);
        const auto h = lenient_price((*array)[2]);
        const auto l = lenient_price((*array)[3]);
        const auto c = lenient_price((*array)[4]);
        if (!open_time || !o || !h || !l || !c) return std::nullopt;
        candle = OhlcvCandle{0, *o, *h, *l, *c, 0};
        // A missing or unreadable volume becomes 0 and doesn't cost the candle, unlike a missing
        // price.
        if (array->size() > 5) candle.volume = lenient_price((*array)[5]).value_or(0);
    } else if (const auto* object = value.as_object()) {
        // For each field the first key present is final: an unusable "open_time" rejects the
        // candle even if "t" holds a good time.
        const auto* t = first_present(*object, {"open_time", "t", "timestamp", "time"});
        const auto* o = first_present(*object, {"o", "open"});
        const auto* h = first_present(*object, {"h", "high"});
        const auto* l = first_present(*object, {"l", "low"});
        const auto* c = first_present(*object, {"c", "close"});
        if (!t || !o || !h || !l || !c) return std::nullopt;
        open_time = lenient_candle_time(*t);
        const auto po = lenient_price(*o);
        const auto ph = lenient_price(*h);
        const auto pl = lenient_price(*l);
        const auto pc = lenient_price(*c);
        if (!open_time || !po || !ph || !pl || !pc) return std::nullopt;
        candle = OhlcvCandle{0, *po, *ph, *pl, *pc, 0};
        if (const auto* v = first_present(*object, {"v", "volume"})) candle.volume = lenient_price(*v).value_or(0);
    } else {
        return std::nullopt;
    }
    // Both branches build the candle with a time of 0 as a placeholder; the checked time is put in
    // here.
    candle.timestamp = *open_time;
    return candle;
}

// Tighter than candle_from_value: the value must be an array of at least six, and an unreadable
// volume rejects the row instead of becoming 0. Further columns are ignored.
std::optional<OhlcvCandle> candle_from_kline_row(const json::Value& value) {
    const auto* array = value.as_array();
    if (!array || array->size() < 6) return std::nullopt;
    const auto t = lenient_candle_time((*array)[0]);
    const auto o = lenient_price((*array)[1]);
    const auto h = lenient_price((*array)[2]);
    const auto l = lenient_price((*array)[3]);
    const auto c = lenient_price((*array)[4]);
    const auto v = lenient_price((*array)[5]);
    if (!t || !o || !h || !l || !c || !v) return std::nullopt;
    return OhlcvCandle{*t, *o, *h, *l, *c, *v};
}

// Uses the strict codec alone, without the fallback of candle_from_value, and hands its error to
// the caller.
json::Result<std::vector<OhlcvCandle>> read_candles(const json::Value& value) {
    return json::from_value<std::vector<OhlcvCandle>>(value);
}

json::Result<std::vector<GatewayTrade>> read_trades(const json::Value& value) {
    return json::from_value<std::vector<GatewayTrade>>(value);
}

tl::expected<std::vector<SymbolInfo>, AppError> parse_symbols_response(std::string_view text) {
    auto root = json::parse(text);
    if (!root) return tl::unexpected(AppError::deserialization(root.error().to_string()));
    // `list` points into `root`, so `root` has to stay in scope until the loop has finished.
    ORVANE_TRY_BIND(auto list, catalogue_list(*root, "symbols", "Unexpected symbols response format"));
    std::vector<SymbolInfo> out;
    out.reserve((list)->size());
    for (const json::Value& element : *list) {
        if (const auto* text_entry = element.as_string()) {
            out.push_back(split_symbol_pair(*text_entry));
            continue;
        }
        if (auto strict = json::from_value<SymbolInfo>(element)) {
            // Inactive symbols are left out of the result without an error.
            if (!strict->active) continue;
            complete_symbol(*strict);
            out.push_back(std::move(*strict));
            continue;
        }
        const auto* object = element.as_object();
        if (!object) continue;
        const auto* symbol = first_present_string(*object, {"symbol", "s", "pair", "name"});
        if (!symbol) continue;
        if (const auto* activity = first_present(*object, {"active", "is_active"})) {
            // Only a JSON false excludes the symbol; a flag given as a text or a number leaves it
            // in.
            if (const auto* flag = activity->as_bool(); flag && !*flag) continue;
        }
        // Splitting supplies a first base and quote, which explicit fields then override. An
        // explicit but empty one is filled from the symbol again by complete_symbol, so that call
        // comes last.
        SymbolInfo entry = split_symbol_pair(*symbol);
        if (const auto* type = object->find("type"); type && type->as_string()) entry.type = *type->as_string();
        if (const auto* base = first_present_string(*object, {"base", "base_currency", "baseAsset"})) entry.base = *base;
        if (const auto* quote = first_present_string(*object, {"quote", "quote_currency", "quoteAsset"})) entry.quote = *quote;
        complete_symbol(entry);
        out.push_back(std::move(entry));
    }
    return out;
}

tl::expected<std::vector<ExchangeInfo>, AppError> parse_exchanges_response(std::string_view text) {
    auto root = json::parse(text);
    if (!root) return tl::unexpected(AppError::deserialization(root.error().to_string()));
    ORVANE_TRY_BIND(auto list, catalogue_list(*root, "exchanges", "Unexpected exchanges response format"));
    std::vector<ExchangeInfo> out;
    out.reserve((list)->size());
    for (const json::Value& element : *list) {
        if (const auto* id = element.as_string()) {
            out.push_back(ExchangeInfo::from_id(*id));
            continue;
        }
        if (auto strict = json::from_value<ExchangeInfo>(element)) {
            // An accepted entry may lack value or label; both are derived from the id as
            // ExchangeInfo::from_id does.
            if (strict->value.empty()) strict->value = strict->id;
            if (strict->label.empty()) strict->label = platform::text::ascii_upper(strict->id);
            out.push_back(std::move(*strict));
            continue;
        }
        const auto* object = element.as_object();
        if (!object) continue;
        // Falls back when no key is present, and also when the first one present holds something
        // other than a text.
        const auto text_or = [&](std::initializer_list<std::string_view> keys, const std::string& fallback) {
            const json::Value* v = first_present(*object, keys);
            return v && v->as_string() ? *v->as_string() : fallback;
        };
        ExchangeInfo entry;
        // The id has to be settled first because it is the fallback for the label and the value.
        // An object with only "name" set to "Foo" gets "Foo" for all three. Here a label taken
        // from the id keeps its case.
        entry.id = text_or({"id", "value", "exchange", "exchange_id", "name"}, "unknown");
        entry.label = text_or({"label", "name", "exchange"}, entry.id);
        entry.value = text_or({"value", "exchange_id", "exchange", "name"}, entry.id);
        out.push_back(std::move(entry));
    }
    return out;
}

// Writes each level as a two-element array with the price first: levels (10, 2) and (9, 1) become
// [[10,2],[9,1]], up to the writer's number format. No levels give an empty array, not null.
void BookLevelsCodec::write(json::Writer& w, const std::vector<BookLevel>& levels) const {
    w.begin_array();
    for (const auto& [price, amount] : levels) {
        w.begin_array();
        w.number(price);
        w.number(amount);
        w.end_array();
    }
    w.end_array();
}

}  // namespace orvane::data
