/*
 * Keeps diagnostics sorted in a flat vector, with a segment tree beside it holding the largest
 * start and end of each stretch of entries. Both insert and reset rebuild the whole tree, since
 * lookups need it to match the vector. The two queries begin with seek, which finds the first
 * relevant entry through the tree, and then read the vector.
 */
#include "quenril/src/highlighter/diagnostics.hpp"

#include <algorithm>

namespace quenril {

DiagnosticSet::DiagnosticSet(platform::rope::Rope text) : text_(std::move(text)) { rebuild(); }

void DiagnosticSet::reset(platform::rope::Rope text) {
    text_ = std::move(text);
    entries_.clear();
    rebuild();
}

void DiagnosticSet::insert(Diagnostic diagnostic) {
    auto at = std::upper_bound(entries_.begin(), entries_.end(), diagnostic, [](const Diagnostic& a, const Diagnostic& b) {
        return a.range.start != b.range.start ? a.range.start < b.range.start : a.range.end < b.range.end;
    });
    entries_.insert(at, std::move(diagnostic));
    rebuild();
}

void DiagnosticSet::rebuild() {
    tree_.assign(std::max<size_t>(2, entries_.size() * 4), Summary{});
    // The recursion below ends only at a stretch of exactly one entry, so an empty one would never
    // end.
    if (entries_.empty()) return;  // the empty set is a single empty leaf
    auto build = [this](auto& self, size_t node, size_t first, size_t last) -> Summary {
        Summary summary;
        if (last - first == 1) {
            summary = {1, entries_[first].range.start, entries_[first].range.end};
        } else {
            size_t middle = first + (last - first) / 2;
            Summary left = self(self, node * 2, first, middle);
            Summary right = self(self, node * 2 + 1, middle, last);
            summary = {left.count + right.count, std::max(left.max_start, right.max_start),
                       std::max(left.max_end, right.max_end)};
        }
        tree_[node] = summary;
        return summary;
    };
    build(build, 1, 0, entries_.size());
}

size_t DiagnosticSet::seek(size_t target) const {
    if (entries_.empty()) return 0;
    return seek_in(1, 0, entries_.size(), target);
}

size_t DiagnosticSet::seek_in(size_t node, size_t first, size_t last, size_t target) const {
    const Summary& summary = tree_[node];
    // Every entry below starts at or before the target and ends before it: pass them all.
    if (summary.max_start <= target && summary.max_end < target) return last;
    if (last - first == 1) return first;
    size_t middle = first + (last - first) / 2;
    size_t found = seek_in(node * 2, first, middle, target);
    // With entries [0,4), [2,9) and [6,8) and target 6, the left half holds only [0,4) and returns
    // 1, equal to middle; the right half then stops at index 1, as 9 is not below 6.
    if (found != middle) return found;
    return seek_in(node * 2 + 1, middle, last, target);
}

std::optional<Diagnostic> DiagnosticSet::diagnostic_at(size_t offset) const {
    // The + 1 makes ends exclusive: [0,4) is passed over at offset 4. If the entry found starts
    // after the offset, so do all later ones.
    size_t index = seek(offset + 1);
    if (index >= entries_.size() || entries_[index].range.start > offset) return std::nullopt;
    return entries_[index];
}

std::vector<HighlightRun> DiagnosticSet::underline_runs(ByteRange range, const Theme& theme) const {
    std::vector<HighlightRun> runs;
    // Ends are not tested after the seek: for range 8 to 12, [2,3) gets a run if it follows
    // [0,10).
    for (size_t index = seek(range.start); index < entries_.size(); ++index) {
        const Diagnostic& entry = entries_[index];
        if (entry.range.start >= range.end) break;
        TextStyleOverride style;
        style.underline = UnderlineStyle{platform::ui::px(1), diagnostic_color(entry.severity, theme), true};
        runs.push_back({entry.range, std::move(style)});
    }
    return runs;
}

}  // namespace quenril
