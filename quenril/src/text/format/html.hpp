// HTML into the text view's document: the text is parsed, minified (comments and
// insignificant whitespace go, whitespace in text collapses) and parsed again, and the second
// tree is walked. The block walk carries a pending paragraph into which loose inline content
// flows; the inline walk turns inline elements into runs with marks.
#pragma once

#include "platform/markup/html.hpp"
#include "quenril/src/text/node.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenril {

using InlineContent = std::pair<std::string, std::vector<MarkedRange>>;

// Always a root before compacting; the error is the second parse's failure.
tl::expected<TextNode, std::string> parse_html(std::string_view source);

std::optional<TextNode> html_node_to_block(const platform::markup::HtmlNode& node, Paragraph& pending);
std::vector<TextNode> html_children_to_blocks(const platform::markup::HtmlNode& node, Paragraph& pending);
InlineContent html_node_to_inline(Paragraph& paragraph, const platform::markup::HtmlNode& node);
void html_table_row(std::vector<TableRow>& rows, const platform::markup::HtmlNode& node);
std::optional<std::string> html_attribute(const std::vector<platform::markup::HtmlAttribute>& attributes, std::string_view name);
// From the "width" attribute, else the width declaration of the "style" attribute: "50%" is
// half the available width, "120px" or "120" pixels. Non-finite numbers give no length.
std::optional<platform::ui::Length> html_image_width(const std::vector<platform::markup::HtmlAttribute>& attributes);

}  // namespace quenril
