// The order-book feed: the latest book of one bridge, as a shared handle.
//
//   OrderBookFeed books(bridge.subscribe_order_book());
//   if (auto book = books.latest(); book != shown_) { shown_ = book; repaint(); }
//
// A task on the process-wide runtime replaces the book until the channel closes; dropping the
// handles does not stop it. Readers compare handles to see whether a new book arrived.
//
// Threads: clones share one state; readers on any thread; one mutex guards the handle.
// Log target: orvane::data::orderbook_feed.
#pragma once

#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/shared_strand.hpp"
#include "src/data/bridge/bridge.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orvane::data {

class OrderBookFeed {
public:
    // On `strand` when given, as `TickFeed` takes it.
    explicit OrderBookFeed(broadcast::Receiver<BookHandle> receiver, platform::runtime::SharedStrand strand = {});

    // The latest book, or none before the first.
    BookHandle latest() const;
    // Books never shown because a newer one arrived with them (the latest-value rule), as
    // opposed to books lost to lag.
    std::uint64_t superseded() const;

    struct State {
        mutable std::mutex mutex;
        BookHandle latest;
        std::atomic<std::uint64_t> superseded{0};
    };
    static platform::runtime::Awaitable<void> run(broadcast::Receiver<BookHandle> receiver, std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvane::data
