// Broadcast channel throughput with 1, 4 and 16 receivers.
//
// Compared with: a plain fan-out that copies each value into one mutex-guarded queue per
// receiver (what a hand-written broadcast would do). The channel keeps one ring for all
// receivers instead of a queue each, and the last receiver to take a value moves it out of the
// ring instead of copying it. Goal: at least the fan-out's rate at 1, 4 and 16 receivers.
//
//   BM_BroadcastDrain    send a burst together (one lock), every receiver takes it in one turn
//                        without waiting (one thread)
//   BM_FanOutAnchor      the same with a mutex and a queue per receiver
//   BM_BroadcastTasks    receivers are tasks on the runtime waiting in recv_all(); the sender is
//                        the benchmark thread sending bursts, with send_all (sent=together), one
//                        send each inside an open burst (sent=held) or one send each (sent=single,
//                        where a reader that keeps up is woken again and again); counts values
//                        delivered, values lost to lag and wake-ups per burst
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/runtime.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace {

namespace rt = platform::runtime;
namespace asio = boost::asio;

using Value = std::shared_ptr<const int>;  // channels carry shared handles to immutable records
constexpr std::size_t kBurst = 512;

void BM_BroadcastDrain(benchmark::State& state) {
    const auto receivers = static_cast<std::size_t>(state.range(0));
    auto [tx, first] = rt::broadcast::channel<Value>(1024);
    std::vector<rt::broadcast::Receiver<Value>> rxs;
    rxs.push_back(std::move(first));
    while (rxs.size() < receivers) rxs.push_back(tx.subscribe());
    const Value value = std::make_shared<const int>(7);
    std::vector<Value> burst;
    std::vector<Value> batch;
    for (auto _ : state) {
        burst.assign(kBurst, value);
        benchmark::DoNotOptimize(tx.send_all(std::span(burst)));
        for (auto& rx : rxs) {
            batch.clear();
            benchmark::DoNotOptimize(rx.try_recv_all(batch));
            benchmark::DoNotOptimize(batch.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBurst * receivers));
}
BENCHMARK(BM_BroadcastDrain)->Arg(1)->Arg(4)->Arg(16);

void BM_FanOutAnchor(benchmark::State& state) {
    const auto receivers = static_cast<std::size_t>(state.range(0));
    struct Queue {
        std::mutex mutex;
        std::deque<Value> values;
    };
    std::vector<Queue> queues(receivers);
    const Value value = std::make_shared<const int>(7);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBurst; ++i) {
            for (auto& q : queues) {
                std::lock_guard lock(q.mutex);
                q.values.push_back(value);
            }
        }
        for (auto& q : queues) {
            std::lock_guard lock(q.mutex);
            while (!q.values.empty()) {
                benchmark::DoNotOptimize(q.values.front());
                q.values.pop_front();
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBurst * receivers));
}
BENCHMARK(BM_FanOutAnchor)->Arg(1)->Arg(4)->Arg(16);

void BM_BroadcastTasks(benchmark::State& state) {
    const auto receivers = static_cast<std::size_t>(state.range(0));
    const auto how = state.range(1);  // 0 together, 1 held, 2 single
    rt::Runtime runtime;
    auto [tx, first] = rt::broadcast::channel<Value>(1024);
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<std::uint64_t> lost{0};
    std::vector<rt::JoinHandle<void>> tasks;
    auto reader = [&](rt::broadcast::Receiver<Value> rx) -> asio::awaitable<void> {
        std::vector<Value> batch;
        for (;;) {
            batch.clear();
            auto got = co_await rx.recv_all(batch);
            if (got) {
                delivered.fetch_add(*got, std::memory_order_relaxed);
            } else if (got.error().kind == rt::broadcast::RecvError::Kind::lagged) {
                lost.fetch_add(got.error().missed, std::memory_order_relaxed);
            } else {
                co_return;
            }
        }
    };
    tasks.push_back(runtime.spawn(reader(std::move(first))));
    for (std::size_t i = 1; i < receivers; ++i) tasks.push_back(runtime.spawn(reader(tx.subscribe())));
    const Value value = std::make_shared<const int>(7);
    std::vector<Value> burst;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        burst.assign(kBurst, value);
        if (how == 0) {
            benchmark::DoNotOptimize(tx.send_all(std::span(burst)));
        } else {
            std::optional<rt::broadcast::Sender<Value>::Burst> held;
            if (how == 1) held.emplace(tx.open_burst());
            for (auto& v : burst) benchmark::DoNotOptimize(tx.send(std::move(v)));
        }
        sent += kBurst;
        // Let the readers catch up before the next burst, so the figure is delivery, not lag.
        while (delivered.load(std::memory_order_relaxed) + lost.load(std::memory_order_relaxed) < sent * receivers) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered.load()));
    state.counters["lost"] = static_cast<double>(lost.load());
    state.counters["wakeups_per_burst"] = static_cast<double>(tx.wakeups()) / static_cast<double>(sent / kBurst);
    { auto closing = std::move(tx); }
    for (auto& t : tasks) (void)runtime.block_on(t.join());
}
BENCHMARK(BM_BroadcastTasks)->ArgsProduct({{1, 4, 16}, {0, 1, 2}})->ArgNames({"receivers", "sent"})->UseRealTime();

}  // namespace
