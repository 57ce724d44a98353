#include "src/data/orderbook_feed.hpp"

#include "platform/log/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace orvane::data {

namespace {
constexpr std::string_view kLog = "orvane::data::orderbook_feed";
}

OrderBookFeed::OrderBookFeed(broadcast::Receiver<BookHandle> receiver) : state_(std::make_shared<State>()) {
    platform::runtime::http_runtime()
        .spawn([receiver = std::move(receiver), state = state_]() mutable { return run(std::move(receiver), state); })
        .detach();
}

BookHandle OrderBookFeed::latest() const {
    std::lock_guard lock(state_->mutex);
    return state_->latest;
}

boost::asio::awaitable<void> OrderBookFeed::run(broadcast::Receiver<BookHandle> receiver, std::shared_ptr<State> state) {
    for (;;) {
        auto next = co_await receiver.recv();
        if (next) {
            BookHandle old;
            {
                std::lock_guard lock(state->mutex);
                old = std::exchange(state->latest, std::move(*next));
            }
            platform::log::debug(kLog, "OrderBookFeed: snapshot updated");
            continue;  // the old book is released here, outside the lock
        }
        if (next.error().kind == broadcast::RecvError::Kind::closed) co_return;
        platform::log::warn(kLog, "OrderBookFeed: lagged by {} snapshots — some data was lost", next.error().missed);
    }
}

}  // namespace orvane::data
