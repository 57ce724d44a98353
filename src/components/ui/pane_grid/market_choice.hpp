// The market a market-bound pane follows, as its title bar and settings menu show it: the
// exchange and symbol lists offered (from the market catalogue, with fixed fallbacks so a menu
// is never empty before the catalogue has loaded), the pane's market kind, the patch written when
// the exchange changes, and the market badge of overlapping letter circles. Without a catalogue
// (none given) only the fallbacks answer. UI thread; the catalogue locks itself.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "src/data/trade_store.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {
class GatewayRegistry;
}

namespace orvane::ui {

std::vector<std::string> exchange_choices(data::GatewayRegistry* catalogue);
std::vector<std::string> symbols_for_exchange(data::GatewayRegistry* catalogue, std::string_view exchange);
std::vector<std::string> symbols_for_market(data::GatewayRegistry* catalogue, std::string_view exchange, data::MarketKind kind);
data::MarketKind pane_market_kind(data::GatewayRegistry* catalogue, const platform::json::Value& config,
                                  std::string_view exchange, std::string_view symbol);
// {"exchange", "symbol", "market_type"} for a pane switched to `exchange`.
platform::json::Value exchange_change_patch(data::GatewayRegistry* catalogue, const std::string& exchange);
std::string_view market_kind_text(data::MarketKind kind);

std::string exchange_icon_name(std::string_view exchange);
platform::ui::Hsla exchange_color(std::string_view exchange);
platform::ui::Hsla coin_color(std::string_view asset);

// The lower-cased base and quote of a symbol ("BTC/USDT:USDT" gives btc and usdt; "BTCUSDT" gives
// btcusdt alone).
struct BadgeAssets {
    std::string base;
    std::optional<std::string> quote;
    bool operator==(const BadgeAssets&) const = default;
};
BadgeAssets badge_assets(std::string_view symbol);

// The exchange, base and quote circles ("ex-icon-{}", "base-icon-{}", "quote-icon-{}" with
// `id_part`), each a coloured circle holding its letter.
platform::ui::Div market_badge(std::string_view id_part, std::string_view exchange, std::string_view symbol);

}  // namespace orvane::ui
