// Light or dark, and scroll-bar hiding: what the desktop says, its overrides, and how windows and
#include "tests/support/scoped_env.hpp"
// the App report it.
#include "platform/ui/sdl/desktop_settings.hpp"
#include "platform/ui/window.hpp"

#include "tools/desktop-bus-sim/desktop_bus_sim.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "blank_view.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace platform::ui {
namespace {

using orvane::testing::ScopedEnv;


TEST(DesktopSettings, OverridesAndTheColourScheme) {
    EXPECT_EQ(parse_appearance_override("dark"), WindowAppearance::Dark);
    EXPECT_EQ(parse_appearance_override("Light"), WindowAppearance::Light);
    // The whole word has to match, so a longer word that starts with "dark" is no override, and
    // neither is an empty value.
    for (const char* v : {"", "darkish", "1"}) EXPECT_EQ(parse_appearance_override(v), std::nullopt) << v;
    EXPECT_EQ(parse_appearance_override(nullptr), std::nullopt);

    // The portal's values: no preference, prefer dark, prefer light, and one it may add later.
    EXPECT_EQ(appearance_from_color_scheme(0), WindowAppearance::Light);
    EXPECT_EQ(appearance_from_color_scheme(1), WindowAppearance::Dark);
    EXPECT_EQ(appearance_from_color_scheme(2), WindowAppearance::Light);
    // A number outside the known three falls back to light and is not an error.
    EXPECT_EQ(appearance_from_color_scheme(7), WindowAppearance::Light);

    EXPECT_EQ(parse_flag_override("1"), true);
    EXPECT_EQ(parse_flag_override("no"), false);
    // An unrecognised word gives nullopt, which a caller can tell apart from an explicit false.
    EXPECT_EQ(parse_flag_override("maybe"), std::nullopt);

    EXPECT_FALSE(is_dark(WindowAppearance::Light));
    EXPECT_FALSE(is_dark(WindowAppearance::VibrantLight));
    EXPECT_TRUE(is_dark(WindowAppearance::Dark));
    EXPECT_TRUE(is_dark(WindowAppearance::VibrantDark));
}

TEST(DesktopSettings, WithoutASessionBusTheAppearanceIsLightAndNoBusIsStarted) {
    const std::filesystem::path runtime = std::filesystem::path(::testing::TempDir()) / "no_bus_runtime";
    std::filesystem::create_directories(runtime);
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // A D-Bus client without an address may still try a socket named "bus" in the runtime
    // directory. Pointing the variable at a directory where the test puts no socket closes that
    // route too.
    ScopedEnv dir("XDG_RUNTIME_DIR", runtime.c_str());
    ScopedEnv forced("ORVANE_APPEARANCE", nullptr);
    EXPECT_EQ(read_portal_color_scheme(std::chrono::milliseconds(200)), std::nullopt);
    DesktopAppearance desktop;
    // No answer from the portal ends as light: get() always has a value to return, unlike
    // read_portal_color_scheme(), which reports nullopt.
    EXPECT_EQ(desktop.get(std::chrono::seconds(5)), WindowAppearance::Light);
    {
        ScopedEnv dark("ORVANE_APPEARANCE", "dark");
        // The same object has already answered light, so the override is looked up on every get()
        // and is not frozen with the first answer.
        EXPECT_EQ(desktop.get(), WindowAppearance::Dark);
    }
    ScopedEnv hide("ORVANE_AUTO_HIDE_SCROLLBARS", nullptr);
    EXPECT_FALSE(desktop_auto_hides_scrollbars());
    // Declared after the other guard for the same variable and so destroyed before it; the two
    // unwind in reverse order.
    ScopedEnv hide_on("ORVANE_AUTO_HIDE_SCROLLBARS", "true");
    EXPECT_TRUE(desktop_auto_hides_scrollbars());
}

TEST(DesktopSettings, TheColourSchemeComesFromTheDesktopPortal) {
    auto portal = orvane::tools::DesktopBusSim::start(1);
    if (!portal) GTEST_SKIP() << "no session bus for the portal double: " << portal.error();
    // From here the portal lookups go to the double's bus and not to the desktop the test runs on.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", (*portal)->bus_address().c_str());
    ScopedEnv forced("ORVANE_APPEARANCE", nullptr);
    EXPECT_EQ(read_portal_color_scheme(std::chrono::seconds(5)), 1u);
    DesktopAppearance dark;
    EXPECT_EQ(dark.get(std::chrono::seconds(5)), WindowAppearance::Dark);
    (*portal)->set_color_scheme(2);
    // A new object is needed to see the changed scheme, since the first one keeps the answer it
    // already has.
    DesktopAppearance light;
    EXPECT_EQ(light.get(std::chrono::seconds(5)), WindowAppearance::Light);
    // One read each for the direct call, the first get() of dark and the first get() of light: 1 +
    // 1 + 1 = 3. A get() that asked the portal again would raise the count.
    EXPECT_EQ((*portal)->reads(), 3);
    // The appearance is read once: the desktop changing later does not change it.
    (*portal)->set_color_scheme(1);
    EXPECT_EQ(light.get(), WindowAppearance::Light);
    // An override wins over the portal.
    ScopedEnv light_forced("ORVANE_APPEARANCE", "light");
    // This object had remembered dark from the portal, so the light answer shows that the override
    // also beats a remembered value.
    EXPECT_EQ(dark.get(), WindowAppearance::Light);
}

using test::Blank;

TEST(DesktopSettings, WindowsReportTheirOwnAppearanceElseTheApps) {
    TestAppContext cx;
    auto [id, view] = cx.open_window<Blank>({px(200), px(100)}, [](Context<Blank>&) { return Blank{}; });
    EXPECT_EQ(cx.app().window_appearance(), WindowAppearance::Light);
    cx.platform().set_appearance(WindowAppearance::Dark);
    EXPECT_EQ(cx.app().window_appearance(), WindowAppearance::Dark);
    // The window has been given no appearance of its own yet, so it follows the App's change to
    // dark.
    EXPECT_EQ(cx.window(id).appearance(), WindowAppearance::Dark);
    cx.platform_window(id).set_appearance(WindowAppearance::VibrantLight);
    // Once the platform window has its own value, that one is reported, although the App was last
    // set to dark.
    EXPECT_EQ(cx.window(id).appearance(), WindowAppearance::VibrantLight);

    EXPECT_FALSE(cx.app().should_auto_hide_scrollbars());
    cx.platform().set_auto_hide_scrollbars(true);
    EXPECT_TRUE(cx.app().should_auto_hide_scrollbars());
}

}  // namespace
}  // namespace platform::ui
