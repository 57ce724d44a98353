#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/executor.hpp"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

struct Executors : ::testing::Test {
    TestDispatcher dispatcher;
    std::shared_ptr<detail::ExecutorState> state = [this] {
        auto s = std::make_shared<detail::ExecutorState>();
        s->dispatcher = &dispatcher;
        return s;
    }();
    ForegroundExecutor foreground{state};
    BackgroundExecutor background{state};
};

TEST_F(Executors, TimersRunOnTheVirtualClockInOrder) {
    std::vector<std::string> log;
    auto wait = [this, &log](Duration d, std::string name) -> Task<void> {
        co_await foreground.timer(d);
        log.push_back(name);
    };
    auto a = foreground.spawn(wait(150ms, "a"));
    auto b = foreground.spawn(wait(50ms, "b"));
    auto c = foreground.spawn(wait(150ms, "c"));
    dispatcher.run_until_parked();
    EXPECT_TRUE(log.empty());
    dispatcher.advance_clock(100ms);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    dispatcher.advance_clock(50ms);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(a.is_ready());
}

// Periodic work started at different moments wakes on one grid: a 100 ms and a 250 ms loop
// started 30 ms and 70 ms after a grid instant wake together at their common multiples, so the
// repaints they ask for share frames (12 wake-ups a second, not 14).
TEST_F(Executors, TicksOfCommensuratePeriodsWakeTogether) {
    std::vector<Duration> wakes;
    const TimePoint origin = dispatcher.now();
    auto loop = [this, &wakes, origin](Duration period, int count) -> Task<void> {
        for (int i = 0; i < count; ++i) {
            co_await foreground.tick(period);
            wakes.push_back(dispatcher.now() - origin);
        }
    };
    dispatcher.advance_clock(30ms);
    auto fast = foreground.spawn(loop(100ms, 10));
    dispatcher.advance_clock(40ms);
    auto slow = foreground.spawn(loop(250ms, 4));
    dispatcher.advance_clock(1s);
    ASSERT_TRUE(fast.is_ready());
    ASSERT_TRUE(slow.is_ready());
    std::sort(wakes.begin(), wakes.end());
    wakes.erase(std::unique(wakes.begin(), wakes.end()), wakes.end());
    std::vector<Duration> expected;
    for (auto at : {100ms, 200ms, 250ms, 300ms, 400ms, 500ms, 600ms, 700ms, 750ms, 800ms, 900ms, 1000ms}) expected.push_back(at);
    EXPECT_EQ(wakes, expected);

    // On the grid already (1 100 ms), a tick waits a whole period; a period of nothing does not wait.
    dispatcher.advance_clock(30ms);
    auto on_grid = foreground.spawn([this]() -> Task<void> { co_await foreground.tick(100ms); });
    dispatcher.advance_clock(99ms);
    EXPECT_FALSE(on_grid.is_ready());
    dispatcher.advance_clock(1ms);
    EXPECT_TRUE(on_grid.is_ready());
    auto none = foreground.spawn([this]() -> Task<void> { co_await foreground.tick(Duration::zero()); });
    dispatcher.advance_clock(Duration::zero());
    EXPECT_TRUE(none.is_ready());
}

// With a wall clock, the grid is the wall clock's, here 437.6 ms into a second of the
// dispatcher's at first. A clock's 1 s wait and a countdown's 250 ms check, set at different
// moments of one second, see the next second at one instant, the second itself; and so they do
// again once the wall clock is set forward or back.
TEST_F(Executors, TicksKeepToTheWallClocksSeconds) {
    const TimePoint origin = dispatcher.now();
    Duration wall_shift = 437ms + 600us;  // the wall clock reads (now - origin) + this
    auto wall = [&] { return dispatcher.now() - origin + wall_shift; };
    state->wall_clock = wall;
    std::vector<Duration> woke;  // the wall time at which each saw a new second
    auto next_second = [&](Duration period) -> Task<void> {
        const auto second = std::chrono::floor<std::chrono::seconds>(wall());
        do co_await foreground.tick(period);
        while (std::chrono::floor<std::chrono::seconds>(wall()) == second);
        woke.push_back(wall());
    };
    for (Duration set : {Duration::zero(), Duration(300ms), Duration(-700ms)}) {
        SCOPED_TRACE(testing::Message() << "the wall clock set by " << set.count() << " ns");
        wall_shift += set;
        dispatcher.advance_clock(1s - wall() % 1s + 437600us);  // 437.6 ms into a second of the wall clock
        woke.clear();
        auto clock = foreground.spawn(next_second(1s));
        dispatcher.advance_clock(123ms + 300us);
        auto countdown = foreground.spawn(next_second(250ms));
        dispatcher.advance_clock(200ms);
        auto second_clock = foreground.spawn(next_second(1s));
        dispatcher.advance_clock(2s);
        ASSERT_EQ(woke.size(), 3u);
        EXPECT_EQ(woke[0], woke[1]);
        EXPECT_EQ(woke[1], woke[2]);
        EXPECT_EQ(woke[0] % 1s, Duration::zero());
    }
}

TEST_F(Executors, DroppingASuspendedTaskDestroysItAndItsTimer) {
    bool ran = false;
    auto guard = std::make_shared<int>(0);
    auto task = foreground.spawn([this, &ran, guard]() -> Task<void> {
        co_await foreground.timer(1s);
        ran = true;
    });
    dispatcher.run_until_parked();
    EXPECT_EQ(dispatcher.pending_timer_count(), 1u);
    EXPECT_EQ(guard.use_count(), 2);  // the callable lives in the frame
    task = Task<void>();
    EXPECT_EQ(dispatcher.pending_timer_count(), 0u);
    EXPECT_EQ(guard.use_count(), 1);
    dispatcher.advance_clock(2s);
    EXPECT_FALSE(ran);
}

TEST_F(Executors, ATaskThatDropsItsOwnHandleStopsAtItsNextSuspension) {
    Task<void> slot;
    int steps = 0;
    auto body = [this, &slot, &steps]() -> Task<void> {
        ++steps;
        slot = Task<void>();  // drops this very task while it runs
        ++steps;              // the current step finishes
        co_await foreground.timer(10ms);
        ++steps;  // never reached
    };
    slot = foreground.spawn(body);
    dispatcher.advance_clock(1s);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(dispatcher.has_pending_timers());
}

TEST_F(Executors, BackgroundResultsComeBackAndAreDroppedWithTheTask) {
    std::vector<int> got;
    auto task = foreground.spawn([this, &got]() -> Task<int> {
        int a = co_await background.spawn([] { return 20; });
        auto b = background.spawn([] { return 22; });
        int c = co_await b;
        got.push_back(a + c);
        co_return a + c;
    });
    dispatcher.run_until_parked();
    ASSERT_TRUE(task.is_ready());
    EXPECT_EQ(task.take_result(), 42);

    bool resumed = false;
    auto dropped = foreground.spawn([this, &resumed]() -> Task<void> {
        co_await background.spawn([] {});
        resumed = true;
    });
    // Let the first step hand the job to the pool, then drop the task before the result is back.
    Runnable step;
    dispatcher.run_until_parked();
    EXPECT_TRUE(resumed);
    resumed = false;
    auto late = foreground.spawn([this, &resumed]() -> Task<void> {
        co_await background.spawn([] {});
        resumed = true;
    });
    late = Task<void>();
    dispatcher.run_until_parked();
    EXPECT_FALSE(resumed);
}

TEST_F(Executors, AwaitingAnotherTaskAndDetaching) {
    std::vector<std::string> log;
    auto inner = [this, &log]() -> Task<std::string> {
        co_await foreground.timer(5ms);
        log.push_back("inner");
        co_return std::string("done");
    };
    foreground.spawn_detached([&log, inner]() -> Task<void> {
        auto value = co_await inner();
        log.push_back(value);
    });
    dispatcher.advance_clock(5ms);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "done"}));
    EXPECT_EQ(state->detached.size(), 0u);

    // A detached task that never ends is destroyed with the registry, whether it was spawned
    // detached or detached after (as a view starts a loop that runs while it lives).
    auto guard = std::make_shared<int>(0);
    foreground.spawn_detached([this, guard]() -> Task<void> { co_await foreground.timer(24h); });
    foreground.spawn([this, guard]() -> Task<void> { co_await foreground.timer(24h); }).detach();
    dispatcher.run_until_parked();
    EXPECT_EQ(state->detached.size(), 2u);
    EXPECT_EQ(guard.use_count(), 3);
    state->detached.destroy_all();
    EXPECT_EQ(guard.use_count(), 1);
    EXPECT_EQ(dispatcher.pending_timer_count(), 0u);
}

TEST_F(Executors, OneshotDeliversOrReportsCancel) {
    auto [tx, rx] = oneshot<int>(foreground);
    auto [tx2, rx2] = oneshot<int>(foreground);
    std::vector<std::string> log;
    auto task = foreground.spawn([&log, rx = std::move(rx), rx2 = std::move(rx2)]() mutable -> Task<void> {
        auto a = co_await rx;
        log.push_back(a ? std::to_string(*a) : a.error().message);
        auto b = co_await rx2;
        log.push_back(b ? std::to_string(*b) : b.error().message);
    });
    dispatcher.run_until_parked();
    tx.send(7);
    { auto dropped = std::move(tx2); }
    dispatcher.run_until_parked();
    EXPECT_EQ(log, (std::vector<std::string>{"7", "oneshot canceled"}));
}

}  // namespace
