// A short text form of documents for the conversion tables:
//   root(p("a " "b"[0-1 b]) h2("t") ul(li(p("x"))) code[json]("{}") br hr)
// A run is its quoted text and its marks as [start-end flags]: b bold, i italic, s strikethrough,
// c code, - none, link(url|identifier|title). Images: img(url alt=.. title=.. w=.. link=..).
#pragma once

#include "quenril/src/text/node.hpp"

#include <fmt/format.h>

#include <string>

namespace quenril::test {

// The flags come in a fixed order whatever the mark, so bold code over 0 to 3 reads [0-3 bc]. A
// missing identifier or title prints as nothing, which makes link(u||) the text of a link that has
// only a url.
inline std::string describe_mark(const MarkedRange& marked) {
    const auto& [range, mark] = marked;
    std::string flags;
    if (mark.bold) flags += "b";
    if (mark.italic) flags += "i";
    if (mark.strikethrough) flags += "s";
    if (mark.code) flags += "c";
    if (mark.link) {
        flags += fmt::format("link({}|{}|{})", mark.link->url, mark.link->identifier.value_or(""), mark.link->title.value_or(""));
    }
    // Without this a range that carries no style would print nothing after its numbers; plain text
    // reads [0-2 -] instead.
    if (flags.empty()) flags = "-";
    return fmt::format("[{}-{} {}]", range.start, range.end, flags);
}

// An image takes precedence: when a run has one, its text and marks are not printed.
inline std::string describe_run(const InlineNode& run) {
    if (run.image) {
        const ImageNode& image = *run.image;
        std::string out = "img(" + image.url;
        if (image.alt) out += " alt=" + *image.alt;
        if (image.title) out += " title=" + *image.title;
        // The suffix tells the two kinds of length apart: a width of 50% is held as the fraction
        // 0.5 and reads w=0.5fr, while 120px reads w=120px.
        if (image.width) {
            out += fmt::format(" w={}{}", image.width->value, image.width->is_fraction() ? "fr" : "px");
        }
        if (image.link) out += " link=" + image.link->url;
        return out + ")";
    }
    // The text is not escaped, so a line feed or quote inside it appears as it is, and expected
    // strings must hold the same character. Marks keep their stored order, which makes that order
    // part of what a test compares.
    std::string out = "\"" + run.text + "\"";
    for (const MarkedRange& mark : run.marks) out += describe_mark(mark);
    return out;
}

inline std::string describe_paragraph(const Paragraph& paragraph) {
    std::string out;
    for (const InlineNode& run : paragraph.children) {
        if (!out.empty()) out += " ";
        out += describe_run(run);
    }
    return out;
}

// Declared ahead because describe_children and describe call each other.
std::string describe(const TextNode& node);

// Testing for empty output is enough to place the separators, as describe gives at least a few
// characters for whatever node it gets.
inline std::string describe_children(const std::vector<TextNode>& children) {
    std::string out;
    for (const TextNode& child : children) {
        if (!out.empty()) out += " ";
        out += describe(child);
    }
    return out;
}

inline std::string describe(const TextNode& node) {
    if (const auto* root = node.get_if<TextNode::Root>()) return "root(" + describe_children(root->children) + ")";
    if (const auto* p = node.get_if<Paragraph>()) return "p(" + describe_paragraph(*p) + ")";
    if (const auto* h = node.get_if<TextNode::Heading>()) {
        return fmt::format("h{}({})", h->level, describe_paragraph(h->paragraph));
    }
    if (const auto* q = node.get_if<TextNode::Blockquote>()) return "quote(" + describe_children(q->children) + ")";
    if (const auto* l = node.get_if<TextNode::List>()) {
        return (l->ordered ? "ol(" : "ul(") + describe_children(l->children) + ")";
    }
    // The star for a spread item comes before the box, as in li*[x](...). An item whose checked
    // has no value gets no box, which differs from an unchecked one, [ ].
    if (const auto* li = node.get_if<TextNode::ListItem>()) {
        std::string tags;
        if (li->spread) tags += "*";
        if (li->checked) tags += *li->checked ? "[x]" : "[ ]";
        return "li" + tags + "(" + describe_children(li->children) + ")";
    }
    if (const auto* code = node.get_if<CodeBlock>()) {
        return fmt::format("code[{}](\"{}\")", code->lang.value_or(""), code->code());
    }
    if (const auto* table = node.get_if<Table>()) {
        std::string aligns;
        // One letter for each column; whatever is neither Left nor Center prints as R.
        for (ColumnAlign align : table->column_aligns) {
            aligns += align == ColumnAlign::Left ? "L" : align == ColumnAlign::Center ? "C" : "R";
        }
        std::string rows;
        for (const TableRow& row : table->rows) {
            std::string cells;
            for (const TableCell& cell : row.cells) {
                // The bar is added only once the row has some text, so empty cells at its start
                // leave no trace: an empty cell followed by x reads row("x").
                if (!cells.empty()) cells += " | ";
                cells += describe_paragraph(cell.paragraph);
            }
            rows += (rows.empty() ? "" : " ") + ("row(" + cells + ")");
        }
        return "table[" + aligns + "](" + rows + ")";
    }
    if (node.is<TextNode::Break>()) return "br";
    if (node.is<TextNode::Divider>()) return "hr";
    if (const auto* d = node.get_if<TextNode::Definition>()) {
        // The space before the title stays when there is no title, so such a definition reads
        // def(r=u ).
        return fmt::format("def({}={} {})", d->identifier, d->url, d->title.value_or(""));
    }
    return "unsupported";
}

}  // namespace quenril::test
