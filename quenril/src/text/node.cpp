/*
 * Builds, walks and styles the text view's document tree, and reads or clears the selection in it.
 * Code longer than the split limit is cut into pieces before any styling, because code_styles
 * clips each highlight to those pieces. When highlighting is put off, highlight_code_blocks or
 * highlight_code_in_view produces one CodeStyles for each block still awaiting styles, and
 * with_code_styles deals them out to a copy of the tree. Both sides use the walk order of
 * for_each_code_block, so they must see the same blocks with the same awaiting flags. Selections
 * sit in inline states reached through handles, which lets const nodes clear them and copied trees
 * share them.
 */
#include "quenril/src/text/node.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quenril {

InlineNode InlineNode::with_marks(std::vector<MarkedRange> new_marks) && {
    // Replaces any earlier marks. The method can be called only on an expiring run, so text, image
    // and state handle are moved through to the result.
    marks = std::move(new_marks);
    return std::move(*this);
}

Paragraph Paragraph::from_text(std::string text) {
    Paragraph paragraph;
    paragraph.children.emplace_back(std::move(text));
    return paragraph;
}

void Paragraph::push_str(std::string text) {
    // Read before the move below, after which the string's size can't be relied on.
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
    // The move alone would leave the old span set and the state handle emptied, so the object is
    // then assigned a new paragraph.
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
    // An image run's state holds the text shown before that image, and the paragraph's own state
    // the text after the last one. For "a", image, "b" this joins the selected part of "a", then
    // that of "b".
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

std::string CodeBlock::element_id() const {
    Span at = span.value_or(Span{});
    return fmt::format("code-{}:{}", at.start, at.end);
}

std::vector<HighlightRun> highlight_code(const std::string& code, const std::string& lang, const HighlightTheme& theme) {
    // The highlighter is needed for this one pass only.
    SyntaxHighlighter highlighter = SyntaxHighlighter::create(lang);
    highlighter.update(std::nullopt, platform::rope::Rope(code));
    return highlighter.highlight({0, code.size()}, theme);
}

std::vector<CodePiece> split_code(std::string_view code) {
    std::vector<CodePiece> pieces;
    // Starts at one because the last line needs no line feed: "a\nb" has one line feed and two
    // lines. A final line feed therefore counts as starting one more, empty line.
    std::size_t lines = 1;
    for (char c : code) lines += c == '\n';
    if (lines <= CodePieces::kSplitLines) return pieces;
    // Division rounded up: 129 lines, the fewest that are cut, give (129 + 31) / 32 = 5 pieces,
    // the last holding a single line.
    pieces.reserve((lines + CodePieces::kLines - 1) / CodePieces::kLines);
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        for (std::size_t n = 0; n < CodePieces::kLines && end != std::string_view::npos; ++n) {
            // The first search begins at the piece's own start, so a blank first line is found;
            // later ones step past the line feed just found. After 32 rounds `end` is on the line
            // feed that closes the piece.
            end = code.find('\n', n == 0 ? end : end + 1);
        }
        if (end == std::string_view::npos) end = code.size();
        pieces.push_back({{start, end}, std::make_shared<InlineState>(std::string(code.substr(start, end - start))), nullptr});
        // A code ending in a line feed right at a piece boundary takes one more round, with
        // `start` at the code's size, and gets an empty last piece. Joining the pieces with line
        // feeds then still gives back the whole code.
        if (end == code.size()) break;
        start = end + 1;
    }
    return pieces;
}

CodeBlock::CodeBlock(std::string code, std::optional<std::string> language, const HighlightTheme& theme)
    : lang(std::move(language)), pieces(split_code(code)) {
    // Reads the code, so it has to come before the move into the state. Without a language it
    // still runs with no runs, which makes `highlights` point to an empty list instead of null.
    set_styles(lang ? highlight_code(code, *lang, theme) : std::vector<HighlightRun>{});
    state->set_text(std::move(code));
}

CodeBlock::CodeBlock(std::string code, std::optional<std::string> language)
    : lang(std::move(language)), pieces(split_code(code)) {
    set_styles(std::vector<HighlightRun>{});
    // Must follow set_styles, which clears the flag when it takes whole styles.
    awaiting_styles = lang.has_value();
    state->set_text(std::move(code));
}

CodeStyles code_styles(std::vector<HighlightRun> runs, const std::vector<CodePiece>& pieces) {
    InlineHighlights ranges;
    ranges.reserve(runs.size());
    for (const HighlightRun& run : runs) {
        const TextStyleOverride& o = run.style;
        ranges.push_back({{run.range.start, run.range.end},
                          {o.color, o.font_weight, o.font_style, o.background_color, o.underline, o.strikethrough, o.fade_out}});
    }
    // Each range goes to the pieces it overlaps, clipped to them and moved to their start.
    std::vector<InlineHighlights> cut(pieces.size());
    for (const auto& [range, style] : ranges) {
        // Finds the first piece ending after the range starts, which relies on pieces being in
        // ascending order. With pieces 0..100 and 101..180, a range 90..120 becomes 90..100 in the
        // first and 0..19 in the second; byte 100, the line feed between them, belongs to neither.
        auto it = std::upper_bound(pieces.begin(), pieces.end(), range.start,
                                   [](std::size_t at, const CodePiece& piece) { return at < piece.range.end; });
        for (; it != pieces.end() && it->range.start < range.end; ++it) {
            const std::size_t from = std::max(range.start, it->range.start), to = std::min(range.end, it->range.end);
            // An empty run within a piece, such as 5..5, makes both ends equal and is dropped.
            if (from < to)
                cut[static_cast<std::size_t>(it - pieces.begin())].push_back(
                    {{from - it->range.start, to - it->range.start}, style});
        }
    }
    CodeStyles out{std::move(runs), std::make_shared<const InlineHighlights>(std::move(ranges)), {}};
    out.pieces.reserve(cut.size());
    // A piece without highlights gets an empty list, not null, since null in a CodeStyles means
    // that the piece's highlights are not supplied.
    for (InlineHighlights& piece : cut) out.pieces.push_back(std::make_shared<const InlineHighlights>(std::move(piece)));
    return out;
}

// The runs must be byte ranges of this block's own code, as they are cut against its pieces.
void CodeBlock::set_styles(std::vector<HighlightRun> runs) { set_styles(code_styles(std::move(runs), pieces)); }

void CodeBlock::set_styles(CodeStyles built) {
    // Partial styles fill in only the pieces they carry and return before the flag is cleared, so
    // the block still counts as awaiting and takes its whole styles later.
    if (!built.whole) {
        for (std::size_t i = 0; i < pieces.size() && i < built.pieces.size(); ++i) {
            if (built.pieces[i]) pieces[i].highlights = std::move(built.pieces[i]);
        }
        return;
    }
    styles = std::move(built.runs);
    highlights = std::move(built.highlights);
    // Styles built without this block's pieces have a different count; the pieces then keep the
    // highlights they had.
    if (built.pieces.size() == pieces.size()) {
        for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i].highlights = std::move(built.pieces[i]);
    }
    awaiting_styles = false;
}

std::string CodeBlock::selected_text() const {
    if (pieces.empty()) return state->selected_text();
    // A selection that runs on into the next piece covers the rest of this one and the line feed
    // between them.
    std::string out;
    std::optional<ByteRange> open;
    // Runs one step past the last piece, because a piece is written out only once it is known
    // whether the next has a selection. With selections in pieces 0, 1 and 2, the first two are
    // copied from their selection's start to their end, and the third gives just its selected
    // part.
    for (std::size_t i = 0; i <= pieces.size(); ++i) {
        const std::optional<ByteRange> selection = i < pieces.size() ? pieces[i].state->selection() : std::nullopt;
        if (open) {
            const InlineState& previous = *pieces[i - 1].state;
            if (!selection) {
                out += previous.selected_text();
                break;
            }
            const auto text = previous.snapshot().text;
            // The start is capped at the text's size because append throws when the position lies
            // beyond the end.
            out.append(*text, std::min(open->start, text->size())).push_back('\n');
        }
        open = selection;
    }
    return out;
}

namespace {

// Calls `f` with every code block of `node` in document order (blocks hold code blocks; runs and
// tables do not).
template <typename Node, typename F>
void for_each_code_block(Node& node, F&& f) {
    // A code block is a leaf, so the walk ends here. Constness follows `node`, which lets the same
    // walk read blocks for highlighting and change them in with_code_styles.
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
        // `lang` is dereferenced without a check: the constructor that raises the flag does so
        // only when there is a language.
        if (code.awaiting_styles)
            out.push_back(code_styles(highlight_code(*code.state->snapshot().text, *code.lang, theme), code.pieces));
    });
    return out;
}

std::vector<CodeStyles> highlight_code_in_view(const TextNode& root, const std::vector<ListEntry>& in_view,
                                               const HighlightTheme& theme) {
    std::vector<CodeStyles> out;
    const auto* r = root.get_if<TextNode::Root>();
    if (!r) return out;
    bool found = false;
    for (std::size_t block = 0; block < r->children.size(); ++block) {
        bool shown = false;
        // Kept as one span from the lowest to the highest piece, so entries 3 and 5 also take in
        // piece 4, in whatever order they arrive.
        std::optional<std::pair<std::size_t, std::size_t>> pieces;  // first and last in view
        for (const ListEntry& entry : in_view) {
            if (entry.block != block) continue;
            shown = true;
            if (!entry.piece) continue;
            if (!pieces) pieces.emplace(*entry.piece, *entry.piece);
            pieces->first = std::min(pieces->first, *entry.piece);
            pieces->second = std::max(pieces->second, *entry.piece);
        }
        for_each_code_block(r->children[block], [&](const CodeBlock& code) {
            if (!code.awaiting_styles) return;
            // The slot is added before it is known whether anything can be highlighted.
            // with_code_styles matches by position, so leaving out an unseen block would shift
            // later styles onto the wrong blocks.
            CodeStyles& styles = out.emplace_back();
            styles.whole = false;
            if (!shown) return;
            const auto snapshot = code.state->snapshot();
            const std::string& text = *snapshot.text;
            // A block inside a quote or list has no piece entries of its own, so it is highlighted
            // whole even when it is long.
            if (code.pieces.empty() || !pieces) {
                styles = code_styles(highlight_code(text, *code.lang, theme), code.pieces);
                found = true;
                return;
            }
            const auto [first, last] = *pieces;
            if (last >= code.pieces.size() || code.pieces[last].range.end > CodePieces::kColourFirstBytes) return;
            auto runs = SyntaxHighlighter::highlight_start(*code.lang, text,
                                                           {code.pieces[first].range.start, code.pieces[last].range.end}, theme);
            if (!runs) return;
            CodeStyles cut = code_styles(std::move(*runs), code.pieces);
            styles.pieces.resize(code.pieces.size());
            // Only the pieces in view are handed over; the others stay null, since the parse
            // covered just the part of the code up to the last of them.
            for (std::size_t k = first; k <= last; ++k) styles.pieces[k] = std::move(cut.pieces[k]);
            found = true;
        });
    }
    // Without this, a result made up only of empty placeholders would look like styles worth
    // applying.
    if (!found) out.clear();
    return out;
}

TextNode with_code_styles(const TextNode& root, std::vector<CodeStyles> styles) {
    TextNode out = root;
    std::size_t next = 0;
    for_each_code_block(out, [&](CodeBlock& code) {
        // With fewer styles than awaiting blocks, the remaining blocks are left awaiting.
        if (!code.awaiting_styles || next >= styles.size()) return;
        code.set_styles(std::move(styles[next++]));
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
    // Blocks without selected text add nothing, not even a blank line.
    if (text.empty()) return;
    out += text;
    out.push_back('\n');
}

void append_selected(const TextNode& node, bool whole, std::string& out) {
    if (const auto* root = node.get_if<TextNode::Root>()) {
        // Collected apart so that the container adds its own line feed after its children's: a
        // root holding paragraphs "a" and "b" gives "a\nb\n\n". Lists and items write straight to
        // `out` and add none.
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
        append_with_newline(whole ? code->state->text() : code->selected_text(), out);
    } else if (const auto* table = node.get_if<Table>()) {
        // Every row with cells yields a line, selected or not.
        std::string block;
        for (const TableRow& row : table->rows) {
            if (row.cells.empty()) continue;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                // Separators depend on position, not content, so cells "a", "" and "c" give "a  c"
                // with two spaces.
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

namespace {

void clear_paragraph(const Paragraph& paragraph) {
    for (const InlineNode& run : paragraph.children) run.state->set_selection(std::nullopt);
    paragraph.state->set_selection(std::nullopt);
}

void clear_node(const TextNode& node) {
    const auto children = [](const std::vector<TextNode>& nodes) {
        for (const TextNode& child : nodes) clear_node(child);
    };
    if (const auto* root = node.get_if<TextNode::Root>()) children(root->children);
    else if (const auto* quote = node.get_if<TextNode::Blockquote>()) children(quote->children);
    else if (const auto* list = node.get_if<TextNode::List>()) children(list->children);
    else if (const auto* item = node.get_if<TextNode::ListItem>()) children(item->children);
    else if (const auto* paragraph = node.get_if<Paragraph>()) clear_paragraph(*paragraph);
    else if (const auto* heading = node.get_if<TextNode::Heading>()) clear_paragraph(heading->paragraph);
    else if (const auto* code = node.get_if<CodeBlock>()) {
        code->state->set_selection(std::nullopt);
        // A cut block's selection is read from its pieces and an uncut one's from its own state,
        // so both are cleared.
        for (const CodePiece& piece : code->pieces) piece.state->set_selection(std::nullopt);
    } else if (const auto* table = node.get_if<Table>()) {
        for (const TableRow& row : table->rows)
            for (const TableCell& cell : row.cells) clear_paragraph(cell.paragraph);
    }
}

}  // namespace

void TextNode::clear_selection() const { clear_node(*this); }

TextNode TextNode::compact() && {
    TextNode node = std::move(*this);
    while (auto* root = node.get_if<Root>()) {
        if (root->children.size() != 1) break;
        // The child lives inside `node`, so it is moved out first; assigning it directly would
        // destroy its storage while it was being read.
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
