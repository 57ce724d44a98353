/*
 * Tests a matcher that keeps a text, a query, the list of matches and the index of the current
 * one. A text is set with update_text and a query with rebuild; later text changes search again
 * with the same query. Stepping through the matches wraps at both ends, and a refreshed list
 * starts again at index 0 unless keep_current was set for that one refresh. Match ranges are
 * half-open byte offsets.
 */
#include "quenril/src/input/search.hpp"

#include <gtest/gtest.h>

namespace quenril::search {
namespace {

std::vector<Range> matches_of(std::string_view text, std::string_view query, bool case_insensitive) {
    SearchMatcher matcher;
    matcher.update_text(Rope(text));
    matcher.rebuild(query, case_insensitive, std::nullopt);
    // The list is copied out, because the matcher ends with this function.
    return *matcher.matches();
}

TEST(SearchMatcher, FindsNonOverlappingMatchesWithAndWithoutCase) {
    struct Case {
        const char* name;
        std::string text, query;
        bool case_insensitive;
        std::vector<Range> expected;
    };
    // The search goes on after the end of a match, so "aaaa" has "aa" at 0 and 2 but not at 1.
    // Folding covers ASCII letters only: É at 0..2 is not found for é at 3..5.
    const std::vector<Case> cases = {
        {"empty query", "abc", "", true, {}},
        {"no overlaps", "aaaa", "aa", true, {{0, 2}, {2, 4}}},
        {"three in a row", "ababab", "ab", true, {{0, 2}, {2, 4}, {4, 6}}},
        {"ASCII case folds", "a A", "a", true, {{0, 1}, {2, 3}}},
        {"exact after the toggle", "a A", "a", false, {{0, 1}}},
        {"no folding outside ASCII", "\xC3\x89 \xC3\xA9", "\xC3\xA9", true, {{3, 5}}},
        {"query longer than the text", "ab", "abc", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches_of(c.text, c.query, c.case_insensitive), c.expected);
    }
}

TEST(SearchMatcher, MatchesAcrossChunkBoundaries) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "xx needle ";
    const Rope rope(text);
    ASSERT_GT(rope.height(), 0u);
    SearchMatcher matcher;
    matcher.update_text(rope);
    matcher.rebuild("NEEDLE", true, std::nullopt);
    ASSERT_EQ(matcher.matches()->size(), 2000u);
    // Each repeat is 10 bytes with the word at 3..9, so the last match starts 7 bytes before the
    // end and stops 1 before it.
    EXPECT_EQ(matcher.matches()->back(), (Range{text.size() - 7, text.size() - 1}));
}

TEST(SearchMatcher, ReferenceOffsetPicksTheFirstMatchEndingAtOrAfterIt) {
    SearchMatcher matcher;
    matcher.update_text(Rope("ab ab ab"));  // matches 0..2, 3..5, 6..8
    struct Case {
        std::optional<std::size_t> reference;
        std::size_t current;
    };
    // Offset 5 still picks match 1, which ends right there, and 6 picks match 2. Past all matches,
    // 99 falls back to the last one.
    for (const Case& c : std::vector<Case>{{std::nullopt, 0}, {0, 0}, {4, 1}, {5, 1}, {6, 2}, {99, 2}}) {
        matcher.rebuild("ab", true, c.reference);
        EXPECT_EQ(matcher.current, c.current) << (c.reference ? *c.reference : 0);
    }
}

TEST(SearchMatcher, NextAndPreviousWrapAround) {
    SearchMatcher matcher;
    EXPECT_FALSE(matcher.next_match().has_value());
    EXPECT_FALSE(matcher.previous_match().has_value());
    matcher.update_text(Rope("x x x"));
    matcher.rebuild("x", true, std::nullopt);
    EXPECT_EQ(matcher.previous_match(), (Range{4, 5})) << "from the first to the last";
    EXPECT_EQ(matcher.next_match(), (Range{0, 1})) << "from the last to the first";
    EXPECT_EQ(matcher.next_match(), (Range{2, 3}));
    // current can be set from outside to an index beyond the list, so stepping must bring it back
    // into range.
    matcher.current = 7;
    EXPECT_EQ(matcher.previous_match(), (Range{4, 5})) << "from past the end to the last";
}

TEST(SearchMatcher, TextUpdatesRefreshOnlyWhenTheTextChanges) {
    SearchMatcher matcher;
    Rope text("foo bar foo");
    matcher.update_text(text);
    matcher.rebuild("foo", true, std::nullopt);
    // Moves the index to 1, so that a needless refresh would show as a return to 0.
    matcher.next_match();
    const SearchMatcher::Matches held = matcher.matches();

    matcher.update_text(Rope("foo bar foo"));  // same contents, another rope
    EXPECT_EQ(matcher.matches(), held);
    EXPECT_EQ(matcher.current, 1u);

    text.insert(0, "foo ");
    matcher.update_text(text);
    EXPECT_EQ(matcher.matches()->size(), 3u);
    EXPECT_EQ(matcher.current, 0u) << "a new list starts over";
    EXPECT_EQ(held->size(), 2u) << "a holder of the old list keeps it";
}

TEST(SearchMatcher, ReplacingKeepsTheCurrentIndexOnceAndStaysInRange) {
    SearchMatcher matcher;
    Rope text("a1 a2 a3");
    matcher.update_text(text);
    matcher.rebuild("a", false, std::nullopt);
    matcher.next_match();  // the match at 3

    // Replace-one: the refresh after the edit keeps the index, which now names the next match.
    matcher.keep_current = true;
    // The text becomes "a1 b2 a3" with matches at 0 and 6. Index 1 now names the one at 6, so
    // replacing again goes forward and does not return to the first match.
    text.replace(3, 4, "b");
    matcher.update_text(text);
    ASSERT_EQ(matcher.matches()->size(), 2u);
    EXPECT_EQ(matcher.current_match(), (Range{6, 7}));
    EXPECT_FALSE(matcher.keep_current);

    // Replacing the last match leaves the index on the match that is now last.
    matcher.keep_current = true;
    text.replace(6, 7, "b");
    // Only the match at 0 is left, so the kept index 1 is limited to 0.
    matcher.update_text(text);
    ASSERT_EQ(matcher.matches()->size(), 1u);
    EXPECT_EQ(matcher.current, 0u);

    // An ordinary edit afterwards starts over again.
    text.insert(0, "a");
    matcher.update_text(text);
    matcher.next_match();
    EXPECT_EQ(matcher.current, 1u);
    text.insert(0, "z");
    matcher.update_text(text);
    EXPECT_EQ(matcher.current, 0u);
}

TEST(SearchMatcher, QueryTooLongForTheAutomatonGivesNoMatches) {
    std::string query;
    for (std::size_t i = 0; i < 200'000; ++i) query.push_back(static_cast<char>('!' + i % 90));
    query += "\xC3\xA9\xE2\x82\xAC";
    SearchMatcher matcher;
    // The text is the query itself, so a working search would find one match at 0. The empty list
    // therefore comes from the automaton that could not be built.
    matcher.update_text(Rope(query));
    matcher.rebuild(query, false, std::nullopt);
    EXPECT_FALSE(matcher.has_automaton());
    EXPECT_TRUE(matcher.matches()->empty());
}

}  // namespace
}  // namespace quenril::search
