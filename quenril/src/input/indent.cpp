// Indent and outdent of a multi-line plain or code-editor input: the indent unit (a tab with
// hard tabs, else tab-size spaces) inserted at or removed from the start of each line the
// selection touches, one silent replacement per line.
#include <algorithm>

#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace {

// The starts of the lines from the one holding `start` to the one holding `end`, in the text as
// it is; a selection ending just after a line feed reaches the line after it.
std::vector<std::size_t> line_starts(const Rope& text, std::size_t first, std::size_t end) {
    std::vector<std::size_t> starts{first};
    const std::string span = text.substr(first, std::max(first, end));
    for (std::size_t at = span.find('\n'); at != std::string::npos; at = span.find('\n', at + 1))
        starts.push_back(first + at + 1);
    return starts;
}

}  // namespace

// A suggestion shown after the cursor is accepted instead of indenting.
void InputState::indent_inline(Window& window, Cx& cx) {
    if (inline_completion) {
        const std::string accepted = std::move(inline_completion->insert_text);
        inline_completion.reset();
        inline_completion_task = {};
        const std::size_t at = cursor();
        replace_silently(utf16_range(at, at), accepted, window, cx);
        return;
    }
    indent(false, window, cx);
}

void InputState::indent(bool block, Window& window, Cx& cx) {
    if (!is_multi_line() || mode.is_auto_grow()) {
        cx.propagate();
        return;
    }
    const std::string unit = mode.indent_unit();
    const Range selection = selected_range;
    if (!block && selection.empty()) {
        replace_silently(utf16_range(selection.start, selection.start), unit, window, cx);
        selected_range = {selection.start + unit.size(), selection.start + unit.size()};
        return;
    }
    const std::size_t first = RopeExt::selection_line_start(text, true, selection.start);
    const auto starts = line_starts(text, first, selection.end);
    std::size_t inserted = 0;
    for (std::size_t start : starts) {
        replace_silently(utf16_range(start + inserted, start + inserted), unit, window, cx);
        inserted += unit.size();
    }
    if (selection.empty()) selected_range = {selection.start + unit.size(), selection.start + unit.size()};
    else selected_range = {first, selection.end + inserted};
}

void InputState::outdent(bool block, Window& window, Cx& cx) {
    if (!is_multi_line() || mode.is_auto_grow()) {
        cx.propagate();
        return;
    }
    const std::string unit = mode.indent_unit();
    const Range selection = selected_range;
    const std::size_t first = RopeExt::selection_line_start(text, true, selection.start);
    const auto starts = !block && selection.empty() ? std::vector<std::size_t>{first} : line_starts(text, first, selection.end);

    // Which lines lose a unit, judged on the text before any removal.
    std::vector<bool> removes(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        removes[i] = starts[i] + unit.size() <= text.len() && text.substr(starts[i], starts[i] + unit.size()) == unit;

    // Where a position of the old text lands: back by the units removed before it; one inside
    // a removed unit goes to its line's start, never onto the line before.
    auto moved = [&](std::size_t position) {
        std::size_t removed = 0;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (starts[i] > position) break;
            if (!removes[i]) continue;
            removed += std::min(unit.size(), position - starts[i]);
        }
        return position - removed;
    };
    const Range after{moved(selection.start), moved(selection.end)};

    std::size_t removed = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (!removes[i]) continue;
        const std::size_t at = starts[i] - removed;
        replace_silently(utf16_range(at, at + unit.size()), "", window, cx);
        removed += unit.size();
    }
    if (selection.empty()) selected_range = {after.start, after.start};
    else selected_range = {first, after.end};
}

}  // namespace quenril::input
