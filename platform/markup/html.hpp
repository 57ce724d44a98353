// HTML parsed into a document tree by the HTML parsing algorithm.
//
// Invalid markup is repaired as browsers repair it, so parsing only fails when the parser itself
// cannot run. Element and attribute names are lower case; adjacent text is one text node.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::markup {

enum class HtmlKind : uint8_t { Document, Doctype, Text, Comment, Element, ProcessingInstruction };

struct HtmlAttribute {
    std::string prefix;  // "xlink", "xml", "xmlns" for foreign attributes, else empty
    std::string name;
    std::string value;
};

struct HtmlNode {
    HtmlKind kind = HtmlKind::Document;
    std::string name;  // element: local name; doctype: its name
    std::string text;  // text and comment
    std::vector<HtmlAttribute> attributes;
    std::vector<HtmlNode> children;

    bool is_element(std::string_view local_name) const { return kind == HtmlKind::Element && name == local_name; }
    // The value of the first attribute with that local name.
    std::optional<std::string_view> attribute(std::string_view local_name) const;
};

// Parses a whole document (the html, head and body elements are always there afterwards).
// Elements nested deeper than kMaxMarkupDepth lose their content.
tl::expected<HtmlNode, std::string> parse_html_document(std::string_view source);

}  // namespace platform::markup
