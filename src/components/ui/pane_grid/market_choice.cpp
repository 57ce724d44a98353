/*
 * Works out which exchanges, symbols and market kind a pane can use, and picks the letters and
 * colours of its market badge. The list functions ask the catalogue first and use fixed lists when
 * it is null or has nothing to offer. `exchange_change_patch` builds on them: the new exchange's
 * default kind selects the symbols, and the first of these becomes the pane's symbol. The badge
 * half needs no catalogue: `market_badge` splits the symbol with `badge_assets` and looks the
 * colours up by name.
 */
#include "src/components/ui/pane_grid/market_choice.hpp"

#include "platform/text/ascii.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/market_kinds.hpp"

#include <fmt/format.h>
#include <array>
#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using data::MarketKind;

namespace {

// Written in the catalogue's spelling, hence "gate" and not "gateio".
const std::vector<std::string> kFallbackExchanges{"binance", "bybit", "okx", "kraken", "coinbase", "kucoin", "gate"};
// The order matters: without a catalogue, `exchange_change_patch` takes the first entry as the
// pane's new symbol. The list must not become empty, as it is the last resort of the symbol
// functions.
const std::vector<std::string> kFallbackSymbols{"BTC/USDT", "ETH/USDT",  "SOL/USDT", "BNB/USDT",
                                                "XRP/USDT", "DOGE/USDT", "ADA/USDT"};

// The catalogue's spelling of an exchange: trimmed, lower-cased, "gateio" as "gate".
std::string catalogue_id(std::string_view exchange) {
    auto id = data::normalize_exchange_id(exchange);
    return id == "gateio" ? "gate" : id;
}

// Reads one byte of `text`, so it expects a name that starts with an ASCII character. The fallback
// is returned whole and may be a multi-byte character such as "•".
std::string upper_first(std::string_view text, std::string_view fallback) {
    if (text.empty()) return std::string(fallback);
    return std::string(1, platform::text::ascii_upper(text.front()));
}

// Positioned absolutely at `left`, so the parent has to be `relative`, and circles added later lie
// over earlier ones.
pui::Div letter_circle(std::string id, pui::Hsla color, std::string letter, float left) {
    return std::move(pui::div()
                         .id(std::move(id))
                         .absolute()
                         .top(pui::px(0))
                         .left(pui::px(left))
                         .size(pui::px(20))
                         .rounded_full()
                         .overflow_hidden()
                         .bg(color)
                         .flex()
                         .items_center()
                         .justify_center()
                         .text_color(pui::rgb(0xffffff))
                         .text_size(pui::px(10))
                         .font_weight(700)
                         .child(std::move(letter)));
}

}  // namespace

std::vector<std::string> exchange_choices(data::GatewayRegistry* catalogue) {
    if (catalogue) {
        if (auto ids = catalogue->exchanges(); !ids.empty()) return ids;
    }
    return kFallbackExchanges;
}

// The fallback does not depend on the exchange: an unknown name is offered the same pairs as a
// known one.
std::vector<std::string> symbols_for_exchange(data::GatewayRegistry* catalogue, std::string_view exchange) {
    if (catalogue) {
        if (auto symbols = catalogue->symbols_for_picker(catalogue_id(exchange)); !symbols.empty()) return symbols;
    }
    return kFallbackSymbols;
}

std::vector<std::string> symbols_for_market(data::GatewayRegistry* catalogue, std::string_view exchange, MarketKind kind) {
    const auto id = catalogue_id(exchange);
    // A derivatives exchange's list is not filtered by kind. The null test belongs here too,
    // because the loop below dereferences the catalogue.
    if (data::is_derivatives_market(id) || !catalogue) return symbols_for_exchange(catalogue, id);
    std::vector<std::string> out;
    for (const auto& info : catalogue->symbols(id))
        if (data::parse_market_type(info.type) == kind) out.push_back(info.symbol);
    // With no symbol of the wanted kind the whole list is offered, so the result may hold symbols
    // of another kind but is not empty.
    return out.empty() ? symbols_for_exchange(catalogue, id) : out;
}

// Tries its sources in order of precedence, each one only while no candidate is set: the pane's
// stored "market_type", a derivatives exchange, the symbol's catalogue entry, the exchange's
// default. The winner is then checked against the kinds the exchange offers.
MarketKind pane_market_kind(data::GatewayRegistry* catalogue, const platform::json::Value& config, std::string_view exchange,
                            std::string_view symbol) {
    std::optional<MarketKind> candidate;
    // A config that is no object, or a value that is missing, not a string or empty, leaves the
    // candidate unset for the later sources.
    if (const auto* object = config.as_object())
        if (const auto* value = object->find("market_type"))
            if (const auto* text = value->as_string(); text && !text->empty()) candidate = data::parse_market_type(*text);
    if (!candidate && data::is_derivatives_market(exchange)) candidate = MarketKind::FUTURES;
    if (!candidate && catalogue) {
        // The first matching entry wins, so the catalogue's order decides when a symbol is listed
        // under several kinds.
        for (const auto& info : catalogue->symbols(catalogue_id(exchange))) {
            if (data::symbols_match(info.symbol, symbol)) {
                candidate = data::parse_market_type(info.type);
                break;
            }
        }
    }
    if (!candidate) candidate = data::default_market_kind(catalogue_id(exchange));
    // A stored kind can be left from another exchange. If the kinds are spot and margin and the
    // candidate is futures, the result is spot, the first. An empty list gives nothing to check
    // against, so the candidate stands.
    const auto kinds = data::market_types_for_exchange(exchange);
    if (kinds.empty() || std::find(kinds.begin(), kinds.end(), *candidate) != kinds.end()) return *candidate;
    return kinds.front();
}

// Without a `default` label a compiler can warn when an enumerator is added. A value outside the
// listed cases reads as "spot".
std::string_view market_kind_text(MarketKind kind) {
    switch (kind) {
        case MarketKind::MARGIN: return "margin";
        case MarketKind::FUTURES: return "futures";
        case MarketKind::SPOT: break;
    }
    return "spot";
}

platform::json::Value exchange_change_patch(data::GatewayRegistry* catalogue, const std::string& exchange) {
    const MarketKind kind = data::default_market_kind(exchange);
    // The kind has to be known first, since it filters the list whose first symbol goes into the
    // patch.
    const auto symbols = symbols_for_market(catalogue, exchange, kind);
    platform::json::Object patch;
    patch.insert("exchange", exchange);
    patch.insert("symbol", symbols.empty() ? std::string("BTC/USDT") : symbols.front());
    patch.insert("market_type", market_kind_text(kind));
    return patch;
}

std::string exchange_icon_name(std::string_view exchange) {
    auto id = platform::text::ascii_lower(exchange);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kIcons{{
        {"binance", "binance"},
        {"huobi", "htx"},
        {"htx", "htx"},
        {"okx", "okx"},
        {"bybit", "bybit"},
        {"kraken", "kraken"},
        {"coinbase", "coinbase"},
        {"kucoin", "kucoin"},
        {"gate", "gateio"},
    }};
    // Matches part of the name, so "binanceusdm" gives "binance" and "gateio" gives "gateio"
    // through "gate". The first hit in table order wins, and an unknown exchange yields its own
    // lower-cased name.
    for (const auto& [part, icon] : kIcons)
        if (id.find(part) != std::string::npos) return std::string(icon);
    return id;
}

pui::Hsla exchange_color(std::string_view exchange) {
    const auto id = platform::text::ascii_lower(exchange);
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> kColors{{
        {"binance", 0xF3BA2F},
        {"bybit", 0xF7A600},
        {"okx", 0x2D60FF},
        {"kraken", 0x5741D9},
        {"coinbase", 0x0052FF},
        {"kucoin", 0x24AE8F},
        {"gate", 0x2354E6},
        {"gateio", 0x2354E6},
    }};
    // Unlike the icon lookup this needs the whole name, which is why "gate" and "gateio" both have
    // a row; "binanceusdm" gets the grey.
    for (const auto& [name, rgb] : kColors)
        if (id == name) return pui::rgb(rgb);
    return pui::rgb(0x888888);
}

pui::Hsla coin_color(std::string_view asset) {
    const auto id = platform::text::ascii_upper(asset);
    // The array's size must match its rows: a spare slot would hold an empty name and colour 0,
    // and an empty asset would match it.
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 15> kColors{{
        {"BTC", 0xF7931A},
        {"ETH", 0x627EEA},
        {"SOL", 0x14F195},
        {"BNB", 0xF3BA2F},
        {"XRP", 0x23292F},
        {"ADA", 0x0033AD},
        {"DOT", 0xE6007A},
        {"POL", 0x8247E5},
        {"SUI", 0x4CA2FF},
        {"APT", 0x2ED8A7},
        {"DOGE", 0xC2A633},
        {"AVAX", 0xE84142},
        {"LINK", 0x375BD2},
        {"NEAR", 0x000000},
        {"MATIC", 0x8247E5},
    }};
    for (const auto& [name, rgb] : kColors)
        if (id == name) return pui::rgb(rgb);
    return pui::rgb(0x6366F1);
}

BadgeAssets badge_assets(std::string_view symbol) {
    // Drops a settlement suffix; without a colon `find` gives npos and the whole symbol is kept.
    const auto pair = symbol.substr(0, symbol.find(':'));
    const auto cut = pair.find_first_of("/-_");
    if (cut == std::string_view::npos) return {platform::text::ascii_lower(pair), std::nullopt};
    // The quote ends at the next separator: "ETH-USD-PERP" gives eth and usd. "BTC/" gives an
    // empty quote rather than none, so its circle is still drawn, with "•".
    const auto rest = pair.substr(cut + 1);
    return {platform::text::ascii_lower(pair.substr(0, cut)),
            platform::text::ascii_lower(rest.substr(0, rest.find_first_of("/-_")))};
}

pui::Div market_badge(std::string_view id_part, std::string_view exchange, std::string_view symbol) {
    const auto assets = badge_assets(symbol);
    // The circles are 20 px wide and start at 0, 12 and 24, so two need 12 + 20 = 32 px and three
    // need 24 + 20 = 44 px. Changing an offset or the circle's size means changing these widths
    // too.
    auto badge = pui::div().w(pui::px(assets.quote ? 44 : 32)).h(pui::px(20)).flex_shrink(0).relative();
    badge.child(letter_circle(fmt::format("ex-icon-{}", id_part), exchange_color(exchange), upper_first(exchange, "E"), 0));
    badge.child(letter_circle(fmt::format("base-icon-{}", id_part), coin_color(assets.base), upper_first(assets.base, "•"), 12));
    if (assets.quote)
        badge.child(
            letter_circle(fmt::format("quote-icon-{}", id_part), coin_color(*assets.quote), upper_first(*assets.quote, "•"), 24));
    return badge;
}

}  // namespace orvane::ui
