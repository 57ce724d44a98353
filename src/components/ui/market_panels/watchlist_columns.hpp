// The watchlist table's columns at one width: which of them show and how wide they are. The
// header and every row are built from the same columns, so a label stays over its figures.
//
// The table's own widths hold wherever they leave the price its room: star 18, asset 95,
// 24H % 70 and 24H VOL 70 px, with the price taking the rest; below 340 px the volume column is
// left out, below 270 px the exchange badges, with asset 75 and 24H % 60 px. Where the price has
// less room than its widest text, the table gives way in this order, so that a figure is always
// shown whole or not at all:
//
//   1. the asset column narrows towards its widest base asset, then 24H % and 24H VOL towards
//      their widest texts: nothing is lost yet;
//   2. the exchange badges go, and the asset column narrows to the base assets alone;
//   3. the 24H VOL column goes whole, then the 24H % column;
//   4. the star column goes (search results still star and unstar);
//   5. the price column goes: the base assets remain, cut with "…" where even they have no room.
//
// A fixed column grows past its own width where its widest text needs more (a change of
// +1234.56%); the asset column never does: a base asset wider than it ends in "…". Pure; any
// thread.
#pragma once

namespace orvane::ui {

inline constexpr float kWatchlistCompactBelow = 340;
inline constexpr float kWatchlistNarrowBelow = 270;
inline constexpr float kWatchlistStarWidth = 18;

// The room the texts of one table take, measured for one render: the widest of each column over
// its rows, and the header labels with a sort arrow (so that sorting moves no column).
struct WatchlistColumnNeeds {
    float base = 0;        // the widest base asset
    float badge = 0;       // the widest exchange badge, its padding included
    float asset_head = 0;  // "ASSET ▼"
    float price = 0;       // the widest price
    float price_head = 0;  // "PRICE ▼"
    float change = 0;      // the widest change badge with its padding, or "24H % ▼" where wider
    float volume = 0;      // the widest volume, or "24H VOL ▼" where wider
};

// The columns left to right; the price takes what the others leave. The header's ASSET cell is
// `asset_head` wide: the column's width, or its label's where the price column spares the room.
struct WatchlistColumns {
    bool star = false;
    bool badges = false;
    bool price = false;
    bool change = false;
    bool volume = false;
    float asset = 0;
    float asset_head = 0;
    float change_width = 0;
    float volume_width = 0;
    bool operator==(const WatchlistColumns&) const = default;
};

// The columns of a table `width` wide (the row's padding of 0.5 rem on each side included), its
// cells 0.5 rem apart and a badge 0.25 rem from its base asset.
WatchlistColumns watchlist_columns(const WatchlistColumnNeeds& needs, float width, float rem);

}  // namespace orvane::ui
