// Markdown parsed into a syntax tree of the usual Markdown node kinds, with source positions as
// byte offsets.
//
// CommonMark with the GFM extensions for autolink literals, footnotes, strikethrough (one tilde
// or two), tables and task list items; no front matter. The underlying parser resolves
// reference-style links while it parses, so links always arrive with their url, and link
// reference definitions leave no node in the tree. Footnote definitions are moved to the end of
// the document, in the order of their first reference; unreferenced ones are dropped.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::markup {

enum class MdKind : uint8_t {
    Root,
    Blockquote,
    List,
    ListItem,
    Paragraph,
    Heading,
    Code,
    ThematicBreak,
    Table,
    TableRow,
    TableCell,
    Html,
    Definition,
    FootnoteDefinition,
    Text,
    InlineCode,
    Emphasis,
    Strong,
    Delete,
    Link,
    LinkReference,
    Image,
    FootnoteReference,
    Break,
};

enum class MdAlign : uint8_t { None, Left, Center, Right };

// Half-open byte range of a node in the source text.
struct MdPosition {
    size_t start = 0;
    size_t end = 0;

    bool operator==(const MdPosition&) const = default;
};

struct MdNode {
    MdKind kind = MdKind::Root;
    std::vector<MdNode> children;
    std::optional<MdPosition> position;
    std::string value;                 // text, inline code, code, html
    uint8_t depth = 0;                 // heading
    bool ordered = false;              // list
    bool spread = false;               // list item
    std::optional<bool> checked;       // list item: a task item's state
    std::optional<std::string> lang;   // code: the first word of the info string
    std::vector<MdAlign> align;        // table
    std::string url;                   // link, image, definition
    std::optional<std::string> title;  // link, image, definition
    std::optional<std::string> alt;    // image
    std::string identifier;            // link reference, definition, footnotes
    std::optional<std::string> label;  // link reference
};

// Deeper nesting than this is cut off: the nodes below it are dropped, so a hostile document
// cannot exhaust the stack of the walks over the tree.
inline constexpr size_t kMaxMarkupDepth = 256;

tl::expected<MdNode, std::string> parse_markdown(std::string_view source);

}  // namespace platform::markup
