#include "src/components/ui/agent_panel/long_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvane::ui {
namespace {

namespace pui = platform::ui;
using pui::px;

// 14 px text on the fake text system: 7 px a character, ten characters a row at 73.5 px.
LongTextLayout::Look look(float width, float reserve = 0) { return {pui::Font{"Mono"}, px(14), px(20), px(width), px(reserve)}; }

std::vector<std::string> shown_rows(const LongTextLayout& layout, std::string_view text) {
    std::vector<std::string> rows;
    for (const auto& row : layout.rows_between(px(0), px(1e9f)))
        rows.push_back(std::string(text.substr(row.start, row.end - row.start)) + (row.last ? "|" : ""));
    return rows;
}

TEST(LongTextLayout, RowsLinesGapsAndTheCursorsRoom) {
    pui::FakeTextSystem text_system;
    LongTextLayout layout;
    const std::string text = "one two three fours\n\nshort\nabcdefghijkl";
    layout.update(text, look(73.5f), text_system);
    EXPECT_EQ(shown_rows(layout, text), (std::vector<std::string>{"one two ", "three ", "fours", "short", "abcdefghij", "kl|"}));
    // Three rows, a gap for the empty line, one row, two rows; 2 px between lines.
    EXPECT_EQ(layout.height(), px(3 * 20 + 2 + 8 + 2 + 20 + 2 + 2 * 20));

    // Room for a cursor narrows the last line only, which then keeps a row even when empty.
    layout.update(text, look(73.5f, 7), text_system);
    EXPECT_EQ(shown_rows(layout, text).back(), "jkl|");
    const std::string ended = "abc\n";
    layout.update(ended, look(73.5f, 7), text_system);
    EXPECT_EQ(shown_rows(layout, ended), (std::vector<std::string>{"abc", "|"}));
    layout.update(ended, look(73.5f), text_system);
    EXPECT_EQ(layout.height(), px(20 + 2 + 8)) << "without a cursor the empty last line is a gap";

    // Only the rows that meet the asked band.
    const auto band = layout.rows_between(px(0), px(5));
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].top, px(0));
}

// Growing at its end, a character or a burst at a time, the layout equals one made at once.
TEST(LongTextLayout, GrowingItGivesTheRowsOfTheWholeText) {
    pui::FakeTextSystem text_system;
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"a", "b", "c", "d",  "e",  "f", "g",
                                             " ", " ", " ", "\n", "\n", "é", "abcdefghijklmno"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string text;
        for (int i = 0; i < 300; ++i) text += pieces[random() % pieces.size()];
        const float reserve = round % 2 ? 7.0f : 0.0f;
        LongTextLayout growing;
        for (std::size_t typed = 0; typed <= text.size();) {
            const std::string_view prefix = std::string_view(text).substr(0, typed);
            growing.update(prefix, look(73.5f, reserve), text_system);
            LongTextLayout whole;
            const std::string copy(prefix);
            whole.update(copy, look(73.5f, reserve), text_system);
            ASSERT_EQ(shown_rows(growing, prefix), shown_rows(whole, copy)) << "typed " << typed;
            ASSERT_EQ(growing.height(), whole.height()) << "typed " << typed;
            typed += 1 + random() % 9;
            while (typed < text.size() && (static_cast<unsigned char>(text[typed]) & 0xC0) == 0x80) ++typed;
        }
    }
}

// What a frame costs does not grow with the text: a character more wraps about one row, and the
// rows in view are all that is asked for.
TEST(LongTextLayout, ACharacterMoreCostsTheSameAtAnyLength) {
    pui::FakeTextSystem text_system;
    for (const std::size_t length : {std::size_t{1000}, std::size_t{1} << 20, std::size_t{8} << 20}) {
        SCOPED_TRACE(length);
        std::string text;
        text.reserve(length + 1);
        while (text.size() < length) text += "word ";
        text.resize(length);
        text.push_back('x');  // the layout refers to this text: it must not move as it grows
        LongTextLayout layout;
        layout.update(std::string_view(text).substr(0, length), look(300, 7), text_system);
        layout.update(text, look(300, 7), text_system);
        EXPECT_LE(layout.bytes_wrapped_last_update(), 300u / 7 + 1);
        EXPECT_EQ(layout.rows_between(layout.height() - px(400), layout.height()).size(), 20u);
    }
    // One line of megabytes without a break: the same.
    const std::string line(4 << 20, 'z');
    LongTextLayout layout;
    layout.update(std::string_view(line).substr(0, line.size() - 1), look(300), text_system);
    layout.update(line, look(300), text_system);
    EXPECT_LE(layout.bytes_wrapped_last_update(), 300u / 7 + 1);
    EXPECT_EQ(layout.rows_between(px(1000), px(1400)).size(), 20u);
}

}  // namespace
}  // namespace orvane::ui
