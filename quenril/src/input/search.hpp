// Find in a code-editor input: the matcher behind its search panel.
//
// The matcher holds a snapshot of the edited text (a rope clone, sharing storage), an automaton
// built from the query and the list of non-overlapping matches in text order. The list is
// shared and replaced as a whole, never changed in place, so painting and a pending replace-all
// can hold the list they were given. Lives on the UI thread inside its panel.
#pragma once

#include "platform/text/aho_corasick.hpp"
#include "quenril/src/input/rope_ext.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quenril::search {

class SearchMatcher {
public:
    using Matches = std::shared_ptr<const std::vector<Range>>;

    SearchMatcher();

    // Builds the automaton from `query` (none for an empty query), finds every match and, given
    // the offset where the editor's visible text begins, makes the first match that ends at or
    // after it current (the last match when all end before it). A query the automaton cannot
    // take is logged and leaves no automaton.
    void rebuild(std::string_view query, bool case_insensitive, std::optional<std::size_t> reference_offset);
    // Searches `new_text` unless it reads the same as the text searched already.
    void update_text(const Rope& new_text);
    // Searches the text again and replaces the match list. `current` goes back to 0 unless
    // `keep_current` was set; it is always left on a match (or 0 when there is none).
    void find_all();

    // Steps `current` forward (past the last to the first) or back (before the first to the
    // last) and returns the match now current; none without matches.
    std::optional<Range> next_match();
    std::optional<Range> previous_match();
    std::optional<Range> current_match() const;

    const Rope& text() const { return text_; }
    const Matches& matches() const { return matches_; }
    bool has_automaton() const { return automaton_.has_value(); }

    std::size_t current = 0;
    // Set by a replacement so that the refresh its edit causes keeps `current`; that refresh
    // clears it again.
    bool keep_current = false;

private:
    Rope text_;
    std::optional<platform::text::AhoCorasick> automaton_;
    Matches matches_;
};

}  // namespace quenril::search
