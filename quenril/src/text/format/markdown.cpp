/*
 * Converts a parsed markdown tree into the text view's node tree by two functions that recurse
 * side by side. The block function handles containers by converting their children, and hands the
 * content of paragraphs, headings and table cells to the inline function, which appends runs to a
 * Paragraph it is given. The inline function also returns plain text, so an enclosing emphasis or
 * link can build on what its children said. The NodeContext is passed down the whole block
 * recursion and gathers link definitions on the way; a null theme pointer yields code blocks
 * without highlighting.
 */
#include "quenril/src/text/format/markdown.hpp"

#include "platform/expected/try.hpp"
#include "quenril/src/text/format/html.hpp"

#include <fmt/format.h>

namespace quenril {

namespace {

using platform::markup::MdAlign;
using platform::markup::MdKind;
using platform::markup::MdNode;

// The length is read before the move empties `text`. It counts bytes, so "[1]: " gets one mark
// over {0, 5}.
InlineNode run_with(std::string text, TextMark mark) {
    size_t length = text.size();
    return InlineNode(std::move(text)).with_marks({{{0, length}, std::move(mark)}});
}

// Gives exactly one block per child, in source order. The children are taken by value so that
// their strings can be moved on into the blocks.
std::vector<TextNode> blocks_of(std::vector<MdNode> children, NodeContext& context, const HighlightTheme* theme) {
    std::vector<TextNode> out;
    out.reserve(children.size());
    for (MdNode& child : children) out.push_back(markdown_node_to_block(std::move(child), context, theme));
    return out;
}

Paragraph paragraph_of(const MdNode& node) {
    Paragraph paragraph;
    for (const MdNode& child : node.children) markdown_node_to_inline(paragraph, child);
    return paragraph;
}

// The runs land in `scratch`, not in the caller's paragraph. The caller decides what to do with
// them: emphasis drops them and keeps only the returned text, a link marks them and passes them
// on.
std::string plain_text_into(Paragraph& scratch, const MdNode& node) {
    std::string text;
    for (const MdNode& child : node.children) text += markdown_node_to_inline(scratch, child);
    return text;
}

// A column without an alignment is treated as left aligned.
ColumnAlign column_align(MdAlign align) {
    switch (align) {
        case MdAlign::Center: return ColumnAlign::Center;
        case MdAlign::Right: return ColumnAlign::Right;
        case MdAlign::Left:
        case MdAlign::None: break;
    }
    return ColumnAlign::Left;
}

}  // namespace

tl::expected<TextNode, std::string> parse_markdown(std::string_view source, NodeContext& context, const HighlightTheme& theme) {
    return parse_markdown(source, context, &theme);
}

tl::expected<TextNode, std::string> parse_markdown(std::string_view source, NodeContext& context, const HighlightTheme* theme) {
    ORVANE_TRY_BIND(MdNode tree, platform::markup::parse_markdown(source));
    return markdown_node_to_block(std::move(tree), context, theme);
}

TextNode markdown_node_to_block(MdNode node, NodeContext& context, const HighlightTheme& theme) {
    return markdown_node_to_block(std::move(node), context, &theme);
}

TextNode markdown_node_to_block(MdNode node, NodeContext& context, const HighlightTheme* theme) {
    switch (node.kind) {
        case MdKind::Root: return TextNode::Root{blocks_of(std::move(node.children), context, theme)};
        case MdKind::Blockquote: return TextNode::Blockquote{blocks_of(std::move(node.children), context, theme)};
        case MdKind::List: return TextNode::List{blocks_of(std::move(node.children), context, theme), node.ordered};
        case MdKind::ListItem:
            return TextNode::ListItem{blocks_of(std::move(node.children), context, theme), node.spread, node.checked};
        case MdKind::Paragraph: return paragraph_of(node);
        case MdKind::Heading: return TextNode::Heading{node.depth, paragraph_of(node)};
        case MdKind::Code: {
            // Only the chosen branch of the conditional runs, so `value` and `lang` are moved from
            // once.
            CodeBlock code = theme == nullptr ? CodeBlock(std::move(node.value), std::move(node.lang))
                                              : CodeBlock(std::move(node.value), std::move(node.lang), *theme);
            if (node.position) code.span = Span{node.position->start, node.position->end};
            return code;
        }
        case MdKind::ThematicBreak: return TextNode::Divider{};
        case MdKind::Table: {
            Table table;
            for (const MdNode& row : node.children) {
                // Children of other kinds are skipped, here and among the cells, so rows hold
                // nothing but cells.
                if (row.kind != MdKind::TableRow) continue;
                TableRow table_row;
                for (const MdNode& cell : row.children) {
                    if (cell.kind == MdKind::TableCell) table_row.cells.push_back(TableCell{paragraph_of(cell)});
                }
                table.rows.push_back(std::move(table_row));
            }
            // Alignments are stored once per column beside the rows, not in the cells; a cell
            // finds its own by its column index.
            for (MdAlign align : node.align) table.column_aligns.push_back(column_align(align));
            return table;
        }
        case MdKind::Html: {
            auto html = parse_html(node.value);
            // Markup that does not parse is shown as its raw source.
            if (html) return std::move(*html);
            return Paragraph::from_text(std::move(node.value));
        }
        case MdKind::Definition:
            // Must come before the return below, which moves the same strings out of the node. The
            // context receives copies under the identifier that a link reference carries.
            context.add_definition(node.identifier, LinkMark{node.url, node.identifier, node.title});
            return TextNode::Definition{std::move(node.identifier), std::move(node.url), std::move(node.title)};
        case MdKind::FootnoteDefinition: {
            Paragraph paragraph;
            // The label becomes an italic run at the head of the same paragraph that takes the
            // content, so the footnote reads as "[1]: text" in one block.
            paragraph.children.push_back(run_with(fmt::format("[{}]: ", node.identifier), TextMark{.italic = true}));
            for (const MdNode& child : node.children) markdown_node_to_inline(paragraph, child);
            return paragraph;
        }
        // A placeholder block keeps the one-to-one match between children and blocks.
        default: return TextNode::Unsupported{};
    }
}

std::string markdown_node_to_inline(Paragraph& paragraph, const MdNode& node) {
    if (node.position) paragraph.span = Span{node.position->start, node.position->end};
    switch (node.kind) {
        case MdKind::Text: paragraph.push_str(node.value); return node.value;
        case MdKind::InlineCode: paragraph.children.push_back(run_with(node.value, TextMark{.code = true})); return node.value;
        case MdKind::Emphasis:
        case MdKind::Strong:
        case MdKind::Delete: {
            // The children's own runs are discarded with the scratch paragraph and only their text
            // survives, under this node's single mark. For example, strong text holding "see " and
            // inline code "x" becomes one bold run "see x" without a code mark.
            Paragraph scratch;
            std::string text = plain_text_into(scratch, node);
            TextMark mark;
            mark.italic = node.kind == MdKind::Emphasis;
            mark.bold = node.kind == MdKind::Strong;
            mark.strikethrough = node.kind == MdKind::Delete;
            paragraph.children.push_back(run_with(text, std::move(mark)));
            return text;
        }
        case MdKind::Link: {
            Paragraph scratch;
            std::string text = plain_text_into(scratch, node);
            LinkMark link{node.url, std::nullopt, node.title};
            // The children's runs are kept, and each gains a link mark over its full length. A
            // link around "a " and a strong "b" gives two runs, marked {0, 2} and {0, 1}, the
            // second still bold. An image carries the link itself, because a mark applies to a
            // range of text.
            for (InlineNode& run : scratch.children) {
                run.marks.push_back({{0, run.text.size()}, TextMark{.link = link}});
                if (run.image) run.image->link = link;
            }
            paragraph.append(std::move(scratch));
            return text;
        }
        case MdKind::LinkReference: {
            Paragraph scratch;
            std::string text = plain_text_into(scratch, node);
            // The url stays empty: a definition may stand further down in the source than its
            // reference. The identifier is what ties this run to the entry that the Definition
            // case adds to the context.
            paragraph.children.push_back(run_with(std::move(text), TextMark{.link = LinkMark{"", node.identifier, node.label}}));
            return {};
        }
        case MdKind::Image:
            paragraph.push_image(ImageNode{node.url, std::nullopt, node.title, node.alt, std::nullopt});
            return {};
        case MdKind::FootnoteReference:
            paragraph.children.push_back(run_with(fmt::format("[{}]", node.identifier), TextMark{.italic = true}));
            return {};
        case MdKind::Html: {
            auto html = parse_html(node.value);
            if (!html) return node.value;
            // Of inline markup that parses, only a line break leaves something in the paragraph,
            // as a run of its own.
            if (html->is<TextNode::Break>()) paragraph.children.emplace_back("\n");
            return {};
        }
        // Reached when a paragraph sits inside inline content, as in a footnote definition. Its
        // runs go straight into the caller's paragraph, with no block of their own.
        case MdKind::Paragraph: {
            std::string text;
            for (const MdNode& child : node.children) text += markdown_node_to_inline(paragraph, child);
            return text;
        }
        default: return {};
    }
}

}  // namespace quenril
