/*
 * Checks the document nodes themselves, built by hand and without a parser. Paragraphs, images and
 * code pieces each hold a shared state with their text and selection; the tests set selections
 * there and read the copied text back through the whole tree. Other tests cover how roots
 * collapse, how paragraphs are joined and taken apart, and how long code is cut into pieces whose
 * text and highlights must add up to the whole. The rest compare view styles and collect link
 * definitions.
 */
#include "quenril/src/text/node.hpp"

#include "quenril/src/text/text_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenril {
namespace {

// The text is moved only in the second step, after from_text has read it. The selection is set
// last, when the state already has its text; without a value nothing is selected.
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
    // The image run keeps a state of its own for the text ahead of the image. Of "before" the
    // range from 2 gives "fore", and "after" from 0 to 3 gives "aft", so the copy reads foreaft.
    image.image = ImageNode{"u"};
    image.state->set_text("before");
    image.state->set_selection(ByteRange{2, 99});  // clamped to the text
    with_image.children.insert(with_image.children.begin(), std::move(image));

    CodeBlock code("let x", std::nullopt, *HighlightTheme::default_light());
    // In "let x" the bytes 4 to 5 are the x alone, which is what the heading, quote and code case
    // expects from this block.
    code.state->set_selection(ByteRange{4, 5});

    std::vector<Case> cases;
    cases.push_back({"nothing selected", TextNode::Root{{selected_paragraph("a", std::nullopt)}}, ""});
    // Each row of three empty cells gives two separating spaces and a line feed; two more line
    // feeds follow the rows.
    cases.push_back({"table rows yield lines even unselected", TextNode::Root{{table_of(2, 3)}}, "  \n  \n\n\n"});
    cases.push_back({"list adds no newline of its own",
                     TextNode::List{{TextNode::ListItem{{selected_paragraph("one", ByteRange{0, 3})}, false, {}},
                                     TextNode::ListItem{{selected_paragraph("two", ByteRange{1, 3})}, false, {}}},
                                    false},
                     "one\nwo\n"});
    cases.push_back({"image pieces in reading order", TextNode::Root{{std::move(with_image)}}, "foreaft\n\n"});
    cases.push_back({"heading, quote and code",
                     TextNode::Root{{TextNode::Heading{1, selected_paragraph("Title", ByteRange{0, 5})},
                                     TextNode::Blockquote{{selected_paragraph("q", ByteRange{0, 1})}}, std::move(code)}},
                     "Title\nq\n\nx\n\n"});
    cases.push_back({"definition and unsupported add nothing",
                     TextNode::Root{{TextNode::Definition{"r", "u", {}}, TextNode::Unsupported{}, TextNode::Divider{}}}, ""});
    for (const Case& c : cases) EXPECT_EQ(c.node.selected_text(), c.copied) << c.name;
}

// A root with a single child gives way to that child, and this repeats through nested roots down
// to the paragraph. A root with no child or with several has nothing to give way to and stays. The
// call needs an rvalue, hence the moves.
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
    // Even empty text adds a run with a mark over 0 to 0, so the number of children does not tell
    // whether a paragraph has content.
    EXPECT_EQ(paragraph.children[0].marks, (std::vector<MarkedRange>{{{0, 0}, TextMark{}}}));
    EXPECT_FALSE(paragraph.has_content());

    Paragraph other = Paragraph::from_text("b");
    other.span = Span{4, 9};
    // The handle is copied before the move, so that the check below can show that append leaves
    // the receiver its own state.
    auto other_state = other.state;
    paragraph.append(std::move(other));
    EXPECT_FALSE(paragraph.span.has_value());  // the receiver keeps its own (absent) span
    EXPECT_NE(paragraph.state, other_state);
    EXPECT_EQ(paragraph.children.size(), 2u);

    auto state = paragraph.state;
    // Taking hands over the runs together with the state itself and leaves the source empty with a
    // different state, so the two do not share text or a selection afterwards.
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

// `lines` lines of JSON, each "  [i, "s"],".
std::string json_lines(std::size_t lines, bool final_line_feed) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        out += "  [" + std::to_string(i) + ", \"s\"],";
        // Line feeds stand between lines, and after the last one only on request; that final line
        // feed then starts one more, empty line.
        if (i + 1 < lines || final_line_feed) out += '\n';
    }
    return out;
}

// The styles in effect at each byte of `size`, as the element lays highlights over each other.
std::vector<std::vector<platform::ui::HighlightStyle>> styles_by_byte(const InlineHighlights& highlights, std::size_t size) {
    // Where highlights overlap, a byte collects the styles in the order of the list, so comparing
    // two results also compares which style lies on top. Ranges that reach past size are cut
    // there.
    std::vector<std::vector<platform::ui::HighlightStyle>> out(size);
    for (const auto& [range, style] : highlights)
        for (std::size_t i = range.start; i < std::min(range.end, size); ++i) out[i].push_back(style);
    return out;
}

TEST(CodeBlock, ALongCodeIsCutInPiecesOfWholeLinesCarryingItsHighlights) {
    struct Case {
        std::size_t lines;
        bool final_line_feed;
        std::size_t pieces;
    };
    constexpr std::size_t kLines = CodePieces::kLines;
    // A code of kSplitLines lines stays whole and has no pieces; one more line makes it split.
    // Then each piece has kLines lines and the last one holds the rest, so 8 * kLines + 3 lines
    // give eight full pieces and one of three lines.
    for (const Case c :
         {Case{CodePieces::kSplitLines, false, 0}, Case{CodePieces::kSplitLines + 1, false, 5},
          Case{8 * kLines, true, 9} /* the line after the last line feed is a piece */, Case{8 * kLines + 3, false, 9}}) {
        SCOPED_TRACE(c.lines);
        const std::string code = json_lines(c.lines, c.final_line_feed);
        CodeBlock block(code, "json", *HighlightTheme::default_dark());
        ASSERT_EQ(block.pieces.size(), c.pieces);
        if (block.pieces.empty()) continue;

        std::string joined;
        const auto whole = styles_by_byte(*block.highlights, code.size());
        for (std::size_t k = 0; k < block.pieces.size(); ++k) {
            const CodePiece& piece = block.pieces[k];
            const std::string text = piece.state->text();
            ASSERT_EQ(text, code.substr(piece.range.start, piece.range.end - piece.range.start));
            const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
            const std::size_t all_lines = c.lines + (c.final_line_feed ? 1 : 0);
            // Subtracting 1 before the remainder and adding it after keeps a full last piece at
            // kLines instead of 0. With 8 * kLines + 1 lines the result is 1.
            EXPECT_EQ(lines, k + 1 < block.pieces.size() ? kLines : (all_lines - 1) % kLines + 1) << k;
            // The line feed at a cut belongs to neither piece, so it has to be put back to rebuild
            // the code.
            if (k > 0) joined += '\n';
            joined += text;
            // Byte for byte, a piece shows the styles the whole code shows there.
            ASSERT_NE(piece.highlights, nullptr);
            const auto own = styles_by_byte(*piece.highlights, text.size());
            // Offset i in a piece is the byte range.start + i of the whole code.
            for (std::size_t i = 0; i < text.size(); ++i) ASSERT_EQ(own[i], whole[piece.range.start + i]) << k << ":" << i;
        }
        EXPECT_EQ(joined, code);
        // Without this check the comparison above would also pass if nothing had been highlighted
        // at all.
        EXPECT_FALSE(block.highlights->empty());
    }
}

TEST(CodeBlock, ASelectionAcrossPiecesReadsAsOneText) {
    const std::string code = json_lines(8 * CodePieces::kLines, false);
    const CodeBlock block(code, "json");
    ASSERT_EQ(block.pieces.size(), 8u);
    // Turns an offset within a piece into an offset in the whole code, the form in which the
    // expected text is given.
    const auto at = [&](std::size_t piece, std::size_t offset) { return block.pieces[piece].range.start + offset; };
    struct Case {
        std::string_view name;
        std::vector<std::pair<std::size_t, ByteRange>> selections;  // piece, range within it
        std::size_t from, to;  // in the code
    };
    // The length of piece 1, which is also the offset of its end within the piece.
    const std::size_t end1 = block.pieces[1].range.end - block.pieces[1].range.start;
    // The expected text runs from the first selected byte to the last without gaps. In the short
    // end case the selection of piece 1 stops two bytes early, yet those bytes and the line feed
    // at the cut are part of the copy, because piece 2 continues from its start.
    const std::vector<Case> cases{
        {"within one piece", {{2, {3, 9}}}, at(2, 3), at(2, 9)},
        {"into the next piece", {{1, {5, end1}}, {2, {0, 4}}}, at(1, 5), at(2, 4)},
        // The earlier piece's last row is empty or ends short of its line: the rest of it is taken.
        {"on from a short end", {{1, {5, end1 - 2}}, {2, {0, 4}}}, at(1, 5), at(2, 4)},
        {"over a whole piece", {{3, {7, 300}}, {4, {0, 420}}, {5, {0, 2}}}, at(3, 7), at(5, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextNode root = TextNode::Root{};
        root.get_if<TextNode::Root>()->children.push_back(block);
        // The cases reuse the same block, so selections left by one would leak into the next. Root
        // holds a copy of the block, but the copies share the states of their pieces: what is set
        // through block is read and cleared through root.
        root.clear_selection();
        for (const auto& [piece, range] : c.selections) block.pieces[piece].state->set_selection(range);
        EXPECT_EQ(block.selected_text(), code.substr(c.from, c.to - c.from));
        EXPECT_EQ(root.selected_text(), code.substr(c.from, c.to - c.from) + "\n\n");  // the block's and the root's
        root.clear_selection();
        EXPECT_EQ(root.selected_text(), "");
    }
}

TEST(TextViewStyle, Equality) {
    TextViewStyle a;
    TextViewStyle b;
    // A separate theme object with the same content, so that comparing pointers alone would find a
    // difference.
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
    // The second call uses the same key, so it overwrites the url and title of the first.
    context.add_definition("r", {"v", "r", "t"});
    EXPECT_EQ(context.link_definitions.at("r").url, "v");
}

}  // namespace
}  // namespace quenril
