/*
 * Turns a parsed HTML tree into text nodes by two recursive walks. The block walk returns at most
 * one node per element and leaves loose inline content in the caller's `pending` paragraph;
 * branches that produce a block flush that paragraph before adding their own content, so earlier
 * text stays ahead of it. The inline walk appends runs to a paragraph and also returns their text
 * and marks, which an enclosing element needs to build its own run. It never goes back to the
 * block walk, so a block inside a heading or table cell becomes a run.
 */
#include "quenril/src/text/format/html.hpp"

#include "platform/expected/try.hpp"
#include "platform/text/ascii.hpp"
#include "quenril/src/text/format/html5minify.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quenril {

namespace {

using platform::markup::HtmlAttribute;
using platform::markup::HtmlKind;
using platform::markup::HtmlNode;

// Several of these names have a branch of their own in `html_node_to_block`, which is tried first;
// the list decides only for the rest, such as `div`, `p` and `section`.
constexpr std::array<std::string_view, 35> kBlockElements = {
    "html",   "body", "head", "address",  "article",    "aside",  "blockquote", "details", "summary",
    "dialog", "div",  "dl",   "fieldset", "figcaption", "figure", "footer",     "form",    "h1",
    "h2",     "h3",   "h4",   "h5",       "h6",         "header", "hr",         "main",    "nav",
    "ol",     "p",    "pre",  "section",  "table",      "ul",     "style",      "script",
};

bool is_block_element(std::string_view name) {
    return std::find(kBlockElements.begin(), kBlockElements.end(), name) != kBlockElements.end();
}

// A paragraph without content gives no node, so callers can flush at each boundary without
// checking.
void flush_pending_paragraph(std::vector<TextNode>& nodes, Paragraph& pending) {
    if (pending.has_content()) nodes.emplace_back(pending.take());
}

// `node` alone, or a root of the flushed content followed by it.
TextNode after_flushed(std::vector<TextNode> flushed, TextNode node) {
    // The block walk can return only one node, so text waiting before a block has to be wrapped
    // together with it: `a<br>` in a `div` gives a root of the paragraph "a" and the break.
    if (flushed.empty()) return node;
    flushed.push_back(std::move(node));
    return TextNode::Root{std::move(flushed)};
}

// The result is a view into the argument's characters and must not outlive them.
std::string_view trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<float> parse_number(std::string_view text) {
    // `std::from_chars` does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "12em" is refused; "inf" and "nan" do parse and are
    // refused by the finiteness test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<platform::ui::Length> parse_length(std::string_view text) {
    if (!text.empty() && text.back() == '%') {
        while (!text.empty() && text.back() == '%') text.remove_suffix(1);
        // A bare "%" is empty by now and fails to parse. Otherwise the percentage becomes a
        // fraction: "50%" gives 50 / 100 = 0.5.
        auto percent = parse_number(text);
        if (!percent) return std::nullopt;
        return platform::ui::relative(*percent / 100.0f);
    }
    while (text.ends_with("px")) text.remove_suffix(2);
    auto pixels = parse_number(text);
    if (!pixels) return std::nullopt;
    return platform::ui::Length(platform::ui::px(*pixels));
}

// The caller passes the source because it has already checked that there is one; an image without
// it is not built.
ImageNode image_of(const HtmlNode& element, std::string source) {
    ImageNode image;
    image.url = std::move(source);
    image.alt = html_attribute(element.attributes, "alt");
    image.title = html_attribute(element.attributes, "title");
    image.width = html_image_width(element.attributes);
    return image;
}

// Gives only the mark of the element itself, since the marks of nested elements come from their
// own visits. Elements such as `span` have none and pass on just their text. A link without an
// `href` still gets a mark, with an empty address.
std::optional<TextMark> own_mark(const HtmlNode& element) {
    const std::string& name = element.name;
    TextMark mark;
    if (name == "a") {
        mark.link = LinkMark{html_attribute(element.attributes, "href").value_or(""), std::nullopt,
                             html_attribute(element.attributes, "title")};
    } else if (name == "b" || name == "strong") {
        mark.bold = true;
    } else if (name == "i" || name == "em") {
        mark.italic = true;
    } else if (name == "s" || name == "del") {
        mark.strikethrough = true;
    } else if (name == "code") {
        mark.code = true;
    } else {
        return std::nullopt;
    }
    return mark;
}

}  // namespace

tl::expected<TextNode, std::string> parse_html(std::string_view source) {
    std::string minified;
    auto first = platform::markup::parse_html_document(source);
    if (first) {
        minify(minified, *first);
    } else {
        // When the first parse fails, the source goes unminified to the second, which then decides
        // whether the caller gets an error.
        minified.assign(source);
    }
    ORVANE_TRY_BIND(const auto document, platform::markup::parse_html_document(minified));
    Paragraph pending;
    // The document branch flushes after each of its children, so no text is left waiting in
    // `pending` here.
    std::optional<TextNode> root = html_node_to_block(document, pending);
    return std::move(root).value_or(TextNode{}).compact();
}

// Flushing after each child makes every loose inline child a paragraph of its own, whereas the
// generic block branch below lets neighbouring ones share a paragraph.
std::vector<TextNode> html_children_to_blocks(const HtmlNode& node, Paragraph& pending) {
    std::vector<TextNode> nodes;
    flush_pending_paragraph(nodes, pending);
    for (const HtmlNode& child : node.children) {
        if (std::optional<TextNode> block = html_node_to_block(child, pending)) nodes.push_back(std::move(*block));
        flush_pending_paragraph(nodes, pending);
    }
    return nodes;
}

std::optional<TextNode> html_node_to_block(const HtmlNode& node, Paragraph& pending) {
    switch (node.kind) {
        case HtmlKind::Document: return TextNode::Root{html_children_to_blocks(node, pending)};
        case HtmlKind::Text:
            // Text gives no node at this point; it appears once a following block or an enclosing
            // element flushes `pending`.
            if (!node.text.empty()) pending.push_str(node.text);
            return std::nullopt;
        case HtmlKind::Element: break;
        case HtmlKind::Doctype:
        case HtmlKind::Comment:
        case HtmlKind::ProcessingInstruction: return std::nullopt;
    }

    const std::string& name = node.name;
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        std::vector<TextNode> flushed;
        flush_pending_paragraph(flushed, pending);
        Paragraph paragraph;
        for (const HtmlNode& child : node.children) html_node_to_inline(paragraph, child);
        // The digit is the level: for "h3", '3' - '0' = 3.
        return after_flushed(std::move(flushed), TextNode::Heading{static_cast<uint8_t>(name[1] - '0'), std::move(paragraph)});
    }
    if (name == "li") {
        std::vector<TextNode> children;
        flush_pending_paragraph(children, pending);
        for (const HtmlNode& child : node.children) {
            // Each child gets a fresh paragraph, so that its inline content can be checked for
            // text and then joined to the right neighbour.
            Paragraph loose;
            if (std::optional<TextNode> block = html_node_to_block(child, loose)) children.push_back(std::move(*block));
            bool has_text = std::any_of(loose.children.begin(), loose.children.end(),
                                        [](const InlineNode& run) { return !run.text.empty(); });
            if (!has_text) continue;
            // Inline children in a row form one paragraph: `one <b>two</b> three` starts it with
            // "one " and appends the other two. Text after a `<p>` starts a new one, because that
            // element comes back as a root and not as a paragraph.
            if (!children.empty() && children.back().is<Paragraph>()) {
                children.back().get_if<Paragraph>()->append(std::move(loose));
            } else {
                children.emplace_back(std::move(loose));
            }
        }
        return TextNode::ListItem{std::move(children), false, std::nullopt};
    }
    if (name == "ol" || name == "ul") return TextNode::List{html_children_to_blocks(node, pending), name == "ol"};
    if (name == "blockquote") return TextNode::Blockquote{html_children_to_blocks(node, pending)};
    if (name == "br") {
        std::vector<TextNode> flushed;
        flush_pending_paragraph(flushed, pending);
        return after_flushed(std::move(flushed), TextNode::Break{});
    }
    if (name == "img") {
        std::optional<std::string> source = html_attribute(node.attributes, "src");
        // Returning before the flush keeps the text around an image without a source in one
        // paragraph.
        if (!source) return std::nullopt;
        std::vector<TextNode> flushed;
        flush_pending_paragraph(flushed, pending);
        Paragraph paragraph;
        paragraph.push_image(image_of(node, std::move(*source)));
        return after_flushed(std::move(flushed), std::move(paragraph));
    }
    if (name == "table") {
        std::vector<TextNode> flushed;
        flush_pending_paragraph(flushed, pending);
        Table table;
        for (const HtmlNode& child : node.children) {
            if (child.is_element("thead") || child.is_element("tbody")) {
                for (const HtmlNode& row : child.children) html_table_row(table.rows, row);
            } else {
                // Any other child is tried as a row itself, which suits a `tr` directly under the
                // table; text has no cells and adds nothing.
                html_table_row(table.rows, child);
            }
        }
        return after_flushed(std::move(flushed), std::move(table));
    }
    // Must come before the block test, which lists both names and would turn their source text
    // into paragraphs.
    if (name == "style" || name == "script") return std::nullopt;
    if (is_block_element(name)) {
        std::vector<TextNode> nodes;
        flush_pending_paragraph(nodes, pending);
        // `pending` is shared by the children, so inline neighbours gather in it until a block or
        // the end flushes it. In `<div>a<b>b</b><h2>c</h2></div>` the heading returns a root of
        // the paragraph "ab" and itself.
        for (const HtmlNode& child : node.children) {
            if (std::optional<TextNode> block = html_node_to_block(child, pending)) nodes.push_back(std::move(*block));
        }
        flush_pending_paragraph(nodes, pending);
        // An element that yielded nothing leaves no empty root behind. An `hr` has no content
        // either, so its only effect is to end the paragraph before it.
        if (nodes.empty()) return std::nullopt;
        return TextNode::Root{std::move(nodes)};
    }
    html_node_to_inline(pending, node);
    return std::nullopt;
}

// The returned marks count from the start of this node's own text; the caller shifts them to its
// own.
InlineContent html_node_to_inline(Paragraph& paragraph, const HtmlNode& node) {
    if (node.kind == HtmlKind::Text) {
        paragraph.push_str(node.text);
        return {node.text, {}};
    }
    if (node.kind != HtmlKind::Element) return {};
    if (node.name == "img") {
        if (std::optional<std::string> source = html_attribute(node.attributes, "src")) {
            paragraph.push_image(image_of(node, std::move(*source)));
        }
        return {};
    }

    InlineContent content;
    auto& [text, marks] = content;
    // Takes the runs the children write, which are dropped; this element's single run is built
    // from their returned text and marks.
    Paragraph scratch;
    for (const HtmlNode& child : node.children) {
        auto [child_text, child_marks] = html_node_to_inline(scratch, child);
        // Must be read before the child's text is added. In `<b>a<i>bc</i></b>` the italic range 0
        // to 2 is shifted by 1 to 1 to 3, and bold then covers 0 to 3.
        size_t offset = text.size();
        for (auto& [range, mark] : child_marks) {
            marks.push_back({{range.start + offset, range.end + offset}, std::move(mark)});
        }
        text += child_text;
    }
    if (std::optional<TextMark> mark = own_mark(node)) marks.push_back({{0, text.size()}, std::move(*mark)});
    // Text and marks are not moved from, because `content` is still returned to the parent.
    paragraph.children.push_back(InlineNode(text).with_marks(marks));
    return content;
}

void html_table_row(std::vector<TableRow>& rows, const HtmlNode& node) {
    TableRow row;
    for (const HtmlNode& cell : node.children) {
        if (!(cell.is_element("td") || cell.is_element("th")) || cell.children.empty()) continue;
        Paragraph paragraph;
        for (const HtmlNode& child : cell.children) html_node_to_inline(paragraph, child);
        row.cells.push_back(TableCell{std::move(paragraph)});
    }
    // A node without cells, such as text between two rows, adds no row.
    if (!row.cells.empty()) rows.push_back(std::move(row));
}

// The first attribute of that name wins. No value means the attribute is absent; one present but
// blank gives an empty string.
std::optional<std::string> html_attribute(const std::vector<HtmlAttribute>& attributes, std::string_view name) {
    for (const HtmlAttribute& attribute : attributes) {
        if (attribute.name == name) return attribute.value;
    }
    return std::nullopt;
}

std::optional<platform::ui::Length> html_image_width(const std::vector<HtmlAttribute>& attributes) {
    if (std::optional<std::string> width = html_attribute(attributes, "width")) {
        // A width attribute that does not parse falls through to the style.
        if (auto length = parse_length(*width)) return length;
    }
    std::optional<std::string> style = html_attribute(attributes, "style");
    if (!style) return std::nullopt;
    // The last width declaration wins, even if it does not parse: "width:10px;width:50%" gives 0.5
    // of the available width.
    std::optional<std::string> declared;
    std::string_view rest = *style;
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view declaration = rest.substr(0, end);
        // `rest` moves on before the colon test, so skipping a malformed piece cannot loop
        // forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string property = platform::text::ascii_lower(trim(declaration.substr(0, colon)));
        // The whole property name must match, so "max-width" is not taken.
        if (property == "width") declared = std::string(trim(declaration.substr(colon + 1)));
    }
    if (!declared) return std::nullopt;
    return parse_length(*declared);
}

}  // namespace quenril
