// Parsing a text view's source into its document. The view itself (its element, state,
// selection and re-parse task) is built with the views, on top of this entry point.
#pragma once

#include "quenril/src/text/node.hpp"

#include <tl/expected.hpp>

namespace platform::ui {
class App;
}

#include <memory>
#include <string>
#include <string_view>

namespace quenril {

enum class TextViewFormat : uint8_t { Markdown, Html };

// A parsed document: its root and the context built for it.
struct ParsedContent {
    TextNode root;
    NodeContext context;
};

// The single entry point from source text to document, used for the first parse and for every
// re-parse. Code blocks are highlighted with `highlight_theme`. Fails with the parser's text.
tl::expected<ParsedContent, std::string> parse_source(TextViewFormat format, std::string_view source,
                                                      TextViewStyle style, HighlightThemeHandle highlight_theme,
                                                      std::shared_ptr<const CodeBlockActions> code_block_actions = {});

// The rich text element. Ctrl-C copies its selection in the key context "TextView".
class TextView {
public:
    // The "TextView" binding set, added once by the library's start-up.
    static void bind_keys(platform::ui::App& app);
};

}  // namespace quenril
