#include "quenril/src/input/text_wrapper.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quenril::input {
namespace {

namespace pui = platform::ui;

// Random edits (typed text, line feeds, deletions across lines) on a wrapped text: every row
// lookup agrees with one counted over the lines afresh, and the lines with a wrapper built anew.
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

        const auto& lines = wrapper.lines();
        TextWrapper fresh(text_system, font, pui::px(10));
        fresh.set_wrap_width(pui::px(100));
        fresh.update(text, Range{0, 0}, text.to_string());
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
}

}  // namespace
}  // namespace quenril::input
