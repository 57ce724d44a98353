/*
 * Turns the built-in palettes, kept as HSL texts, into theme configs and applies them to the
 * global theme. A preset is looked up by name, its texts are parsed into colours, and each colour
 * is written as hex text into a config field. The position in a palette is the only link between a
 * colour and its field, so the palette texts must follow the order of palette_keys.
 */
#include "quenril/src/theme/preset.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/app.hpp"
#include "quenril/src/theme/preset_palettes.hpp"

#include <charconv>
#include <string>
#include <vector>

namespace quenril {

// Built once, on the first call, in the order of kThemeConfigColorKeys without the skipped keys.
// Exactly kPaletteSize keys must remain: at() throws on a surplus, and a shortfall would leave
// null pointers that make_config dereferences.
const std::array<const ThemeConfigColorKey*, kPaletteSize>& palette_keys() {
    static const auto keys = [] {
        std::array<const ThemeConfigColorKey*, kPaletteSize> out{};
        std::size_t n = 0;
        for (const ThemeConfigColorKey& entry : kThemeConfigColorKeys) {
            if (entry.key == "group_box.title.foreground" || entry.key.starts_with("base.")) continue;
            out.at(n++) = &entry;
        }
        return out;
    }();
    return keys;
}

namespace {

// A 32-bit float in decimal notation: optional sign, fraction and exponent; the whole text.
std::optional<float> read_f32(std::string_view text) {
    // from_chars takes a minus but no plus, so the plus is dropped here. A second sign is refused,
    // or "+-1" would read as -1.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    float value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // On a range error from_chars leaves value unchanged, so the text is read again as a double.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: infinity or zero, as the conversion would give.
        double wide = 0;
        auto [wide_ptr, wide_ec] = std::from_chars(text.data(), end, wide, std::chars_format::general);
        // A number out of range for a double too, such as 1e400, counts as unreadable.
        if (wide_ec != std::errc() || wide_ptr != end) return std::nullopt;
        return static_cast<float>(wide);
    }
    // The whole text must be used up, so "12px" is refused.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::string_view without_trailing_percents(std::string_view piece) {
    while (piece.ends_with('%')) piece.remove_suffix(1);
    return piece;
}

Palette parse_palette(const PaletteTexts& texts) {
    Palette palette{};
    for (std::size_t i = 0; i < kPaletteSize; ++i) palette[i] = parse_hsl(texts[i]);
    return palette;
}

ThemeConfigHandle make_config(std::string_view name, ThemeMode mode, const Palette& palette) {
    auto config = std::make_shared<ThemeConfig>();
    config->name = std::string(name);
    config->mode = mode;
    config->font_family = std::string(kDefaultFontFamily);
    config->mono_font_family = std::string(kDefaultFontFamily);
    const auto& keys = palette_keys();
    // Index i picks both the colour and, through the member pointer of key i, the config field
    // that receives it.
    for (std::size_t i = 0; i < kPaletteSize; ++i) config->colors.*keys[i]->field = hex_color_text(palette[i]);
    return config;
}

}  // namespace

// Reads "hsl(210, 40%, 98%)", or the same without the wrapper, as hue 210 / 360 = 0.583,
// saturation 0.4 and lightness 0.98, with alpha fixed at 1. Nothing is clamped. Text without
// exactly three pieces gives white; an unreadable piece falls back alone, to 0 for hue or
// saturation and 1 for lightness.
Hsla parse_hsl(std::string_view text) {
    constexpr Hsla kWhite{0.0f, 0.0f, 1.0f, 1.0f};
    std::string_view s = platform::text::trim(text);
    // The five characters taken off are "hsl(" and the closing bracket.
    if (s.size() >= 5 && s.starts_with("hsl(") && s.ends_with(')')) s = s.substr(4, s.size() - 5);
    std::vector<std::string_view> pieces;
    for (;;) {
        std::size_t comma = s.find(',');
        // Without a comma left, substr(0, npos) takes the rest as the last piece; after a trailing
        // comma that piece is empty and still counts.
        pieces.push_back(platform::text::trim(s.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    if (pieces.size() != 3) return kWhite;
    const auto hue = read_f32(pieces[0]);
    const auto saturation = read_f32(without_trailing_percents(pieces[1]));
    const auto lightness = read_f32(without_trailing_percents(pieces[2]));
    return Hsla{hue ? *hue / 360.0f : 0.0f, saturation ? *saturation / 100.0f : 0.0f, lightness ? *lightness / 100.0f : 1.0f,
                1.0f};
}

std::string hex_color_text(Hsla color) { return color.to_rgba().to_hex(); }

ThemePreset ThemePreset::by_name(std::string_view name) {
    auto presets = preset_texts();
    // An unknown name keeps this first entry, so the preset list must not be empty.
    const PresetTexts* chosen = &presets.front();  // corporate
    for (const PresetTexts& preset : presets) {
        if (preset.name == name) chosen = &preset;
    }
    return ThemePreset{chosen->name, parse_palette(chosen->light), parse_palette(chosen->dark)};
}

ThemeConfigHandle ThemePreset::light_config() const { return make_config(name, ThemeMode::Light, light); }
ThemeConfigHandle ThemePreset::dark_config() const { return make_config(name, ThemeMode::Dark, dark); }

void apply_theme_preset(std::string_view name, bool dark, platform::ui::App& app) {
    ThemePreset preset = ThemePreset::by_name(name);
    Theme::global_mut(app).apply_config(dark ? preset.dark_config() : preset.light_config());
    // Comes after the config is applied, so that the windows redraw with the new colours.
    app.refresh_windows();
}

}  // namespace quenril
