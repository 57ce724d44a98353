#include "quenril/src/text/node.hpp"

#include "quenril/src/text/text_view.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

Paragraph selected_paragraph(std::string text, std::optional<ByteRange> selection) {
    Paragraph paragraph = Paragraph::from_text(text);
    paragraph.state->set_text(std::move(text));
    paragraph.state->set_selection(selection);
    return paragraph;
}

Table table_of(size_t rows, size_t cells) {
    Table table;
    for (size_t r = 0; r < rows; ++r) {
        TableRow row;
        for (size_t c = 0; c < cells; ++c) row.cells.push_back(TableCell{Paragraph{}});
        table.rows.push_back(std::move(row));
    }
    table.rows.push_back(TableRow{});  // a row without cells adds no line
    return table;
}

TEST(TextNode, SelectedText) {
    struct Case {
        std::string_view name;
        TextNode node;
        std::string_view copied;
    };
    Paragraph with_image = selected_paragraph("after", ByteRange{0, 3});
    InlineNode image;
    image.image = ImageNode{"u"};
    image.state->set_text("before");
    image.state->set_selection(ByteRange{2, 99});  // clamped to the text
    with_image.children.insert(with_image.children.begin(), std::move(image));

    CodeBlock code("let x", std::nullopt, *HighlightTheme::default_light());
    code.state->set_selection(ByteRange{4, 5});

    std::vector<Case> cases;
    cases.push_back({"nothing selected", TextNode::Root{{selected_paragraph("a", std::nullopt)}}, ""});
    cases.push_back({"table rows yield lines even unselected", TextNode::Root{{table_of(2, 3)}}, "  \n  \n\n\n"});
    cases.push_back({"list adds no newline of its own",
                     TextNode::List{{TextNode::ListItem{{selected_paragraph("one", ByteRange{0, 3})}, false, {}},
                                     TextNode::ListItem{{selected_paragraph("two", ByteRange{1, 3})}, false, {}}},
                                    false},
                     "one\nwo\n"});
    cases.push_back({"image pieces in reading order", TextNode::Root{{std::move(with_image)}}, "foreaft\n\n"});
    cases.push_back({"heading, quote and code",
                     TextNode::Root{{TextNode::Heading{1, selected_paragraph("Title", ByteRange{0, 5})},
                                     TextNode::Blockquote{{selected_paragraph("q", ByteRange{0, 1})}},
                                     std::move(code)}},
                     "Title\nq\n\nx\n\n"});
    cases.push_back({"definition and unsupported add nothing",
                     TextNode::Root{{TextNode::Definition{"r", "u", {}}, TextNode::Unsupported{}, TextNode::Divider{}}},
                     ""});
    for (const Case& c : cases) EXPECT_EQ(c.node.selected_text(), c.copied) << c.name;
}

TEST(TextNode, Compact) {
    TextNode nested = TextNode::Root{{TextNode::Root{{Paragraph::from_text("x")}}}};
    EXPECT_TRUE(std::move(nested).compact().is<Paragraph>());
    TextNode empty = TextNode::Root{};
    TextNode compacted = std::move(empty).compact();
    ASSERT_TRUE(compacted.is<TextNode::Root>());
    EXPECT_TRUE(compacted.get_if<TextNode::Root>()->children.empty());
    TextNode two = TextNode::Root{{TextNode::Break{}, TextNode::Break{}}};
    EXPECT_EQ(std::move(two).compact().get_if<TextNode::Root>()->children.size(), 2u);
}

TEST(Paragraph, Building) {
    Paragraph paragraph;
    paragraph.push_str("");
    ASSERT_EQ(paragraph.children.size(), 1u);
    EXPECT_EQ(paragraph.children[0].marks, (std::vector<MarkedRange>{{{0, 0}, TextMark{}}}));
    EXPECT_FALSE(paragraph.has_content());

    Paragraph other = Paragraph::from_text("b");
    other.span = Span{4, 9};
    auto other_state = other.state;
    paragraph.append(std::move(other));
    EXPECT_FALSE(paragraph.span.has_value());  // the receiver keeps its own (absent) span
    EXPECT_NE(paragraph.state, other_state);
    EXPECT_EQ(paragraph.children.size(), 2u);

    auto state = paragraph.state;
    Paragraph taken = paragraph.take();
    EXPECT_EQ(taken.children.size(), 2u);
    EXPECT_EQ(taken.state, state);
    EXPECT_TRUE(paragraph.children.empty());
    EXPECT_NE(paragraph.state, state);
}

TEST(CodeBlock, WithoutLanguageHasNoStyles) {
    CodeBlock code("[1]", std::nullopt, *HighlightTheme::default_light());
    EXPECT_TRUE(code.styles.empty());
    EXPECT_EQ(code.code(), "[1]");
    EXPECT_FALSE(code.state->selection().has_value());
    CodeBlock highlighted("[1]", "rust", *HighlightTheme::default_light());
    EXPECT_EQ(highlighted.styles.size(), 3u);  // every name gets the JSON grammar
}

TEST(TextViewStyle, Equality) {
    TextViewStyle a;
    TextViewStyle b;
    b.highlight_theme = std::make_shared<const HighlightTheme>(*a.highlight_theme);
    b.heading_font_size = [](uint8_t, float base) { return base * 2; };
    b.code_block = platform::ui::StyleRefinement{}.p(platform::ui::px(3));
    EXPECT_EQ(a, b);  // equal themes by value; the heading function is not compared
    b.paragraph_gap = 0.5f;
    EXPECT_NE(a, b);
    TextViewStyle dark;
    dark.highlight_theme = HighlightTheme::default_dark();
    EXPECT_NE(a, dark);
    EXPECT_EQ(a.heading_base_font_size, 14.0f);
    EXPECT_EQ(a.highlight_theme, HighlightTheme::default_light());
}

TEST(NodeContext, LaterDefinitionReplaces) {
    NodeContext context;
    context.add_definition("r", {"u", "r", {}});
    context.add_definition("r", {"v", "r", "t"});
    EXPECT_EQ(context.link_definitions.at("r").url, "v");
}

}  // namespace
}  // namespace quenril
