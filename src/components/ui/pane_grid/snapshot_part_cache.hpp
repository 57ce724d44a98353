// A pane's share of the agent's workspace snapshot that only its feed changes. The snapshot is
// made every 500 ms whether or not anything moved, so a pane keeps the costly part (candles or
// trades turned into JSON) with the feed mark it was made from and makes it again only when the
// mark moves; an idle market then costs a copy, not a serialisation.
//
//   mutable SnapshotPartCache<std::uint64_t> trades_json_;
//   out.insert("ticks", trades_json_.get(feed.tick_count(), [&] { return make_ticks(); }));
//
// UI thread only, like the panes that hold it.
#pragma once

#include "platform/json/value.hpp"

#include <optional>
#include <utility>

namespace orvane::ui {

template <typename Mark>
class SnapshotPartCache {
public:
    // The part made from `mark`: the kept one when `mark` is the one it was made from, else
    // `make()`, kept for the next call.
    template <typename Make>
    const platform::json::Value& get(const Mark& mark, Make&& make) {
        if (!part_ || !(mark_ == mark)) {
            part_.emplace(std::forward<Make>(make)());
            mark_ = mark;
        }
        return *part_;
    }

private:
    Mark mark_{};
    std::optional<platform::json::Value> part_;
};

}  // namespace orvane::ui
