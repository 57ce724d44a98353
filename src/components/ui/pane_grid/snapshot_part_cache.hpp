// A pane's share of the agent's workspace snapshot that only its feed changes: a list with one
// element per record of the feed's latest window (the last candles, the last trades). The snapshot
// is made every 500 ms whether or not anything moved, so a pane keeps the list with the feed mark it
// was made from and makes it again only when the mark moves; an idle market then costs a copy, not
// a serialisation. When the mark moves, the window has usually moved on by a record or two and its
// newest record changed: a record equal to one of the last window, where the new window lines up
// with it, keeps the element made from it, and only the others are turned into JSON again.
//
//   mutable SnapshotListCache<std::uint64_t, data::TickHandle> ticks_json_;
//   if (!ticks_json_.holds(count)) trades = feed.snapshot();
//   out.insert("ticks", ticks_json_.get(count, trades, [](const auto& t) { return t->serialize(); }));
//
// UI thread only, like the panes that hold it.
#pragma once

#include "platform/json/value.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orvane::ui {

template <typename Mark, typename Record>
class SnapshotListCache {
public:
    // Whether the kept list was made at `mark` (the records need not be read then).
    bool holds(const Mark& mark) const { return part_ && mark_ == mark; }

    // The list made from `records` at `mark`: the kept one when `mark` is the one it was made
    // from, else one element per record, `turn(record)` for those the last list did not hold.
    template <typename Turn>
    const platform::json::Value& get(const Mark& mark, std::span<const Record> records, Turn&& turn) {
        if (holds(mark)) return *part_;
        platform::json::Array kept;
        if (part_ && part_->as_array()) kept = std::move(*part_->as_array());
        // Where the new window's first record lies in the last one (nowhere: nothing lines up).
        std::size_t shift = last_.size();
        if (!records.empty() && kept.size() == last_.size())
            shift = static_cast<std::size_t>(std::find(last_.begin(), last_.end(), records.front()) - last_.begin());
        platform::json::Array out;
        out.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::size_t j = shift + i;
            if (j < last_.size() && last_[j] == records[i]) out.push_back(std::move(kept[j]));
            else out.push_back(turn(records[i]));
        }
        last_.assign(records.begin(), records.end());
        part_.emplace(std::move(out));
        mark_ = mark;
        return *part_;
    }

private:
    Mark mark_{};
    std::vector<Record> last_;  // the records the kept list was made from, in its order
    std::optional<platform::json::Value> part_;
};

}  // namespace orvane::ui
