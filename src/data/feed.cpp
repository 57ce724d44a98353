/*
 * Keeps the newest ticks of a broadcast channel in a fixed ring that readers copy out. One
 * coroutine per feed drains its receiver in batches and stores each batch under the state's mutex.
 * The readers of the ring take the same mutex, while the bare count is read without it.
 */
#include "src/data/feed.hpp"

#include "platform/log/log.hpp"
#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/runtime.hpp"

#include <algorithm>

namespace orvane::data {

namespace {
constexpr std::string_view kFeedLog = "orvane::data::feed";
}

void TickFeed::State::push(TickHandle& tick) {
    // In a full ring the oldest slot takes the newest tick and head moves on: with head 0 the tick
    // lands in slot 0 and head becomes 1, so the newest is again at (1 + 500 - 1) % 500 = 0.
    if (size == kCapacity) {
        ring[head].swap(tick);
        head = (head + 1) % kCapacity;
    } else {
        ring[(head + size) % kCapacity] = std::move(tick);
        tick.reset();
        ++size;
    }
    tick_count.fetch_add(1, std::memory_order_relaxed);
}

std::vector<TickHandle> TickFeed::State::copy() const {
    std::vector<TickHandle> out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) out.push_back(ring[(head + i) % kCapacity]);
    return out;
}

TickFeed::TickFeed(broadcast::Receiver<TickHandle> receiver, platform::runtime::SharedStrand strand)
    : state_(std::make_shared<State>()) {
    // The task gets the shared state and not the feed object, which may be moved or destroyed
    // meanwhile. Dropping a join handle would cancel the task, hence the detach.
    platform::runtime::http_runtime()
        .spawn_on(strand, [receiver = std::move(receiver), state = state_]() mutable { return run(std::move(receiver), state); })
        .detach();
}

TickHandle TickFeed::latest() const {
    std::lock_guard lock(state_->mutex);
    if (state_->size == 0) return nullptr;
    return state_->ring[(state_->head + state_->size - 1) % kCapacity];
}

std::vector<TickHandle> TickFeed::snapshot() const {
    std::lock_guard lock(state_->mutex);
    return state_->copy();
}

std::pair<std::uint64_t, std::vector<TickHandle>> TickFeed::counted_snapshot() const {
    std::lock_guard lock(state_->mutex);
    return {state_->tick_count.load(std::memory_order_relaxed), state_->copy()};
}

std::uint64_t TickFeed::tick_count() const { return state_->tick_count.load(std::memory_order_relaxed); }

boost::asio::awaitable<void> TickFeed::run(broadcast::Receiver<TickHandle> receiver, std::shared_ptr<State> state) {
    // Everything waiting is taken in one turn and stored under one lock: a burst of ticks costs
    // one wake-up of this task and one lock of the ring, not one of each per tick. The ticks the
    // ring pushes out are released after the lock, when the batch is cleared.
    std::vector<TickHandle> batch;
    for (;;) {
        batch.clear();
        auto got = co_await receiver.recv_all(batch);
        if (!got) {
            // Only a closed channel ends the task. After a lag it goes on receiving, and the
            // missed ticks are not added to tick_count.
            if (got.error().kind == broadcast::RecvError::Kind::closed) co_return;
            platform::log::warn(kFeedLog, "TickFeed: lagged by {} ticks — some data was lost", got.error().missed);
            continue;
        }
        std::size_t held;
        {
            std::lock_guard lock(state->mutex);
            // The size before the batch lets the log lines be replayed after the lock is released:
            // 498 held and four ticks log 499, 500, 500, 500.
            held = state->size;
            for (auto& tick : batch) state->push(tick);
        }
        if (!platform::log::enabled(kFeedLog, platform::log::Level::debug)) continue;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            held = std::min(held + 1, kCapacity);
            platform::log::debug(kFeedLog, "TickFeed: buffer size = {}", held);
        }
    }
}

}  // namespace orvane::data
