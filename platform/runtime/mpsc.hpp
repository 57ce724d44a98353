// A bounded multi-producer, single-consumer channel.
//
//   auto [tx, rx] = mpsc::channel<std::vector<double>>(1);
//   co_await tx.send(closes);           // waits while the channel is full
//   while (auto list = rx.try_recv()) { ... }   // never waits (empty or closed ends the loop)
//   auto next = co_await rx.recv();     // none once every sender is gone and the queue is drained
//
// - A send waiting on a full channel is woken once the receiver has taken it down to half its
//   capacity, not at the first value taken: a sender faster than its receiver (a socket's reader
//   feeding a parser) then costs a wake-up per half channel, not one per value.
// - A send fails, handing the value back, once the receiver is gone or closed.
// - The receiver gets every value queued before the last sender went, then the end.
// - `close()` ends the channel from the receiving side while the receiver lives on: what is
//   queued is dropped, a waiting send fails at once, and receives give the end. An owner that
//   holds the receiver of a producer holding the owner (a reader task feeding its session's
//   inbox) breaks the cycle with it.
//
// Threads: senders may be copied and used from any thread; the receiver by one task at a time.
// `recv()` and `send()` are safe to race against other waits: one that loses takes or queues
// nothing. They are defined in mpsc_await.hpp, which the code that awaits them includes, so
// that holding a channel end costs no Boost.Asio.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/wait_list.hpp"

#include <tl/expected.hpp>

#include <cassert>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::runtime::mpsc {

template <typename T>
struct SendError {
    T value;  // the receiver is gone
};

template <typename T>
struct TrySendError {
    enum class Kind { full, closed };
    Kind kind;
    T value;
};

enum class TryRecvError { empty, closed };

namespace detail {

template <typename T>
struct Shared {
    explicit Shared(std::size_t capacity) : capacity(capacity) {}

    const std::size_t capacity;
    std::mutex mutex;  // guards everything below
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
    runtime::detail::WaitList receiver_waiters;
    runtime::detail::WaitList sender_waiters;
};

}  // namespace detail

template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Sender(const Sender& other) : shared_(other.shared_) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues the value, waiting while the channel is full.
    Awaitable<tl::expected<void, SendError<T>>> send(T value) const;

    // Queues the value if there is room now.
    tl::expected<void, TrySendError<T>> try_send(T value) const {
        runtime::detail::WaitList::Woken woken;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) {
                return tl::unexpected(TrySendError<T>{TrySendError<T>::Kind::closed, std::move(value)});
            }
            if (shared_->queue.size() >= shared_->capacity) {
                return tl::unexpected(TrySendError<T>{TrySendError<T>::Kind::full, std::move(value)});
            }
            shared_->queue.push_back(std::move(value));
            if (!shared_->receiver_waiters.empty()) woken = shared_->receiver_waiters.take_all();
        }
        runtime::detail::WaitList::wake(std::move(woken));
        return {};
    }

    bool is_closed() const {
        std::lock_guard lock(shared_->mutex);
        return !shared_->receiver_alive;
    }

private:
    void release() { runtime::detail::release_sender(shared_, &detail::Shared<T>::receiver_waiters); }

    std::shared_ptr<detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    tl::expected<T, TryRecvError> try_recv() {
        runtime::detail::WaitList::Woken woken;
        tl::expected<T, TryRecvError> result = tl::unexpected(TryRecvError::empty);
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) {
                result = tl::unexpected(TryRecvError::closed);
            } else if (!shared_->queue.empty()) {
                result = std::move(shared_->queue.front());
                shared_->queue.pop_front();
                if (!shared_->sender_waiters.empty() && shared_->queue.size() <= shared_->capacity / 2)
                    woken = shared_->sender_waiters.take_all();
            } else if (shared_->senders == 0) {
                result = tl::unexpected(TryRecvError::closed);
            }
        }
        runtime::detail::WaitList::wake(std::move(woken));
        return result;
    }

    // Waits for the next value; none once every sender is gone and nothing is left.
    Awaitable<std::optional<T>> recv();

    // Ends the channel for every sender now; see the top of the file. Any thread.
    void close() {
        if (!shared_) return;
        runtime::detail::WaitList::Woken senders;
        runtime::detail::WaitList::Woken receivers;
        std::deque<T> dropped;  // destroyed outside the lock
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            dropped.swap(shared_->queue);
            senders = shared_->sender_waiters.take_all();
            receivers = shared_->receiver_waiters.take_all();
        }
        runtime::detail::WaitList::wake(std::move(senders));
        runtime::detail::WaitList::wake(std::move(receivers));
    }

private:
    void release() {
        if (!shared_) return;
        close();
        shared_.reset();
    }

    std::shared_ptr<detail::Shared<T>> shared_;
};

// A channel holding at most `capacity` (at least 1) values.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    assert(capacity > 0);
    auto shared = std::make_shared<detail::Shared<T>>(capacity == 0 ? 1 : capacity);
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace platform::runtime::mpsc
