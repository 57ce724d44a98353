/*
 * Checks how the watchlist's columns follow from the pane's width and the measured widths of its
 * texts. It is plain arithmetic without a window: each case goes through watchlist_columns, and
 * flags and widths are compared as one value. Read in order, the kNeeds cases show which parts
 * give way as the pane gets narrower.
 */
#include "src/components/ui/market_panels/watchlist_columns.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace orvane::ui {

// Lets a failed comparison print both results in words. It has to stand in the namespace of
// WatchlistColumns, where the test library's lookup finds it.
std::ostream& operator<<(std::ostream& out, const WatchlistColumns& c) {
    return out << "star " << c.star << " badges " << c.badges << " price " << c.price << " change " << c.change << " volume "
               << c.volume << " asset " << c.asset << " head " << c.asset_head << " change " << c.change_width << " volume "
               << c.volume_width;
}

namespace {

// Texts of one table: BTC of binance at $104567.25 and the like (px, rem 16: padding 16, gaps 8).
constexpr WatchlistColumnNeeds kNeeds{
    .base = 30, .badge = 50, .asset_head = 42, .price = 66, .price_head = 42, .change = 48, .volume = 50};

// Works on a copy, so kNeeds stays as it is and each variant differs from it in one text width.
WatchlistColumnNeeds with(WatchlistColumnNeeds n, float WatchlistColumnNeeds::*field, float value) {
    n.*field = value;
    return n;
}

TEST(WatchlistColumns, TheOwnWidthsWhereTheyFitThenEachPartGivesWayWhole) {
    using N = WatchlistColumnNeeds;
    // Each variant makes one text too wide for its usual place: a base of 60 and a badge of 50
    // cannot share an asset cell of 95, so the badge goes.
    const N long_base = with(kNeeds, &N::base, 60), wide_change = with(kNeeds, &N::change, 80),
            long_head = with(kNeeds, &N::asset_head, 60), long_price = with(kNeeds, &N::price, 150);
    // Expected values are the flags star, badges, price, change, volume, then the widths of asset,
    // asset head, change and volume; a hidden column has width 0. In the long label case at 130,
    // the row is 16 padding + 40 asset + 8 gap + 66 price. The head fits 60 because PRICE needs 42
    // of those 66. The sliver of 40 leaves 24 after padding.
    const struct {
        const char* name;
        WatchlistColumnNeeds needs;
        float width;
        WatchlistColumns expected;
    } cases[] = {
        {"room for every own width", kNeeds, 420, {true, true, true, true, true, 95, 95, 70, 70}},
        {"the asset narrows first", kNeeds, 360, {true, true, true, true, true, 88, 88, 70, 70}},
        {"then 24H % and 24H VOL to their texts", kNeeds, 350, {true, true, true, true, true, 84, 84, 64, 70}},
        {"compact: no volume column", kNeeds, 300, {true, true, true, true, false, 95, 95, 70, 0}},
        {"a badge wider than the cell goes", long_base, 420, {true, false, true, true, true, 95, 95, 70, 70}},
        {"narrow: no badges, the narrow widths", kNeeds, 260, {true, false, true, true, false, 75, 75, 60, 0}},
        {"no room for 24H %: it goes whole", kNeeds, 200, {true, false, true, false, false, 75, 75, 0, 0}},
        {"then the star", kNeeds, 120, {false, false, true, false, false, 30, 42, 0, 0}},
        {"then the price: the bases alone", kNeeds, 100, {false, false, false, false, false, 75, 75, 0, 0}},
        {"a long price: the badges go first", long_price, 380, {true, false, true, true, true, 30, 42, 64, 70}},
        {"then the volume column", long_price, 340, {true, false, true, true, false, 62, 62, 70, 0}},
        {"a sliver", kNeeds, 40, {false, false, false, false, false, 24, 24, 0, 0}},
        {"a change wider than its column widens it", wide_change, 420, {true, true, true, true, true, 95, 95, 80, 70}},
        {"a long ASSET label takes the price's spare room", long_head, 130, {false, false, true, false, false, 40, 60, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(watchlist_columns(c.needs, c.width, 16), c.expected);
    }
}

}  // namespace
}  // namespace orvane::ui
