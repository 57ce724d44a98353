// The views' side of the feeds: periodic watch tasks on the UI thread that repaint a view only
// when its feed changed, and the feed state a chart, tape or order-book pane keeps.
//
//   // in the pane's constructor, with `tape_` a TapeFeedView member:
//   watch_ = cx.spawn([](WeakEntity<TapePane> self, AsyncApp cx) {
//       return run_feed_watch(std::move(self), std::move(cx), kTapeWatchPeriod,
//                             [](TapePane& pane) { return pane.tape_.watch_changed(); });
//   });
//
// Feeds never call views: the watch task holds a weak handle, reads a change marker every
// period (at the instants that are whole multiples of it, so that watches of commensurate periods
// check, and repaint, together) and ends once the view is gone.
//
// Threads: everything here runs on the UI thread; the feeds it reads are safe to read there.
#pragma once

#include "platform/ui/app.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/task.hpp"
#include "src/data/candle_feed.hpp"
#include "src/data/feed.hpp"
#include "src/data/orderbook_feed.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace orvane::data {

inline constexpr auto kChartWatchPeriod = std::chrono::milliseconds(250);
inline constexpr auto kTapeWatchPeriod = std::chrono::milliseconds(100);
inline constexpr auto kOrderBookWatchPeriod = std::chrono::milliseconds(100);

// Every `period`, runs `changed(view)` as an update of the view and repaints it when it says so.
// A `changed(view, context)` may also update what the view owns instead of repainting it all.
// Ends when the view no longer exists.
template <typename View, typename Changed>
platform::ui::Task<void> run_feed_watch(platform::ui::WeakEntity<View> view, platform::ui::AsyncApp cx,
                                        platform::ui::Duration period, Changed changed) {
    for (;;) {
        co_await cx.foreground_executor().tick(period);
        auto checked = view.update(cx, [&](View& v, platform::ui::Context<View>& vcx) {
            bool repaint;
            if constexpr (std::is_invocable_v<Changed&, View&, platform::ui::Context<View>&>) repaint = changed(v, vcx);
            else repaint = changed(v);
            if (repaint) vcx.notify();
        });
        if (!checked) co_return;
    }
}

// What a chart pane compares on each check: the feed's update time, the wall-clock second (for
// its countdown), and the change counters of the trade store and of the alert rules.
struct ChartWatchMarks {
    std::int64_t last_update_ms = 0;
    std::int64_t wall_second = 0;
    std::uint64_t trade_revision = 0;
    std::uint64_t alert_revision = 0;
    bool operator==(const ChartWatchMarks&) const = default;
};

// Stores `now` and answers true when it differs from what was seen last.
bool take_if_changed(std::optional<ChartWatchMarks>& seen, const ChartWatchMarks& now);

// The scroll state a chart pane keeps over its candle feed.
struct ChartFeedViewport {
    double scroll_offset = 0;
    std::size_t visible_count = 100;
    bool follow_live = false;

    // "f": up to 100 candles, the newest near the right edge.
    void fit(std::size_t candle_count);
    // "l": the visible count stays, the newest near the right edge.
    void latest(std::size_t candle_count);
    // While following, every repaint places the newest candle as "l" does.
    void follow(std::size_t candle_count) {
        if (follow_live) latest(candle_count);
    }
    // The trader dragged or scrolled sideways.
    void pan() { follow_live = false; }
};

// A tape pane's feed, with its pause and the count its trade sounds saw last.
class TapeFeedView {
public:
    explicit TapeFeedView(TickFeed feed) : feed_(std::move(feed)) {}

    // Pausing freezes what is shown; both directions mark the current count as seen.
    void toggle_pause();
    bool paused() const { return paused_; }
    // The frozen list while paused, else the feed's ring.
    std::vector<TickHandle> shown() const;
    // The trades that arrived since the last call (for trade sounds); marks them seen.
    std::vector<TickHandle> take_new_trades();
    // The watch check: the count moved while not paused.
    bool watch_changed();

    const TickFeed& feed() const { return feed_; }

private:
    TickFeed feed_;
    bool paused_ = false;
    std::optional<std::vector<TickHandle>> frozen_;
    std::optional<std::uint64_t> sounds_seen_;
    std::uint64_t watch_last_ = 0;
};

// An order-book pane's feed and the book it shows.
class OrderBookFeedView {
public:
    explicit OrderBookFeedView(OrderBookFeed feed) : feed_(std::move(feed)) {}

    // The watch check: a different book arrived; the pane then shows it.
    bool watch_changed();
    const BookHandle& shown() const { return shown_; }

private:
    OrderBookFeed feed_;
    BookHandle shown_;
};

}  // namespace orvane::data
