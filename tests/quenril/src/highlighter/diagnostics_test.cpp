/*
 * Tests a set of diagnostics that keeps its entries ordered by start and is searched by byte
 * offset. One search finds the entry covering an offset, the other yields the underline runs that
 * touch a range. Most tests build their set with a helper and compare plain messages or printed
 * ranges, and one checks the search against a linear scan. Ranges are half-open throughout, so
 * most cases sit on their boundaries.
 */
#include "quenril/src/highlighter/diagnostics.hpp"

#include "quenril/src/theme/theme_color.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

using platform::ui::Hsla;

// Messages are numbered in order of insertion, not position: {20, 30} followed by {5, 9} gives
// "d0" and "d1". The text is 64 bytes long, so keep the ranges within that.
DiagnosticSet set_of(std::initializer_list<ByteRange> ranges) {
    DiagnosticSet set(platform::rope::Rope(std::string(64, 'x')));
    int n = 0;
    for (ByteRange range : ranges) {
        set.insert({range, DiagnosticSeverity::Warning, "d" + std::to_string(n++)});
    }
    return set;
}

// Built on the first call and then shared by the tests, so the returned reference stays valid.
const Theme& light_theme() {
    static const Theme theme = Theme::from_colors(*ThemeColor::default_light());
    return theme;
}

// Each run is followed by a space, the last one too, and no runs give an empty string.
std::string ranges(const std::vector<HighlightRun>& runs) {
    std::string out;
    for (const HighlightRun& run : runs) out += std::to_string(run.range.start) + ".." + std::to_string(run.range.end) + " ";
    return out;
}

TEST(DiagnosticSet, DiagnosticAtOffset) {
    // Inserted out of order: the set keeps them by start.
    DiagnosticSet set = set_of({{20, 30}, {5, 9}, {40, 41}});
    struct Case {
        size_t offset;
        std::optional<std::string> message;
    };
    // The entry 5..9 answers for 5 and 8 but not for 9. An offset of 1000, far past the text,
    // finds nothing rather than failing.
    const Case cases[] = {
        {4, std::nullopt}, {5, "d1"},  {8, "d1"},  {9, std::nullopt},  {19, std::nullopt},
        {20, "d0"},        {29, "d0"}, {40, "d2"}, {41, std::nullopt}, {1000, std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = set.diagnostic_at(c.offset);
        EXPECT_EQ(found ? std::optional(found->message) : std::nullopt, c.message) << c.offset;
    }
    EXPECT_FALSE(DiagnosticSet().diagnostic_at(0).has_value());
}

TEST(DiagnosticSet, ManyEntriesSeekLikeALinearScan) {
    DiagnosticSet set;
    std::vector<ByteRange> all;
    // 37 and 500 share no factor, so the 300 starts are distinct and arrive out of order. Lengths
    // run from 1 to 40; i = 1, for example, gives 37..51.
    for (size_t i = 0; i < 300; ++i) {
        ByteRange range{(i * 37) % 500, (i * 37) % 500 + 1 + (i * 13) % 40};
        all.push_back(range);
        set.insert({range, DiagnosticSeverity::Hint, std::to_string(i)});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](ByteRange a, ByteRange b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    // The ranges overlap, so several may cover an offset: the first by start wins. No range ends
    // past 539, so the last offsets also test the search beyond every entry.
    for (size_t offset = 0; offset < 560; ++offset) {
        std::optional<ByteRange> expected;
        for (ByteRange range : all) {
            if (range.start <= offset && offset < range.end) {
                expected = range;
                break;
            }
        }
        auto found = set.diagnostic_at(offset);
        EXPECT_EQ(found ? std::optional(found->range) : std::nullopt, expected) << offset;
    }
}

TEST(DiagnosticSet, UnderlineRuns) {
    // Runs come back whole, not cut to the range asked for: 0..10 yields all of 8..40. Overlapping
    // entries stay separate runs.
    EXPECT_EQ(ranges(set_of({{5, 9}, {8, 40}}).underline_runs({0, 10}, light_theme())), "5..9 8..40 ");
    // An entry that ends exactly where the range starts is not passed over by the seek.
    EXPECT_EQ(ranges(set_of({{5, 9}, {8, 40}}).underline_runs({9, 12}, light_theme())), "5..9 8..40 ");
    EXPECT_EQ(ranges(set_of({{5, 9}, {8, 40}}).underline_runs({10, 12}, light_theme())), "8..40 ");
    // A range that ends where an entry starts does not include it.
    EXPECT_EQ(ranges(set_of({{10, 12}}).underline_runs({0, 10}, light_theme())), "");
    EXPECT_TRUE(DiagnosticSet().underline_runs({0, 10}, light_theme()).empty());

    DiagnosticSet set;
    set.insert({{1, 2}, DiagnosticSeverity::Error, "e"});
    auto runs = set.underline_runs({0, 5}, light_theme());
    ASSERT_EQ(runs.size(), 1u);
    // The whole style is compared, so the run may set nothing besides the underline.
    TextStyleOverride expected;
    expected.underline = UnderlineStyle{platform::ui::px(1), diagnostic_color(DiagnosticSeverity::Error, light_theme()), true};
    EXPECT_EQ(runs[0].style, expected);
}

TEST(DiagnosticSet, ResetRemovesEverything) {
    DiagnosticSet set = set_of({{0, 3}});
    // Offset 1 was covered by 0..3 before the reset. The old entries must go, as their offsets
    // refer to the replaced text.
    set.reset(platform::rope::Rope("new text"));
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.diagnostic_at(1).has_value());
    EXPECT_EQ(set.text(), "new text");
}

}  // namespace
}  // namespace quenril
