/*
 * Decides when a pane has something new to show and where its view stands. The watch checks
 * compare a stored marker with the present one and then store it, so a check uses up the change it
 * reports.
 */
#include "src/data/feed_watch.hpp"

#include <algorithm>

namespace orvane::data {

bool take_if_changed(std::optional<ChartWatchMarks>& seen, const ChartWatchMarks& now) {
    if (seen && *seen == now) return false;
    seen = now;
    return true;
}

void ChartFeedViewport::fit(std::size_t n) {
    visible_count = std::min<std::size_t>(std::max<std::size_t>(n, 1), 100);
    // With 250 candles this is min(250 - 100 + 3, 248) = 153, three places past the last full
    // window. The cap of n - 2 keeps the last two candles in reach when few are visible.
    scroll_offset = n <= 100 ? 0.0 : static_cast<double>(std::min(n - visible_count + 3, n >= 2 ? n - 2 : 0));
    follow_live = true;
}

void ChartFeedViewport::latest(std::size_t n) {
    const std::size_t behind = n > visible_count ? n - visible_count : 0;
    scroll_offset = static_cast<double>(std::min(behind + 3, n >= 2 ? n - 2 : 0));
    follow_live = true;
}

void TapeFeedView::toggle_pause() {
    paused_ = !paused_;
    if (paused_) frozen_ = feed_.snapshot();
    else frozen_.reset();
    sounds_seen_ = feed_.tick_count();
}

std::vector<TickHandle> TapeFeedView::shown() const { return frozen_ ? *frozen_ : feed_.snapshot(); }

std::vector<TickHandle> TapeFeedView::take_new_trades() {
    auto [count, ticks] = feed_.counted_snapshot();
    // The first call counts nothing as new, so ticks already held make no sounds.
    const std::uint64_t seen = sounds_seen_.value_or(count);
    sounds_seen_ = count;
    // From 1000 seen to 1700 counted, 700 arrived but only the 500 still held are returned.
    const std::uint64_t fresh = std::min<std::uint64_t>(count - std::min(seen, count), ticks.size());
    return {ticks.end() - static_cast<std::ptrdiff_t>(fresh), ticks.end()};
}

bool TapeFeedView::watch_changed() {
    const std::uint64_t count = feed_.tick_count();
    const bool changed = count != watch_last_ && !paused_;
    // Stored even while paused, so ticks from the pause cause no repaint after it.
    watch_last_ = count;
    return changed;
}

bool OrderBookFeedView::watch_changed() {
    BookHandle latest = feed_.latest();
    if (latest == shown_) return false;
    shown_ = std::move(latest);
    return true;
}

}  // namespace orvane::data
