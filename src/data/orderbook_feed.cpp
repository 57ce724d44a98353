/*
 * Keeps one order book current for many readers. The constructor starts a detached task that takes
 * everything waiting on the channel, counts all but the newest book as superseded and swaps the
 * newest in under the mutex. Readers share that state with the task, which holds its own
 * reference, so the state outlives the feed object until the channel closes.
 */
#include "src/data/orderbook_feed.hpp"

#include "platform/log/log.hpp"
#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/runtime.hpp"

namespace orvane::data {

namespace {
constexpr std::string_view kOrderbookFeedLog = "orvane::data::orderbook_feed";
}

OrderBookFeed::OrderBookFeed(broadcast::Receiver<BookHandle> receiver, platform::runtime::SharedStrand strand)
    : state_(std::make_shared<State>()) {
    platform::runtime::http_runtime()
        .spawn_on(strand, [receiver = std::move(receiver), state = state_]() mutable { return run(std::move(receiver), state); })
        .detach();
}

BookHandle OrderBookFeed::latest() const {
    std::lock_guard lock(state_->mutex);
    return state_->latest;
}

std::uint64_t OrderBookFeed::superseded() const { return state_->superseded.load(std::memory_order_relaxed); }

boost::asio::awaitable<void> OrderBookFeed::run(broadcast::Receiver<BookHandle> receiver, std::shared_ptr<State> state) {
    std::vector<BookHandle> batch;
    for (;;) {
        // Drops the previous round's handles before waiting, so skipped books are not kept alive
        // while the channel is quiet.
        batch.clear();
        auto got = co_await receiver.recv_all(batch);
        if (!got) {
            if (got.error().kind == broadcast::RecvError::Kind::closed) co_return;
            platform::log::warn(kOrderbookFeedLog, "OrderBookFeed: lagged by {} snapshots — some data was lost",
                                got.error().missed);
            continue;
        }
        // Only the newest of the books waiting together can ever be read: the others are
        // counted and skipped.
        state->superseded.fetch_add(batch.size() - 1, std::memory_order_relaxed);
        // Declared outside the locked block so the replaced book's last release cannot hold up
        // readers.
        BookHandle old;
        {
            std::lock_guard lock(state->mutex);
            old = std::exchange(state->latest, std::move(batch.back()));
        }
        platform::log::debug(kOrderbookFeedLog, "OrderBookFeed: snapshot updated");
        // The old books are released here, outside the lock.
    }
}

}  // namespace orvane::data
