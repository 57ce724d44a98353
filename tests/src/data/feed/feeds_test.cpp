/*
 * Checks the two feeds that drain a broadcast channel in the background and keep its recent
 * content readable. Some tests build the feed object and poll it until the sent items show up;
 * others run the feed's task on a state of their own, so they can see it end. Moving the sender
 * into an inner scope destroys it there, which closes the channel.
 */
#include "src/data/feed.hpp"
#include "src/data/orderbook_feed.hpp"

#include "platform/log/capture.hpp"
#include "platform/runtime/runtime.hpp"

#include "platform/ui/testing/eventually.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane::data;

namespace {

TickHandle tick(double price) {
    return std::make_shared<const UnifiedTick>(UnifiedTick::make("binance", "BTC/USDT", price, 1, TradeSide::Buy, 0));
}

using platform::ui::eventually;

}  // namespace

TEST(TickFeed, KeepsTheLatestFiveHundredAndCountsAll) {
    auto [tx, rx] = broadcast::channel<TickHandle>(1024);
    TickFeed feed(std::move(rx));
    EXPECT_FALSE(feed.latest());
    EXPECT_TRUE(feed.snapshot().empty());

    // The capacity of 1024 is above the 501 ticks sent, so none can be lost to lag and the exact
    // counts below hold.
    for (int i = 1; i <= 498; ++i) (void)tx.send(tick(i));
    ASSERT_TRUE(eventually([&] { return feed.tick_count() == 498; }));
    const std::uint64_t seen = feed.counted_snapshot().first;
    for (int i = 499; i <= 501; ++i) (void)tx.send(tick(i));
    ASSERT_TRUE(eventually([&] { return feed.tick_count() == 501; }));

    auto [count, ticks] = feed.counted_snapshot();
    EXPECT_EQ(count, 501u);
    ASSERT_EQ(ticks.size(), 500u);
    EXPECT_EQ(ticks.front()->price, 2);
    EXPECT_EQ(feed.latest()->price, 501);
    // The ticks since `seen` are the last (count - seen) entries.
    const auto fresh = count - seen;
    // With count 501 and seen 498 there are 3 fresh ticks. The list starts at price 2, so index
    // 500 - 3 = 497 holds price 499, the first tick after seen.
    EXPECT_EQ(ticks[ticks.size() - fresh]->price, 499);

    // The channel closes with the bridge: what was gathered stays readable.
    { auto gone = std::move(tx); }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(feed.latest()->price, 501);
}

TEST(TickFeed, LagIsLoggedAndNotCounted) {
    auto [tx, rx] = broadcast::channel<TickHandle>(4);
    auto state = std::make_shared<TickFeed::State>();
    // All ticks are sent before the task starts, so the lag is the same in every run: prices 0 to
    // 36 are overwritten and 37 to 40 remain to be counted.
    for (int i = 0; i < 41; ++i) (void)tx.send(tick(i));  // 37 beyond the capacity of 4
    { auto gone = std::move(tx); }
    platform::log::Capture capture;
    auto done = platform::runtime::http_runtime().block_on(TickFeed::run(std::move(rx), state));
    ASSERT_TRUE(done);  // ends on the closed channel
    EXPECT_TRUE(capture.contains("TickFeed: lagged by 37 ticks — some data was lost"));
    EXPECT_EQ(state->tick_count.load(), 4u);
}

TEST(OrderBookFeed, KeepsTheLatestBookHandle) {
    auto [tx, rx] = broadcast::channel<BookHandle>(64);
    OrderBookFeed feed(std::move(rx));
    EXPECT_FALSE(feed.latest());
    auto first = std::make_shared<const OrderBookSnapshot>(OrderBookSnapshot{.nonce = 1});
    auto second = std::make_shared<const OrderBookSnapshot>(OrderBookSnapshot{.nonce = 2});
    (void)tx.send(first);
    (void)tx.send(second);
    // Compares handles, not contents: the feed must give out the very object that was sent.
    ASSERT_TRUE(eventually([&] { return feed.latest() == second; }));
    { auto gone = std::move(tx); }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(feed.latest(), second);
}

TEST(OrderBookFeed, TaskEndsWhenTheChannelCloses) {
    auto [tx, rx] = broadcast::channel<BookHandle>(64);
    auto state = std::make_shared<OrderBookFeed::State>();
    auto task = platform::runtime::http_runtime().spawn(OrderBookFeed::run(std::move(rx), state));
    (void)tx.send(std::make_shared<const OrderBookSnapshot>());
    { auto gone = std::move(tx); }
    // The book was sent before the close, so the task has to store it before it ends.
    EXPECT_TRUE(eventually([&] { return task.is_finished(); }));
    std::lock_guard lock(state->mutex);
    EXPECT_TRUE(state->latest);
}
