/*
 * Finds the matches of a query in a text snapshot and keeps an index to the current one. rebuild
 * makes a new automaton for the query and update_text takes a new text; both run find_all, which
 * swaps in a fresh match list and settles the index. The step functions then move that index over
 * the list, wrapping at both ends.
 */
#include "quenril/src/input/search.hpp"

#include "platform/log/log.hpp"

#include <algorithm>

namespace quenril::search {

SearchMatcher::SearchMatcher() : matches_(std::make_shared<const std::vector<Range>>()) {}

void SearchMatcher::rebuild(std::string_view query, bool case_insensitive, std::optional<std::size_t> reference_offset) {
    automaton_.reset();
    if (!query.empty()) {
        auto built = platform::text::AhoCorasick::build({std::string(query)}, {.ascii_case_insensitive = case_insensitive});
        if (built) {
            automaton_ = std::move(*built);
        } else {
            platform::log::error("quenril::input::search", "search matcher: cannot search for the query: {}", built.error());
        }
    }
    find_all();
    // Comes after find_all, which has already reset or kept current, so this choice wins. With
    // matches 0..3 and 10..13, a reference of 5 picks index 1, and a reference of 20 falls back to
    // the last match.
    if (reference_offset && !matches_->empty()) {
        const auto& list = *matches_;
        const auto first = std::find_if(list.begin(), list.end(), [&](const Range& m) { return m.end >= *reference_offset; });
        current = first == list.end() ? list.size() - 1 : static_cast<std::size_t>(first - list.begin());
    }
}

void SearchMatcher::update_text(const Rope& new_text) {
    if (new_text == text_) {
        // The flag is cleared here too, because no search follows; left set, it would keep current
        // through a later, unrelated edit.
        keep_current = false;
        return;
    }
    text_ = new_text;
    find_all();
}

void SearchMatcher::find_all() {
    std::vector<Range> found;
    if (automaton_) {
        // The chunks are fed in order instead of copying the text into one string first.
        platform::text::AhoCorasick::Stream stream(*automaton_);
        text_.for_each_chunk([&](const platform::rope::Chunk& chunk) {
            stream.feed(chunk.text, [&](const platform::text::AhoCorasickMatch& m) { found.push_back({m.start, m.end}); });
            return true;
        });
    }
    matches_ = std::make_shared<const std::vector<Range>>(std::move(found));
    if (!keep_current) current = 0;
    keep_current = false;
    // A replacement shrinks the list; an index past its end would name no match at all.
    if (current >= matches_->size()) current = matches_->empty() ? 0 : matches_->size() - 1;
}

std::optional<Range> SearchMatcher::next_match() {
    if (matches_->empty()) return std::nullopt;
    current = current + 1 < matches_->size() ? current + 1 : 0;
    return current_match();
}

std::optional<Range> SearchMatcher::previous_match() {
    if (matches_->empty()) return std::nullopt;
    current = current == 0 || current > matches_->size() ? matches_->size() - 1 : current - 1;
    return current_match();
}

std::optional<Range> SearchMatcher::current_match() const {
    if (current >= matches_->size()) return std::nullopt;
    return (*matches_)[current];
}

}  // namespace quenril::search
