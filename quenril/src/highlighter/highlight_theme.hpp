// Highlight themes: how code looks under one light or dark theme. The colours of an editor's
// surface, the colours of the four diagnostic kinds and of success, and a style for each of
// forty syntax names, read from the "highlight" section of a theme configuration.
//
// A HighlightTheme is immutable once built and shared by handle with any thread.
#pragma once

#include "quenril/src/highlighter/text_style_override.hpp"

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {
class Value;
}  // namespace platform::json

namespace quenril {

enum class ThemeFontStyle : uint8_t { Normal, Italic, Underline };

struct ThemeStyle {
    std::optional<Hsla> color;
    std::optional<ThemeFontStyle> font_style;
    std::optional<uint16_t> font_weight;

    bool operator==(const ThemeStyle&) const = default;
};

// The forty syntax styles, in the order of their JSON keys (which is alphabetical).
struct SyntaxColors {
    static constexpr size_t kCount = 40;
    static const std::array<std::string_view, kCount> kKeys;

    std::array<std::optional<ThemeStyle>, kCount> styles;

    bool operator==(const SyntaxColors&) const = default;

    // The field a capture name reads: each key names its own field, except that the capture
    // "comment.doc" reads "comment_doc" and the capture "comment_doc" reads nothing.
    static std::optional<size_t> field_for_capture(std::string_view name);
    const std::optional<ThemeStyle>& get(std::string_view key) const;
};

struct HighlightThemeStyle {
    std::optional<Hsla> editor_background;
    std::optional<Hsla> editor_foreground;
    std::optional<Hsla> editor_active_line_background;
    std::optional<Hsla> editor_line_number;
    std::optional<Hsla> editor_active_line_number;

    std::optional<Hsla> error;
    std::optional<Hsla> error_background;
    std::optional<Hsla> error_border;
    std::optional<Hsla> warning;
    std::optional<Hsla> warning_background;
    std::optional<Hsla> warning_border;
    std::optional<Hsla> info;
    std::optional<Hsla> info_background;
    std::optional<Hsla> info_border;
    std::optional<Hsla> success;
    std::optional<Hsla> success_background;
    std::optional<Hsla> success_border;
    std::optional<Hsla> hint;
    std::optional<Hsla> hint_background;
    std::optional<Hsla> hint_border;

    SyntaxColors syntax;

    bool operator==(const HighlightThemeStyle&) const = default;
};

enum class Appearance : uint8_t { Light, Dark };

struct HighlightTheme {
    std::string name;
    Appearance appearance = Appearance::Light;
    HighlightThemeStyle style;

    bool operator==(const HighlightTheme&) const = default;

    // The style of a capture name, falling back once to the part before its first full stop.
    std::optional<TextStyleOverride> style_for(std::string_view capture) const;

    // The built-in themes "Default Light" and "Default Dark" of the embedded theme set, read
    // once and shared.
    static std::shared_ptr<const HighlightTheme> default_light();
    static std::shared_ptr<const HighlightTheme> default_dark();
};

using HighlightThemeHandle = std::shared_ptr<const HighlightTheme>;

// Two handles are equal when they share one theme or their themes are equal by value.
bool same_highlight_theme(const HighlightThemeHandle& a, const HighlightThemeHandle& b);

tl::expected<HighlightThemeStyle, std::string> read_highlight_theme_style(const platform::json::Value& value);
tl::expected<SyntaxColors, std::string> read_syntax_colors(const platform::json::Value& value);
tl::expected<ThemeStyle, std::string> read_theme_style(const platform::json::Value& value);
tl::expected<ThemeFontStyle, std::string> read_font_style(const platform::json::Value& value);
tl::expected<uint16_t, std::string> read_font_weight(const platform::json::Value& value);
// A colour field: null is absent, a string is a hexadecimal colour.
tl::expected<std::optional<Hsla>, std::string> read_optional_color(const platform::json::Value& value);

// Reads a "highlight" section from JSON text; errors name their line and column.
tl::expected<HighlightThemeStyle, std::string> read_highlight_theme_style_text(std::string_view json);

}  // namespace quenril
