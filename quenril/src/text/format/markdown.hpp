// Markdown into the text view's document. Block nodes become TextNode blocks; the inline
// content of paragraphs, headings, table cells and footnote definitions becomes runs.
//
// Runs are never merged: each text node is a run of its own, and each emphasis, strong,
// delete, inline code, footnote reference and link reference is exactly one run, of the plain
// text of its content. Inside a link, the content keeps its own marks and gains the link's.
#pragma once

#include "platform/markup/markdown.hpp"
#include "quenril/src/text/node.hpp"

#include <tl/expected.hpp>

#include <string>
#include <string_view>

namespace quenril {

tl::expected<TextNode, std::string> parse_markdown(std::string_view source, NodeContext& context, const HighlightTheme& theme);

TextNode markdown_node_to_block(platform::markup::MdNode node, NodeContext& context, const HighlightTheme& theme);

// Without a theme, code blocks keep their language but are left to be highlighted later
// (`highlight_code_blocks`).
tl::expected<TextNode, std::string> parse_markdown(std::string_view source, NodeContext& context, const HighlightTheme* theme);
TextNode markdown_node_to_block(platform::markup::MdNode node, NodeContext& context, const HighlightTheme* theme);

// Adds the node's runs to the paragraph and returns its plain text.
std::string markdown_node_to_inline(Paragraph& paragraph, const platform::markup::MdNode& node);

}  // namespace quenril
