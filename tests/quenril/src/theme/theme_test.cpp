/*
 * Exercises the application-wide Theme: started from the registry, then changed by a
 * configuration, a preset, a switch of mode or a change of the registry, and read back through the
 * app. The theme takes its first configurations from the registry, so the fixture installs that
 * first and leaves the start of the theme to the tests. Theme keeps one configuration for each
 * mode; applying one replaces the kept entry of its mode and makes that mode active. Much of the
 * checking is about what survives such a change and what falls back to a default.
 */
#include "quenril/src/theme/theme.hpp"

#include "platform/log/capture.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/preset.hpp"
#include "quenril/src/theme/theme_json.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

// A text that cannot be read is recorded as a test failure, and a default config is handed back so
// that the caller still gets a usable handle. Each call makes a new object, so comparing handles
// later tells whether the very same config is kept, not just an equal one.
ThemeConfigHandle config(std::string_view text) {
    auto read = platform::json::from_text<ThemeConfig>(text);
    EXPECT_TRUE(read) << read.error().to_string();
    return std::make_shared<const ThemeConfig>(read.value_or(ThemeConfig{}));
}

// Installs the registry but no Theme, because some tests check how the theme comes into being or
// what happens without it. The member app refers into cx, so cx has to stay declared before it.
struct ThemeGlobal : ::testing::Test {
    platform::ui::TestAppContext cx;
    platform::ui::App& app = cx.app();

    void SetUp() override { ThemeRegistry::init_default(app); }
    const ThemeRegistry& registry() { return ThemeRegistry::global(app); }
    Theme& theme() { return Theme::global_mut(app); }
};

TEST_F(ThemeGlobal, StartsFromTheRegistryInTheSystemMode) {
    EXPECT_FALSE(app.has_global<Theme>());
    // The appearance has to be set before the theme starts, since that is when the mode is chosen.
    // With nullptr for the window, the application's appearance decides, and VibrantDark counts as
    // dark.
    cx.platform().set_appearance(platform::ui::WindowAppearance::VibrantDark);
    Theme::init_from_registry(nullptr, app);
    const Theme& theme = Theme::global(app);
    EXPECT_EQ(theme.mode, ThemeMode::Dark);
    EXPECT_EQ(theme.dark_theme, registry().default_theme(ThemeMode::Dark));
    EXPECT_EQ(theme.light_theme, registry().default_theme(ThemeMode::Light));
    // The expected colours are built by laying the dark configuration over the dark defaults, so
    // one comparison covers the whole colour table.
    ThemeColor expected{};
    ThemeColor::apply_config(expected, *theme.dark_theme, *ThemeColor::default_dark());
    EXPECT_EQ(theme.colors, expected);
    EXPECT_EQ(theme.font_family, "JetBrainsMono Nerd Font");
    EXPECT_EQ(theme.mono_font_family, "JetBrainsMono Nerd Font");
    EXPECT_EQ(theme.font_size, 16.0f);
    EXPECT_EQ(theme.mono_font_size, 13.0f);
    EXPECT_EQ(theme.radius, 0.0f);
    EXPECT_EQ(theme.radius_lg, 0.0f);
    EXPECT_TRUE(theme.shadow);
    EXPECT_EQ(theme.highlight_theme->name, "Default Dark");
    EXPECT_EQ(theme.highlight_theme->appearance, ThemeMode::Dark);
}

TEST(ThemeStart, ModeFollowsTheWindowsAppearanceElseTheApplications) {
    using platform::ui::WindowAppearance;
    struct Case {
        WindowAppearance app;
        std::optional<WindowAppearance> window;  // none: no window given
        ThemeMode expected;
    };
    // In the last two rows the application and the window disagree, and the window's appearance
    // wins.
    const Case cases[] = {
        {WindowAppearance::Light, std::nullopt, ThemeMode::Light},
        {WindowAppearance::VibrantLight, std::nullopt, ThemeMode::Light},
        {WindowAppearance::VibrantDark, std::nullopt, ThemeMode::Dark},
        {WindowAppearance::Light, WindowAppearance::Dark, ThemeMode::Dark},
        {WindowAppearance::Dark, WindowAppearance::Light, ThemeMode::Light},
    };
    struct Blank {
        platform::ui::AnyElement render(platform::ui::Window&, platform::ui::Context<Blank>&) {
            return platform::ui::into_any_element(platform::ui::div());
        }
    };
    for (const Case& c : cases) {
        // Each row needs a fresh app, because the theme started by one row would stay among the
        // globals of its app.
        platform::ui::TestAppContext cx;
        ThemeRegistry::init_default(cx.app());
        cx.platform().set_appearance(c.app);
        platform::ui::Window* window = nullptr;
        if (c.window) {
            auto opened = cx.open_window<Blank>({platform::ui::px(100), platform::ui::px(100)},
                                                [](platform::ui::Context<Blank>&) { return Blank{}; });
            // The window opens first and gets its appearance afterwards, but still before the
            // theme starts and reads it.
            cx.platform_window(opened.first).set_appearance(c.window);
            window = &cx.window(opened.first);
        }
        Theme::init_from_registry(window, cx.app());
        EXPECT_EQ(Theme::global(cx.app()).mode, c.expected)
            << static_cast<int>(c.app) << " / " << (c.window ? static_cast<int>(*c.window) : -1);
    }
}

TEST_F(ThemeGlobal, ApplyingAConfigurationResetsWhatItLeavesUnset) {
    Theme::init_from_registry(nullptr, app);
    Theme& theme = this->theme();
    EXPECT_EQ(theme.mode, ThemeMode::Light) << "a light desktop: light";
    // No configuration below mentions the scrollbar, so this setting has to survive both of them.
    // The highlight handle is kept to show that the first one leaves the same object in place.
    theme.scrollbar_mode = ScrollbarMode::OnHover;
    const auto highlight = theme.highlight_theme;

    // R names no mode, so it is a light configuration and takes the light slot, where it is still
    // found after the dark one has been applied.
    theme.apply_config(config(R"({"name":"R","radius":8,"radius.lg":12,"shadow":false,"font.size":20,
                                  "mono_font.family":"Mono"})"));
    EXPECT_EQ(theme.radius, 8.0f);
    EXPECT_EQ(theme.radius_lg, 12.0f);
    EXPECT_FALSE(theme.shadow);
    EXPECT_EQ(theme.font_size, 20.0f);
    EXPECT_EQ(theme.mono_font_family, "Mono");
    EXPECT_EQ(theme.highlight_theme, highlight) << "no highlight style in the same mode keeps the highlight theme";

    // Only a name and a mode are given, so everything R had set must fall back: the radius from 8
    // to 0, radius.lg from 12 to 0, the font size from 20 to 16, and the shadow to on. Sizes,
    // fonts and shadow are thus laid over the defaults, not over the previous theme.
    auto dark = config(R"({"name":"Only","mode":"dark"})");
    theme.apply_config(dark);
    EXPECT_EQ(theme.mode, ThemeMode::Dark);
    EXPECT_EQ(theme.dark_theme, dark);
    EXPECT_EQ(theme.light_theme->name, "R");
    EXPECT_EQ(theme.radius, 0.0f);
    EXPECT_EQ(theme.radius_lg, 0.0f);
    EXPECT_TRUE(theme.shadow);
    EXPECT_EQ(theme.font_size, 16.0f);
    EXPECT_EQ(theme.mono_font_family, "JetBrainsMono Nerd Font");
    EXPECT_EQ(theme.colors.background, ThemeColor::default_dark()->background);
    EXPECT_EQ(theme.highlight_theme, builtin_mode_theme(ThemeMode::Dark).highlight)
        << "no highlight style in the other mode takes that mode's built-in highlight theme";
    EXPECT_EQ(theme.transparent, (Hsla{0, 0, 0, 0}));
    EXPECT_EQ(theme.scrollbar_mode, ScrollbarMode::OnHover);
}

TEST_F(ThemeGlobal, HighlightStyleGivesANamedHighlightTheme) {
    Theme::init_from_registry(nullptr, app);
    Theme& global = theme();
    // An empty syntax object is enough for a style. The resulting highlight theme takes its name
    // and appearance from the configuration around the style.
    global.apply_config(config(R"({"name":"Code","mode":"dark","highlight":{"hint":"#00ff00","syntax":{}}})"));
    EXPECT_EQ(global.highlight_theme->name, "Code");
    EXPECT_EQ(global.highlight_theme->appearance, ThemeMode::Dark);
    EXPECT_EQ(global.highlight_theme->style.hint, Hsla::parse_hex("#00ff00").value());
}

// A preset carries no highlight style: code in its dark mode is coloured for the dark background
// whatever mode the terminal started in, and a highlight theme of the preset's mode stays.
TEST_F(ThemeGlobal, APresetColoursCodeWithAHighlightThemeOfItsMode) {
    Theme::init_from_registry(nullptr, app);
    ASSERT_EQ(theme().highlight_theme->appearance, ThemeMode::Light);
    apply_theme_preset("gruvbox", true, app);
    EXPECT_EQ(theme().highlight_theme->name, "Default Dark");
    apply_theme_preset("gruvbox", false, app);
    EXPECT_EQ(theme().highlight_theme->name, "Default Light");

    // The highlight theme is now dark and named Code. The next preset is dark as well, so Code
    // stays, whereas the dark preset above met a light highlight theme and brought in "Default
    // Dark".
    theme().apply_config(config(R"({"name":"Code","mode":"dark","highlight":{"syntax":{}}})"));
    apply_theme_preset("winter", true, app);
    EXPECT_EQ(theme().highlight_theme->name, "Code");
}

TEST_F(ThemeGlobal, UnusableTextKeepsThePreviousThemesColour) {
    Theme::init_from_registry(nullptr, app);
    theme().apply_config(config(R"({"name":"A","colors":{"primary.hover.background":"#010203"}})"));
    // The text "hover" passes the reader, which keeps colours as text, and fails only when the
    // theme turns it into a colour. The field then keeps #010203 from A instead of falling back to
    // a default, so the result depends on what was applied before.
    theme().apply_config(config(R"({"name":"B","colors":{"primary.hover.background":"hover"}})"));
    EXPECT_EQ(theme().colors.primary_hover, Hsla::parse_hex("#010203").value());
}

TEST_F(ThemeGlobal, SwitchingModeAppliesTheKeptConfiguration) {
    Theme::switch_mode(ThemeMode::Light, nullptr, app);  // creates the theme as start-up would
    ASSERT_TRUE(app.has_global<Theme>());
    auto dark = config(R"({"name":"Mine","mode":"dark","colors":{"background":"#102030"}})");
    theme().apply_config(dark);
    // Going to light must not drop the dark configuration: light shows its own background, and the
    // switch back brings #102030 from the handle kept in the dark slot.
    Theme::switch_mode(ThemeMode::Light, nullptr, app);
    EXPECT_EQ(Theme::global(app).mode, ThemeMode::Light);
    EXPECT_EQ(Theme::global(app).colors.background, ThemeColor::default_light()->background);
    Theme::switch_mode(ThemeMode::Dark, nullptr, app);
    EXPECT_EQ(Theme::global(app).colors.background, Hsla::parse_hex("#102030").value());
    EXPECT_EQ(Theme::global(app).dark_theme, dark);
}

TEST_F(ThemeGlobal, ARegistryChangeReappliesTheActiveTheme) {
    cx.platform().set_appearance(platform::ui::WindowAppearance::Dark);
    Theme::init_from_registry(nullptr, app);
    // The two slots are filled with a dark configuration whose name the registry knows and a light
    // one whose name it lacks. Applying the light one makes light active, so the dark one is
    // applied once more to be the active theme when the registry changes.
    theme().apply_config(config(R"({"name":"Default Dark","mode":"dark","colors":{"background":"#010101"}})"));
    auto elsewhere = config(R"({"name":"Elsewhere","mode":"light","colors":{"background":"#020202"}})");
    theme().apply_config(elsewhere);
    theme().apply_config(theme().dark_theme);
    auto reloaded = config(R"({"name":"Default Dark","mode":"dark","colors":{"background":"#030303"}})");

    platform::log::Capture capture;
    // Nothing here calls the theme: the change to the registry reaches it by the time update
    // returns. Configurations are matched by name, so the dark slot takes the new handle and the
    // background goes from #010101 to #030303.
    app.update([&] { app.global_mut<ThemeRegistry>().themes_by_name["Default Dark"] = reloaded; });
    EXPECT_EQ(Theme::global(app).dark_theme, reloaded);
    EXPECT_EQ(Theme::global(app).light_theme, elsewhere) << "a name the registry lacks keeps its configuration";
    EXPECT_EQ(Theme::global(app).mode, ThemeMode::Dark);
    EXPECT_EQ(Theme::global(app).colors.background, Hsla::parse_hex("#030303").value());
    EXPECT_TRUE(capture.contains("Reload active theme: Default Dark..."));
}

TEST_F(ThemeGlobal, ReadingTheThemeBeforeStartUpIsFatal) {
    // The fixture has installed only the registry. Reading does not create a missing theme, unlike
    // switch_mode, which does.
    EXPECT_DEATH(Theme::global(app), "no state of type quenril::Theme exists");
}

}  // namespace
}  // namespace quenril
