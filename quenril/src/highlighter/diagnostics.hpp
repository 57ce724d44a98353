// Diagnostics: messages on byte ranges of a code editor's text, the ordered set the editor
// keeps beside its text, and the two questions the editor asks of it: which diagnostic lies at
// an offset, and which underline runs fall on a range.
//
// UI thread only. The editor replaces the set's text and empties it at every text change.
#pragma once

#include "platform/rope/rope.hpp"
#include "quenril/src/highlighter/highlighter.hpp"
#include "quenril/src/theme/diagnostic_colors.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenril {

struct Diagnostic {
    ByteRange range;  // end exclusive
    DiagnosticSeverity severity = DiagnosticSeverity::Error;
    std::string message;  // Markdown

    bool operator==(const Diagnostic&) const = default;
};

// Entries ordered by range start, then end, in a balanced tree whose every subtree knows its
// entry count and the starts and ends it spans, so a seek by offset descends one path.
class DiagnosticSet {
public:
    explicit DiagnosticSet(platform::rope::Rope text = {});

    // Replaces the text and removes every entry.
    void reset(platform::rope::Rope text);
    // Adds an entry in order; entries with equal ranges keep their insertion order.
    void insert(Diagnostic diagnostic);

    const platform::rope::Rope& text() const { return text_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The first entry with start <= offset < end.
    std::optional<Diagnostic> diagnostic_at(size_t offset) const;

    // One run per entry from the first that reaches `range.start`, while entries start before
    // `range.end`; each run covers its entry's whole range and has only a one-pixel wavy
    // underline in the severity's colour under `theme` (the global theme).
    std::vector<HighlightRun> underline_runs(ByteRange range, const Theme& theme) const;

private:
    struct Summary {
        size_t count = 0;
        size_t max_start = 0;
        size_t max_end = 0;
    };

    void rebuild();
    // The first entry, in order, that does not both start at or before `target` and end
    // before it; entries_.size() when there is none.
    size_t seek(size_t target) const;
    size_t seek_in(size_t node, size_t first, size_t last, size_t target) const;

    platform::rope::Rope text_;
    std::vector<Diagnostic> entries_;
    std::vector<Summary> tree_;  // a segment tree over entries_; node 1 is the root
};

}  // namespace quenril
