// The text view's document: block nodes holding paragraphs of inline runs, built once by the
// Markdown or HTML conversion and not changed afterwards. Only the shared inline states that
// hang off paragraphs, runs and code blocks change while a document is displayed.
//
// Every range here is a half-open byte range into UTF-8 text, on character boundaries.
#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/text.hpp"
#include "quenril/src/highlighter/highlight_theme.hpp"
#include "quenril/src/highlighter/highlighter.hpp"
#include "quenril/src/text/inline.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace quenril {

struct LinkMark {
    std::string url;
    std::optional<std::string> identifier;  // the label of a reference-style link
    std::optional<std::string> title;

    bool operator==(const LinkMark&) const = default;
};

struct TextMark {
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool code = false;
    std::optional<LinkMark> link;

    bool operator==(const TextMark&) const = default;
};

using MarkedRange = std::pair<ByteRange, TextMark>;

// Styled byte ranges of a piece of displayed text, as its element lays them out.
using InlineHighlights = std::vector<std::pair<platform::ui::ByteRange, platform::ui::HighlightStyle>>;

struct ImageNode {
    std::string url;
    std::optional<LinkMark> link;  // the link around the image
    std::optional<std::string> title;
    std::optional<std::string> alt;
    std::optional<platform::ui::Length> width;  // pixels, rems or a fraction of the width available

    bool operator==(const ImageNode&) const = default;
};

// One run of text, or one image (then the text is empty).
struct InlineNode {
    std::string text;
    std::optional<ImageNode> image;
    std::vector<MarkedRange> marks;  // may overlap
    // For an image run: the displayed text between the previous image (or the paragraph's
    // start) and this image.
    InlineStateHandle state = fresh_inline_state();

    InlineNode() = default;
    explicit InlineNode(std::string text) : text(std::move(text)) {}

    InlineNode with_marks(std::vector<MarkedRange> new_marks) &&;
};

// The paragraph's place in the source text.
struct Span {
    size_t start = 0;
    size_t end = 0;

    bool operator==(const Span&) const = default;
};

struct Paragraph {
    std::optional<Span> span;
    std::vector<InlineNode> children;
    // The displayed text after the paragraph's last image.
    InlineStateHandle state = fresh_inline_state();

    static Paragraph from_text(std::string text);

    // A run of `text` with one mark over all of it that sets nothing.
    void push_str(std::string text);
    void push_image(ImageNode image);
    // Moves the other's runs to the end of this paragraph; its span and state are dropped.
    void append(Paragraph other);
    // Returns the content and leaves an empty paragraph with a fresh state behind.
    Paragraph take();

    // At least one run with text or an image.
    bool has_content() const;
    // The selected part of each displayed piece, in reading order.
    std::string selected_text() const;
    // The text of every run, selected or not.
    std::string plain_text() const;
    // The id of the element showing the paragraph: "md-{start}:{end}" of its span, or "md-0:0".
    std::string element_id() const;
};

// A piece of a long code: whole lines of it with their own text state, so that a scrolling view
// shows it as one entry of its list and lays out only the pieces in view.
struct CodePiece {
    ByteRange range;  // in the code, without the line feed that ends the piece
    InlineStateHandle state;
    // The code's highlights within the piece, relative to its start (null until styled).
    std::shared_ptr<const InlineHighlights> highlights;
};

// A code of more than `kSplitLines` lines is cut into pieces of `kLines` lines (the last may be
// shorter); a shorter one is not cut. The pieces joined by line feeds are the code.
struct CodePieces {
    static constexpr std::size_t kLines = 32;
    static constexpr std::size_t kSplitLines = 4 * kLines;
    // Pieces in view that end within this many bytes of their code's start are coloured from a
    // parse of that start alone, before the whole code is parsed; further on, such a parse would
    // cost a good part of the whole one.
    static constexpr std::size_t kColourFirstBytes = 256 * 1024;
};
std::vector<CodePiece> split_code(std::string_view code);

// A code block's styles and the highlights its elements take, built from them: the whole code's
// and each of its pieces'.
struct CodeStyles {
    std::vector<HighlightRun> runs;
    std::shared_ptr<const InlineHighlights> highlights;
    std::vector<std::shared_ptr<const InlineHighlights>> pieces;
    // False for the first highlights of some pieces only (`highlight_code_in_view`): no runs, and
    // the block awaits its styles still.
    bool whole = true;
};
CodeStyles code_styles(std::vector<HighlightRun> runs, const std::vector<CodePiece>& pieces = {});

struct CodeBlock {
    std::optional<std::string> lang;
    // The block's place in the source text.
    std::optional<Span> span;
    std::vector<HighlightRun> styles;
    // The styles as the code's element takes them, built with them (never null).
    std::shared_ptr<const InlineHighlights> highlights;
    // Its text is the code.
    InlineStateHandle state = fresh_inline_state();
    // A long code's pieces (see `CodePieces`), their states holding their part of the code; empty
    // for a short one.
    std::vector<CodePiece> pieces;

    // A block with a language whose styles are still to come (from `set_styles`); some of its
    // pieces may have their highlights already.
    bool awaiting_styles = false;

    // Highlights the code once when a language is given; no styles otherwise.
    CodeBlock(std::string code, std::optional<std::string> lang, const HighlightTheme& theme);
    // Not highlighted: a block with a language awaits its styles.
    CodeBlock(std::string code, std::optional<std::string> lang);

    std::string code() const { return state->text(); }
    // The id of the element showing the block: "code-{start}:{end}" of its span, or "code-0:0".
    // Each block keeps its own, so that two of one document never share a laid-out text.
    std::string element_id() const;
    // The selected part of the code (of its pieces when it has them).
    std::string selected_text() const;
    void set_styles(std::vector<HighlightRun> runs);
    // Styles built for this block by `code_styles`, or the highlights of some of its pieces.
    void set_styles(CodeStyles styles);
};

// The styles of `code` in `lang` under `theme`, as a code block shows them.
std::vector<HighlightRun> highlight_code(const std::string& code, const std::string& lang, const HighlightTheme& theme);

enum class ColumnAlign : uint8_t { Left = 0, Center = 1, Right = 2 };

struct TableCell {
    Paragraph paragraph;
};

struct TableRow {
    std::vector<TableCell> cells;
};

struct Table {
    std::vector<TableRow> rows;
    std::vector<ColumnAlign> column_aligns;  // a column without an entry is left-aligned
};

// A block node.
struct TextNode {
    struct Root {
        std::vector<TextNode> children;
    };
    struct Heading {
        uint8_t level = 1;
        Paragraph paragraph;
    };
    struct Blockquote {
        std::vector<TextNode> children;
    };
    struct List {
        std::vector<TextNode> children;
        bool ordered = false;
    };
    struct ListItem {
        std::vector<TextNode> children;
        bool spread = false;
        std::optional<bool> checked;  // absent: not a task item
    };
    struct Break {};
    struct Divider {};
    struct Definition {
        std::string identifier;
        std::string url;
        std::optional<std::string> title;
    };
    struct Unsupported {};

    using Variant = std::variant<Root, Paragraph, Heading, Blockquote, List, ListItem, CodeBlock, Table, Break, Divider,
                                 Definition, Unsupported>;
    Variant value;

    TextNode() : value(Root{}) {}
    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, TextNode>)
    TextNode(T&& node) : value(std::forward<T>(node)) {}  // NOLINT: every node kind is a TextNode

    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    template <typename T>
    T* get_if() {
        return std::get_if<T>(&value);
    }

    // The selected text of the document, as the copy command takes it.
    std::string selected_text() const;
    // Drops the selection of every piece of text, shown or not.
    void clear_selection() const;
    // The whole document's text, blocks separated by line feeds.
    std::string plain_text() const;
    // A root with exactly one child becomes that child, repeatedly.
    TextNode compact() &&;
};

// What draws the actions of a code block (copy buttons and the like); supplied by the view.
struct CodeBlockActions;

// How a document is drawn; one per view, copied into each parsed document.
struct TextViewStyle {
    // Laid over the built-in code block style.
    platform::ui::StyleRefinement code_block;
    HighlightThemeHandle highlight_theme = HighlightTheme::default_light();
    // Heading size for (level, base size in pixels); the built-in scale when empty.
    std::function<float(uint8_t, float)> heading_font_size;
    float paragraph_gap = 1.0f;  // rems
    float heading_base_font_size = 14.0f;  // pixels

    // Equal gaps, base sizes and highlight themes (one instance or equal by value). The code
    // block style and the heading size function are not compared.
    friend bool operator==(const TextViewStyle& a, const TextViewStyle& b);
};

// An entry of a scrolling view's list: a block of the document's root, or one piece of a long
// code block that is one.
struct ListEntry {
    std::size_t block = 0;
    std::optional<std::size_t> piece;

    bool operator==(const ListEntry&) const = default;
};

// The styles of every code block of `root` that awaits them, in document order. Reads only the
// blocks' texts, so it runs on any thread while the document is shown.
std::vector<CodeStyles> highlight_code_blocks(const TextNode& root, const HighlightTheme& theme);
// The styles of the code in view, worked out before the rest: one for every code block of `root`
// that awaits its styles, in document order, whole for a block among `in_view` (or inside one)
// that is not cut in pieces, the highlights of the pieces among `in_view` of a long one (from a
// parse of its start alone, `SyntaxHighlighter::highlight_start`, when they lie within
// `CodePieces::kColourFirstBytes` of it), and nothing for the others.
// Empty when there is nothing to show first.
std::vector<CodeStyles> highlight_code_in_view(const TextNode& root, const std::vector<ListEntry>& in_view,
                                               const HighlightTheme& theme);
// A copy of `root` whose code blocks awaiting styles take `styles` in turn (the text states stay
// shared with `root`).
TextNode with_code_styles(const TextNode& root, std::vector<CodeStyles> styles);

struct NodeContext {
    TextViewStyle style;
    std::unordered_map<std::string, LinkMark> link_definitions;
    std::shared_ptr<const CodeBlockActions> code_block_actions;

    // A later definition of the same identifier replaces the earlier one.
    void add_definition(std::string identifier, LinkMark link);
};

}  // namespace quenril
