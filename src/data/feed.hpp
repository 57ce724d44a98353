// The tick feed: the latest 500 ticks of one bridge channel (a tape's trades, a trade desk's
// ticker), oldest first, with a count of every tick received.
//
//   TickFeed tape(bridge.trades_tx().subscribe());
//   auto [count, ticks] = tape.counted_snapshot();   // UI thread, never waits for the network
//
// A task on the process-wide runtime fills the ring until the channel closes (every sender of
// the bridge gone); dropping the feed's handles does not stop it, and what it gathered stays
// readable through any handle.
//
// Threads: clones share one state; readers on any thread. One mutex guards the ring; the count
// is atomic, raised only under that mutex, so `counted_snapshot` pairs them exactly.
// Log target: orvane::data::feed.
#pragma once

#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/shared_strand.hpp"
#include "src/data/bridge/bridge.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane::data {

class TickFeed {
public:
    static constexpr std::size_t kCapacity = 500;

    // The task runs on `strand` when given: the bridge's (`GatewayBridge::strand`), so that its
    // sends wake this feed without a hop to another worker.
    explicit TickFeed(broadcast::Receiver<TickHandle> receiver, platform::runtime::SharedStrand strand = {});

    // The newest tick, or none before the first.
    TickHandle latest() const;
    // Every tick held, oldest first.
    std::vector<TickHandle> snapshot() const;
    // The count of ticks received and the ring, read together: the last (count - seen) entries
    // are the ticks that arrived since a reader saw `seen`.
    std::pair<std::uint64_t, std::vector<TickHandle>> counted_snapshot() const;
    std::uint64_t tick_count() const;

    // The task body; public for tests that drive a feed on a runtime of their own.
    struct State;
    static platform::runtime::Awaitable<void> run(broadcast::Receiver<TickHandle> receiver, std::shared_ptr<State> state);

private:
    std::shared_ptr<State> state_;
};

struct TickFeed::State {
    mutable std::mutex mutex;
    // A ring of fixed room: `head` is the oldest of `size` entries.
    std::array<TickHandle, kCapacity> ring;
    std::size_t head = 0;
    std::size_t size = 0;
    std::atomic<std::uint64_t> tick_count{0};

    // Takes `tick` into the ring and leaves in it the entry pushed out (none while there is
    // room), for the caller to release once the lock is given back.
    void push(TickHandle& tick);
    std::vector<TickHandle> copy() const;
};

}  // namespace orvane::data
