/*
 * Checks the theme presets from their palettes to the screen. A preset is found by name, holds a
 * light and a dark palette in a shared key order, and turns each into a configuration whose
 * colours are "#rrggbb" texts. Applying it puts that configuration into the global theme's slot
 * for the mode, resolves the colour roles anew and makes open windows redraw. The first tests look
 * at parsing, text output and palettes on their own; the later ones share a fixture that holds an
 * app with the global theme.
 */
#include "quenril/src/theme/preset.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quenril {
namespace {

void expect_hsla(Hsla actual, Hsla expected, std::string_view what) {
    EXPECT_FLOAT_EQ(actual.h, expected.h) << what;
    EXPECT_FLOAT_EQ(actual.s, expected.s) << what;
    EXPECT_FLOAT_EQ(actual.l, expected.l) << what;
    EXPECT_FLOAT_EQ(actual.a, expected.a) << what;
}

// The text must split at commas into exactly three parts: one part, as in "hsl(0 0% 50%)", or
// four, as in "hsl(1, 2%, 3%,)", gives opaque white {0, 0, 1, 1}. With three parts each unreadable
// one falls back by itself, hue and saturation to 0 and lightness to 1.
TEST(ParseHsl, Cases) {
    struct Case {
        const char* text;
        Hsla expected;
    };
    // Hue is divided by 360 and the other two by 100 with no clamping, so "hsl(720, 150%, -10%)"
    // gives {2, 1.5, -0.1}. Blanks around a part are dropped and so is a doubled percent sign, but
    // in "50 %" the blank left before the sign makes the number unreadable. Upper-case "HSL(" is
    // not taken as the prefix, which spoils the first and last parts and leaves the saturation of
    // 0.5 intact.
    const Case cases[] = {
        {"hsl(0, 0%, 100%)", {0, 0, 1, 1}},
        {"  hsl(221.2, 83.2%, 53.3%)\n", {221.2f / 360.0f, 0.832f, 0.533f, 1}},
        {"221.2, 83.2%, 53.3%", {221.2f / 360.0f, 0.832f, 0.533f, 1}},
        {"hsl(10, 20, 30)", {10.0f / 360.0f, 0.2f, 0.3f, 1}},
        {"hsl(10%, 20%%, 30%)", {0, 0.2f, 0.3f, 1}},
        {"hsl(0 0% 50%)", {0, 0, 1, 1}},
        {"hsla(0, 0%, 50%, 0.5)", {0, 0, 1, 1}},
        {"hsl(0, 0%, 50%", {0, 0, 0.5f, 1}},
        {"HSL(120, 50%, 50%)", {0, 0.5f, 1, 1}},
        {"hsl(x, y%, z%)", {0, 0, 1, 1}},
        {"", {0, 0, 1, 1}},
        {"hsl()", {0, 0, 1, 1}},
        {"hsl(1, 2%, 3%,)", {0, 0, 1, 1}},
        {"hsl(720, 150%, -10%)", {2, 1.5f, -0.1f, 1}},
        {"hsl( 120 , 50% , 25% )", {1.0f / 3.0f, 0.5f, 0.25f, 1}},
        {"hsl(120, 50 %, 25 %)", {1.0f / 3.0f, 0, 1, 1}},
        {"hsl(+90, 1e1%, .5%)", {0.25f, 0.1f, 0.005f, 1}},
        {"hsl(0x10, +-5%, 5%)", {0, 0, 0.05f, 1}},
    };
    for (const Case& c : cases) expect_hsla(parse_hsl(c.text), c.expected, c.text);
}

TEST(HexColorText, TruncatesChannelsAndDropsAlpha) {
    struct Case {
        Hsla color;
        const char* text;
    };
    // In the out-of-range row the usual HSL formulas give a chroma of (1 - |2 × 2 - 1|) × 3 = -6
    // and an offset of 2 + 3 = 5. Red is then -1 and clamps to 0, while green and blue are 5 and
    // clamp to 1, hence "#00ffff".
    const Case cases[] = {
        {{0, 0, 0.5f, 1}, "#7f7f7f"},  {{0, 0.842f, 0.602f, 1}, "#ee4444"}, {{2.0f / 3.0f, 0.1f, 0.039f, 1}, "#08080a"},
        {{0, 0, 1, 0.5f}, "#ffffff"},  {{1, 1, 0.5f, 1}, "#ff0000"},        {{0, 1, 0.5f, 1}, "#ff0000"},
        {{0, 0, 0.98f, 1}, "#f9f9f9"}, {{-0.1f, 1, 0.5f, 1}, "#ff0000"},  // a negative sector counts as the last
        {{0, 3, 2, 1}, "#00ffff"},  // out of range, clamped per channel
    };
    for (const Case& c : cases) EXPECT_EQ(hex_color_text(c.color), c.text) << c.text;
}

TEST(ThemePreset, LookupIsExactWithCorporateFallback) {
    // A listed name without a preset of its own would come back as "corporate" and fail here.
    for (std::string_view name : THEME_PRESET_NAMES) EXPECT_EQ(ThemePreset::by_name(name).name, name);
    const ThemePreset corporate = ThemePreset::by_name("corporate");
    // Case and surrounding blanks count in the lookup, so near misses are unknown names. They
    // yield the corporate palettes under the corporate name, not an error, and a caller can tell
    // the fallback just by comparing names.
    for (const char* other : {"Gruvbox", " gruvbox", "gruvbox ", "", "nonesuch"}) {
        ThemePreset preset = ThemePreset::by_name(other);
        EXPECT_EQ(preset.name, "corporate") << other;
        EXPECT_EQ(preset.light, corporate.light) << other;
        EXPECT_EQ(preset.dark, corporate.dark) << other;
    }
}

TEST(ThemePreset, PalettesKeepTheirRules) {
    // Turns a key into its position in palette_keys(), which is also its position in a palette. An
    // unknown key records a failure and returns 0, so the test carries on with a valid index; the
    // zero is spelled as std::size_t because both returns must have one type for the lambda's
    // result to be deduced.
    auto key_index = [](std::string_view key) {
        const auto& keys = palette_keys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i]->key == key) return i;
        }
        ADD_FAILURE() << key;
        return std::size_t{0};
    };
    const std::size_t bullish = key_index("bullish.background"), bearish = key_index("bearish.background");
    // Each pair is a base colour and a hover or active variant. The variant may differ in
    // lightness or alpha, but its hue and saturation must equal those of the base exactly, in both
    // palettes of each preset.
    const std::pair<std::string_view, std::string_view> variants[] = {
        {"primary.background", "primary.hover.background"},
        {"primary.background", "primary.active.background"},
        {"secondary.background", "secondary.hover.background"},
        {"danger.background", "danger.active.background"},
        {"success.background", "success.hover.background"},
        {"warning.background", "warning.active.background"},
        {"info.background", "info.hover.background"},
        {"link", "link.hover"},
        {"link", "link.active"},
    };
    for (std::string_view name : THEME_PRESET_NAMES) {
        const ThemePreset preset = ThemePreset::by_name(name);
        // These two keys must not vary with the mode, whereas the corporate info background below
        // must.
        EXPECT_EQ(preset.light[bullish], preset.dark[bullish]) << name;
        EXPECT_EQ(preset.light[bearish], preset.dark[bearish]) << name;
        for (const Palette* palette : {&preset.light, &preset.dark}) {
            for (const auto& [base, variant] : variants) {
                const Hsla b = (*palette)[key_index(base)], v = (*palette)[key_index(variant)];
                EXPECT_TRUE(b.h == v.h && b.s == v.s) << name << " " << variant;
            }
            EXPECT_EQ((*palette)[key_index("background")], (*palette)[key_index("table.background")]) << name;
            EXPECT_EQ((*palette)[key_index("primary.background")], (*palette)[key_index("caret")]) << name;
        }
    }
    const ThemePreset corporate = ThemePreset::by_name("corporate");
    EXPECT_NE(corporate.light[key_index("info.background")], corporate.dark[key_index("info.background")]);
    const ThemePreset gruvbox = ThemePreset::by_name("gruvbox");
    EXPECT_EQ(gruvbox.light[key_index("info.background")], gruvbox.light[bullish]);
    // The overlay depends on the mode here: a dark brown over the light palette, pure black over
    // the dark one.
    EXPECT_EQ(gruvbox.light[key_index("overlay")], parse_hsl("hsl(30, 13%, 23%)"));
    EXPECT_EQ(gruvbox.dark[key_index("overlay")], parse_hsl("hsl(0, 0%, 0%)"));
}

TEST(ThemePreset, ConfigurationsCarryHexTexts) {
    const ThemePreset gruvbox = ThemePreset::by_name("gruvbox");
    const ThemeConfigHandle dark = gruvbox.dark_config();
    const ThemeConfigHandle light = gruvbox.light_config();
    EXPECT_EQ(dark->name, "gruvbox");
    EXPECT_EQ(light->name, "gruvbox");
    EXPECT_EQ(dark->mode, ThemeMode::Dark);
    EXPECT_EQ(light->mode, ThemeMode::Light);
    // The palette's colour has already been through the truncating conversion to text, so this is
    // the cut value and not a rounded one.
    EXPECT_EQ(dark->colors.background, "#1d1915");
    EXPECT_EQ(ThemePreset::by_name("corporate").light_config()->colors.bearish_background, "#ee4444");
    EXPECT_EQ(ThemePreset::by_name("corporate").light_config()->colors.list_even_background, "#f9f9f9");
    for (const ThemeConfigHandle& config : {dark, light}) {
        EXPECT_FALSE(config->is_default);
        EXPECT_EQ(config->font_family, "JetBrainsMono Nerd Font");
        EXPECT_EQ(config->mono_font_family, "JetBrainsMono Nerd Font");
        // Sizes, radii, shadow and highlight stay unset in both configurations; besides the
        // colours a preset names the two fonts.
        EXPECT_FALSE(config->font_size || config->mono_font_size || config->radius || config->radius_lg || config->shadow ||
                     config->highlight);
        // Walks the configuration's colour keys through their member pointers and counts the texts
        // that are set. Each must be "#rrggbb", seven characters, because the conversion drops
        // alpha. A colour added to or removed from what presets write changes the expected count.
        std::size_t set = 0;
        for (const ThemeConfigColorKey& key : kThemeConfigColorKeys) {
            const auto& text = config->colors.*key.field;
            if (!text) continue;
            ++set;
            EXPECT_EQ(text->size(), 7u) << key.key;
        }
        EXPECT_EQ(set, 96u);
        // Base colours such as these stay unset, which leaves them to the built-in set of the
        // mode; a later test confirms that for magenta.
        EXPECT_FALSE(config->colors.group_box_title_foreground || config->colors.base_red || config->colors.base_cyan_light);
    }
}

// One preset in one mode, with the colours expected in the global theme once it has been applied.
struct PresetSample {
    const char* name;
    bool dark;
    // Member pointers let a single loop read whichever fields a row names. A row need not cover
    // the same roles as the others: the dark blueskies row, for one, has no background.
    std::vector<std::pair<Hsla ThemeColor::*, const char*>> roles;
};

// Colours of the palette tables as "#rrggbb" texts; each role resolves to the colour of its text.
const PresetSample kSamples[] = {
    {"corporate",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::foreground, "#08080a"},
      {&ThemeColor::primary, "#17171b"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#82a5f3"},
      {&ThemeColor::title_bar, "#f7f7f7"},
      {&ThemeColor::ring, "#17171b"}}},
    {"corporate",
     true,
     {{&ThemeColor::background, "#08080a"},
      {&ThemeColor::foreground, "#f9f9f9"},
      {&ThemeColor::primary, "#f9f9f9"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6ba1f8"},
      {&ThemeColor::title_bar, "#18181a"},
      {&ThemeColor::ring, "#d8d8d8"}}},
    {"gruvbox",
     false,
     {{&ThemeColor::background, "#fcf3dd"},
      {&ThemeColor::foreground, "#423a33"},
      {&ThemeColor::primary, "#dc6c22"},
      {&ThemeColor::bullish, "#379e65"},
      {&ThemeColor::bearish, "#c92a2a"},
      {&ThemeColor::chart_1, "#e38a4e"},
      {&ThemeColor::title_bar, "#faebc6"},
      {&ThemeColor::ring, "#dc6c22"}}},
    {"gruvbox",
     true,
     {{&ThemeColor::background, "#1d1915"},
      {&ThemeColor::foreground, "#fdf7e6"},
      {&ThemeColor::primary, "#dc6c22"},
      {&ThemeColor::bullish, "#379e65"},
      {&ThemeColor::bearish, "#c92a2a"},
      {&ThemeColor::chart_1, "#e38a4e"},
      {&ThemeColor::title_bar, "#161412"},
      {&ThemeColor::ring, "#dc6c22"}}},
    {"blueskies",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::primary, "#2462ea"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#82a5f3"},
      {&ThemeColor::title_bar, "#f9f9f9"},
      {&ThemeColor::ring, "#2462ea"}}},
    {"blueskies",
     true,
     {{&ThemeColor::foreground, "#f7f9fb"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6ba1f8"},
      {&ThemeColor::title_bar, "#111721"}}},
    {"lover",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::foreground, "#08080a"},
      {&ThemeColor::primary, "#e11c48"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f9f9f9"},
      {&ThemeColor::ring, "#e11c48"}}},
    {"lover",
     true,
     {{&ThemeColor::background, "#0b0908"},
      {&ThemeColor::foreground, "#f2f2f2"},
      {&ThemeColor::primary, "#e11c48"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::ring, "#e11c48"}}},
    {"planet",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::foreground, "#08080a"},
      {&ThemeColor::primary, "#16a349"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f9f9f9"},
      {&ThemeColor::ring, "#16a349"}}},
    {"planet",
     true,
     {{&ThemeColor::background, "#0b0908"},
      {&ThemeColor::foreground, "#f2f2f2"},
      {&ThemeColor::primary, "#21c55e"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::ring, "#147f3c"}}},
    {"sunset",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::foreground, "#0b0908"},
      {&ThemeColor::primary, "#f97215"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f9f9f9"},
      {&ThemeColor::ring, "#f97215"}}},
    {"sunset",
     true,
     {{&ThemeColor::background, "#0b0908"},
      {&ThemeColor::foreground, "#f9f9f8"},
      {&ThemeColor::primary, "#e9570c"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::title_bar, "#080706"},
      {&ThemeColor::ring, "#e9570c"}}},
    {"winter",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::primary, "#0f172a"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f9f9f9"}}},
    {"winter",
     true,
     {{&ThemeColor::foreground, "#f7f9fb"},
      {&ThemeColor::primary, "#f7f9fb"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::title_bar, "#010510"},
      {&ThemeColor::ring, "#cad4e0"}}},
    {"lavender",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::foreground, "#020611"},
      {&ThemeColor::primary, "#7b39ed"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f9f9f9"},
      {&ThemeColor::ring, "#7b39ed"}}},
    {"lavender",
     true,
     {{&ThemeColor::background, "#020611"},
      {&ThemeColor::foreground, "#f8f9fa"},
      {&ThemeColor::primary, "#6d27d9"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::title_bar, "#02050d"},
      {&ThemeColor::ring, "#6d27d9"}}},
    {"bee",
     false,
     {{&ThemeColor::background, "#ffffff"},
      {&ThemeColor::foreground, "#0b0908"},
      {&ThemeColor::primary, "#f9cb14"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f9f9f9"},
      {&ThemeColor::ring, "#0b0908"}}},
    {"bee",
     true,
     {{&ThemeColor::background, "#0b0908"},
      {&ThemeColor::foreground, "#f9f9f8"},
      {&ThemeColor::primary, "#f9cb14"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::title_bar, "#080706"}}},
    {"cherry",
     false,
     {{&ThemeColor::background, "#f9f1ef"},
      {&ThemeColor::foreground, "#7a1e2d"},
      {&ThemeColor::primary, "#ed2a4b"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#e5b54c"},
      {&ThemeColor::title_bar, "#f5ebe9"},
      {&ThemeColor::ring, "#ed2a4b"}}},
    {"cherry",
     true,
     {{&ThemeColor::background, "#100406"},
      {&ThemeColor::foreground, "#dbc1bc"},
      {&ThemeColor::primary, "#f37187"},
      {&ThemeColor::bullish, "#16a349"},
      {&ThemeColor::bearish, "#ee4444"},
      {&ThemeColor::chart_1, "#6c19e5"},
      {&ThemeColor::title_bar, "#0c0304"},
      {&ThemeColor::ring, "#f37187"}}},
};

// A view that paints the theme's background, read at each render.
struct Backdrop {
    // The element fills the window, so its background is sure to be part of the dumped scene. A
    // colour stored in the view instead would still show the old preset after a redraw.
    platform::ui::AnyElement render(platform::ui::Window&, platform::ui::Context<Backdrop>& cx) {
        return platform::ui::into_any_element(platform::ui::div().size_full().bg(Theme::global(cx).colors.background));
    }
};

// Gives each test an app of its own with a freshly initialised theme, so a preset applied in one
// test cannot leak into the next.
struct PresetGlobal : ::testing::Test {
    platform::ui::TestAppContext cx;
    // Refers into cx, which must stay declared above it because members are initialised in
    // declaration order.
    platform::ui::App& app = cx.app();

    // The registry has to be in place before the theme is initialised from it.
    void SetUp() override {
        ThemeRegistry::init_default(app);
        Theme::init_from_registry(nullptr, app);
    }
    const Theme& theme() { return Theme::global(app); }
};

TEST_F(PresetGlobal, EveryPresetResolvesItsPaletteInBothModes) {
    // The samples are applied one after another to the same app, so a role that wrongly kept its
    // colour from the sample before shows up wherever the two colours differ.
    for (const PresetSample& sample : kSamples) {
        apply_theme_preset(sample.name, sample.dark, app);
        const Theme& theme = this->theme();
        EXPECT_EQ(theme.mode, sample.dark ? ThemeMode::Dark : ThemeMode::Light) << sample.name;
        EXPECT_EQ((sample.dark ? theme.dark_theme : theme.light_theme)->name, sample.name);
        for (const auto& [role, text] : sample.roles) {
            // The expected value is parsed from the hex text, not from the palette's HSL, since
            // the preset reaches the theme through that text: a lightness of 0.98 arrives as f9,
            // or 249/255, about 0.976. Exact equality holds because both sides read the same
            // digits.
            EXPECT_EQ(theme.colors.*role, parse_color_text(text).value()) << sample.name << " " << text;
        }
        // Both roles must stay translucent. Preset texts are opaque, so it is the caps used in
        // resolving a configuration, 0.2 and 0.3, that keep the alpha down.
        EXPECT_LE(theme.colors.list_active.a, 0.2f);
        EXPECT_LE(theme.colors.selection.a, 0.3f);
        // The base colours come from the built-in set of the mode.
        const ThemeColor& base = sample.dark ? *ThemeColor::default_dark() : *ThemeColor::default_light();
        EXPECT_EQ(theme.colors.magenta, base.magenta) << sample.name;
    }
}

TEST_F(PresetGlobal, ApplyingSwitchesModeAndKeepsTheOtherConfiguration) {
    // Taken before the switch, because applying a dark preset must leave the light slot as it was.
    const ThemeConfigHandle light = theme().light_theme;
    apply_theme_preset("gruvbox", true, app);
    EXPECT_EQ(theme().mode, ThemeMode::Dark);
    EXPECT_EQ(theme().dark_theme->name, "gruvbox");
    EXPECT_EQ(theme().dark_theme->colors.background, "#1d1915");
    EXPECT_EQ(theme().light_theme, light);

    // An unknown name is still applied: the mode switches to light and the corporate fallback
    // fills the light slot, while gruvbox stays in the dark slot.
    apply_theme_preset("nonesuch", false, app);
    EXPECT_EQ(theme().mode, ThemeMode::Light);
    EXPECT_EQ(theme().light_theme->name, "corporate");
    EXPECT_EQ(theme().dark_theme->name, "gruvbox");
}

TEST_F(PresetGlobal, WindowsRedrawInTheNewColours) {
    auto [window, view] = cx.open_window<Backdrop>({platform::ui::px(40), platform::ui::px(20)},
                                                   [](platform::ui::Context<Backdrop>&) { return Backdrop{}; });
    // Establishes that the window starts out white; without it, finding the new colour below would
    // not prove a change.
    EXPECT_NE(cx.scene_dump(window).find("#ffffff"), std::string::npos) << cx.scene_dump(window);
    apply_theme_preset("gruvbox", true, app);
    // The redraw is pending work, so the app must run until idle before the scene is read again.
    // The test asks for no refresh itself: applying the preset has to cause it.
    cx.run_until_parked();
    EXPECT_NE(cx.scene_dump(window).find("#1d1915"), std::string::npos) << cx.scene_dump(window);
}

}  // namespace
}  // namespace quenril
