/*
 * Checks the watches that poll feed views and ask for repaints, together with the viewport and
 * change-mark helpers of the chart. A small test pane owns a tape view and a book view, and starts
 * one watch for each. Ticks and books travel from the fixture's senders through the feeds to those
 * views, and the watches see them when the test clock is advanced. A step therefore waits for the
 * feed first and moves the clock second. The last two tests work on plain values without a pane.
 */
#include "src/data/feed_watch.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "platform/ui/ui.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane::data;
using namespace std::chrono_literals;
namespace ui = platform::ui;

namespace {

TickHandle tick(double price) {
    return std::make_shared<const UnifiedTick>(UnifiedTick::make("binance", "BTC/USDT", price, 1, TradeSide::Sell, 0));
}

// A watch reacts within a frame or two; a short limit keeps a failing run short.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(1500)) {
    // The qualified name reaches the library's function; an unqualified call could find this
    // wrapper again.
    return platform::ui::eventually(std::move(condition), limit);
}

// The least a pane needs: its feed views, and a count of the repaints its watch asked for.
struct MarketPane {
    TapeFeedView tape;
    OrderBookFeedView book;
    int tape_repaints = 0;
    int book_repaints = 0;
    // The watches hold only a weak handle and end by themselves once the pane is gone.
    void start(ui::Context<MarketPane>& cx) {
        // Both tasks are detached against the foreground executor's state, so the pane keeps no
        // task handle that would have to be cancelled.
        auto* detached = &cx.foreground_executor().state()->detached;
        cx.spawn([](ui::WeakEntity<MarketPane> self, ui::AsyncApp async) {
              return run_feed_watch(std::move(self), std::move(async), kTapeWatchPeriod, [](MarketPane& pane) {
                  // Asking uses the change up: a second call without news answers false. The
                  // answer is therefore kept in a local that serves both the counter, where true
                  // adds 1, and the return value.
                  const bool changed = pane.tape.watch_changed();
                  pane.tape_repaints += changed;
                  return changed;
              });
          }).detach(detached);
        cx.spawn([](ui::WeakEntity<MarketPane> self, ui::AsyncApp async) {
              return run_feed_watch(std::move(self), std::move(async), kOrderBookWatchPeriod, [](MarketPane& pane) {
                  const bool changed = pane.book.watch_changed();
                  pane.book_repaints += changed;
                  return changed;
              });
          }).detach(detached);
    }
};

struct FeedWatch : ::testing::Test {
    ui::TestAppContext cx;
    // A reference into cx, so cx has to stay declared above it.
    ui::App& app = cx.app();
    // The tests move the receivers into their feeds, while the senders stay in the fixture and
    // keep the channels open for the whole test.
    std::pair<broadcast::Sender<TickHandle>, broadcast::Receiver<TickHandle>> ticks = broadcast::channel<TickHandle>(1024);
    std::pair<broadcast::Sender<BookHandle>, broadcast::Receiver<BookHandle>> books = broadcast::channel<BookHandle>(64);
};

}  // namespace

TEST_F(FeedWatch, TapeAndBookRepaintOnlyOnChangesAndNotWhilePaused) {
    TickFeed tape_feed(std::move(ticks.second));
    OrderBookFeed book_feed(std::move(books.second));
    auto pane = app.new_entity<MarketPane>([&](ui::Context<MarketPane>&) {
        return MarketPane{TapeFeedView(tape_feed), OrderBookFeedView(book_feed), 0, 0};
    });
    pane.update(app, [](MarketPane& p, ui::Context<MarketPane>& c) { p.start(c); });
    auto read = [&]() -> const MarketPane& { return pane.read(app); };

    // The first polls find empty feeds, and an empty tape must not count as a change either.
    cx.advance_clock(100ms);
    EXPECT_EQ(read().tape_repaints, 0);
    EXPECT_EQ(read().book_repaints, 0);  // no book yet: no repaint of its own
    EXPECT_FALSE(read().book.shown());

    (void)ticks.first.send(tick(1));
    (void)books.first.send(std::make_shared<const OrderBookSnapshot>());
    // The feeds fill in real time, independent of the test clock. Without this wait the watches
    // could poll before the items have arrived.
    ASSERT_TRUE(eventually([&] { return tape_feed.tick_count() == 1 && book_feed.latest(); }));
    cx.advance_clock(100ms);
    EXPECT_EQ(read().tape_repaints, 1);
    EXPECT_EQ(read().book_repaints, 1);
    EXPECT_EQ(read().book.shown(), book_feed.latest());
    cx.advance_clock(100ms);
    EXPECT_EQ(read().tape_repaints, 1);  // nothing new
    EXPECT_EQ(read().book_repaints, 1);

    // Paused: the frozen list stays while ticks arrive, and nothing repaints.
    pane.update(app, [](MarketPane& p, ui::Context<MarketPane>&) { p.tape.toggle_pause(); });
    for (int i = 2; i <= 4; ++i) (void)ticks.first.send(tick(i));
    ASSERT_TRUE(eventually([&] { return tape_feed.tick_count() == 4; }));
    cx.advance_clock(100ms);
    EXPECT_EQ(read().tape_repaints, 1);
    // The feed already holds 4 ticks, yet the view still shows the single one from before the
    // pause.
    EXPECT_EQ(read().tape.shown().size(), 1u);

    // Resumed: the ticks of the pause do not count as new trades, later ones do.
    pane.update(app, [](MarketPane& p, ui::Context<MarketPane>&) {
        p.tape.toggle_pause();
        EXPECT_TRUE(p.tape.take_new_trades().empty());
    });
    // The list catches up at once on resuming: the tick from before the pause and the three that
    // came during it.
    EXPECT_EQ(read().tape.shown().size(), 4u);
    (void)ticks.first.send(tick(5));
    ASSERT_TRUE(eventually([&] { return tape_feed.tick_count() == 5; }));
    pane.update(app, [](MarketPane& p, ui::Context<MarketPane>&) {
        auto fresh = p.tape.take_new_trades();
        ASSERT_EQ(fresh.size(), 1u);
        EXPECT_EQ(fresh[0]->price, 5);
    });
}

// The inner scope drops the pane's handle while both watches are still waiting for their next
// poll. Advancing the clock afterwards wakes them, and they must cope with a weak handle that
// leads nowhere.
TEST_F(FeedWatch, TheWatchEndsWithItsView) {
    TickFeed tape_feed(std::move(ticks.second));
    OrderBookFeed book_feed(std::move(books.second));
    {
        auto pane = app.new_entity<MarketPane>([&](ui::Context<MarketPane>&) {
            return MarketPane{TapeFeedView(tape_feed), OrderBookFeedView(book_feed), 0, 0};
        });
        pane.update(app, [](MarketPane& p, ui::Context<MarketPane>& c) { p.start(c); });
        cx.advance_clock(100ms);
    }
    (void)ticks.first.send(tick(1));
    cx.advance_clock(300ms);  // the tasks find their view gone and end without touching it
    cx.run_until_parked();
}

TEST(ChartFeedViewport, KeyboardPlacements) {
    struct Case {
        const char* name;
        bool fit;
        std::size_t candles;
        std::size_t visible_before;
        std::size_t visible_after;
        double offset;
    };
    // An offset is candles - visible + 3, which leaves 3 free places after the newest candle: 250
    // - 100 + 3 = 153 and 250 - 80 + 3 = 173. With 30 candles in a view of 80 the difference
    // counts as 0 and only the 3 remain. Fitting 40 candles narrows the view to 40 and starts at
    // 0, and fitting none still leaves a visible count of 1.
    const Case cases[] = {
        {"f with 40", true, 40, 100, 40, 0},  {"f with 250", true, 250, 100, 100, 153},
        {"f when empty", true, 0, 100, 1, 0}, {"l with 250 by 80", false, 250, 80, 80, 173},
        {"l with one", false, 1, 80, 80, 0},  {"l with fewer than shown", false, 30, 80, 80, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartFeedViewport viewport;
        viewport.visible_count = c.visible_before;
        if (c.fit) viewport.fit(c.candles);
        else viewport.latest(c.candles);
        EXPECT_EQ(viewport.visible_count, c.visible_after);
        EXPECT_EQ(viewport.scroll_offset, c.offset);
        EXPECT_TRUE(viewport.follow_live);
    }
    ChartFeedViewport panned;
    panned.latest(250);
    panned.pan();
    // Had the viewport still followed, 300 candles would have moved it to 300 - 100 + 3 = 203.
    panned.follow(300);
    EXPECT_EQ(panned.scroll_offset, 153);  // unchanged since the pan: 250 - 100 + 3
}

TEST(ChartWatchMarks, AnyMarkMovingAsksForARepaint) {
    // Starts empty, so the first marks count as a change whatever they are. Each call also stores
    // the marks it was given, which is why repeating them gives false.
    std::optional<ChartWatchMarks> seen;
    EXPECT_TRUE(take_if_changed(seen, {1, 10, 0, 0}));
    EXPECT_FALSE(take_if_changed(seen, {1, 10, 0, 0}));
    EXPECT_TRUE(take_if_changed(seen, {1, 11, 0, 0}));  // the countdown's second
    EXPECT_TRUE(take_if_changed(seen, {1, 11, 1, 0}));  // the trade store
    EXPECT_TRUE(take_if_changed(seen, {1, 11, 1, 1}));  // the alert rules
    EXPECT_TRUE(take_if_changed(seen, {2, 11, 1, 1}));  // the feed
}
