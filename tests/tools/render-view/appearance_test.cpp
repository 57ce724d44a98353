// The main window's samples are drawn in the appearance asked for, as a trader whose settings
// hold it sees the window: its panes, and the Settings page's "Dark Mode" switch, agree with it.
#include <string>

#include <gtest/gtest.h>

#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/mainview/main_view.hpp"
#include "tools/render-view/sample_context.hpp"

namespace {

using namespace platform::ui;

// Both members are copies, so two results can be compared after the contexts they came from are
// gone.
struct Drawn {
    bool dark_theme;
    std::string scene;
};

// Each call builds its own context, so the theme set for one appearance cannot carry over into the
// next drawing. The name must be that of a registered view, because the lookup's result is
// dereferenced at once.
Drawn draw(const std::string& name, WindowAppearance appearance) {
    const quenril::RenderView& view = *quenril::find_view(name);
    auto cx = render_view::sample_context(appearance, false);
    const WindowId window = render_view::open_view(*cx, view, view.size);
    return {quenril::Theme::global(cx->app()).mode == quenril::ThemeMode::Dark, cx->scene(window).dump()};
}

TEST(MainWindowSamples, AreDrawnInTheAppearanceAskedFor) {
    for (const char* name : {"main-window", "main-window-signed-in", "main-window-session-ended", "main-window-settings",
                             "main-window-restoring", "workspace-split", "workspace-narrow", "workspace-drop-ghost"}) {
        SCOPED_TRACE(name);
        const Drawn dark = draw(name, WindowAppearance::Dark);
        const Drawn light = draw(name, WindowAppearance::Light);
        EXPECT_TRUE(dark.dark_theme);
        EXPECT_FALSE(light.dark_theme);
        // Compared inside EXPECT_TRUE, since EXPECT_NE would print both whole scene dumps on a
        // failure.
        EXPECT_TRUE(dark.scene != light.scene) << "the same window in both appearances";
    }
}

TEST(MainWindowSamples, SettingsPageDarkModeIsTheAppearanceDrawn) {
    const quenril::RenderView& view = *quenril::find_view("main-window-settings");
    // Both appearances are needed: a switch stuck on would still agree with the dark one, and a
    // switch stuck off with the light one.
    for (const WindowAppearance appearance : {WindowAppearance::Dark, WindowAppearance::Light}) {
        SCOPED_TRACE(is_dark(appearance) ? "dark" : "light");
        auto cx = render_view::sample_context(appearance, false);
        const WindowId window = render_view::open_view(*cx, view, view.size);
        const auto main = quenril::view_in_root<orvane::ui::MainView>(*cx, window);
        const auto& page = main->read(cx->app()).settings_page;
        // The page is an optional, and ASSERT leaves the test here when it is empty, before the
        // next line dereferences it.
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->read(cx->app()).settings.read(cx->app()).dark_mode, is_dark(appearance));
    }
}

}  // namespace
