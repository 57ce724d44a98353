#include "quenril/src/text/text_view.hpp"

#include "quenril/src/actions.hpp"
#include "quenril/src/text/format/html.hpp"
#include "quenril/src/text/format/markdown.hpp"

namespace quenril {

tl::expected<ParsedContent, std::string> parse_source(TextViewFormat format, std::string_view source,
                                                      TextViewStyle style, HighlightThemeHandle highlight_theme,
                                                      std::shared_ptr<const CodeBlockActions> code_block_actions) {
    NodeContext context{std::move(style), {}, std::move(code_block_actions)};
    if (!highlight_theme) highlight_theme = HighlightTheme::default_light();
    auto root = format == TextViewFormat::Html ? parse_html(source) : parse_markdown(source, context, *highlight_theme);
    if (!root) return tl::unexpected(root.error());
    return ParsedContent{std::move(*root), std::move(context)};
}

void TextView::bind_keys(platform::ui::App& app) { BindingSet("TextView").bind("ctrl-c", input::Copy{}).add_to(app); }

}  // namespace quenril
