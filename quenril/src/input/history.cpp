#include "quenril/src/input/history.hpp"

#include <algorithm>

namespace quenril {

Change::Change(Range old_range, std::string_view old_text, Range new_range, std::string_view new_text)
    : old_range(old_range), old_text(old_text), new_range(new_range), new_text(new_text) {}

History::History(Clock::time_point created_at) : last_changed_at_(created_at) {}

void History::push(Change change, Clock::time_point now) {
    if (!hold_group) {
        const auto elapsed = now > last_changed_at_ ? now - last_changed_at_ : Clock::duration::zero();
        if (elapsed > group_interval) ++version_;
    }
    last_changed_at_ = now;
    // Dropping the oldest change may cut the oldest group in two; what is left still undoes.
    if (max_undos == 0) return;
    if (undos_.size() >= max_undos) undos_.erase(undos_.begin(), undos_.end() - static_cast<std::ptrdiff_t>(max_undos - 1));
    change.version = version_;
    undos_.push_back(std::move(change));
}

namespace {

// Moves the top group of `from` onto `to` in the order taken (top first), and returns it.
// Changes are taken off the top while any change of the top's version is left anywhere on the
// stack. Usually that group simply lies on top; after a redo that follows newer pushes, older
// versions sit above newer ones and the step also takes what lies between, in stack order, so
// replaying it still walks the text back one change at a time.
std::optional<std::vector<Change>> move_group(std::vector<Change>& from, std::vector<Change>& to) {
    if (from.empty()) return std::nullopt;
    const std::uint64_t version = from.back().version;
    auto left = std::count_if(from.begin(), from.end(), [&](const Change& c) { return c.version == version; });
    std::vector<Change> group;
    while (left > 0) {
        if (from.back().version == version) --left;
        group.push_back(std::move(from.back()));
        from.pop_back();
    }
    to.insert(to.end(), group.begin(), group.end());
    return group;
}

}  // namespace

std::optional<std::vector<Change>> History::undo() { return move_group(undos_, redos_); }

std::optional<std::vector<Change>> History::redo() { return move_group(redos_, undos_); }

}  // namespace quenril
