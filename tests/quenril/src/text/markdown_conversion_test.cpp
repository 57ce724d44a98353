/*
 * Checks the path from source text to document tree through parse_source, for Markdown mainly and
 * for HTML where the two formats share an entry point. Tables compare the short text form of the
 * tree; other tests look at what that form leaves out, such as spans, element ids and the styles
 * of code blocks. One test skips the parser and converts a syntax tree built by hand. The last
 * tests feed random mixtures and very deep nesting, where only success and the bounds of spans are
 * checked.
 */
#include "quenril/src/text/format/markdown.hpp"

#include "quenril/src/text/text_view.hpp"
#include "quenril/src/text/utils.hpp"

#include "describe.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quenril {
namespace {

using platform::markup::MdKind;
using platform::markup::MdNode;
using test::describe;

// Reads root from the parse result, so the styles of code blocks, which the text form does not
// print, play no part in the comparison.
std::string markdown_converted(std::string_view markdown) {
    auto parsed = parse_source(TextViewFormat::Markdown, markdown, TextViewStyle{}, HighlightTheme::default_light());
    EXPECT_TRUE(parsed.has_value());
    return parsed ? describe(parsed->root) : "error";
}

TEST(MarkdownConversion, Table) {
    struct Case {
        std::string_view markdown;
        std::string_view document;
    };
    // Offsets count from the start of each run: line one, a line feed and line two make 8 + 1 + 8
    // = 17. Emphasis joins its children into one run and shows only the outer mark, so the inner i
    // of the third case is gone. A link instead keeps its child runs and adds its mark after
    // theirs, which gives two ranges over the same text. A loose list, with a blank line between
    // its items, shows the star on each item.
    const Case cases[] = {
        {"", "root()"},
        {"# One\n\nSetext\n---", R"(root(h1("One"[0-3 -]) h2("Setext"[0-6 -])))"},
        {"**a *b* c**", R"(root(p("a b c"[0-5 b])))"},
        {"*[x](u)*", R"(root(p("x"[0-1 i])))"},
        {"[**a** b](u 't')", R"(root(p("a"[0-1 b][0-1 link(u||t)] " b"[0-2 -][0-2 link(u||t)])))"},
        {"a `c` ~d~ ~~e~~", R"(root(p("a "[0-2 -] "c"[0-1 c] " "[0-1 -] "d"[0-1 s] " "[0-1 -] "e"[0-1 s])))"},
        {"![alt](u 't')", "root(p(img(u alt=alt title=t)))"},
        {"[![alt](i)](u)", "root(p(img(i alt=alt link=u)))"},
        {"line one\nline two", "root(p(\"line one\nline two\"[0-17 -]))"},
        {"a<br>b", R"(root(p("a"[0-1 -] "
" "b"[0-1 -])))"},
        {"a <span>b</span>", R"(root(p("a "[0-2 -] "b"[0-1 -])))"},
        {"<div>x</div>", R"(root(p("x"[0-1 -])))"},
        {"- [x] done\n- [ ] open\n- item", R"(root(ul(li[x](p("done"[0-4 -])) li[ ](p("open"[0-4 -])) li(p("item"[0-4 -])))))"},
        {"1. a\n\n2. b", R"(root(ol(li*(p("a"[0-1 -])) li*(p("b"[0-1 -])))))"},
        {"> q\n>\n> > r", R"(root(quote(p("q"[0-1 -]) quote(p("r"[0-1 -])))))"},
        {"```json title\n{}\n```", R"(root(code[json]("{}")))"},
        {"```\nplain\n```", R"(root(code[]("plain")))"},
        {"    indented", R"(root(code[]("indented")))"},
        {"| a | b | c | d |\n|:-:|--:|---|:--|\n| 1 | 2 | 3 | 4 |",
         R"(root(table[CRLL](row("a"[0-1 -] | "b"[0-1 -] | "c"[0-1 -] | "d"[0-1 -]) row("1"[0-1 -] | "2"[0-1 -] | "3"[0-1 -] | "4"[0-1 -]))))"},
        {"x[^1]\n\n[^1]: note\n\n[^Big Note]: unused", R"(root(p("x"[0-1 -] "[1]"[0-3 i]) p("[1]: "[0-5 i] "note"[0-4 -])))"},
        {"---\na: b\n---", R"(root(hr h2("a: b"[0-4 -])))"},
        {"see https://example.com now",
         R"(root(p("see "[0-4 -] "https://example.com"[0-19 -][0-19 link(https://example.com||)] " now"[0-4 -])))"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdown_converted(c.markdown), c.document) << c.markdown;
}

// Of two definitions with the same label the parser takes the first, hence u and not v.
TEST(MarkdownConversion, ReferenceLinksArriveResolved) {
    // The parser resolves references itself: the link carries its url, and the definition
    // leaves no node behind.
    EXPECT_EQ(markdown_converted("[x][r]\n\n[r]: u 'T'\n[r]: v"), R"(root(p("x"[0-1 -][0-1 link(u||T)])))");
}

// Reference nodes and definitions as a syntax tree that keeps them would give them.
TEST(MarkdownConversion, ReferenceNodesAndDefinitions) {
    // The tree is built from the inside out, because push_back copies the node: a child added to
    // reference after it went into paragraph would not be in the tree.
    MdNode reference{.kind = MdKind::LinkReference, .identifier = "r", .label = "R"};
    reference.children.push_back(MdNode{.kind = MdKind::Text, .value = "x"});
    MdNode paragraph{.kind = MdKind::Paragraph};
    paragraph.children.push_back(reference);
    MdNode root{.kind = MdKind::Root};
    root.children.push_back(paragraph);
    root.children.push_back(MdNode{.kind = MdKind::Definition, .url = "u", .identifier = "r"});
    root.children.push_back(MdNode{.kind = MdKind::Definition, .url = "v", .title = "t", .identifier = "r"});
    // A break is an inline node, so directly under the root it has no block form and comes out as
    // unsupported.
    root.children.push_back(MdNode{.kind = MdKind::Break});

    NodeContext context;
    // The context is filled during conversion, so it must be read afterwards. The unresolved
    // reference gets an empty url and carries its label in the title place, as link(|r|R) shows.
    TextNode document = markdown_node_to_block(root, context, *HighlightTheme::default_light());
    EXPECT_EQ(describe(document), R"(root(p("x"[0-1 link(|r|R)]) def(r=u ) def(r=v t) unsupported))");
    // Both definitions stay in the tree as nodes, but the context keeps one entry per identifier,
    // and the later one replaces the earlier.
    ASSERT_EQ(context.link_definitions.size(), 1u);
    EXPECT_EQ(context.link_definitions.at("r"), (LinkMark{"v", "r", "t"}));
}

TEST(MarkdownConversion, ParagraphSpansAndElementIds) {
    auto parsed = parse_source(TextViewFormat::Markdown, "intro\n\nsay *hi* now", {}, nullptr);
    ASSERT_TRUE(parsed.has_value());
    const auto& children = parsed->root.get_if<TextNode::Root>()->children;
    ASSERT_EQ(children.size(), 2u);
    // A paragraph takes the span of its last child that has one.
    EXPECT_EQ(children[0].get_if<Paragraph>()->span, (Span{0, 5}));
    // The second paragraph starts at byte 7: "say " takes 7 to 11, "*hi*" 11 to 15 and " now" 15
    // to 19. The id comes from that last span.
    EXPECT_EQ(children[1].get_if<Paragraph>()->element_id(), "md-15:19");
    // A paragraph without a span falls back to zeros, so paragraphs built from plain text share
    // this id.
    EXPECT_EQ(Paragraph::from_text("x").element_id(), "md-0:0");
}

// Code left to be highlighted later ends with the styles a parse that highlights gives, wherever
// the block sits; a block without a language awaits nothing.
TEST(MarkdownConversion, CodeHighlightedLaterEqualsCodeHighlightedAtOnce) {
    // In document order the blocks are 0 at the top level, 1 in a list item, 2 in a quote and 3
    // without a language. The checks by index below rely on this order.
    const std::string source =
        "```json\n{\"a\": [1, true, null]}\n```\n\n- item\n\n  ```json\n\"s\"\n  ```\n\n"
        "> ```json\n> 2.5\n> ```\n\n```\nplain\n```\n";
    const auto theme = HighlightTheme::default_dark();
    auto at_once = parse_source(TextViewFormat::Markdown, source, {}, theme);
    auto later = parse_source(TextViewFormat::Markdown, source, {}, theme, {}, CodeHighlighting::Later);
    ASSERT_TRUE(at_once && later);

    // These point into the parsed trees and into done, which must stay alive and unchanged while
    // the pointers are used.
    std::vector<const CodeBlock*> expected, plain, coloured;
    // The lambda receives itself as self, since it cannot name itself in its own initializer, and
    // the written return type lets it call itself before its body ends. It visits a node before
    // its children, so index i means the same block in all three lists.
    const auto collect = [](const TextNode& node, std::vector<const CodeBlock*>& out, auto& self) -> void {
        if (const auto* code = node.get_if<CodeBlock>()) out.push_back(code);
        // At most one of the four pointers is set, as a node has one kind; for a leaf all are null
        // and the recursion stops.
        for (const auto* children :
             {node.get_if<TextNode::Root>() ? &node.get_if<TextNode::Root>()->children : nullptr,
              node.get_if<TextNode::List>() ? &node.get_if<TextNode::List>()->children : nullptr,
              node.get_if<TextNode::ListItem>() ? &node.get_if<TextNode::ListItem>()->children : nullptr,
              node.get_if<TextNode::Blockquote>() ? &node.get_if<TextNode::Blockquote>()->children : nullptr})
            if (children)
                for (const TextNode& child : *children) self(child, out, self);
    };
    collect(at_once->root, expected, collect);
    collect(later->root, plain, collect);
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(plain.size(), 4u);
    std::size_t awaiting = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Only a language makes a block wait, and until it is served its styles stay empty.
        EXPECT_EQ(plain[i]->awaiting_styles, plain[i]->lang.has_value()) << i;
        EXPECT_TRUE(plain[i]->styles.empty()) << i;
        awaiting += plain[i]->awaiting_styles ? 1 : 0;
    }
    EXPECT_TRUE(plain[0]->awaiting_styles && plain[1]->awaiting_styles);
    EXPECT_FALSE(plain[3]->awaiting_styles);

    // One result comes back for each waiting block, three here; the block without a language gets
    // none.
    const auto styles = highlight_code_blocks(later->root, *theme);
    ASSERT_EQ(styles.size(), awaiting);
    const TextNode done = with_code_styles(later->root, styles);
    collect(done, coloured, collect);
    ASSERT_EQ(coloured.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(coloured[i]->awaiting_styles) << i;
        EXPECT_EQ(coloured[i]->styles, expected[i]->styles) << i;
        // Highlights are compared by value, because the two trees come from separate parses. State
        // is compared as a handle, to show that the new tree refers to the same text object as the
        // one it was made from.
        EXPECT_EQ(*coloured[i]->highlights, *expected[i]->highlights) << i;
        EXPECT_EQ(coloured[i]->state, plain[i]->state) << "the text stays shared " << i;
    }
    EXPECT_FALSE(expected[0]->styles.empty());
    // Nothing waits any more in the finished tree, so a second pass finds no work.
    EXPECT_TRUE(highlight_code_blocks(done, *theme).empty());
}

TEST(MarkdownConversion, CodeBlocksAreHighlightedOnce) {
    auto parsed =
        parse_source(TextViewFormat::Markdown, "```json\n[1]\n```\n\n```\n[1]\n```", {}, HighlightTheme::default_dark());
    ASSERT_TRUE(parsed.has_value());
    const auto& children = parsed->root.get_if<TextNode::Root>()->children;
    const CodeBlock& json = *children[0].get_if<CodeBlock>();
    // The text [1] gives one style for each bracket and one for the number, which covers bytes 1
    // to 2. The second block has the same text but no language, and so no styles.
    ASSERT_EQ(json.styles.size(), 3u);
    EXPECT_EQ(json.styles[1].range, (ByteRange{1, 2}));
    EXPECT_EQ(json.styles[1].style.color, HighlightTheme::default_dark()->style_for("number")->color);
    EXPECT_TRUE(children[1].get_if<CodeBlock>()->styles.empty());
}

TEST(MarkdownConversion, HtmlFormat) {
    auto parsed = parse_source(TextViewFormat::Html, "<p>a</p>", {}, nullptr);
    ASSERT_TRUE(parsed.has_value());
    // The HTML result is the bare paragraph, whereas Markdown wraps even a single paragraph in a
    // root.
    EXPECT_EQ(describe(parsed->root), R"(p("a"[0-1 -]))");
}

TEST(ListItemMarker, Table) {
    struct Case {
        size_t index;
        bool ordered;
        size_t depth;
        std::string_view marker;
    };
    // The index counts from 0, so 99 shows as 100. Ordered lists use numbers at depth 0, capitals
    // at depth 1 and small letters below that. Letters start over after 26: index 26 gives A again
    // and 27 at depth 5 gives b.
    const Case cases[] = {
        {0, false, 0, "\u25AA "}, {3, false, 1, "\u2022 "}, {0, false, 2, "\u25E6 "}, {0, false, 3, "\u2023 "},
        {0, false, 7, "\u2043 "}, {0, true, 0, "1. "},      {99, true, 0, "100. "},   {1, true, 1, "B. "},
        {26, true, 1, "A. "},     {0, true, 2, "a. "},      {27, true, 5, "b. "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_item_marker(c.index, c.ordered, c.depth), c.marker) << c.index << " " << c.depth;
    }
}

}  // namespace
}  // namespace quenril

namespace quenril {
namespace {

// Random mixtures of Markdown and HTML fragments always convert, and every paragraph's span
// lies inside the source.
TEST(Conversion, RandomFragmentsConvert) {
    // The seed is fixed and the standard defines this generator's output, so each run builds the
    // same sources and a failure can be repeated.
    std::mt19937 rng(11);
    // Many pieces open something that may never be closed, such as a fence, a bracket, a table or
    // a comment. The last two are a two-byte character and a byte that is not valid UTF-8.
    const std::string_view pieces[] = {
        "# ",
        "> ",
        "- ",
        "1. ",
        "- [x] ",
        "*",
        "**",
        "~",
        "`",
        "```json\n",
        "```",
        "[",
        "](u)",
        "![",
        "[^1]",
        "[^1]: ",
        "|",
        "|:-:|",
        "---",
        "\n",
        "\n\n",
        "  ",
        "\t",
        "<b>",
        "</b>",
        "<br>",
        "<p>",
        "<table><tr><td>",
        "<img src=u width=5%>",
        "<!--",
        "-->",
        "&amp;",
        "\\",
        "text",
        "\xc3\xa9",
        "\xff",
    };
    for (int round = 0; round < 300; ++round) {
        std::string source;
        for (int i = 0; i < 40; ++i) source += pieces[rng() % std::size(pieces)];
        for (TextViewFormat format : {TextViewFormat::Markdown, TextViewFormat::Html}) {
            auto parsed = parse_source(format, source, {}, nullptr);
            ASSERT_TRUE(parsed.has_value()) << source;
            (void)parsed->root.selected_text();
            // An explicit stack walks the tree without recursion. Its pointers go into parsed,
            // which lives until the end of this pass.
            std::vector<const TextNode*> stack{&parsed->root};
            while (!stack.empty()) {
                const TextNode* node = stack.back();
                stack.pop_back();
                // A span is optional, so paragraphs without one are passed over. The check covers
                // paragraphs that are nodes of their own; those held inside headings and table
                // cells are not pushed.
                if (const auto* p = node->get_if<Paragraph>(); p && p->span) {
                    EXPECT_LE(p->span->start, p->span->end);
                    EXPECT_LE(p->span->end, source.size());
                }
                auto push_all = [&](const std::vector<TextNode>& children) {
                    for (const TextNode& child : children) stack.push_back(&child);
                };
                if (const auto* r = node->get_if<TextNode::Root>()) push_all(r->children);
                if (const auto* q = node->get_if<TextNode::Blockquote>()) push_all(q->children);
                if (const auto* l = node->get_if<TextNode::List>()) push_all(l->children);
                if (const auto* li = node->get_if<TextNode::ListItem>()) push_all(li->children);
            }
        }
    }
}

// Hostile nesting is cut off at a fixed depth instead of exhausting the stack.
TEST(Conversion, DeepNestingDoesNotCrash) {
    // Each > opens one more quote, so this asks for 100000 levels. The result only has to exist;
    // its shape is not compared.
    const size_t depth = 100000;
    std::string quotes(depth, '>');
    quotes += " deep";
    EXPECT_TRUE(parse_source(TextViewFormat::Markdown, quotes, {}, nullptr).has_value());
    std::string brackets = std::string(depth, '[') + "x" + std::string(depth, ']');
    EXPECT_TRUE(parse_source(TextViewFormat::Markdown, brackets, {}, nullptr).has_value());
    // The HTML parsing algorithm itself is quadratic in the nesting depth; a few thousand
    // levels are enough to pass the cut-off.
    std::string divs;
    for (size_t i = 0; i < 3000; ++i) divs += "<div><b>";
    EXPECT_TRUE(parse_source(TextViewFormat::Html, divs + "x", {}, nullptr).has_value());
    std::string list;
    // Item i is indented by 2 * i spaces, which places it inside the item before. The source grows
    // with the square of the count: 2000 items already take about 4 MB.
    for (size_t i = 0; i < 2000; ++i) list += std::string(i * 2, ' ') + "- item\n";
    EXPECT_TRUE(parse_source(TextViewFormat::Markdown, list, {}, nullptr).has_value());
}

}  // namespace
}  // namespace quenril
