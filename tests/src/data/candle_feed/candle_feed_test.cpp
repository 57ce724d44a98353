#include "src/data/candle_feed.hpp"

#include "platform/runtime/runtime.hpp"

#include "platform/ui/testing/eventually.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using namespace orvane::data;

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kT0 = 1'700'000'040'000;  // a minute bucket start

OhlcvCandle candle(std::int64_t ts, double o, double h, double l, double c, double v = 1) { return {ts, o, h, l, c, v}; }

std::vector<OhlcvCandle> flat_series(std::size_t n, std::int64_t start = kT0, double price = 10) {
    std::vector<OhlcvCandle> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(candle(start + static_cast<std::int64_t>(i) * kMinute, price, price, price, price));
    return out;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

using platform::ui::eventually;

}  // namespace

TEST(CandleBuckets, TimeframesAndCalendarBuckets) {
    EXPECT_EQ(bucket_start(0, candle_timeframe_ms("1w"), "1w"), -259'200'000);  // Monday 1969-12-29
    EXPECT_EQ(bucket_start(1708000000000, candle_timeframe_ms("1M"), "1M"), 1706745600000);  // 2024-02-15 -> 02-01
    EXPECT_EQ(next_bucket_start(1706745600000, candle_timeframe_ms("1M"), "1M"), 1709251200000);  // 03-01
    EXPECT_EQ(candle_timeframe_ms("7m"), 60'000);
    EXPECT_EQ(candle_timeframe_ms("4h"), 14'400'000);
    EXPECT_EQ(bucket_start(kT0 + 59'999, kMinute, "1m"), kT0);
    EXPECT_EQ(bucket_start(-1, kMinute, "1m"), 0);  // truncation toward zero before 1970

    // A candle given with its high below its low is repaired as it is bucketed.
    std::vector<OhlcvCandle> batch = {{kT0 + 5, 10, 8, 12, 11, 1}};
    bucket_candles(batch, kMinute, "1m");
    EXPECT_EQ(batch[0].high, 11);
    EXPECT_EQ(batch[0].low, 10);
}

TEST(CandleMerge, LivePriceShapesTheLiveBucket) {
    std::vector<OhlcvCandle> list = {candle(kT0, 10, 12, 9, 11)};
    // A kline for the live bucket widens high and low and takes the volume; open stays and
    // the close stays at the live price.
    EXPECT_TRUE(merge_candles(list, std::vector{candle(kT0, 1, 15, 8, 14, 7)}, kT0, 11.5));
    EXPECT_EQ(list[0], candle(kT0, 10, 15, 8, 11.5, 7));
    // A NaN widens nothing, a negative volume is not taken.
    EXPECT_FALSE(merge_candles(list, std::vector{candle(kT0, 1, NAN, NAN, 3, -1)}, kT0, 11.5));
    EXPECT_EQ(list[0], candle(kT0, 10, 15, 8, 11.5, 7));
    // A lower volume is an older look at the bucket: the trades already shown stay.
    EXPECT_FALSE(merge_candles(list, std::vector{candle(kT0, 10, 12, 9, 11, 0)}, kT0, 11.5));
    EXPECT_EQ(list[0].volume, 7);
}

TEST(CandleMerge, StoredCandlesAreReplacedOnlyWhenTheyDiffer) {
    std::vector<OhlcvCandle> list = flat_series(3);
    EXPECT_FALSE(merge_candles(list, std::vector{list[0]}, std::nullopt, std::nullopt));
    EXPECT_TRUE(merge_candles(list, std::vector{candle(kT0, 1, 2, 0.5, 1.5)}, std::nullopt, std::nullopt));
    EXPECT_EQ(list[0], candle(kT0, 1, 2, 0.5, 1.5));
    // A new newest candle with a live price set takes the live price as its close.
    EXPECT_TRUE(merge_candles(list, std::vector{candle(kT0 + 3 * kMinute, 5, 6, 4, 5)}, std::nullopt, 7.0));
    EXPECT_EQ(list.back(), candle(kT0 + 3 * kMinute, 5, 7, 4, 7));
    // An older candle goes to its ordered place.
    EXPECT_TRUE(merge_candles(list, std::vector{candle(kT0 - kMinute, 1, 1, 1, 1)}, std::nullopt, std::nullopt));
    EXPECT_EQ(list.front().timestamp, kT0 - kMinute);
    EXPECT_EQ(list.size(), 5u);
}

TEST(CandleMerge, ContinuityOfTheLiveCandle) {
    std::vector<OhlcvCandle> list = {candle(kT0, 10, 12, 9, 11), candle(kT0 + kMinute, 13, 14, 12.5, 13.5)};
    EXPECT_TRUE(merge_candles(list, std::vector{candle(kT0, 10, 12, 9, 11)}, kT0 + kMinute, std::nullopt));
    EXPECT_EQ(list[1], candle(kT0 + kMinute, 11, 14, 11, 13.5));
}

// A kline that opens the next bucket before the next price arrives closes the live one: a wrong
// update of the closed candle and then its final values (a page fetched again) are each taken
// as they come, not widened into one another.
TEST(CandleMerge, AKlineOpeningTheNextBucketClosesTheLiveOne) {
    CandleFeedState state;
    state.candles = {candle(kT0, 10, 12, 9, 11)};
    apply_ticker_price(state, 11, kT0 + 59'000, kT0 + 59'000, kMinute, "1m");
    ASSERT_EQ(state.live_bucket, kT0);
    merge_into(state, std::vector{candle(kT0 + kMinute, 11, 11, 11, 11)});
    EXPECT_EQ(state.live_bucket, kT0 + kMinute);

    merge_into(state, std::vector{candle(kT0, 1, 1, 1, 1, 1)});
    EXPECT_EQ(state.candles[0], candle(kT0, 1, 1, 1, 1, 1));
    const auto final_values = candle(kT0, 10, 12.5, 9, 11.2, 5);
    merge_into(state, std::vector{final_values, candle(kT0 + kMinute, 11.2, 11.4, 11, 11.3, 2)});
    EXPECT_EQ(state.candles[0], final_values);
}

TEST(CandleMerge, TrimsToTheNewestTenThousand) {
    std::vector<OhlcvCandle> list = flat_series(9'998);
    const auto extra = flat_series(5, kT0 + 9'998 * kMinute);
    EXPECT_TRUE(merge_candles(list, extra, std::nullopt, std::nullopt));
    ASSERT_EQ(list.size(), kCandleFeedLimit);
    EXPECT_EQ(list.front().timestamp, kT0 + 3 * kMinute);
    // An old candle that the trim drops again leaves the list as it was.
    EXPECT_FALSE(merge_candles(list, std::vector{candle(kT0 - kMinute, 1, 1, 1, 1)}, std::nullopt, std::nullopt));
    EXPECT_EQ(list.front().timestamp, kT0 + 3 * kMinute);
}

TEST(CandleRoll, GapsAreFilledFlatUpToTheCurrentBucket) {
    CandleFeedState state;
    state.candles = {candle(kT0, 10, 12, 9, 11)};
    state.live_price = 13;
    EXPECT_FALSE(roll_forward(state, kMinute, "1m", kT0 + kMinute - 1));
    EXPECT_TRUE(roll_forward(state, kMinute, "1m", kT0 + 20 * kMinute + 5));
    ASSERT_EQ(state.candles.size(), 21u);
    EXPECT_EQ(state.candles[1], candle(kT0 + kMinute, 11, 11, 11, 11, 0));
    EXPECT_EQ(state.candles[19], candle(kT0 + 19 * kMinute, 11, 11, 11, 11, 0));
    EXPECT_EQ(state.candles[20], candle(kT0 + 20 * kMinute, 11, 13, 11, 13, 0));
    EXPECT_EQ(state.live_bucket, kT0 + 20 * kMinute);

    CandleFeedState far;
    far.candles = {candle(kT0, 10, 12, 9, 11)};
    EXPECT_TRUE(roll_forward(far, kMinute, "1m", kT0 + 600 * kMinute));
    ASSERT_EQ(far.candles.size(), 2u);  // a gap of 501 buckets or more gets no gap candles
    EXPECT_EQ(far.candles[1].timestamp, kT0 + 600 * kMinute);
}

TEST(CandleTicker, PricesShapeTheNewestCandle) {
    CandleFeedState state;
    const std::int64_t now = kT0 + 1'000;
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) apply_ticker_price(state, bad, now, now, kMinute, "1m");
    EXPECT_TRUE(state.candles.empty());
    EXPECT_FALSE(state.live_price);

    apply_ticker_price(state, 100.5, now, now, kMinute, "1m");
    ASSERT_EQ(state.candles.size(), 1u);
    EXPECT_EQ(state.candles[0], candle(kT0, 100.5, 100.5, 100.5, 100.5, 0));
    EXPECT_EQ(state.revision, 1u);

    apply_ticker_price(state, 100.5, now, now, kMinute, "1m");  // unchanged: no revision
    EXPECT_EQ(state.revision, 1u);
    apply_ticker_price(state, 99, now, now, kMinute, "1m");
    EXPECT_EQ(state.candles[0], candle(kT0, 100.5, 100.5, 99, 99, 0));
    EXPECT_EQ(state.last_update_ms, now);
}

TEST(CandleTicker, AFarFutureTickTimeDoesNotRollTheChart) {
    CandleFeedState state;
    state.candles = {candle(kT0, 10, 12, 9, 11)};
    const std::int64_t now = kT0 + 1'000;
    apply_ticker_price(state, 11.5, now * 1000, now, kMinute, "1m");  // microseconds by mistake
    ASSERT_EQ(state.candles.size(), 1u);
    EXPECT_EQ(state.candles[0].close, 11.5);
    apply_ticker_price(state, 11.6, now + kMinute, now, kMinute, "1m");  // a slightly fast clock is believed
    EXPECT_EQ(state.candles.size(), 2u);
}

// The history moves with every change that reaches before the newest candle, and only then.
TEST(CandleHistory, MovesWhenAChangeReachesBeforeTheNewestCandle) {
    struct Case {
        const char* name;
        void (*change)(CandleFeedState&);
        bool moves;
    };
    const Case cases[] = {
        {"a kline for the newest candle",
         [](CandleFeedState& s) { merge_into(s, std::vector{candle(kT0 + 2 * kMinute, 10, 13, 9, 12)}); }, false},
        {"klines appended", [](CandleFeedState& s) { merge_into(s, flat_series(2, kT0 + 3 * kMinute, 11)); }, false},
        {"the newest changed and one appended",
         [](CandleFeedState& s) {
             merge_into(s, std::vector{candle(kT0 + 2 * kMinute, 10, 13, 9, 12), candle(kT0 + 3 * kMinute, 12, 12, 12, 12)});
         },
         false},
        {"a ticker price",
         [](CandleFeedState& s) { apply_ticker_price(s, 10.5, kT0 + 2 * kMinute + 1, kT0 + 2 * kMinute + 1, kMinute, "1m"); },
         false},
        {"rolled into new buckets", [](CandleFeedState& s) { roll_forward(s, kMinute, "1m", kT0 + 6 * kMinute); }, false},
        {"the candle before the newest corrected",
         [](CandleFeedState& s) { merge_into(s, std::vector{candle(kT0 + kMinute, 1, 2, 1, 2)}); }, true},
        {"an older page", [](CandleFeedState& s) { merge_into(s, flat_series(2, kT0 - 2 * kMinute)); }, true},
        {"a batch reaching back",
         [](CandleFeedState& s) {
             merge_into(s, std::vector{candle(kT0 + 3 * kMinute, 10, 10, 10, 10), candle(kT0, 1, 2, 1, 2)});
         },
         true},
        {"the live bucket behind newer klines",
         [](CandleFeedState& s) {
             s.live_bucket = kT0 + kMinute;
             merge_into(s, std::vector{candle(kT0 + 3 * kMinute, 10, 10, 10, 10)});
         },
         true},
    };
    for (const Case& c : cases) {
        CandleFeedState state;
        state.candles = flat_series(3);
        c.change(state);
        EXPECT_EQ(state.history, c.moves ? 1u : 0u) << c.name;
    }

    // The oldest dropped at the limit, by a merge or by the roll.
    CandleFeedState full;
    full.candles = flat_series(kCandleFeedLimit);
    merge_into(full, flat_series(1, kT0 + static_cast<std::int64_t>(kCandleFeedLimit) * kMinute));
    EXPECT_EQ(full.history, 1u) << "merged past the limit";
    roll_forward(full, kMinute, "1m", full.candles.back().timestamp + kMinute);
    EXPECT_EQ(full.history, 2u) << "rolled past the limit";
}

// Whatever the feed does, a list read under the history of an earlier one starts with all but the
// last candle of the earlier one.
TEST(CandleHistory, ListsOfOneHistoryKeepTheOlderCandles) {
    std::mt19937_64 rng(17);
    for (int round = 0; round < 200; ++round) {
        CandleFeedState state;
        state.candles = flat_series(1 + rng() % 30);
        std::int64_t now = state.candles.back().timestamp + 1;
        CandleFeedState seen = state;
        for (int step = 0; step < 60; ++step) {
            const std::int64_t newest = state.candles.back().timestamp;
            const auto price = static_cast<double>(5 + rng() % 10);
            switch (rng() % 5) {
                case 0: {  // klines around the newest candle, now and then one further back
                    std::vector<OhlcvCandle> batch;
                    for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
                        const std::int64_t back = rng() % 6 == 0 ? 1 + static_cast<std::int64_t>(rng() % 5) : 0;
                        const std::int64_t at = newest + (static_cast<std::int64_t>(rng() % 3) - back) * kMinute;
                        batch.push_back(candle(at, price, price + 1, price - 1, price));
                    }
                    merge_into(state, batch);
                    break;
                }
                case 1: apply_ticker_price(state, price, now, now, kMinute, "1m"); break;
                case 2:
                    now += static_cast<std::int64_t>(rng() % 3) * kMinute;
                    roll_forward(state, kMinute, "1m", now);
                    break;
                case 3: state.live_bucket = state.candles[rng() % state.candles.size()].timestamp; break;
                default: seen = state; break;  // a reader takes a snapshot
            }
            if (state.history != seen.history) {
                seen = state;
                continue;
            }
            ASSERT_GE(state.candles.size(), seen.candles.size()) << "round " << round << " step " << step;
            EXPECT_TRUE(std::equal(seen.candles.begin(), seen.candles.end() - 1, state.candles.begin()))
                << "round " << round << " step " << step;
        }
    }
}

TEST(CandleFeedHandle, RevisionAndUpdateTimeByPath) {
    auto [tx, rx] = broadcast::channel<CandleBatch>(64);
    CandleFeed feed(std::move(rx), std::nullopt, "1m");
    const std::int64_t start = bucket_start(now_ms(), kMinute, "1m") - 5 * kMinute;

    feed.set_error("No API service URL configured. Configure in Settings to stream data.");
    EXPECT_EQ(feed.revision(), 1u);
    EXPECT_EQ(feed.last_update_ms(), 0);
    feed.merge_history(flat_series(3, start));
    EXPECT_EQ(feed.revision(), 2u);
    EXPECT_EQ(feed.last_update_ms(), 0);
    feed.prepend_history(flat_series(2, start - 2 * kMinute), 0);
    EXPECT_EQ(feed.revision(), 3u);
    EXPECT_GT(feed.last_update_ms(), 0);
    feed.prepend_history({}, 0);
    EXPECT_EQ(feed.revision(), 3u);

    // Readers roll to the current bucket: 5 history candles, then flat ones up to now.
    const auto snapshot = feed.snapshot();
    EXPECT_EQ(snapshot.candles.size(), 8u);
    EXPECT_EQ(snapshot.revision, 4u);
    EXPECT_EQ(feed.error_text(), "No API service URL configured. Configure in Settings to stream data.");
}

TEST(CandleFeedHandle, AGivenClockIsTheOnlyTimeTheListRollsTo) {
    auto [tx, rx] = broadcast::channel<CandleBatch>(64);
    // Far in the past: the system clock would add years of candles. Shared, as the drain task
    // reads it until the channel closes.
    auto clock = std::make_shared<std::atomic<std::int64_t>>(kT0 + 2 * kMinute + 30'000);
    CandleFeed feed(std::move(rx), std::nullopt, "1m", [clock] { return clock->load(); });
    feed.merge_history(flat_series(2));
    EXPECT_EQ(feed.candle_count(), 3u) << "rolled to the clock's minute and no further";
    feed.prepend_history(flat_series(1, kT0 - kMinute), 0);
    EXPECT_EQ(feed.last_update_ms(), clock->load());
    *clock = kT0 + 5 * kMinute;
    EXPECT_EQ(feed.candles().back().timestamp, kT0 + 5 * kMinute);
    EXPECT_EQ(feed.candle_count(), 7u);
}

TEST(CandleFeedHandle, VisibleWindow) {
    auto [tx, rx] = broadcast::channel<CandleBatch>(64);
    CandleFeed feed(std::move(rx), std::nullopt, "1m");
    const std::int64_t start = bucket_start(now_ms(), kMinute, "1m") - 99 * kMinute;
    feed.merge_history(flat_series(100, start));
    EXPECT_EQ(feed.visible_candles(-3.7, 50).size(), 52u);
    EXPECT_EQ(feed.visible_candles(-3.7, 50).front().timestamp, start);
    EXPECT_EQ(feed.visible_candles(95.2, 50).size(), 5u);
    EXPECT_TRUE(feed.visible_candles(500, 50).empty());
    EXPECT_EQ(feed.visible_candles(NAN, 1).size(), 3u);
}

TEST(CandleFeedHandle, DrainMergesBatchesAndTicksAndEndsWhenTheBridgeCloses) {
    auto candles = broadcast::channel<CandleBatch>(64);
    auto ticker = broadcast::channel<TickHandle>(64);
    auto shared = std::make_shared<CandleFeed::Shared>();
    shared->timeframe = "1m";
    auto task = platform::runtime::http_runtime().spawn(
        CandleFeed::drain_loop(std::move(candles.second), std::move(ticker.second), shared));
    auto read = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->state;
    };

    const std::int64_t bucket = bucket_start(now_ms(), kMinute, "1m");
    (void)candles.first.send(std::make_shared<const CandleList>(CandleList{flat_series(2, bucket - kMinute)}));
    ASSERT_TRUE(eventually([&] { return read().candles.size() == 2; }));
    (void)ticker.first.send(std::make_shared<const UnifiedTick>(UnifiedTick::make("x", "y", 12, 0, TradeSide::Unknown, 0)));
    ASSERT_TRUE(eventually([&] { return read().live_price == 12.0; }));
    EXPECT_EQ(read().candles.back().close, 12);

    // A closed ticker channel alone is no longer waited on; batches still merge.
    { auto gone = std::move(ticker.first); }
    (void)candles.first.send(std::make_shared<const CandleList>(CandleList{{candle(bucket - kMinute, 1, 30, 1, 1)}}));
    ASSERT_TRUE(eventually([&] { return read().candles.front().high == 30; }));
    EXPECT_FALSE(task.is_finished());

    { auto gone = std::move(candles.first); }
    EXPECT_TRUE(eventually([&] { return task.is_finished(); }));
}

TEST(CandleFeedHandle, EndingTheDrainLetsGoOfAnOpenTicker) {
    auto candles = broadcast::channel<CandleBatch>(64);
    auto ticker = broadcast::channel<TickHandle>(64);
    auto shared = std::make_shared<CandleFeed::Shared>();
    auto task = platform::runtime::http_runtime().spawn(
        CandleFeed::drain_loop(std::move(candles.second), std::move(ticker.second), shared));
    ASSERT_EQ(ticker.first.receiver_count(), 1u);

    { auto gone = std::move(candles.first); }
    ASSERT_TRUE(eventually([&] { return task.is_finished(); }));
    EXPECT_TRUE(eventually([&] { return ticker.first.receiver_count() == 0; }));
}

TEST(CandleFeedHandle, TheDrainTaskRollsAQuietListForwardUntilItEnds) {
    auto candles = broadcast::channel<CandleBatch>(64);
    auto shared = std::make_shared<CandleFeed::Shared>();
    shared->timeframe = "1s";
    shared->tf_ms = candle_timeframe_ms("1s");
    auto task = platform::runtime::http_runtime().spawn(CandleFeed::drain_loop(std::move(candles.second), std::nullopt, shared));
    auto read = [&] {
        std::lock_guard lock(shared->mutex);
        return shared->state;
    };
    const std::int64_t second = bucket_start(now_ms(), 1000, "1s");
    (void)candles.first.send(std::make_shared<const CandleList>(CandleList{{candle(second, 1, 1, 1, 1)}}));
    ASSERT_TRUE(eventually([&] { return read().candles.size() == 1; }));

    // No message comes, yet the next seconds' buckets appear, each a live change.
    ASSERT_TRUE(eventually([&] { return read().candles.size() >= 3; }));
    const auto rolled = read();
    EXPECT_EQ(rolled.candles.back().timestamp, bucket_start(rolled.last_update_ms, 1000, "1s"));

    // Once the bridge closes, the rolling ends with the task.
    { auto gone = std::move(candles.first); }
    ASSERT_TRUE(eventually([&] { return task.is_finished(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto revision = read().revision;
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(read().revision, revision);
}

// A chart reloads the latest page when a bar opens. That page is a look at the bar in progress
// taken before the klines the feed has merged since (a REST answer from mid-bar, or a bar just
// opened with no trades yet): the live bar's volume stays what the stream showed, and a page
// that saw more trades than the stream did is taken.
TEST(CandleFeedHandle, AReloadedPageNeverTakesVolumeFromTheLiveBar) {
    auto candles = broadcast::channel<CandleBatch>(64);
    auto ticker = broadcast::channel<TickHandle>(64);
    const std::int64_t live = kT0 + 2 * kMinute;
    auto clock = std::make_shared<std::atomic<std::int64_t>>(live + 20'000);
    CandleFeed feed(std::move(candles.second), std::move(ticker.second), "1m", [clock] { return clock->load(); });
    auto send = [&](std::vector<OhlcvCandle> batch) {
        (void)candles.first.send(std::make_shared<const CandleList>(CandleList{std::move(batch)}));
    };
    auto live_volume = [&] { return feed.candles().back().volume; };

    send(flat_series(3));
    ASSERT_TRUE(eventually([&] { return feed.candle_count() == 3; }));
    (void)ticker.first.send(std::make_shared<const UnifiedTick>(UnifiedTick::make("x", "y", 10.5, 0, TradeSide::Unknown, 0)));
    send({candle(live, 10, 10.6, 9.9, 10.5, 8)});
    ASSERT_TRUE(eventually([&] { return live_volume() == 8; }));

    struct Page {
        const char* what;
        double volume;
        double expected;
    };
    for (const Page& page : {Page{"a bar just opened", 0, 8}, Page{"a mid-bar answer", 3, 8}, Page{"ahead of the stream", 12, 12}}) {
        auto history = flat_series(3);
        history.back() = candle(live, 10, 10.2, 9.95, 10.1, page.volume);
        feed.prepend_history(std::move(history), 0);
        EXPECT_EQ(live_volume(), page.expected) << page.what;
        const auto bar = feed.candles().back();
        EXPECT_EQ(bar.close, 10.5) << page.what << ": the live price stays the close";
        EXPECT_EQ(bar.high, 10.6) << page.what;
    }
    // The next kline still moves the bar on.
    send({candle(live, 10, 10.6, 9.9, 10.5, 13)});
    EXPECT_TRUE(eventually([&] { return live_volume() == 13; }));
}
