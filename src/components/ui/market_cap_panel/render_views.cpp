// The market capitalisation pane for tools/render-view, on a fixed list of assets.
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/market_cap_panel/market_cap_panel.hpp"

#include <mutex>

namespace {

using namespace platform::ui;
using orvane::data::MarketCapAsset;
using orvane::data::MarketCapMode;
using orvane::ui::MarketCapPanel;

// The figures are texts, like the asset fields they fill. The changes reach every colour branch of
// the treemap: 5.62 and 8.93 the dark green, -6.05 the dark red, small moves the light shades and
// 0 the slate. The rows are not strictly in order of market cap: USDC at 33.1 billion comes after
// XRP at 29.8 billion.
std::vector<MarketCapAsset> sample_assets() {
    struct Row {
        const char *symbol, *name, *cap, *price, *volume, *change;
    };
    const Row rows[] = {
        {"BTC", "Bitcoin", "1342000000000", "67812.40", "28400000000", "2.41"},
        {"ETH", "Ethereum", "421000000000", "3502.18", "14100000000", "-1.27"},
        {"USDT", "Tether", "112000000000", "1.0002", "52000000000", "0.01"},
        {"BNB", "BNB", "87400000000", "598.30", "1700000000", "5.62"},
        {"SOL", "Solana", "71200000000", "158.74", "2900000000", "-6.05"},
        {"XRP", "XRP", "29800000000", "0.5401", "1200000000", "-0.84"},
        {"USDC", "USD Coin", "33100000000", "0.9999", "6100000000", "0"},
        {"DOGE", "Dogecoin", "21700000000", "0.1497", "980000000", "8.93"},
        {"TON", "Toncoin", "18900000000", "7.41", "310000000", "1.12"},
        {"ADA", "Cardano", "15800000000", "0.4432", "420000000", "-2.35"},
        {"AVAX", "Avalanche", "13200000000", "33.64", "390000000", "-4.10"},
        {"SHIB", "Shiba Inu", "13900000000", "0.0000236", "510000000", "3.07"},
        {"DOT", "Polkadot", "9800000000", "6.82", "210000000", "0.46"},
        {"LINK", "Chainlink", "8700000000", "14.81", "330000000", "-0.21"},
        {"TRX", "TRON", "10400000000", "0.1192", "290000000", "0.95"},
    };
    std::vector<MarketCapAsset> assets;
    int rank = 1;
    for (const auto& r : rows) {
        // The rank is the row's position, "1" for BTC to "15" for TRX, and not computed from the
        // caps. The first field, the id, starts as the symbol and is lowered in place on the next
        // line.
        assets.push_back({r.symbol, std::to_string(rank++), r.symbol, r.name, r.cap, r.price, r.volume, std::string(r.change)});
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (auto& c : assets.back().id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return assets;
}

// A root view that fills the window with the panel and, by holding the entity, keeps it alive as
// long as the window shows it.
struct MarketCapSample {
    Entity<MarketCapPanel> panel;
    AnyElement render(Window&, Context<MarketCapSample>&) { return into_any_element(div().size_full().child(panel)); }
};

// Opens a window on a panel whose list is filled by hand. The panel is constructed directly, not
// through create_market_cap_panel, so start_feed is not called and no feed task can replace the
// fixed assets.
WindowId open_market_caps(TestAppContext& cx, Size<Pixels> size, MarketCapMode mode) {
    return quenril::open_in_root<MarketCapSample>(
               cx, size,
               [&](Context<MarketCapSample>& scx) {
                   auto panel = scx.new_entity<MarketCapPanel>([](Context<MarketCapPanel>& pcx) { return MarketCapPanel(pcx); });
                   panel.update(scx, [&](MarketCapPanel& p, Context<MarketCapPanel>& pcx) {
                       p.set_size(size.width.value, size.height.value);
                       {
                           // The feed's list is shared with its task in normal use, so it is
                           // written under the feed's mutex here as well. The inner block ends the
                           // lock before set_mode runs.
                           std::lock_guard lock(p.feed()->mutex);
                           p.feed()->assets = sample_assets();
                       }
                       p.set_mode(mode, pcx);
                   });
                   return MarketCapSample{std::move(panel)};
               })
        .first;
}

// The constant exists for its initialiser, which registers both views during static
// initialisation. Each lambda opens at the size it is handed, so the pixels listed beside it are
// not repeated inside.
const bool market_cap_panel_views = quenril::register_views({
    {"marketcap-treemap",
     {px(600), px(400)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_market_caps(cx, size, MarketCapMode::Treemap); }},
    {"marketcap-table",
     {px(520), px(400)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_market_caps(cx, size, MarketCapMode::Table); }},
});

}  // namespace
