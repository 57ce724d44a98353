/*
 * Checks a search for several byte patterns at once: against a table of small cases, against the
 * same search fed in pieces, and against a brute-force scan. Building gives either an automaton or
 * an error text, and a search gives matches as half-open byte ranges. One rule runs through the
 * tests: the match that ends first wins, and the next may start only where it ended.
 */
#include "platform/text/aho_corasick.hpp"

#include <gtest/gtest.h>

#include <random>

namespace platform::text {
namespace {

// Drops which pattern matched, so the table below pins positions only.
std::vector<std::pair<std::size_t, std::size_t>> ranges(const std::vector<AhoCorasickMatch>& matches) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& m : matches) out.emplace_back(m.start, m.end);
    return out;
}

TEST(AhoCorasick, FindsNonOverlappingMatchesLeftToRight) {
    struct Case {
        const char* name;
        std::vector<std::string> patterns;
        bool fold;
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> expected;
    };
    // In "abcd" the pattern "bc" ends at 3, before "abcd" can end at 4, so {1, 3} is reported and
    // only "d" is left to search. In "aaab" the third "a" must keep two letters matched, not start
    // afresh, or the match at 1 would be lost.
    const std::vector<Case> cases = {
        {"no overlaps", {"aa"}, false, "aaaa", {{0, 2}, {2, 4}}},
        {"odd run", {"aa"}, false, "aaaaa", {{0, 2}, {2, 4}}},
        {"repeated", {"ab"}, false, "ababab", {{0, 2}, {2, 4}, {4, 6}}},
        {"failure link", {"abab"}, false, "abababab", {{0, 4}, {4, 8}}},
        {"partial restart", {"aab"}, false, "aaab", {{1, 4}}},
        {"ASCII folding", {"a"}, true, "aA", {{0, 1}, {1, 2}}},
        {"folding in the pattern", {"Ab"}, true, "aBAB", {{0, 2}, {2, 4}}},
        {"exact bytes without folding", {"a"}, false, "aA", {{0, 1}}},
        {"no folding outside ASCII", {"\xC3\xA9"}, true, "\xC3\x89\xC3\xA9", {{2, 4}}},
        {"earliest end wins", {"abcd", "bc"}, false, "abcd", {{1, 3}}},
        {"nothing", {"xyz"}, false, "xy", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto automaton = AhoCorasick::build(c.patterns, {.ascii_case_insensitive = c.fold});
        ASSERT_TRUE(automaton.has_value()) << automaton.error();
        EXPECT_EQ(ranges(automaton->find_all(c.text)), c.expected);
    }
}

TEST(AhoCorasick, StreamFindsMatchesAcrossPieces) {
    const auto automaton = AhoCorasick::build({"needle"});
    ASSERT_TRUE(automaton.has_value());
    const std::string text = "hayneedlehayneedleneedle";
    const auto whole = automaton->find_all(text);
    // The text is 24 bytes with matches at 3, 12 and 18. Pieces shorter than the six-letter
    // pattern cut every match; pieces of 7 cut at 7, 14 and 21, again inside all three.
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        std::vector<AhoCorasickMatch> found;
        // A new stream for each piece size, since it carries state and position between feeds.
        // With pieces of 5 the first match ends in the second piece and must still read 3 to 9,
        // counted from the start of the text.
        AhoCorasick::Stream stream(*automaton);
        for (std::size_t at = 0; at < text.size(); at += piece) {
            stream.feed(std::string_view(text).substr(at, piece), [&](const AhoCorasickMatch& m) { found.push_back(m); });
        }
        EXPECT_EQ(found, whole) << "pieces of " << piece;
    }
    EXPECT_EQ(whole.size(), 3u);
}

TEST(AhoCorasick, RefusesPatternsItCannotBuild) {
    // One empty pattern refuses the whole set, even beside a usable one.
    EXPECT_FALSE(AhoCorasick::build({"ok", ""}).has_value());
    std::string huge;
    for (std::size_t i = 0; i < 70'000; ++i) huge.push_back(static_cast<char>(i % 256));
    const auto refused = AhoCorasick::build({huge});
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("too long"), std::string::npos);
    EXPECT_TRUE(AhoCorasick::build({}).has_value()) << "no patterns: a search that never matches";
}

// The longest pattern that ends first, starting after the previous match: what the automaton
// must report, found the slow way.
std::vector<AhoCorasickMatch> naive(const std::vector<std::string>& patterns, const std::string& text, bool fold) {
    const auto lower = [&](char c) { return fold && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::vector<AhoCorasickMatch> out;
    std::size_t from = 0;
    // Trying ends in rising order is what makes the earliest end win.
    for (std::size_t end = 1; end <= text.size(); ++end) {
        std::optional<AhoCorasickMatch> best;
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            const auto& pattern = patterns[p];
            // Keeps a match from reaching back into the previous one, and keeps the unsigned
            // subtraction below from wrapping.
            if (pattern.size() > end - from) continue;
            bool equal = true;
            for (std::size_t i = 0; i < pattern.size() && equal; ++i) {
                equal = lower(pattern[i]) == lower(text[end - pattern.size() + i]);
            }
            // Strictly longer, so among equal patterns the lowest index stays.
            if (equal && (!best || pattern.size() > best->end - best->start))
                best = AhoCorasickMatch{p, end - pattern.size(), end};
        }
        if (best) {
            out.push_back(*best);
            from = end;
        }
    }
    return out;
}

TEST(AhoCorasick, AgreesWithANaiveSearch) {
    // A fixed seed gives the same rounds on every run.
    std::mt19937 rng(7);
    const std::string alphabet = "abAB";
    const auto random_string = [&](std::size_t max) {
        // Lengths run from 1 to max, never 0, because an empty pattern would make the build fail.
        std::string s(1 + rng() % max, 'a');
        for (auto& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> patterns(1 + rng() % 3);
        for (auto& p : patterns) p = random_string(4);
        const std::string text = random_string(60);
        const bool fold = round % 2 == 0;
        const auto automaton = AhoCorasick::build(patterns, {.ascii_case_insensitive = fold});
        ASSERT_TRUE(automaton.has_value());
        ASSERT_EQ(automaton->find_all(text), naive(patterns, text, fold)) << "round " << round << " text " << text;
    }
}

}  // namespace
}  // namespace platform::text
