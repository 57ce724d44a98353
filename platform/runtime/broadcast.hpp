// A bounded multi-sender, multi-receiver broadcast channel.
//
//   auto [tx, rx] = broadcast::channel<std::shared_ptr<const Tick>>(1024);
//   tx.send(tick);                        // every current receiver gets a copy of the handle
//   auto rx2 = tx.subscribe();            // sees values sent from now on
//   auto got = co_await rx.recv();        // value, or lagged (with the count lost), or closed
//   tx.send_all(std::span(burst));        // a burst: one lock, one wake-up of a waiting receiver
//   auto n = co_await rx.recv_all(batch); // every value waiting, appended to `batch`, in one turn
//   { auto burst = tx.open_burst();        // values sent while a burst is open wake a waiting
//     tx.send(a); tx.send(b); }            // receiver once, when the burst closes
//
// - Each receiver sees every value sent after it subscribed, in order.
// - The channel holds the last `capacity` values. A receiver more than `capacity` behind loses
//   the oldest: its next receive reports `lagged` with the number lost, and the one after that
//   gives the oldest value still held.
// - A send with no receiver fails and hands the value back.
// - When the last sender is gone, receivers get what is left, then `closed`.
//
// Values are copied to each receiver, so keep them cheap to copy (a shared handle to an
// immutable record). The last of the receivers present at the send to take a value gets it
// moved rather than copied, and the channel lets go of it then (a receiver dropped counts as
// having taken what it left); a value some receiver lagged past stays until it is overwritten.
//
// A burst must not span a wait: a receiver woken by nothing else waits until it closes. Keep it
// to values sent together, and short enough that the receivers cannot lag behind it.
//
// Threads: senders and receivers may be used from any thread; one receiver by one task at a
// time. `recv()` is safe to race against other waits: a receive that loses loses no value.
// `recv()` and `recv_all()` are defined in broadcast_await.hpp, which the code that awaits them
// includes, so that holding a channel end costs no Boost.Asio.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/wait_list.hpp"

#include <tl/expected.hpp>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform::runtime::broadcast {

struct RecvError {
    enum class Kind { closed, lagged };
    Kind kind;
    std::uint64_t missed = 0;  // for `lagged`: how many values this receiver lost
};

struct TryRecvError {
    enum class Kind { empty, closed, lagged };
    Kind kind;
    std::uint64_t missed = 0;
};

template <typename T>
struct SendError {
    T value;  // handed back: nobody was listening
};

template <typename T>
class Receiver;

namespace detail {

// A place in the ring. It holds a value exactly while a receiver present at its send has not
// taken it yet; the last of them takes it out.
template <typename T>
class Slot {
public:
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { clear(); }

    // `readers` > 0.
    void put(T&& value, std::size_t readers) {
        clear();
        ::new (static_cast<void*>(storage_)) T(std::move(value));
        unread_ = readers;
    }

    // For one of the readers counted at `put`.
    T take() {
        T* held = std::launder(reinterpret_cast<T*>(storage_));
        if (unread_ > 1) {
            T copy = *held;
            --unread_;
            return copy;
        }
        T value = std::move(*held);
        held->~T();
        unread_ = 0;
        return value;
    }

    // For one of the readers counted at `put` that will never take it (it is gone).
    void drop() {
        if (unread_ > 1) --unread_;
        else clear();
    }

    std::size_t unread() const { return unread_; }

private:
    void clear() {
        if (unread_ == 0) return;
        std::launder(reinterpret_cast<T*>(storage_))->~T();
        unread_ = 0;
    }

    alignas(T) std::byte storage_[sizeof(T)];
    std::size_t unread_ = 0;
};

template <typename T>
struct Shared {
    explicit Shared(std::size_t capacity) : slots(capacity) {}

    std::mutex mutex;  // guards everything below
    std::vector<Slot<T>> slots;
    std::uint64_t tail = 0;  // position of the next value sent
    std::size_t senders = 1;
    std::size_t receivers = 0;
    std::size_t open_bursts = 0;
    bool wake_due = false;  // a value was sent to waiting receivers while a burst was open
    std::uint64_t wakeups = 0;
    runtime::detail::WaitList waiters;

    bool closed() const { return senders == 0; }

    void store(std::size_t slot, T&& value) { slots[slot].put(std::move(value), receivers); }

    // After a send: the waiting receivers to wake now, or none while a burst is open.
    runtime::detail::WaitList::Woken wake_locked() {
        if (waiters.empty()) return {};
        if (open_bursts > 0) {
            wake_due = true;
            return {};
        }
        ++wakeups;
        return waiters.take_all();
    }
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

    // Gives every current receiver the value. Returns how many receivers there were, or the
    // value back when there were none.
    tl::expected<std::size_t, SendError<T>> send(T value) const {
        runtime::detail::WaitList::Woken woken;
        std::size_t receivers;
        {
            std::lock_guard lock(shared_->mutex);
            receivers = shared_->receivers;
            if (receivers == 0) return tl::unexpected(SendError<T>{std::move(value)});
            shared_->store(shared_->tail % shared_->slots.size(), std::move(value));
            ++shared_->tail;
            woken = shared_->wake_locked();
        }
        runtime::detail::WaitList::wake(std::move(woken));
        return receivers;
    }

    // Gives every current receiver each of `values`, in order, under one lock, waking a waiting
    // receiver once for the whole burst. Returns how many receivers there were; with none the
    // values are left as they were.
    std::size_t send_all(std::span<T> values) const {
        runtime::detail::WaitList::Woken woken;
        std::size_t receivers;
        {
            std::lock_guard lock(shared_->mutex);
            receivers = shared_->receivers;
            if (receivers == 0 || values.empty()) return receivers;
            auto& slots = shared_->slots;
            // A burst longer than the ring leaves only its last `capacity` values held.
            const std::size_t skip = values.size() > slots.size() ? values.size() - slots.size() : 0;
            shared_->tail += skip;
            std::size_t slot = shared_->tail % slots.size();  // one division per burst, not per value
            for (std::size_t i = skip; i < values.size(); ++i) {
                shared_->store(slot, std::move(values[i]));
                if (++slot == slots.size()) slot = 0;
            }
            shared_->tail += values.size() - skip;
            woken = shared_->wake_locked();
        }
        runtime::detail::WaitList::wake(std::move(woken));
        return receivers;
    }

    Receiver<T> subscribe() const;

    std::size_t receiver_count() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->receivers;
    }

    // How many receivers have `count` or more values sent that they have not taken yet (`count`
    // at least 1, at most the capacity). A sender that must lose nothing gives such receivers
    // time to catch up before it sends more.
    std::size_t receivers_behind(std::size_t count) const {
        std::lock_guard lock(shared_->mutex);
        const auto& s = *shared_;
        if (count == 0 || count > s.slots.size() || s.tail < count) return 0;
        // Every receiver takes values in order, so one that is `count` behind has not taken the
        // value sent `count` sends ago, and that slot counts the receivers that have not.
        return s.slots[(s.tail - count) % s.slots.size()].unread();
    }

    // Holds back the wake-ups of every send on this channel, from any sender, until the burst
    // (and every other burst open on it) closes; then waiting receivers are woken once.
    class Burst {
    public:
        explicit Burst(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {
            std::lock_guard lock(shared_->mutex);
            ++shared_->open_bursts;
        }
        Burst(Burst&& other) noexcept : shared_(std::move(other.shared_)) {}
        Burst& operator=(Burst&&) = delete;
        Burst(const Burst&) = delete;
        ~Burst() {
            if (!shared_) return;
            runtime::detail::WaitList::Woken woken;
            {
                std::lock_guard lock(shared_->mutex);
                if (--shared_->open_bursts == 0 && std::exchange(shared_->wake_due, false)) {
                    woken = shared_->wake_locked();
                }
            }
            runtime::detail::WaitList::wake(std::move(woken));
        }

    private:
        std::shared_ptr<detail::Shared<T>> shared_;
    };

    Burst open_burst() const { return Burst(shared_); }

    // How many times sends (or closed bursts) woke waiting receivers; a closing channel's last
    // wake-up is not counted.
    std::uint64_t wakeups() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->wakeups;
    }

private:
    void release() { runtime::detail::release_sender(shared_, &detail::Shared<T>::waiters); }

    std::shared_ptr<detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    Receiver(std::shared_ptr<detail::Shared<T>> shared, std::uint64_t next) : shared_(std::move(shared)), next_(next) {}
    Receiver(Receiver&& other) noexcept : shared_(std::move(other.shared_)), next_(other.next_) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::move(other.shared_);
            next_ = other.next_;
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Takes the next value without waiting.
    tl::expected<T, TryRecvError> try_recv() {
        std::lock_guard lock(shared_->mutex);
        return take_locked();
    }

    // Appends every value waiting to `out` under one lock and gives their number. A lagging
    // receiver gets `lagged` first, exactly as from `try_recv`, and the values after that.
    tl::expected<std::size_t, TryRecvError> try_recv_all(std::vector<T>& out) {
        std::lock_guard lock(shared_->mutex);
        return take_all_locked(out);
    }

    // Waits until a value is waiting, then takes all of them as `try_recv_all` does.
    Awaitable<tl::expected<std::size_t, RecvError>> recv_all(std::vector<T>& out);

    // Waits for the next value.
    Awaitable<tl::expected<T, RecvError>> recv();

    // A new receiver that sees values sent from now on.
    Receiver resubscribe() const {
        std::lock_guard lock(shared_->mutex);
        ++shared_->receivers;
        return Receiver(shared_, shared_->tail);
    }

private:
    static RecvError to_recv_error(TryRecvError error) {
        return error.kind == TryRecvError::Kind::closed ? RecvError{RecvError::Kind::closed}
                                                        : RecvError{RecvError::Kind::lagged, error.missed};
    }

    // Why nothing can be taken now, if so: the lag (which moves this receiver to the oldest
    // value held), the end of the channel, or an empty ring.
    std::optional<TryRecvError> nothing_to_take_locked() {
        auto& s = *shared_;
        const std::uint64_t capacity = s.slots.size();
        if (next_ < s.tail) {
            if (s.tail - next_ <= capacity) return std::nullopt;
            const std::uint64_t oldest = s.tail - capacity;
            const std::uint64_t missed = oldest - next_;
            next_ = oldest;
            return TryRecvError{TryRecvError::Kind::lagged, missed};
        }
        if (s.closed()) return TryRecvError{TryRecvError::Kind::closed};
        return TryRecvError{TryRecvError::Kind::empty};
    }

    tl::expected<T, TryRecvError> take_locked() {
        if (auto none = nothing_to_take_locked()) return tl::unexpected(*none);
        T value = shared_->slots[next_ % shared_->slots.size()].take();
        ++next_;
        return value;
    }

    tl::expected<std::size_t, TryRecvError> take_all_locked(std::vector<T>& out) {
        if (auto none = nothing_to_take_locked()) return tl::unexpected(*none);
        auto& s = *shared_;
        const auto count = static_cast<std::size_t>(s.tail - next_);
        out.reserve(out.size() + count);
        std::size_t slot = next_ % s.slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(s.slots[slot].take());
            if (++slot == s.slots.size()) slot = 0;
        }
        next_ = s.tail;
        return count;
    }

    // The values this receiver has not taken are let go as if it had taken them, so that no
    // value waits on a receiver that is gone.
    void release() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        auto& s = *shared_;
        --s.receivers;
        const std::uint64_t capacity = s.slots.size();
        const std::uint64_t from = s.tail - next_ > capacity ? s.tail - capacity : next_;
        for (std::uint64_t at = from; at < s.tail; ++at) s.slots[at % capacity].drop();
    }

    std::shared_ptr<detail::Shared<T>> shared_;
    std::uint64_t next_ = 0;
};

template <typename T>
Receiver<T> Sender<T>::subscribe() const {
    std::lock_guard lock(shared_->mutex);
    ++shared_->receivers;
    return Receiver<T>(shared_, shared_->tail);
}

// A channel holding at most `capacity` (at least 1) values per receiver.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    assert(capacity > 0);
    auto shared = std::make_shared<detail::Shared<T>>(capacity == 0 ? 1 : capacity);
    shared->receivers = 1;
    return {Sender<T>(shared), Receiver<T>(shared, 0)};
}

}  // namespace platform::runtime::broadcast
