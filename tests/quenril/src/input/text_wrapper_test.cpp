#include "quenril/src/input/text_wrapper.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>

namespace quenril::input {
namespace {

namespace pui = platform::ui;

// Every row lookup of `wrapper` agrees with one counted over the lines afresh, and its lines
// with a wrapper built anew at width 100.
void expect_as_wrapped_afresh(const TextWrapper& wrapper, const Rope& text, pui::FakeTextSystem& text_system, int step) {
    const pui::Font font{};
    const auto& lines = wrapper.lines();
    TextWrapper fresh(text_system, font, pui::px(10));
    fresh.set_wrap_width(pui::px(100));
    fresh.update(text, Range{0, 0}, text.to_string());
    fresh.wrap_slice(SIZE_MAX, 0);
    ASSERT_EQ(lines.size(), fresh.lines().size()) << "step " << step;
    std::size_t rows = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        ASSERT_EQ(lines[line].rows, fresh.lines()[line].rows) << "step " << step << " line " << line;
        ASSERT_EQ(wrapper.rows_before(line), rows) << "step " << step << " line " << line;
        for (std::size_t r = 0; r < lines[line].rows.size(); ++r) {
            ASSERT_EQ(wrapper.line_at_row(rows + r), line) << "step " << step << " row " << rows + r;
            ASSERT_EQ(wrapper.offset_for_display_point({rows + r, r, 0}),
                      RopeExt::line_start_offset(text, line) + lines[line].rows[r].start);
        }
        rows += lines[line].rows.size();
    }
    ASSERT_EQ(wrapper.row_count(), rows) << "step " << step;
    ASSERT_EQ(wrapper.rows_before(lines.size()), rows);
    ASSERT_EQ(wrapper.line_at_row(rows + 5), lines.size() - 1);
    ASSERT_EQ(wrapper.offset_for_display_point({rows, 0, 0}), text.len());
}

// Random edits (typed text, line feeds, deletions across lines) on a wrapped text.
TEST(TextWrapper, RowLookupsStayRightAcrossEdits) {
    pui::FakeTextSystem text_system;
    const pui::Font font{};
    std::mt19937_64 rng(7);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    const std::string pieces[] = {"x", "word ", "a long run of words that wraps at the width\n", "\n", "\n\n", ""};

    TextWrapper wrapper(text_system, font, pui::px(10));
    wrapper.set_wrap_width(pui::px(100));
    Rope text;
    for (int step = 0; step < 300; ++step) {
        const std::size_t start = pick(text.len());
        const std::size_t end = std::min(text.len(), start + (step % 3 == 0 ? pick(30) : 0));
        const std::string& inserted = pieces[pick(std::size(pieces) - 1)];
        Rope edited = text;
        RopeExt::replace_range(edited, start, end, inserted);
        wrapper.update(edited, Range{start, end}, inserted);
        text = edited;

        expect_as_wrapped_afresh(wrapper, text, text_system, step);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A long text after a width change: the lines asked for first, edits made meanwhile and slices
// of the rest in turn end as a whole wrap, each slice telling the rows it added above a line.
TEST(TextWrapper, ALongTextWrapsInViewFirstAndTheRestInSlices) {
    pui::FakeTextSystem text_system;
    const pui::Font font{};
    std::string source;
    for (std::size_t i = 0; source.size() <= TextWrapper::kWrapAtOnceBytes; ++i)
        source += i % 3 == 0 ? "a long run of words that wraps at the width\n" : i % 3 == 1 ? "short\n" : "\n";
    Rope text(source);
    TextWrapper wrapper(text_system, font, pui::px(10));
    wrapper.update(text, Range{0, 0}, source);  // unwrapped, as an input first counts its lines
    wrapper.set_wrap_width(pui::px(100));
    ASSERT_TRUE(wrapper.wrap_pending());
    const std::size_t lines = wrapper.lines().size();
    EXPECT_EQ(wrapper.row_count(), lines) << "one row a line until wrapped";

    TextWrapper whole(text_system, font, pui::px(10));
    whole.set_wrap_width(pui::px(100));
    whole.update(text, Range{0, 0}, source);
    EXPECT_TRUE(whole.wrap_pending()) << "a long text put in at a known width waits too";
    whole.wrap_slice(SIZE_MAX, 0);
    EXPECT_TRUE(wrapper.wrap_lines(3000, 3040));
    EXPECT_FALSE(wrapper.wrap_lines(3010, 3020)) << "wrapped already";
    for (std::size_t line = 3000; line < 3040; ++line) ASSERT_EQ(wrapper.lines()[line].rows, whole.lines()[line].rows) << line;

    // Edits before, inside and after the lines wrapped, one adding lines, one joining two.
    for (const auto& [start, end, inserted] : {std::tuple<std::size_t, std::size_t, std::string>{10, 10, "x\ny\n"},
                                               {source.size() / 2, source.size() / 2 + 60, ""},
                                               {source.size() - 20, source.size() - 20, "words words words words"}}) {
        Rope edited = text;
        RopeExt::replace_range(edited, start, end, inserted);
        wrapper.update(edited, Range{start, end}, inserted);
        text = edited;
    }
    const std::size_t anchor = 5000;
    int slices = 0;
    while (wrapper.wrap_pending()) {
        const std::size_t before = wrapper.rows_before(anchor);
        const std::ptrdiff_t moved = wrapper.wrap_slice(16 * 1024, anchor);
        ASSERT_EQ(static_cast<std::ptrdiff_t>(wrapper.rows_before(anchor)) - static_cast<std::ptrdiff_t>(before), moved);
        ASSERT_LT(++slices, 1000);
    }
    EXPECT_GT(slices, 10);
    expect_as_wrapped_afresh(wrapper, text, text_system, -1);
}

}  // namespace
}  // namespace quenril::input
