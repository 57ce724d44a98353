// The undo history of one text input: a stack of replacements grouped into undo steps.
//
// Changes pushed within `group_interval` of the previous push share a group (a burst of typing
// undoes as one step); a longer pause starts a new one. The history only keeps records: the
// input replays what `undo` and `redo` return through its own replace step, with `ignore` set
// so that the replay is not recorded again. Lives on the UI thread with its input state.
#pragma once

#include "quenril/src/input/rope_ext.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

// One recorded replacement: `old_range` of the earlier text held `old_text`; `new_text` now
// lies at `new_range`. `version` is the group, given by `History::push`.
struct Change {
    Range old_range;
    std::string old_text;
    Range new_range;
    std::string new_text;
    std::uint64_t version = 0;

    Change(Range old_range, std::string_view old_text, Range new_range, std::string_view new_text);
};

class History {
public:
    using Clock = std::chrono::steady_clock;

    // Pushes up to `group_interval` after the history's creation join group 0.
    explicit History(Clock::time_point created_at = Clock::now());

    void push(Change change, Clock::time_point now = Clock::now());
    // The newest group, newest change first, moved onto the redo stack; none when there is none.
    std::optional<std::vector<Change>> undo();
    // The group undone last, oldest change first (the order to apply it again), moved back.
    std::optional<std::vector<Change>> redo();

    const std::vector<Change>& undos() const { return undos_; }
    const std::vector<Change>& redos() const { return redos_; }
    std::uint64_t version() const { return version_; }
    Clock::time_point last_changed_at() const { return last_changed_at_; }

    Clock::duration group_interval = std::chrono::seconds(1);
    std::uint64_t max_undos = 1000;
    // While set, the input records nothing (set around set-value and undo/redo replays).
    bool ignore = false;
    // While set, a push never starts a new group (an input method composition in progress).
    bool hold_group = false;

private:
    std::vector<Change> undos_;
    std::vector<Change> redos_;
    Clock::time_point last_changed_at_;
    std::uint64_t version_ = 0;
};

}  // namespace quenril
