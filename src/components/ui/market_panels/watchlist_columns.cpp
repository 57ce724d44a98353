#include "src/components/ui/market_panels/watchlist_columns.hpp"

#include <algorithm>

namespace orvane::ui {

namespace {

constexpr float kVolumeWidth = 70;

}  // namespace

WatchlistColumns watchlist_columns(const WatchlistColumnNeeds& needs, float width, float rem) {
    const bool narrow = width < kWatchlistNarrowBelow;
    const float gap = 0.5f * rem;
    const float room = width - rem;
    const float asset_own = narrow ? 75.0f : 95.0f;
    const float change_own = std::max(narrow ? 60.0f : 70.0f, needs.change);
    const float volume_own = std::max(kVolumeWidth, needs.volume);
    const float badged_base = needs.base + 0.25f * rem + needs.badge;

    WatchlistColumns c{.star = true, .badges = !narrow, .price = true, .change = true, .volume = width >= kWatchlistCompactBelow};
    // Each step leaves out one more part, in the order they give way, until the rest fits.
    for (int step = 0; step < 5; ++step) {
        switch (step) {
            case 1: c.badges = false; break;
            case 2: c.volume = false; break;
            case 3: c.change = false; break;
            case 4: c.star = false; break;
            default: break;
        }
        if (c.badges && badged_base > asset_own) continue;  // a badge would be cut
        const float asset_least = std::min(asset_own, c.badges ? badged_base : needs.base);
        const float fixed_least = (c.star ? kWatchlistStarWidth + gap : 0.0f) + (c.change ? needs.change + gap : 0.0f) +
                                  (c.volume ? needs.volume + gap : 0.0f);
        // The asset and price cells side by side: both columns' widest texts, and the header's two
        // labels (ASSET may reach into the price column's free room).
        const float asset_and_price =
            std::max(asset_least + needs.price, std::max(asset_least, needs.asset_head) + needs.price_head) + gap;
        float spare = room - fixed_least - asset_and_price;
        if (spare < 0) continue;
        // The room to spare widens the fixed columns back to their own widths, the asset last: it
        // is the first to narrow.
        c.volume_width = needs.volume;
        c.change_width = needs.change;
        if (c.volume) {
            const float grow = std::min(spare, volume_own - needs.volume);
            c.volume_width += grow;
            spare -= grow;
        }
        if (c.change) c.change_width += std::min(spare, change_own - needs.change);
        const float asset_room = room - (c.star ? kWatchlistStarWidth + gap : 0.0f) - (c.change ? c.change_width + gap : 0.0f) -
                                 (c.volume ? c.volume_width + gap : 0.0f) - gap;
        c.asset = std::clamp(asset_room - std::max(needs.price, needs.price_head), asset_least, asset_own);
        c.asset_head = std::max(c.asset, needs.asset_head);
        if (!c.change) c.change_width = 0;
        if (!c.volume) c.volume_width = 0;
        return c;
    }
    // Not even a base asset beside its price: the base assets alone, as much of them as fits.
    c = WatchlistColumns{};
    c.asset = c.asset_head = std::clamp(room, 0.0f, asset_own);
    return c;
}

}  // namespace orvane::ui
