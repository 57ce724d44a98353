/*
 * Maps free-text module kinds to canonical ones and fills in the market settings that panes share.
 * `layout_market_defaults` picks one pane's market as the dashboard's common base, and
 * `complete_market_config` lays a pane's own configuration over such a base.
 * `normalize_layout_tree` applies both the kind mapping and the completion to each pane in place.
 * Canonical kinds map to themselves, so an already normalised kind stays as it is.
 */
#include "src/data/pane_layout/module_kinds.hpp"

#include "platform/text/ascii.hpp"

#include <utility>

namespace orvane::data {

namespace {

struct Alias {
    std::string_view text;
    std::string_view kind;
};

// Each text must be lower case with underscores, because the lookup key is folded to that form
// first and a row with a capital or hyphen could not match. "empty" needs no row: it is the result
// when nothing matches.
constexpr Alias kAliases[] = {
    {"chart", "chart"},
    {"kline", "chart"},
    {"k_line", "chart"},
    {"candle", "chart"},
    {"candles", "chart"},
    {"candlestick", "chart"},
    {"ticker", "ticker"},
    {"price", "ticker"},
    {"priceticker", "ticker"},
    {"price_ticker", "ticker"},
    {"orderbook", "orderbook"},
    {"order_book", "orderbook"},
    {"book", "orderbook"},
    {"depth", "orderbook"},
    {"trades", "trades"},
    {"trade", "trades"},
    {"tape", "trades"},
    {"tape_panel", "trades"},
    {"watchlist", "watchlist"},
    {"watch_list", "watchlist"},
    {"symbols", "watchlist"},
    {"markets", "watchlist"},
    {"execution", "execution"},
    {"tradedesk", "execution"},
    {"trade_desk", "execution"},
    {"order_entry", "execution"},
    {"positions", "positions"},
    {"position", "positions"},
    {"portfolio", "positions"},
    {"agent", "agent"},
    {"ai", "agent"},
    {"assistant", "agent"},
    {"time", "time"},
    {"clock", "time"},
    {"clocks", "time"},
    {"feargreed", "feargreed"},
    {"fear_greed", "feargreed"},
    {"fear_and_greed", "feargreed"},
    {"sentiment", "feargreed"},
    {"marketcap", "marketcap"},
    {"market_cap", "marketcap"},
    {"marketcap_panel", "marketcap"},
    {"market_cap_panel", "marketcap"},
    {"newsfeed", "newsfeed"},
    {"news_feed", "newsfeed"},
    {"news", "newsfeed"},
};

// Together with "chart", these two lists cover the thirteen kinds. "chart" is in neither because
// it is handled by name: it takes precedence as the source of defaults and has its timeframe and
// interval kept equal.
constexpr std::string_view kNoMarketKinds[] = {"time", "agent", "empty", "newsfeed", "feargreed", "marketcap"};
constexpr std::string_view kOtherMarketKinds[] = {"ticker", "trades", "orderbook", "watchlist", "positions", "execution"};

template <std::size_t N>
bool one_of(std::string_view text, const std::string_view (&list)[N]) {
    for (auto item : list) {
        if (item == text) return true;
    }
    return false;
}

// The trimmed text of a string value that is not blank, else `fallback`.
std::string text_or(const json::Value* value, std::string_view fallback) {
    // A missing key, a value of another type and a blank string all lead to the fallback, so
    // callers can pass the result of `find` unchecked.
    if (value && value->is_string()) {
        auto trimmed = platform::text::trim_ascii(*value->as_string());
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string(fallback);
}

}  // namespace

// " Order-Book " becomes "order_book" and then "orderbook". Inner blanks are replaced one for one,
// so two spaces give "order__book", which is unknown and returns "empty".
std::string normalize_module_kind(std::string_view text) {
    std::string key(platform::text::trim_ascii(text));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == ' ' || c == '-') c = '_';
    }
    for (const Alias& alias : kAliases) {
        if (alias.text == key) return std::string(alias.kind);
    }
    return "empty";
}

bool is_agent_kind(std::string_view text) { return platform::text::equals_ignoring_ascii_case(text, "agent"); }

json::Object layout_market_defaults(const PaneNode& tree) {
    // Starts from the built-in values so that keys the chosen pane lacks still have one.
    json::Object start;
    start.insert("exchange", kDefaultExchange);
    start.insert("symbol", kDefaultSymbol);
    start.insert("timeframe", kDefaultTimeframe);
    start.insert("interval", kDefaultTimeframe);

    // The first chart with an object configuration ends the search, even after other market panes:
    // a ticker followed by a chart yields the chart's market. Otherwise the first other market
    // pane is used. Panes whose configuration is not an object are skipped.
    const json::Object* chart = nullptr;
    const json::Object* other = nullptr;
    for (const PaneRef& pane : collect_panes(tree)) {
        const json::Object* config = pane.data->config.as_object();
        if (!config) continue;
        const std::string kind = pane.data->type ? normalize_module_kind(*pane.data->type) : "empty";
        if (kind == "chart") {
            chart = config;
            break;
        }
        if (!other && one_of(kind, kOtherMarketKinds)) other = config;
    }
    if (const json::Object* chosen = chart ? chart : other) {
        for (std::string_view key : {"exchange", "symbol", "timeframe", "interval", "type"}) {
            if (const json::Value* value = chosen->find(key)) start.insert(std::string(key), *value);
        }
    }

    json::Object result;
    result.insert("exchange", text_or(start.find("exchange"), kDefaultExchange));
    result.insert("symbol", text_or(start.find("symbol"), kDefaultSymbol));
    const json::Value* timeframe = start.find("timeframe");
    std::string chosen_timeframe = text_or(timeframe, "");
    // The interval counts only when the timeframe is blank or not a string: " " with interval
    // "15m" gives "15m" for both keys.
    if (chosen_timeframe.empty()) chosen_timeframe = text_or(start.find("interval"), kDefaultTimeframe);
    result.insert("timeframe", chosen_timeframe);
    result.insert("interval", chosen_timeframe);
    return result;
}

json::Object complete_market_config(std::string_view kind, const json::Object& base, const json::Value& config) {
    // Kinds without a market keep their own object as it is and receive no market keys; a
    // configuration that is not an object becomes an empty one.
    if (one_of(kind, kNoMarketKinds)) {
        if (const json::Object* object = config.as_object()) return *object;
        return {};
    }
    json::Object result;
    for (std::string_view key : {"exchange", "symbol", "timeframe", "interval", "type"}) {
        if (const json::Value* value = base.find(key)) result.insert(std::string(key), *value);
    }
    // Comes after the base keys so that the pane's own values win: base "BTC/USDT" under a pane's
    // "ETH/USDT" gives "ETH/USDT". Keys outside the market set are carried over too.
    if (const json::Object* object = config.as_object()) {
        for (const json::Member& member : *object) result.insert(member.key, member.value);
    }
    if (!result.contains("exchange")) result.insert("exchange", kDefaultExchange);
    if (!result.contains("symbol")) result.insert("symbol", kDefaultSymbol);
    if (kind == "chart") {
        // Held as a copy because `t` and `i` point into `result`, which the inserts below modify.
        // A string timeframe beats the interval: "4h" with interval "1h" ends as "4h" in both.
        json::Value timeframe = json::Value(kDefaultTimeframe);
        if (const json::Value* t = result.find("timeframe"); t && t->is_string()) timeframe = *t;
        else if (const json::Value* i = result.find("interval"); i && i->is_string()) timeframe = *i;
        result.insert("timeframe", timeframe);
        result.insert("interval", std::move(timeframe));
    }
    return result;
}

void normalize_layout_tree(PaneNode& tree, const json::Object& defaults) {
    for_each_node(tree, [&](PaneNode& node) {
        auto* pane = as_pane(node);
        if (!pane) return;
        std::string kind = pane->data.type ? normalize_module_kind(*pane->data.type) : "empty";
        // Done before the agent check, so agent panes also end up with an object, though their
        // existing keys are left alone.
        if (!pane->data.config.is_object()) pane->data.config = json::Object{};
        if (kind != "agent") pane->data.config = complete_market_config(kind, defaults, pane->data.config);
        // Must come last, since the move empties `kind`, which the completion above still reads.
        pane->data.type = std::move(kind);
    });
}

}  // namespace orvane::data
