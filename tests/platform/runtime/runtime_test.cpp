#include "platform/runtime/runtime.hpp"
#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/cancellation_await.hpp"
#include "platform/runtime/jobs.hpp"
#include "platform/runtime/mpsc_await.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>

#include <sched.h>

namespace {

namespace rt = platform::runtime;
namespace asio = boost::asio;
using namespace std::chrono_literals;

class RuntimeTest : public ::testing::Test {
protected:
    rt::Runtime runtime_;
};

// Aborts `task` once it says it `started`; its join then reports a cancellation.
template <typename Handle>
void expect_abort_cancels(rt::Runtime& runtime, Handle& task, const std::atomic<bool>& started) {
    while (!started) std::this_thread::sleep_for(1ms);
    task.abort();
    auto result = runtime.block_on(task.join());
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is_cancelled());
}

// A task woken by a thread outside its runtime may finish, and its runtime be destroyed, while
// the waking thread is still returning from the wake: nothing of the runtime (its task's strand
// above all) may be left for that thread to release. Every thread shares one processor, so the
// woken worker tends to run, and the runtime to go, before the waking thread gets it back; the
// address and thread sanitizers report any such release.
TEST(RuntimeLifetime, ARuntimeMayGoWhileTheThreadThatWokeItsTaskIsStillReturning) {
    // Every thread made below inherits the one processor; the test's own is given back after.
    struct OneProcessor {
        cpu_set_t before;
        OneProcessor() {
            sched_getaffinity(0, sizeof before, &before);
            int cpu = 0;
            while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &before)) ++cpu;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        ~OneProcessor() { sched_setaffinity(0, sizeof before, &before); }
    } pinned;

    for (int round = 0; round < 200; ++round) {
        auto runtime = std::make_unique<rt::Runtime>(rt::RuntimeOptions{.worker_threads = 1});
        auto [tx, rx] = rt::mpsc::channel<int>(1);
        std::atomic<bool> waiting{false};
        std::thread waker([&waiting, round, tx = std::move(tx)] {
            while (!waiting) std::this_thread::yield();
            std::this_thread::yield();  // lets the worker reach its wait
            ASSERT_TRUE(tx.try_send(round));
        });
        auto value = runtime->block_on([&waiting, rx = std::move(rx)]() mutable -> asio::awaitable<int> {
            waiting = true;
            auto received = co_await rx.recv();
            co_return received.value_or(-1);
        });
        runtime.reset();
        waker.join();
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, round);
    }
}

TEST(HttpRuntime, ConcurrentFirstCallsBuildOneRuntime) {
    std::latch start(2);
    rt::Runtime* seen[2] = {};
    std::thread a([&] {
        start.arrive_and_wait();
        seen[0] = &rt::http_runtime();
    });
    std::thread b([&] {
        start.arrive_and_wait();
        seen[1] = &rt::http_runtime();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &rt::http_runtime());
}

TEST_F(RuntimeTest, TasksRunOnExactlyTheTwoWorkers) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<rt::JoinHandle<void>> handles;
    for (int i = 0; i < 64; ++i) {
        handles.push_back(runtime_.spawn([&]() -> asio::awaitable<void> {
            co_await rt::sleep(1ms);
            EXPECT_TRUE(runtime_.is_worker_thread());
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }));
    }
    for (auto& h : handles) ASSERT_TRUE(runtime_.block_on(h.join()));
    EXPECT_LE(threads.size(), 2u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

// Tasks on one shared strand take turns, each step alone, however many workers there are: every
// step holds a flag for a while and yields, so two tasks on strands of their own would overlap.
// Dropping a handle still cancels its task alone.
TEST_F(RuntimeTest, TasksOnASharedStrandNeverRunTogether) {
    const rt::SharedStrand strand = runtime_.make_shared_strand();
    ASSERT_TRUE(strand);
    int inside = 0;  // touched only on the strand
    std::atomic<int> overlaps{0}, steps{0};
    auto step_loop = [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 200; ++i) {
            if (++inside != 1) ++overlaps;
            const auto until = std::chrono::steady_clock::now() + 20us;
            while (std::chrono::steady_clock::now() < until) {
            }
            --inside;
            ++steps;
            co_await asio::post(asio::use_awaitable);
        }
    };
    auto sleeper = runtime_.spawn_on(strand, []() -> asio::awaitable<void> { co_await rt::sleep(1h); });
    auto a = runtime_.spawn_on(strand, step_loop);
    auto b = runtime_.spawn_on(strand, step_loop);
    ASSERT_TRUE(runtime_.block_on(a.join()));
    ASSERT_TRUE(runtime_.block_on(b.join()));
    EXPECT_EQ(steps, 400);
    EXPECT_EQ(overlaps, 0);

    sleeper.abort();
    auto cancelled = runtime_.block_on(sleeper.join());
    ASSERT_TRUE(cancelled);
    ASSERT_FALSE(*cancelled);
    EXPECT_TRUE(cancelled->error().is_cancelled());
}

// Each task lives on one worker: every step runs on the thread of its first, whatever woke it (a
// timer, a yield, a value sent from a task of the other worker or from a thread outside). Two
// tasks made one after the other go to the two workers and run at the same time: each waits,
// inside a step, for the other to be inside one too.
TEST_F(RuntimeTest, ATaskStaysOnItsWorkerAndTwoTasksRunOnBoth) {
    // Room for every value either task is sent, whichever runs ahead.
    auto [to_a, from_b] = rt::mpsc::channel<int>(128);
    auto [to_b, from_a] = rt::mpsc::channel<int>(128);
    std::atomic<int> inside{0};
    std::atomic<bool> apart{false};
    auto task = [&inside, &apart](rt::mpsc::Sender<int> out, rt::mpsc::Receiver<int> in) {
        return [&inside, &apart, out = std::move(out), in = std::move(in)]() mutable -> asio::awaitable<std::set<std::thread::id>> {
            std::set<std::thread::id> threads{std::this_thread::get_id()};
            ++inside;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (inside < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            if (inside < 2 || apart) {  // never together: both end here
                apart = true;
                co_return std::set<std::thread::id>{};
            }
            for (int i = 0; i < 50; ++i) {
                co_await rt::sleep(100us);
                threads.insert(std::this_thread::get_id());
                co_await asio::post(asio::use_awaitable);
                threads.insert(std::this_thread::get_id());
                EXPECT_TRUE(out.try_send(i));
                for (int k = 0; k < 2; ++k) {  // from the other task and from `outside`
                    auto value = co_await in.recv();
                    EXPECT_TRUE(value);
                    threads.insert(std::this_thread::get_id());
                }
            }
            co_return threads;
        };
    };
    std::thread outside([to_a = to_a, to_b = to_b] {
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(50us);
            EXPECT_TRUE(to_a.try_send(-i));
            EXPECT_TRUE(to_b.try_send(-i));
        }
    });
    auto a = runtime_.spawn(task(std::move(to_b), std::move(from_b)));
    auto b = runtime_.spawn(task(std::move(to_a), std::move(from_a)));
    auto ran_a = runtime_.block_on(a.join());
    auto ran_b = runtime_.block_on(b.join());
    outside.join();
    ASSERT_TRUE(ran_a && *ran_a && ran_b && *ran_b);
    ASSERT_EQ(ran_a->value().size(), 1u) << "a task's steps ran on more than one worker";
    ASSERT_EQ(ran_b->value().size(), 1u) << "a task's steps ran on more than one worker";
    EXPECT_NE(*ran_a->value().begin(), *ran_b->value().begin());
}

// A worker takes what is ready in turn: a task that always finds its socket readable (its peer
// writes without pause) leaves a timer's task and the other tasks of its worker, on its strand or
// beside it, their turns. One worker, so that they can only share it.
TEST(RuntimeFairness, ASocketAlwaysReadyStarvesNeitherATimerNorAnotherTask) {
    rt::Runtime runtime{rt::RuntimeOptions{.worker_threads = 1}};
    asio::io_context peer_io;
    asio::ip::tcp::acceptor acceptor(peer_io, {asio::ip::address_v4::loopback(), 0});
    const auto port = acceptor.local_endpoint().port();
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> read{0};
    const rt::SharedStrand strand = runtime.make_shared_strand();
    auto reader = runtime.spawn_on(strand, [&]() -> asio::awaitable<void> {
        asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
        co_await socket.async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
        std::vector<char> buffer(4096);
        while (!stop) read += co_await socket.async_read_some(asio::buffer(buffer), asio::use_awaitable);
    });
    asio::ip::tcp::socket peer = acceptor.accept();
    std::thread writer([&] {
        const std::vector<char> chunk(64 * 1024, 'x');
        boost::system::error_code ec;
        while (!stop && !ec) asio::write(peer, asio::buffer(chunk), ec);
    });
    while (read < 1024 * 1024) std::this_thread::sleep_for(1ms);  // the socket is busy

    auto timer_on_its_strand = runtime.spawn_on(strand, []() -> asio::awaitable<void> {
        for (int i = 0; i < 20; ++i) co_await rt::sleep(1ms);
    });
    auto beside = runtime.spawn([]() -> asio::awaitable<void> {
        for (int i = 0; i < 1000; ++i) co_await asio::post(asio::use_awaitable);
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(timer_on_its_strand.is_finished() && beside.is_finished()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const std::size_t read_meanwhile = read;
    EXPECT_TRUE(timer_on_its_strand.is_finished());
    EXPECT_TRUE(beside.is_finished());
    stop = true;
    boost::system::error_code ignored;  // the reader may have closed its end already
    peer.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    writer.join();
    EXPECT_GT(read_meanwhile, 1024u * 1024u);
    reader.abort();
}

TEST_F(RuntimeTest, JoinGivesValueFailureOrCancellation) {
    auto value = runtime_.block_on([]() -> asio::awaitable<int> { co_return 42; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 42);

    auto failed = runtime_.block_on([]() -> asio::awaitable<int> {
        throw std::runtime_error("boom");
        co_return 0;
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, rt::JoinError::Kind::panicked);
    EXPECT_EQ(failed.error().message, "task panicked: boom");

    auto sleeper = runtime_.spawn([]() -> asio::awaitable<int> {
        co_await rt::sleep(1h);
        co_return 1;
    });
    sleeper.abort();
    auto cancelled = runtime_.block_on(sleeper.join());
    ASSERT_TRUE(cancelled);
    ASSERT_FALSE(*cancelled);
    EXPECT_TRUE(cancelled->error().is_cancelled());
}

TEST_F(RuntimeTest, DroppingTheHandleCancelsDetachingDoesNot) {
    std::atomic<bool> dropped_finished{false};
    std::atomic<bool> detached_finished{false};
    rt::CancellationToken detached_done;
    {
        auto dropped = runtime_.spawn([&]() -> asio::awaitable<void> {
            co_await rt::sleep(50ms);
            dropped_finished = true;
        });
        runtime_
            .spawn([&, detached_done]() -> asio::awaitable<void> {
                co_await rt::sleep(50ms);
                detached_finished = true;
                detached_done.cancel();
            })
            .detach();
    }
    auto waited = runtime_.block_on([&]() -> asio::awaitable<bool> {
        rt::CancellationToken never;
        auto done = co_await never.run_until_cancelled(detached_done.cancelled());
        co_return done;
    });
    ASSERT_TRUE(waited);
    EXPECT_TRUE(detached_finished);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(dropped_finished);
}

TEST_F(RuntimeTest, CancellationEndsATaskBlockedOnASocketRead) {
    asio::ip::tcp::acceptor acceptor(runtime_.executor(), {asio::ip::address_v4::loopback(), 0});
    const auto port = acceptor.local_endpoint().port();
    std::atomic<bool> reading{false};
    auto reader = runtime_.spawn([&]() -> asio::awaitable<std::size_t> {
        asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
        co_await socket.async_connect({asio::ip::address_v4::loopback(), port}, asio::use_awaitable);
        char byte;
        reading = true;
        auto n = co_await asio::async_read(socket, asio::buffer(&byte, 1), asio::use_awaitable);
        co_return n;
    });
    asio::ip::tcp::socket peer = acceptor.accept();  // connected, never writes
    expect_abort_cancels(runtime_, reader, reading);
}

TEST_F(RuntimeTest, BlockingJobsRunOffTheWorkersAndDoNotStarveEachOther) {
    // One job blocks until a later one releases it: this only finishes if the pool grows.
    std::latch release(1);
    auto blocked = runtime_.spawn_blocking([&] {
        release.wait();
        return 1;
    });
    auto releaser = runtime_.spawn_blocking([&, this] {
        EXPECT_FALSE(runtime_.is_worker_thread());
        release.count_down();
        return 2;
    });
    auto first = runtime_.block_on(blocked.join());
    auto second = runtime_.block_on(releaser.join());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 2);

    auto throwing = runtime_.spawn_blocking([]() -> int { throw std::runtime_error("disk"); });
    auto failed = runtime_.block_on(throwing.join());
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().message, "task panicked: disk");
}

TEST_F(RuntimeTest, IntervalTicksAtOnceThenEveryPeriod) {
    using Clock = std::chrono::steady_clock;
    auto times = runtime_.block_on([]() -> asio::awaitable<std::pair<Clock::duration, Clock::duration>> {
        // A long period leaves a loaded machine room to tell "at once" from "a period later".
        // Ticks are due from the interval's making, so the time is taken before it: taken after,
        // a busy thread would shorten the periods it measures.
        const auto start = Clock::now();
        auto ticks = co_await rt::interval(1s);
        co_await ticks.tick();
        const auto first = Clock::now() - start;
        co_await ticks.tick();
        co_await ticks.tick();
        co_return std::pair{first, Clock::now() - start};
    });
    ASSERT_TRUE(times);
    EXPECT_LT(times->first, 1s);     // at once, not a period later
    EXPECT_GE(times->second, 2s);    // then one period per tick
}

TEST_F(RuntimeTest, TokenEndsAWaitFromAnotherThread) {
    rt::CancellationToken token;
    std::atomic<bool> waiting{false};
    auto task = runtime_.spawn([&]() -> asio::awaitable<bool> {
        waiting = true;
        co_return co_await token.run_until_cancelled(rt::sleep(1h));
    });
    while (!waiting) std::this_thread::sleep_for(1ms);
    std::thread([token] { token.cancel(); }).join();
    auto result = runtime_.block_on(task.join());
    ASSERT_TRUE(result && *result);
    EXPECT_FALSE(**result);  // the sleep did not run to its end
    EXPECT_TRUE(token.is_cancelled());

    // Once cancelled, a token ends every later wait at once, and a finished task wins.
    auto later = runtime_.block_on([token]() -> asio::awaitable<std::optional<int>> {
        co_return co_await token.run_until_cancelled([]() -> asio::awaitable<int> { co_return 5; }());
    });
    ASSERT_TRUE(later);
    EXPECT_FALSE(*later);
    auto won = runtime_.block_on([]() -> asio::awaitable<std::optional<int>> {
        rt::CancellationToken never;
        auto value = co_await never.run_until_cancelled([]() -> asio::awaitable<int> { co_return 5; }());
        co_return value;
    });
    ASSERT_TRUE(won && *won);
    EXPECT_EQ(**won, 5);
}

TEST_F(RuntimeTest, TokenSleepRunsItsTimeOrEndsOnCancellation) {
    rt::CancellationToken token;
    auto full = runtime_.block_on([token]() -> asio::awaitable<std::pair<bool, std::chrono::steady_clock::duration>> {
        const auto start = std::chrono::steady_clock::now();
        const bool slept = co_await token.sleep(30ms);
        co_return std::pair{slept, std::chrono::steady_clock::now() - start};
    });
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->first);
    EXPECT_GE(full->second, 30ms);

    // Cancelled from another thread in the middle of a long sleep: it ends at once with false.
    std::atomic<bool> sleeping{false};
    auto task = runtime_.spawn([&, token]() -> asio::awaitable<bool> {
        sleeping = true;
        co_return co_await token.sleep(1h);
    });
    while (!sleeping) std::this_thread::sleep_for(1ms);
    std::thread([token] { token.cancel(); }).join();
    auto ended = runtime_.block_on(task.join());
    ASSERT_TRUE(ended && *ended);
    EXPECT_FALSE(**ended);

    // A token already cancelled does not sleep at all.
    auto after = runtime_.block_on([token]() -> asio::awaitable<bool> { co_return co_await token.sleep(1h); });
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);

    // The task's own cancellation ends it at the sleep, as at any other wait.
    rt::CancellationToken never;
    std::atomic<bool> waiting{false};
    auto dropped = runtime_.spawn([&, never]() -> asio::awaitable<bool> {
        waiting = true;
        co_return co_await never.sleep(1h);
    });
    expect_abort_cancels(runtime_, dropped, waiting);
}

// A periodic step: it runs at once and after each pause; a cancelled token is seen before the next
// step, and a dropped handle ends the task in its pause, destroying the step (and what it owns) on
// a worker.
TEST_F(RuntimeTest, EveryRunsItsStepUntilItsTokenOrItsHandleEndsIt) {
    rt::CancellationToken token;
    std::atomic<int> steps{0};
    auto counted = rt::spawn_every(runtime_, 1ms, token, [&steps, token] {
        if (++steps == 3) token.cancel();
    });
    auto ended = runtime_.block_on(counted.join());
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(steps, 3);

    struct Owned {
        Owned(rt::Runtime& runtime, std::atomic<int>& gone) : runtime(runtime), gone(gone) {}
        Owned(const Owned&) = delete;
        ~Owned() { gone.store(runtime.is_worker_thread() ? 1 : 2); }
        rt::Runtime& runtime;
        std::atomic<int>& gone;  // 1 when destroyed on a worker, 2 elsewhere
    };
    std::atomic<int> gone{0};
    std::atomic<int> runs{0};
    {
        auto owned = std::make_shared<Owned>(runtime_, gone);
        auto dropped = rt::spawn_every(runtime_, 1h, rt::CancellationToken{}, [owned = std::move(owned), &runs] { ++runs; });
        while (runs == 0) std::this_thread::sleep_for(1ms);
    }
    while (gone == 0) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(runs, 1);
}

}  // namespace
