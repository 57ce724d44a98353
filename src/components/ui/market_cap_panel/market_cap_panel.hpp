// The market capitalisation pane: the totals of its feed in a header (market cap, 24-hour volume,
// bitcoin dominance) and the assets as a treemap of the 20 largest or as a table of the first 50,
// as the trader picks with the two mode buttons. It owns one feed (market_cap_feed.hpp), whose
// task runs on the runtime until the panel is dropped, and redraws when a 250 ms poll sees the
// feed's version move. The pane grid makes one per "marketcap" pane. UI thread only.
//
// market_cap_panel.cpp: the panel, its header and table; market_cap_treemap.cpp: the treemap.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/data/market_cap_feed.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::ui {

class PaneModuleRegistry;

// The header's figures over the whole list.
struct MarketCapTotals {
    double market_cap = 0;
    double volume = 0;
    double btc_dominance = 0;  // percent
};
MarketCapTotals market_cap_totals(const std::vector<data::MarketCapAsset>& assets);

// "$1234.50", "$1.000", "$0.5000", "$0.0010000": more decimals for smaller prices.
std::string format_market_cap_price(double price);
// "+0.00%", "-1.23%"; a change that rounds to zero reads "+0.00%".
std::string format_change_percent(double change);
// Whether the change reads as a loss (the bearish colour).
bool change_is_loss(double change);
// The 24-hour change as a number; 0 when absent or not a number.
double change_value(const data::MarketCapAsset& asset);

// How one treemap tile is drawn for its size and change.
struct TreemapTileLook {
    enum class Size : std::uint8_t { Small, Medium, Large };
    Size size = Size::Small;
    bool symbol_shown = false;
    float symbol_font = 0;  // px
    std::uint32_t background = 0;  // 0xRRGGBB
    std::uint32_t text = 0;
};
TreemapTileLook treemap_tile_look(float w, float h, std::string_view symbol, double change);

struct MarketCapPanel {
    // Starts the poll of the feed; `start_feed` starts the feed's task (`create_market_cap_panel`
    // does both).
    explicit MarketCapPanel(platform::ui::Context<MarketCapPanel>& cx);
    MarketCapPanel(MarketCapPanel&&) noexcept = default;
    MarketCapPanel& operator=(MarketCapPanel&&) noexcept = default;
    // Stops the feed's task at its next wait.
    ~MarketCapPanel();

    float width = 0;
    float height = 0;
    data::MarketCapMode mode = data::MarketCapMode::Treemap;

    void start_feed();
    // Stores the size (clamped at 0) without a redraw: the grid is redrawing anyway.
    void set_size(float new_width, float new_height);
    void set_mode(data::MarketCapMode new_mode, platform::ui::Context<MarketCapPanel>& cx);
    const std::shared_ptr<data::MarketCapFeed>& feed() const { return feed_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<MarketCapPanel>& cx);

private:
    float header_height() const;
    platform::ui::AnyElement header(const MarketCapTotals& totals, platform::ui::Context<MarketCapPanel>& cx) const;
    platform::ui::AnyElement mode_button(data::MarketCapMode button_mode, platform::ui::Context<MarketCapPanel>& cx) const;
    platform::ui::AnyElement empty_state(const platform::ui::App& app) const;
    platform::ui::AnyElement table(const std::vector<data::MarketCapAsset>& shown, const platform::ui::App& app) const;
    std::vector<platform::ui::AnyElement> render_rows(const std::vector<data::MarketCapAsset>& shown,
                                                      const platform::ui::App& app) const;
    // market_cap_treemap.cpp
    platform::ui::AnyElement treemap(const std::vector<data::MarketCapAsset>& shown, const platform::ui::App& app) const;
    platform::ui::AnyElement render_tile(const data::TreemapTile& tile, std::size_t index, float area_width,
                                         float area_height) const;

    std::shared_ptr<data::MarketCapFeed> feed_;
    std::uint64_t seen_version_ = 0;
    // Whether a service address was configured when the panel was made (picks the empty state's
    // texts; reading the settings files on every frame would cost a file read per frame).
    bool service_configured_ = false;
    platform::ui::Task<void> poll_;
};

platform::ui::Entity<MarketCapPanel> create_market_cap_panel(platform::ui::App& app, float width, float height);

// The "marketcap" kind.
void register_market_cap_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
