/*
 * Writes a parsed HTML tree back as shorter markup: comments, doctypes and processing instructions
 * go, whitespace collapses, and tags that a parser can supply again are left out. The walk is
 * depth first in document order, which matters because a flag carries trailing whitespace from one
 * text to the next. On the way down each child gets a `Context` linked to its parent's, and the
 * trimming and tag decisions look up its neighbours there.
 */
#include "quenril/src/text/format/html5minify.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace quenril {

namespace {

using platform::markup::HtmlKind;
using platform::markup::HtmlNode;

template <size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 17> kVoid = {
    "area",   "base", "br",       "col",  "command", "embed",  "hr",    "img", "input",
    "keygen", "link", "menuitem", "meta", "param",   "source", "track", "wbr",
};

// The end tags of these go whatever follows, while `p` needs a look at the next sibling.
constexpr std::array<std::string_view, 14> kOptionalEnd = {
    "dd", "dt", "li", "td", "th", "tr", "tbody", "tfoot", "thead", "option", "colgroup", "frame", "isindex", "basefont",
};

constexpr std::array<std::string_view, 25> kClosesParagraph = {
    "p",   "dl",   "h1",   "h2",    "h3",    "h4",     "h5",     "h6",      "hr",      "ol",      "ul",       "div",        "nav",
    "pre", "form", "menu", "aside", "table", "footer", "header", "address", "article", "section", "fieldset", "blockquote",
};

// Steers whitespace only, and is not the block list of the HTML reader: `br`, `li` and `td` count
// here.
constexpr std::array<std::string_view, 46> kBlock = {
    "p",       "br",      "dd",      "dl",       "dt",         "h1",         "h2",     "h3",     "h4",     "h5",
    "h6",      "hr",      "li",      "ol",       "td",         "th",         "tr",     "ul",     "div",    "nav",
    "pre",     "body",    "form",    "head",     "html",       "link",       "main",   "meta",   "aside",  "table",
    "title",   "dialog",  "figure",  "footer",   "header",     "hgroup",     "option", "script", "source", "address",
    "article", "details", "section", "fieldset", "blockquote", "figcaption",
};

bool is_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_block(const HtmlNode& node) { return node.kind == HtmlKind::Element && contains(kBlock, node.name); }

bool is_element(const HtmlNode& node, std::string_view name) { return node.kind == HtmlKind::Element && node.name == name; }

// Empty text counts as whitespace too.
bool is_whitespace_text(const HtmlNode& node) {
    return node.kind == HtmlKind::Text && std::all_of(node.text.begin(), node.text.end(), is_whitespace);
}

bool starts_with_whitespace(const HtmlNode& node) {
    return node.kind == HtmlKind::Text && !node.text.empty() && is_whitespace(node.text.front());
}

// The first node that is neither a comment nor whitespace-only text.
const HtmlNode* first_significant(std::span<const HtmlNode> nodes) {
    for (const HtmlNode& node : nodes) {
        if (node.kind != HtmlKind::Comment && !is_whitespace_text(node)) return &node;
    }
    return nullptr;
}

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty() && is_whitespace(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_whitespace(text.back())) text.remove_suffix(1);
    return text;
}

// Lives on the stack of `Minifier::children` and points into the tree, so it is valid only while
// its node is being visited. `before` and `after` are the siblings on either side, and
// `parent_context` is null for children of the root.
struct Context {
    const HtmlNode* parent = nullptr;
    const Context* parent_context = nullptr;
    std::span<const HtmlNode> before;
    std::span<const HtmlNode> after;
};

// The nearest earlier sibling element decides: whitespace after a block goes, after an inline
// element it stays. Without such an element, the start of a block or of the document trims, and
// otherwise the parent's own position is asked. In `<p><b> x</b></p>` the space goes because `b`
// stands first in `p`.
bool trim_left(const Context& context) {
    for (auto it = context.before.rbegin(); it != context.before.rend(); ++it) {
        if (it->kind == HtmlKind::Element) return is_block(*it);
    }
    if (context.before.empty() && (context.parent->kind == HtmlKind::Document || is_block(*context.parent))) {
        return true;
    }
    return context.parent_context ? trim_left(*context.parent_context) : true;
}

// The next sibling element decides: the space in `a <b>c</b>` stays, but before a `<div>` it would
// go.
bool trim_right(const Context& context) {
    for (const HtmlNode& node : context.after) {
        if (node.kind == HtmlKind::Element) return is_block(node);
    }
    return true;
}

enum class Escapes { Text, Attribute };

class Minifier {
public:
    explicit Minifier(std::string& out) : out_(out) {}

    // `context` is null only for the root, which therefore must not be a text node: the text
    // branch dereferences it.
    void node(const Context* context, const HtmlNode& node) {
        switch (node.kind) {
            case HtmlKind::Document: children(context, node); break;
            case HtmlKind::Text: text(*context, node.text); break;
            case HtmlKind::Element: element(context, node); break;
            case HtmlKind::Doctype:
            case HtmlKind::Comment:
            case HtmlKind::ProcessingInstruction: break;
        }
    }

private:
    void children(const Context* context, const HtmlNode& parent) {
        std::span<const HtmlNode> all(parent.children);
        for (size_t i = 0; i < all.size(); ++i) {
            const HtmlNode& child = all[i];
            // A block starts a new line of text, so a space kept before it must not swallow
            // whitespace inside or after it.
            if (child.kind == HtmlKind::Document || is_block(child)) preceding_whitespace_ = false;
            Context child_context{&parent, context, all.first(i), all.subspan(i + 1)};
            node(&child_context, child);
        }
    }

    void text(const Context& context, std::string_view text) {
        const HtmlNode& parent = *context.parent;
        // Parsers read the content of these two as raw text, where an escape would stay as literal
        // characters.
        if (is_element(parent, "script") || is_element(parent, "style")) {
            out_ += trim_whitespace(text);
            return;
        }
        // Whitespace matters here, so the text is escaped but not collapsed.
        if (is_element(parent, "pre") || is_element(parent, "textarea")) {
            write_escaped(text, Escapes::Text, false);
            return;
        }
        if (text.empty()) return;
        // Whitespace after a kept space is redundant even across an element's edge: `a <b> c</b>`
        // becomes `a <b>c</b>`.
        if (preceding_whitespace_ || trim_left(context)) {
            while (!text.empty() && is_whitespace(text.front())) text.remove_prefix(1);
        }
        bool trimmed_end = trim_right(context);
        if (trimmed_end) {
            while (!text.empty() && is_whitespace(text.back())) text.remove_suffix(1);
        }
        // Text that vanished leaves the flag alone, so an earlier kept space still counts; it also
        // keeps `back()` below off an empty view.
        if (text.empty()) return;
        write_escaped(text, Escapes::Text, true);
        // Line ends count as spaces.
        preceding_whitespace_ = !trimmed_end && is_whitespace(text.back());
    }

    void element(const Context* context, const HtmlNode& element) {
        // Void elements have no content or end tag; a parser would read `</br>` as a second break.
        if (contains(kVoid, element.name)) {
            start_tag(element);
            return;
        }
        bool omit_start = false;
        bool omit_end = false;
        std::span<const HtmlNode> after = context ? context->after : std::span<const HtmlNode>();
        if (element.name == "html") {
            omit_end = true;
            // A start tag with attributes has to stay, or they would be lost.
            omit_start = element.attributes.empty();
        } else if (element.name == "head") {
            // Whitespace-only text is skipped here, so the end tag is kept only before text that
            // has words after its leading whitespace.
            const HtmlNode* next = first_significant(after);
            omit_end = next == nullptr || !starts_with_whitespace(*next);
            const HtmlNode* first = first_significant(element.children);
            omit_start = element.attributes.empty() && omit_end &&
                         (first == nullptr || first->kind == HtmlKind::Element ||
                          (first->kind == HtmlKind::Text && !starts_with_whitespace(*first)));
        } else if (element.name == "body") {
            omit_end = true;
            const HtmlNode* first = first_significant(element.children);
            // Without the body tag, a leading `style` or `script` would be parsed into the head.
            omit_start = element.attributes.empty() &&
                         (first == nullptr ||
                          (!starts_with_whitespace(*first) && !is_element(*first, "style") && !is_element(*first, "script")));
        } else if (element.name == "p") {
            // The end tag may go only when nothing but a paragraph-closing element (or nothing at
            // all) follows; a following text would otherwise be pulled into the paragraph.
            const HtmlNode* next = first_significant(after);
            omit_end = next == nullptr || (next->kind == HtmlKind::Element && contains(kClosesParagraph, next->name));
        } else if (contains(kOptionalEnd, element.name)) {
            omit_end = true;
        }
        if (!omit_start) start_tag(element);
        // The children are written even when the tags around them are not, and they get this
        // element's context so that `trim_left` can climb through it.
        children(context, element);
        if (!omit_end) {
            out_ += "</";
            out_ += element.name;
            out_ += '>';
        }
    }

    void start_tag(const HtmlNode& element) {
        out_ += '<';
        out_ += element.name;
        for (const auto& attribute : element.attributes) {
            out_ += ' ';
            if (!attribute.prefix.empty()) {
                out_ += attribute.prefix;
                out_ += ':';
            }
            out_ += attribute.name;
            std::string_view value = trim_whitespace(attribute.value);
            // An attribute without a value reads back as an empty one, so the bare name is enough.
            if (value.empty()) continue;
            out_ += '=';
            // Any of these characters would end or garble an unquoted value.
            bool needs_quotes = std::any_of(value.begin(), value.end(), [](char c) {
                return is_whitespace(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`';
            });
            if (!needs_quotes) {
                out_ += value;
            } else if (value.find('"') != std::string_view::npos) {
                out_ += '\'';
                write_escaped(value, Escapes::Attribute, true, false);
                out_ += '\'';
            } else {
                out_ += '"';
                // There is no double quote in the value here, so the text escapes are enough.
                write_escaped(value, Escapes::Text, true, false);
                out_ += '"';
            }
        }
        out_ += '>';
    }

    // Writes `text` escaped; with `collapse`, every whitespace character that follows another
    // is left out and line ends become spaces. In text, a set preceding-whitespace flag makes
    // the first character count as following whitespace.
    void write_escaped(std::string_view text, Escapes escapes, bool collapse, bool in_text = true) {
        bool after_space = collapse && in_text && preceding_whitespace_;
        for (char c : text) {
            if (collapse) {
                bool space = is_whitespace(c);
                if (space && after_space) continue;
                after_space = space;
                // Done after the whitespace test, so "a \n b" keeps its first space and drops the
                // rest, while "a\nb" becomes "a b". Line ends in attribute values are kept.
                if (in_text && (c == '\n' || c == '\r')) c = ' ';
            }
            switch (c) {
                // Otherwise text that literally reads `&lt;` would come back from the next parse
                // as `<`.
                case '&': out_ += "&#38;"; break;
                case '<': out_ += "&lt;"; break;
                case '>': out_ += "&gt;"; break;
                case '\'':
                    if (escapes == Escapes::Attribute) {
                        out_ += "&#39;";
                    } else {
                        out_ += c;
                    }
                    break;
                default: out_ += c; break;
            }
        }
    }

    std::string& out_;
    // Whether the last collapsed text ended in whitespace that was kept.
    bool preceding_whitespace_ = false;
};

}  // namespace

// Appends to `out` without clearing it.
void minify(std::string& out, const HtmlNode& document) { Minifier(out).node(nullptr, document); }

}  // namespace quenril
