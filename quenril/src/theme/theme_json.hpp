// The JSON forms of theme configurations and theme sets, and their readers: what reads theme
// set files needs this header; what only holds or applies a configuration needs
// theme_config.hpp alone.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "quenril/src/theme/theme_config.hpp"
#include "quenril/src/theme/theme_set.hpp"

#include <optional>
#include <vector>

namespace quenril {

// Field readers in the JSON layer's codec protocol; each consumes exactly one value. They are
// instantiated for platform::json::Reader and platform::json::ValueReader.
struct ThemeModeCodec {
    template <typename Src>
    platform::json::Result<void> read(Src& src, ThemeMode& out) const;
    void write(platform::json::Writer& w, ThemeMode mode) const;
};

struct ThemeConfigColorsCodec {
    template <typename Src>
    platform::json::Result<void> read(Src& src, ThemeConfigColors& out) const;
};

struct HighlightStyleCodec {
    template <typename Src>
    platform::json::Result<void> read(Src& src, std::optional<HighlightThemeStyle>& out) const;
};

template <typename Src>
platform::json::Result<ThemeConfigColors> read_theme_config_colors(Src& src);
template <typename Src>
platform::json::Result<std::vector<ThemeConfig>> read_theme_config_list(Src& src);

inline auto json_schema(platform::json::tag<ThemeConfig>) {
    namespace json = platform::json;
    return json::record<ThemeConfig>(
        "ThemeConfig", json::defaulted("is_default", &ThemeConfig::is_default), json::defaulted("name", &ThemeConfig::name),
        json::defaulted("mode", &ThemeConfig::mode, ThemeMode::Light).with(ThemeModeCodec{}),
        json::optional("font.size", &ThemeConfig::font_size), json::optional("font.family", &ThemeConfig::font_family),
        json::optional("mono_font.family", &ThemeConfig::mono_font_family),
        json::optional("mono_font.size", &ThemeConfig::mono_font_size), json::optional("radius", &ThemeConfig::radius),
        json::optional("radius.lg", &ThemeConfig::radius_lg), json::optional("shadow", &ThemeConfig::shadow),
        json::defaulted("colors", &ThemeConfig::colors).with(ThemeConfigColorsCodec{}),
        json::optional("highlight", &ThemeConfig::highlight).with(HighlightStyleCodec{}));
}

template <typename Src>
platform::json::Result<ThemeConfig> ThemeConfig::deserialize(Src& src) {
    ThemeConfig out;
    ORVANE_TRY(platform::json::read_value(src, out));
    return out;
}

inline auto json_schema(platform::json::tag<ThemeSet>) {
    namespace json = platform::json;
    return json::record<ThemeSet>("ThemeSet", json::defaulted("name", &ThemeSet::name),
                                  json::optional("author", &ThemeSet::author), json::optional("url", &ThemeSet::url),
                                  json::defaulted("themes", &ThemeSet::themes));
}

}  // namespace quenril
