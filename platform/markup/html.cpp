/*
 * Parses HTML with gumbo and copies the result into a tree of HtmlNode values that own their
 * strings, so it outlives the parser's memory. parse_html_document holds gumbo's output for the
 * length of the copy. convert builds one node and convert_children adds its children, each calling
 * the other down the tree with a depth count that stops at kMaxMarkupDepth.
 */
#include "platform/markup/html.hpp"

#include "platform/markup/markdown.hpp"
#include "platform/text/ascii.hpp"

#include <gumbo.h>

#include <memory>

namespace platform::markup {

// The prefix is not compared, and the returned view points into this node, so it is valid only
// while the attribute stays unchanged.
std::optional<std::string_view> HtmlNode::attribute(std::string_view local_name) const {
    for (const HtmlAttribute& attribute : attributes) {
        if (attribute.name == local_name) return std::string_view(attribute.value);
    }
    return std::nullopt;
}

namespace {

// Must be given the same options as the parse, since they carry the allocator.
struct OutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

std::string element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    // Gumbo has no normalized name for an unknown tag, so it is cut from the source: "<My-Tag
    // a=1>" gives "my-tag". The piece is a copy because the call below shrinks it in place.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);  // strips the brackets and attributes
    return platform::text::ascii_lower(std::string_view(piece.data, piece.length));
}

std::string attribute_prefix(GumboAttributeNamespaceEnum space) {
    switch (space) {
        case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink";
        case GUMBO_ATTR_NAMESPACE_XML: return "xml";
        case GUMBO_ATTR_NAMESPACE_XMLNS: return "xmlns";
        case GUMBO_ATTR_NAMESPACE_NONE: break;
    }
    return {};
}

void convert_children(const GumboVector& children, HtmlNode& out, size_t depth);

HtmlNode convert(const GumboNode& node, size_t depth) {
    HtmlNode out;
    switch (node.type) {
        case GUMBO_NODE_DOCUMENT:
            out.kind = HtmlKind::Document;
            // Gumbo stores the doctype as fields of the document; here it becomes the first child.
            if (node.v.document.has_doctype) {
                HtmlNode doctype;
                doctype.kind = HtmlKind::Doctype;
                doctype.name = node.v.document.name;
                out.children.push_back(std::move(doctype));
            }
            convert_children(node.v.document.children, out, depth + 1);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            // Template nodes use the same union member as elements.
            const GumboElement& element = node.v.element;
            out.kind = HtmlKind::Element;
            out.name = element_name(element);
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                out.attributes.push_back({attribute_prefix(attribute->attr_namespace),
                                          platform::text::ascii_lower(attribute->name), attribute->value});
            }
            // An element at the limit keeps its name and attributes but no children, which bounds
            // the recursion.
            if (depth < kMaxMarkupDepth) convert_children(element.children, out, depth + 1);
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            out.kind = HtmlKind::Text;
            out.text = node.v.text.text;
            break;
        case GUMBO_NODE_COMMENT:
            out.kind = HtmlKind::Comment;
            out.text = node.v.text.text;
            break;
    }
    return out;
}

void convert_children(const GumboVector& children, HtmlNode& out, size_t depth) {
    for (unsigned i = 0; i < children.length; ++i) {
        HtmlNode child = convert(*static_cast<const GumboNode*>(children.data[i]), depth);
        // Gumbo reports text, white space and CDATA as separate nodes. Only direct neighbours
        // merge; a comment between two texts keeps them apart.
        if (child.kind == HtmlKind::Text && !out.children.empty() && out.children.back().kind == HtmlKind::Text) {
            out.children.back().text += child.text;
            continue;
        }
        out.children.push_back(std::move(child));
    }
}

}  // namespace

tl::expected<HtmlNode, std::string> parse_html_document(std::string_view source) {
    // Gumbo's tag pieces point into source, so it has to stay alive until convert returns.
    std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size()));
    if (!output || !output->document) return tl::unexpected(std::string("the HTML parser could not run"));
    return convert(*output->document, 0);
}

}  // namespace platform::markup
