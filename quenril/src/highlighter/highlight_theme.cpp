/*
 * Reads a highlight theme from JSON and looks up the text style for a syntax capture. Text goes
 * through the JSON reader, then the section, syntax and style readers in turn, each returning a
 * whole value or an error message, so a failure never yields a half-filled theme. The object forms
 * share one field loop driven by key tables. A key's place in its table is also the index of its
 * field, so tables and fields have to keep the same order. Lookups use the same syntax table to
 * map a capture name to a slot.
 */
#include "quenril/src/highlighter/highlight_theme.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"
#include "quenril/src/theme/registry.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quenril {

// Has to stay in ascending byte order, because key_index runs a binary search over it. The
// position also picks the slot in `styles` and the element in the array form, so inserting a key
// shifts the meaning of existing arrays.
const std::array<std::string_view, SyntaxColors::kCount> SyntaxColors::kKeys = {
    "attribute",
    "boolean",
    "comment",
    "comment_doc",
    "constant",
    "constructor",
    "embedded",
    "emphasis",
    "emphasis.strong",
    "enum",
    "function",
    "hint",
    "keyword",
    "label",
    "link_text",
    "link_uri",
    "number",
    "operator",
    "predictive",
    "preproc",
    "primary",
    "property",
    "punctuation",
    "punctuation.bracket",
    "punctuation.delimiter",
    "punctuation.list_marker",
    "punctuation.special",
    "string",
    "string.escape",
    "string.regex",
    "string.special",
    "string.special.symbol",
    "tag",
    "tag.doctype",
    "text.literal",
    "title",
    "type",
    "variable",
    "variable.special",
    "variant",
};

namespace {

std::optional<size_t> key_index(std::string_view key) {
    auto& keys = SyntaxColors::kKeys;
    auto found = std::lower_bound(keys.begin(), keys.end(), key);
    // The search gives the first key not less than the one sought, which may be a different key:
    // "string.foo" lands on "string.regex".
    if (found == keys.end() || *found != key) return std::nullopt;
    return static_cast<size_t>(found - keys.begin());
}

std::string type_error(const platform::json::Value& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", value.describe(), expected);
}

// Reads the members of a record object in source order, refusing a repeated known key.
// `read` is called with the index of a known key and its value; unknown keys are skipped.
template <typename Read>
tl::expected<void, std::string> read_fields(const platform::json::Object& object, std::string_view (*key_at)(size_t),
                                            size_t count, std::optional<size_t> (*find)(std::string_view), Read&& read) {
    std::vector<bool> seen(count, false);
    for (const auto& [key, value] : object) {  // repeated keys are kept in place
        std::optional<size_t> index = find(key);
        if (!index) continue;
        if (seen[*index]) return tl::unexpected(fmt::format("duplicate field `{}`", key_at(*index)));
        // Marked before the value is read, so a null counts too: `color` given as null and then
        // again as a string is refused as a duplicate.
        seen[*index] = true;
        if (auto done = read(*index, value); !done) return done;
    }
    return {};
}

constexpr std::array<std::string_view, 3> kStyleKeys = {"color", "font_style", "font_weight"};

std::string_view style_key_at(size_t i) { return kStyleKeys[i]; }
std::optional<size_t> style_key_index(std::string_view key) {
    for (size_t i = 0; i < kStyleKeys.size(); ++i) {
        if (kStyleKeys[i] == key) return i;
    }
    return std::nullopt;
}

tl::expected<void, std::string> read_style_field(ThemeStyle& style, size_t index, const platform::json::Value& value) {
    // A null leaves the field unset, like a missing key; the font style and weight readers would
    // refuse it.
    if (value.is_null()) return {};
    switch (index) {
        case 0: {
            ORVANE_TRY_BIND(auto color, read_optional_color(value));
            style.color = color;
            return {};
        }
        case 1: {
            ORVANE_TRY_BIND(auto font_style, read_font_style(value));
            style.font_style = font_style;
            return {};
        }
        default: {
            ORVANE_TRY_BIND(auto weight, read_font_weight(value));
            style.font_weight = weight;
            return {};
        }
    }
}

tl::expected<void, std::string> read_syntax_field(SyntaxColors& colors, size_t index, const platform::json::Value& value) {
    // A null leaves the slot empty, and style_for then falls back to the part of the capture
    // before its first dot.
    if (value.is_null()) return {};
    ORVANE_TRY_BIND(auto style, read_theme_style(value));
    colors.styles[index] = style;
    return {};
}

std::string_view syntax_key_at(size_t i) { return SyntaxColors::kKeys[i]; }

// The keys of a highlight section, in field order; the last one is "syntax".
constexpr std::array<std::string_view, 21> kSectionKeys = {
    "editor.background",
    "editor.foreground",
    "editor.active_line.background",
    "editor.line_number",
    "editor.active_line_number",
    "error",
    "error.background",
    "error.border",
    "warning",
    "warning.background",
    "warning.border",
    "info",
    "info.background",
    "info.border",
    "success",
    "success.background",
    "success.border",
    "hint",
    "hint.background",
    "hint.border",
    "syntax",
};

std::string_view section_key_at(size_t i) { return kSectionKeys[i]; }
std::optional<size_t> section_key_index(std::string_view key) {
    for (size_t i = 0; i < kSectionKeys.size(); ++i) {
        if (kSectionKeys[i] == key) return i;
    }
    return std::nullopt;
}

// Lists the fields in the order of kSectionKeys, so a colour key and its field must be added at
// the same place in both. "syntax", index 20, is no colour and gives a null pointer.
std::optional<Hsla>* section_color(HighlightThemeStyle& style, size_t index) {
    std::optional<Hsla>* fields[] = {
        &style.editor_background,
        &style.editor_foreground,
        &style.editor_active_line_background,
        &style.editor_line_number,
        &style.editor_active_line_number,
        &style.error,
        &style.error_background,
        &style.error_border,
        &style.warning,
        &style.warning_background,
        &style.warning_border,
        &style.info,
        &style.info_background,
        &style.info_border,
        &style.success,
        &style.success_background,
        &style.success_border,
        &style.hint,
        &style.hint_background,
        &style.hint_border,
    };
    return index < std::size(fields) ? fields[index] : nullptr;
}

TextStyleOverride to_override(const ThemeStyle& style) {
    TextStyleOverride out;
    out.color = style.color;
    out.font_weight = style.font_weight;
    if (style.font_style) {
        // "underline" is kept upright and draws no underline.
        out.font_style = *style.font_style == ThemeFontStyle::Italic ? FontStyle::Italic : FontStyle::Normal;
    }
    return out;
}

}  // namespace

std::optional<size_t> SyntaxColors::field_for_capture(std::string_view name) {
    // The capture is spelled with a dot, the theme key with an underscore. Without this mapping
    // the capture would find no slot and style_for would settle for "comment".
    if (name == "comment.doc") return key_index("comment_doc");
    if (name == "comment_doc") return std::nullopt;
    return key_index(name);
}

// Takes the theme's spelling, so "comment_doc" finds a slot and "comment.doc" does not. The result
// is a reference, so unknown keys need the static empty value, which outlives the call.
const std::optional<ThemeStyle>& SyntaxColors::get(std::string_view key) const {
    static const std::optional<ThemeStyle> kNone;
    std::optional<size_t> index = key_index(key);
    return index ? styles[*index] : kNone;
}

// Tries the full capture name, then only the part before its first dot, so there are at most two
// rounds: "string.special.key" goes from itself straight to "string", without trying
// "string.special". A known name whose slot is empty falls back the same way. If neither name has
// a style, the result is nullopt.
std::optional<TextStyleOverride> HighlightTheme::style_for(std::string_view capture) const {
    std::string_view name = capture;
    while (!name.empty()) {
        if (std::optional<size_t> field = SyntaxColors::field_for_capture(name)) {
            if (const auto& style = this->style.syntax.styles[*field]) return to_override(*style);
        }
        size_t dot = name.find('.');
        if (dot == std::string_view::npos) break;
        name = name.substr(0, dot);
    }
    return std::nullopt;
}

// The built-in themes are those of the embedded theme set, kept with its colour sets.
std::shared_ptr<const HighlightTheme> HighlightTheme::default_light() { return builtin_mode_theme(Appearance::Light).highlight; }

std::shared_ptr<const HighlightTheme> HighlightTheme::default_dark() { return builtin_mode_theme(Appearance::Dark).highlight; }

// Two handles to one object, or two null ones, are equal at once. A single null is ruled out
// before the handles are dereferenced, and separately loaded themes with equal contents count as
// the same.
bool same_highlight_theme(const HighlightThemeHandle& a, const HighlightThemeHandle& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

tl::expected<std::optional<Hsla>, std::string> read_optional_color(const platform::json::Value& value) {
    if (value.is_null()) return std::optional<Hsla>();
    const std::string* text = value.as_string();
    if (!text) return tl::unexpected(type_error(value, "a hex color string"));
    auto color = Hsla::parse_hex(*text);
    if (!color) return tl::unexpected(fmt::format("invalid RGBA hex color: '{}'. {}", *text, color.error()));
    return std::optional<Hsla>(*color);
}

tl::expected<ThemeFontStyle, std::string> read_font_style(const platform::json::Value& value) {
    const std::string* text = value.as_string();
    if (!text) return tl::unexpected(type_error(value, "one of `normal`, `italic`, `underline`"));
    if (*text == "normal") return ThemeFontStyle::Normal;
    if (*text == "italic") return ThemeFontStyle::Italic;
    if (*text == "underline") return ThemeFontStyle::Underline;
    return tl::unexpected(fmt::format("unknown variant `{}`, expected one of `normal`, `italic`, `underline`", *text));
}

tl::expected<uint16_t, std::string> read_font_weight(const platform::json::Value& value) {
    using platform::json::Number;
    const Number* given = value.as_number();
    if (given == nullptr || given->kind == Number::Kind::floating) return tl::unexpected(type_error(value, "u16"));
    if (given->kind == Number::Kind::negative_integer) {
        return tl::unexpected(fmt::format("invalid value: {}, expected u16", value.describe()));
    }
    uint64_t number = given->u;
    if (number > 0xffff) return tl::unexpected(fmt::format("invalid value: {}, expected u16", value.describe()));
    // 65536 already failed above as no u16, while 0, 450 and 1000 fit one but fail here: 0 is
    // below 100, 450 is no multiple of 100 and 1000 is above 900.
    if (number % 100 != 0 || number < 100 || number > 900) {
        return tl::unexpected(
            fmt::format("invalid value: {}, expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900", number));
    }
    return static_cast<uint16_t>(number);
}

// Accepts an object, whose keys may come in any order or be left out, or an array of exactly three
// elements in the order of kStyleKeys. [null, "italic", 700] gives no colour, italic and weight
// 700; a two-element array is refused, so gaps need a null.
tl::expected<ThemeStyle, std::string> read_theme_style(const platform::json::Value& value) {
    ThemeStyle style;
    if (const auto* array = value.as_array()) {
        if (array->size() < kStyleKeys.size()) {
            return tl::unexpected(fmt::format("invalid length {}, expected struct ThemeStyle with 3 elements", array->size()));
        }
        if (array->size() > kStyleKeys.size()) {
            return tl::unexpected(fmt::format("invalid length {}, expected fewer elements in array", array->size()));
        }
        for (size_t i = 0; i < kStyleKeys.size(); ++i) {
            ORVANE_TRY(read_style_field(style, i, (*array)[i]));
        }
        return style;
    }
    const auto* object = value.as_object();
    if (!object) return tl::unexpected(type_error(value, "struct ThemeStyle"));
    ORVANE_TRY(read_fields(
        *object, style_key_at, kStyleKeys.size(), style_key_index,
        [&style](size_t index, const platform::json::Value& field) { return read_style_field(style, index, field); }));
    return style;
}

tl::expected<SyntaxColors, std::string> read_syntax_colors(const platform::json::Value& value) {
    SyntaxColors colors;
    if (const auto* array = value.as_array()) {
        // The array form needs an element for every slot, in the order of kKeys, with null where
        // there is no style.
        if (array->size() < SyntaxColors::kCount) {
            return tl::unexpected(fmt::format("invalid length {}, expected struct SyntaxColors with 40 elements", array->size()));
        }
        if (array->size() > SyntaxColors::kCount) {
            return tl::unexpected(fmt::format("invalid length {}, expected fewer elements in array", array->size()));
        }
        for (size_t i = 0; i < SyntaxColors::kCount; ++i) {
            ORVANE_TRY(read_syntax_field(colors, i, (*array)[i]));
        }
        return colors;
    }
    const auto* object = value.as_object();
    if (!object) return tl::unexpected(type_error(value, "struct SyntaxColors"));
    // Keys are matched by key_index, not field_for_capture, so "comment_doc" is read here and
    // "comment.doc" is skipped as unknown.
    ORVANE_TRY(read_fields(
        *object, syntax_key_at, SyntaxColors::kCount, key_index,
        [&colors](size_t index, const platform::json::Value& field) { return read_syntax_field(colors, index, field); }));
    return colors;
}

tl::expected<HighlightThemeStyle, std::string> read_highlight_theme_style(const platform::json::Value& value) {
    const auto* object = value.as_object();
    if (!object) return tl::unexpected(type_error(value, "struct HighlightThemeStyle"));
    HighlightThemeStyle style;
    bool has_syntax = false;
    const auto read_section = [&](size_t index, const platform::json::Value& field) -> tl::expected<void, std::string> {
        // The last section key holds the syntax styles, not a colour. It has to be handled first,
        // since section_color returns null for it and the result is dereferenced below.
        if (index == kSectionKeys.size() - 1) {
            ORVANE_TRY_BIND(auto syntax, read_syntax_colors(field));
            style.syntax = std::move(syntax);
            has_syntax = true;
            return {};
        }
        ORVANE_TRY_BIND(auto color, read_optional_color(field));
        *section_color(style, index) = color;
        return {};
    };
    ORVANE_TRY(read_fields(*object, section_key_at, kSectionKeys.size(), section_key_index, read_section));
    // Every colour may be missing, but syntax may not: an empty object is enough, while null is
    // refused by read_syntax_colors. This comes after the fields are read, so an error in one of
    // them is reported first.
    if (!has_syntax) return tl::unexpected(std::string("missing field `syntax`"));
    return style;
}

tl::expected<HighlightThemeStyle, std::string> read_highlight_theme_style_text(std::string_view json) {
    platform::json::Reader reader(json);
    // Repeated members have to survive parsing, or read_fields could not refuse them.
    auto value = reader.value(platform::json::Duplicates::keep);
    if (!value) return tl::unexpected(value.error().to_string());
    if (auto end = reader.finish(); !end) return tl::unexpected(end.error().to_string());
    return read_highlight_theme_style(*value);
}

}  // namespace quenril
