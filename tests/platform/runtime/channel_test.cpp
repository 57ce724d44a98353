#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/runtime/mpsc_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/select.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

#include <atomic>
#include <memory>
#include <numeric>
#include <string>

namespace {

namespace rt = platform::runtime;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using BKind = rt::broadcast::TryRecvError::Kind;

class ChannelTest : public ::testing::Test {
protected:
    rt::Runtime runtime_;
};

// What a receiver reads without waiting, as text: values, "lag N", "empty", "closed".
std::vector<std::string> drain(rt::broadcast::Receiver<int>& rx) {
    std::vector<std::string> out;
    for (;;) {
        auto got = rx.try_recv();
        if (got) {
            out.push_back(std::to_string(*got));
            continue;
        }
        switch (got.error().kind) {
            case BKind::lagged: out.push_back("lag " + std::to_string(got.error().missed)); continue;
            case BKind::empty: out.push_back("empty"); return out;
            case BKind::closed: out.push_back("closed"); return out;
        }
    }
}

TEST(Broadcast, LagCloseAndSubscription) {
    using V = std::vector<std::string>;
    auto [tx, early] = rt::broadcast::channel<int>(3);
    EXPECT_EQ(tx.receiver_count(), 1u);
    ASSERT_TRUE(tx.send(1));
    auto late = tx.subscribe();
    EXPECT_EQ(tx.receiver_count(), 2u);
    for (int v = 2; v <= 6; ++v) EXPECT_EQ(tx.send(v).value(), 2u);

    // Six values through a capacity of three: the early receiver lost 1..3, the late one 2..3.
    EXPECT_EQ(drain(early), (V{"lag 3", "4", "5", "6", "empty"}));
    EXPECT_EQ(drain(late), (V{"lag 2", "4", "5", "6", "empty"}));

    // Closed only after the last sender goes, and only once drained.
    auto tx2 = tx;
    ASSERT_TRUE(tx2.send(7));
    { auto gone = std::move(tx); }
    EXPECT_EQ(drain(early), (V{"7", "empty"}));
    { auto gone = std::move(tx2); }
    EXPECT_EQ(drain(early), (V{"closed"}));
    EXPECT_EQ(drain(late), (V{"7", "closed"}));
}

// The same as `drain`, taking whole batches: each batch as "a b c".
std::vector<std::string> drain_all(rt::broadcast::Receiver<int>& rx) {
    std::vector<std::string> out;
    for (;;) {
        std::vector<int> batch;
        auto got = rx.try_recv_all(batch);
        if (got) {
            EXPECT_EQ(*got, batch.size());
            std::string text;
            for (int v : batch) text += (text.empty() ? "" : " ") + std::to_string(v);
            out.push_back(text);
            continue;
        }
        switch (got.error().kind) {
            case BKind::lagged: out.push_back("lag " + std::to_string(got.error().missed)); continue;
            case BKind::empty: out.push_back("empty"); return out;
            case BKind::closed: out.push_back("closed"); return out;
        }
    }
}

TEST(Broadcast, BurstsAndBatchesKeepTheLagRule) {
    using V = std::vector<std::string>;
    auto [tx, early] = rt::broadcast::channel<int>(3);
    std::vector<int> first{1, 2};
    EXPECT_EQ(tx.send_all(std::span(first)), 1u);
    auto late = tx.subscribe();
    EXPECT_EQ(drain_all(late), (V{"empty"}));
    // A burst longer than the ring keeps only its last values, and both receivers lag.
    std::vector<int> burst{3, 4, 5, 6, 7};
    EXPECT_EQ(tx.send_all(std::span(burst)), 2u);
    EXPECT_EQ(drain_all(early), (V{"lag 4", "5 6 7", "empty"}));
    EXPECT_EQ(drain_all(late), (V{"lag 2", "5 6 7", "empty"}));
    // Single values and bursts mix in order; a receiver within the ring takes them in one batch.
    ASSERT_TRUE(tx.send(8));
    std::vector<int> two{9, 10};
    tx.send_all(std::span(two));
    EXPECT_EQ(drain_all(early), (V{"8 9 10", "empty"}));
    EXPECT_EQ(drain(late), (V{"8", "9", "10", "empty"}));
    { auto gone = std::move(tx); }
    EXPECT_EQ(drain_all(early), (V{"closed"}));
}

TEST_F(ChannelTest, AWaitingReceiverTakesABurstInOneTurn) {
    auto [tx, rx] = rt::broadcast::channel<int>(64);
    auto reader = [](rt::broadcast::Receiver<int> rx) -> asio::awaitable<std::vector<std::size_t>> {
        std::vector<std::size_t> batches;
        for (;;) {
            std::vector<int> batch;
            auto got = co_await rx.recv_all(batch);
            if (!got) co_return batches;
            batches.push_back(*got);
        }
    };
    auto task = runtime_.spawn(reader(std::move(rx)));
    std::this_thread::sleep_for(20ms);  // the reader is waiting
    std::vector<int> burst(40);
    std::iota(burst.begin(), burst.end(), 0);
    EXPECT_EQ(tx.send_all(std::span(burst)), 1u);
    { auto gone = std::move(tx); }
    EXPECT_EQ(runtime_.block_on(task.join())->value(), std::vector<std::size_t>{40});
}

// Receivers share one ring: each gets the whole value whatever the others took, and the
// channel lets go of a value once every receiver present at its send has taken it.
TEST(Broadcast, EveryReceiverGetsTheWholeValueAndTheLastOneReleasesIt) {
    auto [tx, a] = rt::broadcast::channel<std::shared_ptr<int>>(2);
    auto b = tx.subscribe();
    auto one = std::make_shared<int>(1);
    ASSERT_TRUE(tx.send(one));
    auto late = tx.subscribe();  // not counted for `one`
    EXPECT_EQ(one.use_count(), 2);
    ASSERT_EQ(a.try_recv().value(), one);
    EXPECT_EQ(one.use_count(), 2);  // `b` has still to take it
    std::vector<std::shared_ptr<int>> batch;
    ASSERT_EQ(b.try_recv_all(batch).value(), 1u);
    ASSERT_EQ(batch, std::vector{one});
    batch.clear();
    EXPECT_EQ(one.use_count(), 1);
    EXPECT_EQ(late.try_recv().error().kind, BKind::empty);

    // A value a receiver lags past or never takes stays until it is overwritten; the others
    // still get theirs whole.
    auto two = std::make_shared<int>(2);
    auto three = std::make_shared<int>(3);
    std::vector burst{two, three};
    tx.send_all(std::span(burst));
    ASSERT_EQ(a.try_recv_all(batch).value(), 2u);
    { auto gone = std::move(b); }
    EXPECT_EQ(two.use_count(), 3);  // here, in `batch`, in the ring for `late`
    for (int v = 4; v <= 5; ++v) ASSERT_TRUE(tx.send(std::make_shared<int>(v)));
    EXPECT_EQ(two.use_count(), 2);
    EXPECT_EQ(late.try_recv().error().missed, 2u);
    EXPECT_EQ(*late.try_recv().value(), 4);
    EXPECT_EQ(*a.try_recv().value(), 4);
    EXPECT_EQ(*a.try_recv().value(), 5);
    EXPECT_EQ(*late.try_recv().value(), 5);
}

// A sender sees how many receivers are some way behind; a receiver dropped with values it never
// took lets them go and no longer counts.
TEST(Broadcast, ReceiversBehindAreCountedAndADroppedOneLetsGoOfItsValues) {
    auto [tx, fast] = rt::broadcast::channel<std::shared_ptr<int>>(4);
    auto slow = tx.subscribe();
    EXPECT_EQ(tx.receivers_behind(1), 0u);
    auto one = std::make_shared<int>(1);
    ASSERT_TRUE(tx.send(one));
    for (int v = 2; v <= 3; ++v) ASSERT_TRUE(tx.send(std::make_shared<int>(v)));
    std::vector<std::shared_ptr<int>> batch;
    ASSERT_EQ(fast.try_recv_all(batch).value(), 3u);
    batch.clear();
    EXPECT_EQ(tx.receivers_behind(1), 1u);  // `slow` has taken nothing
    EXPECT_EQ(tx.receivers_behind(3), 1u);
    EXPECT_EQ(tx.receivers_behind(4), 0u);
    EXPECT_EQ(tx.receivers_behind(5), 0u);  // past the capacity: never
    ASSERT_EQ(*slow.try_recv().value(), 1);
    EXPECT_EQ(tx.receivers_behind(3), 0u);
    EXPECT_EQ(tx.receivers_behind(2), 1u);
    EXPECT_EQ(one.use_count(), 1);

    // Past the ring once over, a lagging receiver still counts as behind.
    for (int v = 4; v <= 7; ++v) ASSERT_TRUE(tx.send(std::make_shared<int>(v)));
    ASSERT_EQ(fast.try_recv_all(batch).value(), 4u);
    EXPECT_EQ(tx.receivers_behind(4), 1u);
    auto late = tx.subscribe();
    ASSERT_TRUE(tx.send(std::make_shared<int>(8)));
    EXPECT_EQ(tx.receivers_behind(1), 3u);
    ASSERT_EQ(fast.try_recv_all(batch).value(), 1u);
    EXPECT_EQ(tx.receivers_behind(1), 2u);  // `slow` and `late`
    ASSERT_EQ(*late.try_recv().value(), 8);
    EXPECT_EQ(tx.receivers_behind(1), 1u);
    auto kept = batch.back();
    batch.clear();
    EXPECT_EQ(kept.use_count(), 2);  // here and in the ring for `slow`
    { auto gone = std::move(slow); }
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(tx.receivers_behind(1), 0u);
}

TEST(Broadcast, SendWithoutReceiversFailsAndHandsTheValueBack) {
    auto [tx, rx] = rt::broadcast::channel<std::string>(4);
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.receiver_count(), 0u);
    auto sent = tx.send("tick");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().value, "tick");

    // A receiver subscribed afterwards sees only later values.
    auto rx2 = tx.subscribe();
    ASSERT_TRUE(tx.send("next"));
    EXPECT_EQ(rx2.try_recv().value(), "next");
}

TEST_F(ChannelTest, BroadcastReceiversWakeAndSeeTheCloseAfterDraining) {
    auto [tx, rx] = rt::broadcast::channel<int>(16);
    auto rx2 = tx.subscribe();
    auto reader = [](rt::broadcast::Receiver<int> rx) -> asio::awaitable<std::vector<int>> {
        std::vector<int> seen;
        for (;;) {
            auto got = co_await rx.recv();
            if (!got) {
                EXPECT_EQ(got.error().kind, rt::broadcast::RecvError::Kind::closed);
                co_return seen;
            }
            seen.push_back(*got);
        }
    };
    auto a = runtime_.spawn(reader(std::move(rx)));
    auto b = runtime_.spawn(reader(std::move(rx2)));
    std::this_thread::sleep_for(20ms);  // both readers are waiting
    for (int v = 0; v < 10; ++v) ASSERT_TRUE(tx.send(v));
    { auto gone = std::move(tx); }
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(runtime_.block_on(a.join())->value(), expected);
    EXPECT_EQ(runtime_.block_on(b.join())->value(), expected);
}

TEST_F(ChannelTest, AReceiveThatLosesARaceLosesNoValue) {
    auto [tx, rx] = rt::broadcast::channel<int>(64);
    auto [mtx, mrx] = rt::mpsc::channel<int>(64);
    auto reader = runtime_.spawn([&rx, &mrx]() -> asio::awaitable<std::pair<std::vector<int>, std::vector<int>>> {
        std::vector<int> broadcast_seen, mpsc_seen;
        while (broadcast_seen.size() < 20 || mpsc_seen.size() < 20) {
            // A short timer wins most rounds; the receives it cancels must not eat values.
            auto round = co_await rt::select(rx.recv(), mrx.recv(), rt::sleep(100us));
            if (round.index() == 0) broadcast_seen.push_back(std::get<0>(round).value());
            if (round.index() == 1) mpsc_seen.push_back(std::get<1>(round).value());
        }
        co_return std::pair{broadcast_seen, mpsc_seen};
    });
    for (int v = 0; v < 20; ++v) {
        ASSERT_TRUE(tx.send(v));
        ASSERT_TRUE(mtx.try_send(v));
        std::this_thread::sleep_for(200us);
    }
    auto seen = runtime_.block_on(reader.join());
    ASSERT_TRUE(seen && *seen);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ((*seen)->first, expected);
    EXPECT_EQ((*seen)->second, expected);
}

TEST_F(ChannelTest, RacingReceivesThatAreBothReadyLoseNothing) {
    auto [tx, rx] = rt::broadcast::channel<int>(64);
    auto [mtx, mrx] = rt::mpsc::channel<int>(64);
    for (int v = 0; v < 20; ++v) {
        ASSERT_TRUE(tx.send(v));
        ASSERT_TRUE(mtx.try_send(v));
    }
    auto seen = runtime_.block_on([&rx, &mrx]() -> asio::awaitable<std::pair<std::vector<int>, std::vector<int>>> {
        std::vector<int> broadcast_seen, mpsc_seen;
        while (broadcast_seen.size() + mpsc_seen.size() < 40) {
            auto round = co_await rt::select(rx.recv(), mrx.recv(), rt::sleep(2s));
            if (round.index() == 0) broadcast_seen.push_back(std::get<0>(round).value());
            if (round.index() == 1) mpsc_seen.push_back(std::get<1>(round).value());
            if (round.index() == 2) break;  // values went missing
        }
        co_return std::pair{broadcast_seen, mpsc_seen};
    });
    ASSERT_TRUE(seen);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen->first, expected);
    EXPECT_EQ(seen->second, expected);
}

TEST_F(ChannelTest, ABusyChannelDoesNotStarveACancellation) {
    auto [tx, rx] = rt::mpsc::channel<int>(256);
    for (int v = 0; v < 200; ++v) ASSERT_TRUE(tx.try_send(v));
    rt::CancellationToken token;
    token.cancel();
    auto wins = runtime_.block_on([&rx, token]() -> asio::awaitable<std::pair<int, int>> {
        int received = 0, cancelled = 0;
        for (int round = 0; round < 100; ++round) {
            auto event = co_await rt::select(rx.recv(), token.cancelled());
            if (event.index() == 0) ++received;
            else ++cancelled;
        }
        co_return std::pair{received, cancelled};
    });
    ASSERT_TRUE(wins);
    EXPECT_GT(wins->first, 0);   // both ready every round: each wins some
    EXPECT_GT(wins->second, 0);
    int left = 0;
    while (rx.try_recv()) ++left;
    EXPECT_EQ(wins->first + left, 200);  // and a lost round took nothing
}

TEST_F(ChannelTest, MpscSendWaitsWhileFullAndFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = rt::mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1));
    auto full = tx.try_send(2);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().kind, rt::mpsc::TrySendError<int>::Kind::full);

    auto sender = runtime_.spawn([tx = tx]() -> asio::awaitable<bool> {
        auto sent = co_await tx.send(2);  // waits for room
        co_return sent.has_value();
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sender.is_finished());
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_TRUE(runtime_.block_on(sender.join())->value());
    EXPECT_EQ(rx.try_recv().value(), 2);
    EXPECT_EQ(rx.try_recv().error(), rt::mpsc::TryRecvError::empty);

    // With the receiver gone a waiting send fails and gives the value back.
    ASSERT_TRUE(tx.try_send(3));
    auto blocked = runtime_.spawn([tx = tx]() -> asio::awaitable<int> {
        auto sent = co_await tx.send(4);
        co_return sent ? -1 : sent.error().value;
    });
    std::this_thread::sleep_for(20ms);
    { auto gone = std::move(rx); }
    EXPECT_EQ(runtime_.block_on(blocked.join())->value(), 4);
    EXPECT_TRUE(tx.is_closed());
}

// A send waiting on a full channel goes on once the receiver has taken it down to half, not at
// the first value taken (one worker: the sender is waiting before anything is taken); values
// keep their order whatever the pace.
TEST(MpscWaitingSend, GoesOnOnceTheChannelIsHalfEmpty) {
    rt::Runtime one(rt::RuntimeOptions{.worker_threads = 1});
    auto [tx, rx] = rt::mpsc::channel<int>(8);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(tx.try_send(i));
    auto steps = one.block_on([&, tx = tx]() -> asio::awaitable<std::vector<std::string>> {
        bool sent = false;
        auto sender = one.spawn([tx, &sent]() -> asio::awaitable<void> { sent = (co_await tx.send(8)).has_value(); });
        std::vector<std::string> seen;
        for (int take : {0, 3, 1}) {
            for (int i = 0; i < take; ++i) seen.push_back(std::to_string(rx.try_recv().value()));
            for (int turn = 0; turn < 3; ++turn) co_await asio::post(asio::use_awaitable);
            seen.push_back(sent ? "sent" : "waiting");
        }
        co_return seen;
    });
    EXPECT_EQ(*steps, (std::vector<std::string>{"waiting", "0", "1", "2", "waiting", "3", "sent"}));

    auto fast = one.spawn([tx = tx]() -> asio::awaitable<bool> {
        for (int i = 9; i < 2000; ++i)
            if (!co_await tx.send(i)) co_return false;
        co_return true;
    });
    std::vector<int> taken;
    while (taken.size() < 1996) {
        if (auto next = rx.try_recv()) taken.push_back(*next);
        else std::this_thread::yield();
    }
    EXPECT_TRUE(one.block_on(fast.join())->value());
    std::vector<int> expected(1996);
    std::iota(expected.begin(), expected.end(), 4);
    EXPECT_EQ(taken, expected);
}

// Closing from the receiving side while the receiver lives on: a send waiting for room fails
// with its value, what was queued is dropped, and a waiting receive ends.
TEST_F(ChannelTest, MpscCloseEndsWaitingSendsAndReceives) {
    auto [tx, rx] = rt::mpsc::channel<int>(1);
    ASSERT_TRUE(tx.try_send(1));
    auto blocked = runtime_.spawn([tx = tx]() -> asio::awaitable<int> {
        auto sent = co_await tx.send(2);
        co_return sent ? -1 : sent.error().value;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(blocked.is_finished());
    rx.close();
    EXPECT_EQ(runtime_.block_on(blocked.join())->value(), 2);
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(rx.try_recv().error(), rt::mpsc::TryRecvError::closed);
    EXPECT_EQ(tx.try_send(3).error().kind, rt::mpsc::TrySendError<int>::Kind::closed);

    auto [tx2, rx2] = rt::mpsc::channel<int>(4);
    auto reader = runtime_.spawn([&rx2]() -> asio::awaitable<bool> { co_return (co_await rx2.recv()).has_value(); });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(reader.is_finished());
    rx2.close();
    EXPECT_FALSE(runtime_.block_on(reader.join())->value());
}

TEST_F(ChannelTest, MpscReceiverDrainsThenEndsAfterTheLastSender) {
    auto [tx, rx] = rt::mpsc::channel<int>(8);
    auto reader = runtime_.spawn([&rx]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> seen;
        while (auto v = co_await rx.recv()) seen.push_back(*v);
        co_return seen;
    });
    auto tx2 = tx;
    ASSERT_TRUE(tx.try_send(1));
    ASSERT_TRUE(tx2.try_send(2));
    { auto gone = std::move(tx); }
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(reader.is_finished());
    ASSERT_TRUE(tx2.try_send(3));
    { auto gone = std::move(tx2); }
    EXPECT_EQ(runtime_.block_on(reader.join())->value(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rx.try_recv().error(), rt::mpsc::TryRecvError::closed);
}

// Values sent by a task on the runtime: a lone value wakes its receiver while the sender waits
// on (the wake-up must not be held back for a later send), and a burst sent in one step arrives
// whole and in order.
TEST_F(ChannelTest, ValuesSentFromATaskWakeTheirReceiversAtOnce) {
    auto [tx, rx] = rt::broadcast::channel<int>(64);
    auto [mtx, mrx] = rt::mpsc::channel<int>(64);
    rt::CancellationToken got_first, got_all;
    auto reader =
        runtime_.spawn([&rx, &mrx, got_first, got_all]() -> asio::awaitable<std::pair<std::vector<int>, std::vector<int>>> {
            std::vector<int> broadcast_seen, mpsc_seen;
            while (broadcast_seen.size() < 51) {
                broadcast_seen.push_back((co_await rx.recv()).value());
                mpsc_seen.push_back((co_await mrx.recv()).value());
                if (broadcast_seen.size() == 1) got_first.cancel();
            }
            got_all.cancel();
            co_return std::pair{broadcast_seen, mpsc_seen};
        });
    std::this_thread::sleep_for(10ms);  // the reader is waiting
    auto sender = runtime_.spawn([&tx, &mtx, got_first, got_all]() -> asio::awaitable<std::pair<bool, bool>> {
        auto woke = [](const rt::CancellationToken& token) -> asio::awaitable<bool> {
            auto first = co_await rt::select(token.cancelled(), rt::sleep(10s));
            co_return first.index() == 0;
        };
        (void)tx.send(0);
        (void)mtx.try_send(0);
        const bool lone = co_await woke(got_first);
        for (int v = 1; v <= 50; ++v) {
            (void)tx.send(v);
            (void)mtx.try_send(v);
        }
        const bool burst = co_await woke(got_all);
        co_return std::pair{lone, burst};
    });
    auto woken = runtime_.block_on(sender.join());
    ASSERT_TRUE(woken && *woken);
    EXPECT_TRUE((*woken)->first);
    EXPECT_TRUE((*woken)->second);
    auto seen = runtime_.block_on(reader.join());
    ASSERT_TRUE(seen && *seen);
    std::vector<int> expected(51);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ((*seen)->first, expected);
    EXPECT_EQ((*seen)->second, expected);
}

// One worker runs the reader and the sender in turn, so the reader is waiting whenever the
// sender runs.
TEST(BroadcastBursts, ABurstWakesAWaitingReceiverOnceWhenTheLastBurstCloses) {
    rt::Runtime one(rt::RuntimeOptions{.worker_threads = 1});
    auto [tx, rx] = rt::broadcast::channel<int>(64);
    auto taken = std::make_shared<std::atomic<int>>(0);
    auto reader = one.spawn([](rt::broadcast::Receiver<int> rx,
                               std::shared_ptr<std::atomic<int>> taken) -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        for (;;) {
            std::vector<int> batch;
            auto got = co_await rx.recv_all(batch);
            if (!got) {
                seen.push_back(got.error().kind == rt::broadcast::RecvError::Kind::closed ? "closed" : "lag");
                co_return seen;
            }
            std::string text;
            for (int v : batch) text += (text.empty() ? "" : " ") + std::to_string(v);
            seen.push_back(text);
            ++*taken;
        }
    }(std::move(rx), taken));
    auto wakeups = one.block_on([](rt::broadcast::Sender<int> tx,
                                   std::shared_ptr<std::atomic<int>> taken) -> asio::awaitable<std::vector<std::uint64_t>> {
        auto until_taken = [&](int batches) -> asio::awaitable<void> {
            while (taken->load() < batches) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        };
        std::vector<std::uint64_t> wakes;
        auto tx2 = tx;
        {
            auto burst = tx.open_burst();
            (void)tx.send(1);
            std::vector two{2, 3};
            tx.send_all(std::span(two));
            (void)tx2.send(4);  // another sender's value is held back too
            wakes.push_back(tx.wakeups());
        }
        wakes.push_back(tx.wakeups());
        co_await until_taken(1);
        {
            auto outer = tx.open_burst();
            {
                auto inner = tx2.open_burst();
                (void)tx.send(5);
            }
            wakes.push_back(tx.wakeups());  // the outer burst is still open
        }
        wakes.push_back(tx.wakeups());
        co_await until_taken(2);
        { auto empty = tx.open_burst(); }
        wakes.push_back(tx.wakeups());
        // The last sender going ends the channel at once, even inside a burst.
        auto burst = tx.open_burst();
        (void)tx.send(6);
        { auto gone = std::move(tx); }
        { auto gone = std::move(tx2); }
        co_await until_taken(3);
        co_return wakes;
    }(std::move(tx), taken));
    ASSERT_TRUE(wakeups);
    EXPECT_EQ(*wakeups, (std::vector<std::uint64_t>{0, 1, 1, 2, 2}));
    EXPECT_EQ(one.block_on(reader.join())->value(), (std::vector<std::string>{"1 2 3 4", "5", "6", "closed"}));
}

}  // namespace
