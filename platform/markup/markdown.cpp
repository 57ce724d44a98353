/*
 * Parses GitHub-flavoured Markdown with cmark-gfm and copies its syntax tree into MdNode values
 * with byte positions in the source. parse_markdown attaches the extensions, feeds the text and
 * hands the finished tree to a Converter. That class walks the tree recursively down to
 * kMaxMarkupDepth, mapping each node's kind, fields and position and joining neighbouring text.
 * LineIndex turns the parser's line and column pairs into offsets, so the Converter must get the
 * same source text that was parsed.
 */
#include "platform/markup/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::markup {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
// Freeing a node frees everything below it, so only the root is ever held this way.
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// Byte offset of the start of every line, by the parser's own line ends (LF, CR LF, CR).
class LineIndex {
public:
    explicit LineIndex(std::string_view source) : size_(source.size()) {
        starts_.push_back(0);
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '\n') {
                starts_.push_back(i + 1);
            } else if (source[i] == '\r') {
                // Steps over the LF so that CR LF counts as one line end: "a\r\nb" has starts 0
                // and 3.
                if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
                starts_.push_back(i + 1);
            }
        }
    }

    // Offset of a 1-based line and a 1-based byte column; `column` 0 is the line's start.
    size_t offset(int line, int column) const {
        size_t index = std::min(static_cast<size_t>(line - 1), starts_.size() - 1);
        size_t at = starts_[index] + static_cast<size_t>(std::max(column - 1, 0));
        return std::min(at, size_);
    }

private:
    std::vector<size_t> starts_;
    size_t size_;
};

// Null becomes an empty view, because a string_view must not be built from a null pointer.
std::string_view type_string(cmark_node* node) {
    const char* name = cmark_node_get_type_string(node);
    return name ? std::string_view(name) : std::string_view();
}

std::string literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? std::string(text) : std::string();
}

// Makes a missing title and an empty one the same, so both end up as nullopt.
std::optional<std::string> non_empty(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

// Removes one line end at most: "a\n\n" becomes "a\n". The LF has to go first for the CR of a CR
// LF pair to be last.
void drop_final_line_end(std::string& text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
}

// Labels compare case-insensitively with white space collapsed; the identifier is that form.
std::string normalize_identifier(std::string_view label) {
    std::string out;
    bool space = false;
    for (char c : label) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // The space is only noted here and written before the next visible character, so
            // leading and trailing white space vanish: " Foo \t Bar " gives "foo bar".
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        // Folds ASCII letters only; other bytes, including those of UTF-8 sequences, pass
        // unchanged.
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return out;
}

// Flattens inline content for an image's alternative text: "a *b*" gives "a b". Nodes of other
// types add only what their children hold, so inline HTML adds nothing.
void append_plain_text(cmark_node* node, std::string& out) {
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE: out += literal(child); break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK: out.push_back('\n'); break;
            default: append_plain_text(child, out); break;
        }
    }
}

// Turns one parsed document into MdNode values. It keeps a view of the source, which must outlive
// it, and reads that text again only to recover footnote labels.
class Converter {
public:
    explicit Converter(std::string_view source) : source_(source), lines_(source) {}

    // Expects the root at depth 0. The switch fills the fields that belong to the node's type,
    // tables are handled after it, and the children come last.
    MdNode convert(cmark_node* node, size_t depth) {
        MdNode out;
        out.kind = kind_of(node);
        out.position = position_of(node);
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_LIST: out.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST; break;
            case CMARK_NODE_ITEM:
                // Only the list knows whether it is loose; every item of a loose list is spread.
                if (cmark_node* list = cmark_node_parent(node)) out.spread = !cmark_node_get_list_tight(list);
                // A task item has the same node type as a plain item and differs only in its type
                // string, so checked is set for task items alone.
                if (type_string(node) == "tasklist") {
                    out.checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
                }
                break;
            case CMARK_NODE_CODE_BLOCK: {
                out.value = literal(node);
                drop_final_line_end(out.value);
                std::string_view info = cmark_node_get_fence_info(node) ? cmark_node_get_fence_info(node) : "";
                // The language is the first word of the info string: "rust ignore" gives "rust".
                // With no blank, end is npos and the whole string is taken. An indented block has
                // no info, so lang is left alone.
                size_t end = info.find_first_of(" \t");
                if (!info.empty() && end != 0) out.lang = std::string(info.substr(0, end));
                break;
            }
            case CMARK_NODE_HTML_BLOCK:
                out.value = literal(node);
                drop_final_line_end(out.value);
                break;
            case CMARK_NODE_HEADING: out.depth = static_cast<uint8_t>(cmark_node_get_heading_level(node)); break;
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
            case CMARK_NODE_HTML_INLINE: out.value = literal(node); break;
            // Becomes text so that convert_children can join it to the words on either side.
            case CMARK_NODE_SOFTBREAK: out.value = "\n"; break;
            case CMARK_NODE_LINK:
                out.url = cmark_node_get_url(node) ? cmark_node_get_url(node) : "";
                out.title = non_empty(cmark_node_get_title(node));
                break;
            case CMARK_NODE_IMAGE: {
                out.url = cmark_node_get_url(node) ? cmark_node_get_url(node) : "";
                out.title = non_empty(cmark_node_get_title(node));
                std::string alt;
                append_plain_text(node, alt);
                out.alt = std::move(alt);
                // Returning here skips convert_children, which would otherwise add the same text
                // again as child nodes.
                return out;  // the alternative text is all that is kept of the children
            }
            case CMARK_NODE_FOOTNOTE_DEFINITION: {
                std::string label = literal(node);
                // Falls back to the source line when the node gives no label of its own.
                if (label.empty()) label = footnote_label(out.position);
                out.identifier = normalize_identifier(label);
                break;
            }
            case CMARK_NODE_FOOTNOTE_REFERENCE: out.identifier = normalize_identifier(literal(node)); break;
            default: break;
        }
        // Tables come from an extension and have no constant for the switch above, so they are
        // recognised by the kind that kind_of found by name.
        if (out.kind == MdKind::Table) {
            uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
            uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
            // A null alignment array leaves align empty instead of filling it with None.
            for (uint16_t i = 0; aligns && i < columns; ++i) {
                switch (aligns[i]) {
                    case 'l': out.align.push_back(MdAlign::Left); break;
                    case 'c': out.align.push_back(MdAlign::Center); break;
                    case 'r': out.align.push_back(MdAlign::Right); break;
                    default: out.align.push_back(MdAlign::None); break;
                }
            }
        }
        // A node at the limit is kept with its own fields but without children, which bounds the
        // recursion.
        if (depth < kMaxMarkupDepth) convert_children(node, out, depth + 1);
        return out;
    }

private:
    // Adjacent text and soft line breaks are one text node, as a soft break is part of the text.
    void convert_children(cmark_node* node, MdNode& out, size_t depth) {
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            MdNode converted = convert(child, depth);
            // "a\nb" arrives as text, soft break, text and leaves as one node with the value
            // "a\nb". A hard break has its own kind and so keeps the texts around it apart.
            if (converted.kind == MdKind::Text && !out.children.empty() && out.children.back().kind == MdKind::Text) {
                MdNode& previous = out.children.back();
                previous.value += converted.value;
                // Either part may lack a position. The joined node keeps its start and extends its
                // end; max stops a part that ends earlier from shrinking the range. If only the
                // new part has a position, that one is used.
                if (previous.position && converted.position) {
                    previous.position->end = std::max(previous.position->end, converted.position->end);
                } else if (converted.position) {
                    previous.position = converted.position;
                }
                continue;
            }
            out.children.push_back(std::move(converted));
        }
    }

    MdKind kind_of(cmark_node* node) const {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_DOCUMENT: return MdKind::Root;
            case CMARK_NODE_BLOCK_QUOTE: return MdKind::Blockquote;
            case CMARK_NODE_LIST: return MdKind::List;
            case CMARK_NODE_ITEM: return MdKind::ListItem;
            case CMARK_NODE_CODE_BLOCK: return MdKind::Code;
            case CMARK_NODE_HTML_BLOCK:
            case CMARK_NODE_HTML_INLINE: return MdKind::Html;
            case CMARK_NODE_PARAGRAPH: return MdKind::Paragraph;
            case CMARK_NODE_HEADING: return MdKind::Heading;
            case CMARK_NODE_THEMATIC_BREAK: return MdKind::ThematicBreak;
            case CMARK_NODE_FOOTNOTE_DEFINITION: return MdKind::FootnoteDefinition;
            case CMARK_NODE_TEXT:
            case CMARK_NODE_SOFTBREAK: return MdKind::Text;
            case CMARK_NODE_LINEBREAK: return MdKind::Break;
            case CMARK_NODE_CODE: return MdKind::InlineCode;
            case CMARK_NODE_EMPH: return MdKind::Emphasis;
            case CMARK_NODE_STRONG: return MdKind::Strong;
            case CMARK_NODE_LINK: return MdKind::Link;
            case CMARK_NODE_IMAGE: return MdKind::Image;
            case CMARK_NODE_FOOTNOTE_REFERENCE: return MdKind::FootnoteReference;
            default: break;
        }
        // Extension node types get their numbers when they are registered, so they cannot be case
        // labels and are told apart by name.
        std::string_view name = type_string(node);
        if (name == "table") return MdKind::Table;
        if (name == "table_row" || name == "table_header") return MdKind::TableRow;
        if (name == "table_cell") return MdKind::TableCell;
        if (name == "strikethrough") return MdKind::Delete;
        if (name == "tasklist") return MdKind::ListItem;
        return MdKind::Root;
    }

    std::optional<MdPosition> position_of(cmark_node* node) const {
        int start_line = cmark_node_get_start_line(node);
        int end_line = cmark_node_get_end_line(node);
        // Lines count from 1, so zero or less means the parser recorded no place for this node.
        if (start_line <= 0 || end_line <= 0) return std::nullopt;
        size_t start = lines_.offset(start_line, cmark_node_get_start_column(node));
        // The parser's end column is inclusive.
        size_t end = lines_.offset(end_line, cmark_node_get_end_column(node) + 1);
        // The range is half-open: "abc" with columns 1 to 3 gives offsets 0 and 3, the second from
        // column 4. max keeps the end from falling before the start, so the length is never
        // negative.
        return MdPosition{start, std::max(start, end)};
    }

    // The parser keeps a footnote definition's label to itself, and its position starts at the
    // content; the label is read from the source line, where "[^label]:" precedes the content.
    std::string footnote_label(const std::optional<MdPosition>& position) const {
        if (!position) return {};
        // Looks only at the text before the content, on the line where the content starts. For
        // "[^Note]: text" the content starts at 9, so before is "[^Note]: ".
        std::string_view before = source_.substr(0, position->start);
        size_t line_start = before.find_last_of("\r\n");
        before = before.substr(line_start == std::string_view::npos ? 0 : line_start + 1);
        size_t open = before.rfind("[^");
        if (open == std::string_view::npos) return {};
        size_t close = before.find("]:", open);
        if (close == std::string_view::npos) return {};
        // Skips the two characters of "[^": with open 0 and close 6, this takes 4 characters from
        // 2, "Note".
        return std::string(before.substr(open + 2, close - open - 2));
    }

    std::string_view source_;
    LineIndex lines_;
};

void attach_extensions(cmark_parser* parser) {
    static std::once_flag registered;
    // Registration changes state shared by the whole process, so it runs once even with parsers on
    // several threads, and before the lookups below.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        // An extension that is not found is skipped, and its syntax then stays ordinary text.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, extension);
        }
    }
}

}  // namespace

tl::expected<MdNode, std::string> parse_markdown(std::string_view source) {
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8));
    if (!parser) return tl::unexpected(std::string("out of memory"));
    // Has to come before the feed, because extensions take part while blocks are being read.
    attach_extensions(parser.get());
    cmark_parser_feed(parser.get(), source.data(), source.size());
    // The finished tree belongs to the caller and not to the parser, so it needs its own deleter.
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document) return tl::unexpected(std::string("out of memory"));
    // The converter is a temporary that lives until the whole tree has been copied, while document
    // is still held.
    return Converter(source).convert(document.get(), 0);
}

}  // namespace platform::markup
