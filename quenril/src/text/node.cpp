#include "quenril/src/text/node.hpp"

#include <fmt/format.h>

namespace quenril {

InlineNode InlineNode::with_marks(std::vector<MarkedRange> new_marks) && {
    marks = std::move(new_marks);
    return std::move(*this);
}

Paragraph Paragraph::from_text(std::string text) {
    Paragraph paragraph;
    paragraph.children.emplace_back(std::move(text));
    return paragraph;
}

void Paragraph::push_str(std::string text) {
    size_t length = text.size();
    InlineNode run(std::move(text));
    run.marks.push_back({{0, length}, TextMark{}});
    children.push_back(std::move(run));
}

void Paragraph::push_image(ImageNode image) {
    InlineNode run;
    run.image = std::move(image);
    children.push_back(std::move(run));
}

void Paragraph::append(Paragraph other) {
    children.reserve(children.size() + other.children.size());
    for (InlineNode& run : other.children) children.push_back(std::move(run));
}

Paragraph Paragraph::take() {
    Paragraph content = std::move(*this);
    *this = Paragraph{};
    return content;
}

bool Paragraph::has_content() const {
    for (const InlineNode& run : children) {
        if (!run.text.empty() || run.image) return true;
    }
    return false;
}

std::string Paragraph::selected_text() const {
    std::string out;
    for (const InlineNode& run : children) out += run.state->selected_text();
    out += state->selected_text();
    return out;
}

std::string Paragraph::plain_text() const {
    std::string out;
    for (const InlineNode& run : children) out += run.text;
    return out;
}

std::string Paragraph::element_id() const {
    Span at = span.value_or(Span{});
    return fmt::format("md-{}:{}", at.start, at.end);
}

std::vector<HighlightRun> highlight_code(const std::string& code, const std::string& lang, const HighlightTheme& theme) {
    // The highlighter is needed for this one pass only.
    SyntaxHighlighter highlighter = SyntaxHighlighter::create(lang);
    highlighter.update(std::nullopt, platform::rope::Rope(code));
    return highlighter.highlight({0, code.size()}, theme);
}

CodeBlock::CodeBlock(std::string code, std::optional<std::string> language, const HighlightTheme& theme)
    : lang(std::move(language)) {
    set_styles(lang ? highlight_code(code, *lang, theme) : std::vector<HighlightRun>{});
    state->set_text(std::move(code));
}

CodeBlock::CodeBlock(std::string code, std::optional<std::string> language) : lang(std::move(language)) {
    set_styles({});
    awaiting_styles = lang.has_value();
    state->set_text(std::move(code));
}

CodeStyles code_styles(std::vector<HighlightRun> runs) {
    InlineHighlights ranges;
    ranges.reserve(runs.size());
    for (const HighlightRun& run : runs) {
        const TextStyleOverride& o = run.style;
        ranges.push_back({{run.range.start, run.range.end},
                          {o.color, o.font_weight, o.font_style, o.background_color, o.underline, o.strikethrough, o.fade_out}});
    }
    return CodeStyles{std::move(runs), std::make_shared<const InlineHighlights>(std::move(ranges))};
}

void CodeBlock::set_styles(std::vector<HighlightRun> runs) {
    CodeStyles built = code_styles(std::move(runs));
    set_styles(std::move(built.runs), std::move(built.highlights));
}

void CodeBlock::set_styles(std::vector<HighlightRun> runs, std::shared_ptr<const InlineHighlights> built) {
    styles = std::move(runs);
    highlights = std::move(built);
    awaiting_styles = false;
}

namespace {

// Calls `f` with every code block of `node` in document order (blocks hold code blocks; runs and
// tables do not).
template <typename Node, typename F>
void for_each_code_block(Node& node, F&& f) {
    if (auto* code = node.template get_if<CodeBlock>()) return f(*code);
    auto children = [&](auto& parent) {
        for (auto& child : parent.children) for_each_code_block(child, f);
    };
    if (auto* root = node.template get_if<TextNode::Root>()) children(*root);
    else if (auto* quote = node.template get_if<TextNode::Blockquote>()) children(*quote);
    else if (auto* list = node.template get_if<TextNode::List>()) children(*list);
    else if (auto* item = node.template get_if<TextNode::ListItem>()) children(*item);
}

}  // namespace

std::vector<CodeStyles> highlight_code_blocks(const TextNode& root, const HighlightTheme& theme) {
    std::vector<CodeStyles> out;
    for_each_code_block(root, [&](const CodeBlock& code) {
        if (code.awaiting_styles) out.push_back(code_styles(highlight_code(*code.state->snapshot().text, *code.lang, theme)));
    });
    return out;
}

TextNode with_code_styles(const TextNode& root, std::vector<CodeStyles> styles) {
    TextNode out = root;
    std::size_t next = 0;
    for_each_code_block(out, [&](CodeBlock& code) {
        if (!code.awaiting_styles || next >= styles.size()) return;
        CodeStyles& given = styles[next++];
        code.set_styles(std::move(given.runs), std::move(given.highlights));
    });
    return out;
}

namespace {

// The selected part of each piece, or with `whole` all of its displayed text.
void append_selected(const TextNode& node, bool whole, std::string& out);

void append_children(const std::vector<TextNode>& children, bool whole, std::string& out) {
    for (const TextNode& child : children) append_selected(child, whole, out);
}

std::string paragraph_text(const Paragraph& paragraph, bool whole) {
    return whole ? paragraph.plain_text() : paragraph.selected_text();
}

void append_with_newline(std::string text, std::string& out) {
    if (text.empty()) return;
    out += text;
    out.push_back('\n');
}

void append_selected(const TextNode& node, bool whole, std::string& out) {
    if (const auto* root = node.get_if<TextNode::Root>()) {
        std::string inner;
        append_children(root->children, whole, inner);
        append_with_newline(std::move(inner), out);
    } else if (const auto* quote = node.get_if<TextNode::Blockquote>()) {
        std::string inner;
        append_children(quote->children, whole, inner);
        append_with_newline(std::move(inner), out);
    } else if (const auto* paragraph = node.get_if<Paragraph>()) {
        append_with_newline(paragraph_text(*paragraph, whole), out);
    } else if (const auto* heading = node.get_if<TextNode::Heading>()) {
        append_with_newline(paragraph_text(heading->paragraph, whole), out);
    } else if (const auto* list = node.get_if<TextNode::List>()) {
        append_children(list->children, whole, out);
    } else if (const auto* item = node.get_if<TextNode::ListItem>()) {
        append_children(item->children, whole, out);
    } else if (const auto* code = node.get_if<CodeBlock>()) {
        append_with_newline(whole ? code->state->text() : code->state->selected_text(), out);
    } else if (const auto* table = node.get_if<Table>()) {
        // Every row with cells yields a line, selected or not.
        std::string block;
        for (const TableRow& row : table->rows) {
            if (row.cells.empty()) continue;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                if (i > 0) block.push_back(' ');
                block += paragraph_text(row.cells[i].paragraph, whole);
            }
            block.push_back('\n');
        }
        append_with_newline(std::move(block), out);
    }
}

}  // namespace

std::string TextNode::selected_text() const {
    std::string out;
    append_selected(*this, false, out);
    return out;
}

std::string TextNode::plain_text() const {
    std::string out;
    append_selected(*this, true, out);
    return out;
}

TextNode TextNode::compact() && {
    TextNode node = std::move(*this);
    while (auto* root = node.get_if<Root>()) {
        if (root->children.size() != 1) break;
        TextNode child = std::move(root->children.front());
        node = std::move(child);
    }
    return node;
}

bool operator==(const TextViewStyle& a, const TextViewStyle& b) {
    return a.paragraph_gap == b.paragraph_gap && a.heading_base_font_size == b.heading_base_font_size &&
           same_highlight_theme(a.highlight_theme, b.highlight_theme);
}

void NodeContext::add_definition(std::string identifier, LinkMark link) {
    link_definitions.insert_or_assign(std::move(identifier), std::move(link));
}

}  // namespace quenril
