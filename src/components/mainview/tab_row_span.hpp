// Which tabs of a strip's sideways-scrolling row are built. Once the tabs no longer fit side by
// side at their narrowest, each of them is exactly that narrowest width, so where every tab lies
// is known without building it: the row builds the tabs in view and a spacer stands in for each
// run of the others, keeping the row's extent, and so its scroll position, as if all were built.
// Pure: the row (main_view_tabs.cpp) gives the geometry of its last frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace orvane::ui {

// The tabs built: [first, end).
struct TabRowSpan {
    std::size_t first = 0;
    std::size_t end = 0;
    bool covers(const TabRowSpan& other) const { return first <= other.first && other.end <= end; }
    bool operator==(const TabRowSpan&) const = default;
};

struct TabRowGeometry {
    std::size_t count = 0;              // the tabs in the row
    float tab_width = 0.0f;             // a tab at its narrowest
    float width = 0.0f;                 // the row's box; 0 while not laid out
    float scrolled = 0.0f;              // how far the row is scrolled (≥ 0)
    std::optional<std::size_t> reveal;  // the tab the row is bringing into view, if any
};

// Every tab while they fit side by side (or the row's width is not known); otherwise the tabs that
// show once the row has scrolled the least distance that shows `reveal` whole (its start in a row
// narrower than a tab), held within the row's extent, as ScrollHandle::scroll_to_item scrolls.
inline TabRowSpan tab_row_span(const TabRowGeometry& row) {
    const float tab = row.tab_width;
    const float extent = tab * static_cast<float>(row.count);
    if (row.width <= 0.0f || tab <= 0.0f || extent <= row.width) return {0, row.count};
    float scrolled = row.scrolled;
    if (row.reveal && *row.reveal < row.count) {
        const float left = tab * static_cast<float>(*row.reveal);
        if (left < scrolled || tab > row.width) scrolled = left;
        else if (left + tab > scrolled + row.width) scrolled = left + tab - row.width;
    }
    scrolled = std::clamp(scrolled, 0.0f, extent - row.width);
    const auto first = static_cast<std::size_t>(std::floor(scrolled / tab));
    const auto end = static_cast<std::size_t>(std::ceil((scrolled + row.width) / tab));
    return {std::min(first, row.count), std::min(end, row.count)};
}

}  // namespace orvane::ui
