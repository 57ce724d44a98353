// The main window as a trader uses it: what each page lays out, the title bar's controls, the
// sidebar and its avatar menu, the guest and update banners, Restart Now, a pane header control
// reaching the main window's dashboard, and an idle window drawing nothing.
#include "tests/src/components/mainview/main_view_fixture.hpp"

#include "platform/ui/window.hpp"
#include "src/components/ui/update_banner.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/update_downloader.hpp"
#include "src/data/update_manager.hpp"
#include "src/data/version.hpp"
#include "tools/info-sim/info_sim.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

namespace orvane::ui::testing {
namespace {

using data::UpdateStatus;

// One window runs through the whole table, so a case inherits whatever the case before it left
// behind. That is why each row sets both the page and the restoring flag instead of relying on a
// fresh start.
TEST_F(MainViewTest, LayoutPerPage) {
    struct Case {
        const char* name;
        MainPage page;
        bool restoring;
        std::vector<std::string> shown, hidden;
    };
    const Case cases[] = {
        {"home",
         MainPage::Home,
         false,
         {"sidebar-logo-header", "orvane-title-bar", "main-dashboard-workspace", "secondary-sidebar"},
         {"back-button"}},
        {"settings: no secondary sidebar",
         MainPage::Settings,
         false,
         {"sidebar-logo-header", "back-button", "settings-page"},
         {"secondary-sidebar", "main-dashboard-workspace", "guest-no-data-banner"}},
        {"profile", MainPage::Profile, false, {"back-button", "profile-page"}, {"settings-page", "secondary-sidebar"}},
        {"login: no sidebar", MainPage::Login, false, {"orvane-title-bar", "login-page"}, {"sidebar-logo-header"}},
        {"restoring hides every page",
         MainPage::Settings,
         true,
         {"sidebar-logo-header", "restoring-session"},
         {"back-button", "settings-page"}},
    };
    open();
    // A panel is chosen up front so that the home case has one to show. Its absence on the other
    // pages is then the page's doing and not the result of nothing being selected.
    update([](MainView& v, Context<MainView>& vcx) { v.select_sidebar_item(SidebarItem::Feeds, vcx); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are written directly, past the show_* methods, so nothing else asks for a
        // redraw: without the notify the checks below would read the previous case's scene.
        update([&](MainView& v, Context<MainView>& vcx) {
            v.page = c.page;
            v.restoring_session = c.restoring;
            vcx.notify();
        });
        for (const auto& id : c.shown) EXPECT_TRUE(shows(id)) << id;
        for (const auto& id : c.hidden) EXPECT_FALSE(shows(id)) << id;
    }
    // The last case left restoring_session on, which hides the back button. It has to be cleared
    // before the button can be clicked.
    update([](MainView& v, Context<MainView>& vcx) {
        v.restoring_session = false;
        v.page = MainPage::Settings;
        vcx.notify();
    });
    EXPECT_EQ(cx.text_of(window, "title-bar-content"), "Settings");
    cx.simulate_click_on(window, "back-button");
    EXPECT_EQ(main().page, MainPage::Home);
}

// The workspace's tab strip starts at the title bar's edge; a page's title ("Settings" before
// its back button) stands clear of the sidebar.
TEST_F(MainViewTest, ATitleStandsClearOfTheSidebar) {
    open();
    const struct {
        MainPage page;
        // Pixels from the title bar's left edge to the start of its content.
        float inset;
    } cases[] = {{MainPage::Home, 0}, {MainPage::Settings, 12}, {MainPage::Profile, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        update([&](MainView& v, Context<MainView>& vcx) {
            v.page = c.page;
            vcx.notify();
        });
        const auto bar = cx.bounds_of(window, "orvane-title-bar");
        // The bar's own origin is subtracted, so the sidebar's width does not enter into the
        // expected value: 0 means flush with the bar, 12 means a gap of 12 pixels.
        EXPECT_FLOAT_EQ((cx.bounds_of(window, "title-bar-content").origin.x - bar.origin.x).value, c.inset);
    }
}

// Asks the window what each point of the bar counts as to the platform. A control that reported
// Drag would move the window when pressed, and a spacer that did not would leave nothing to hold
// the window by.
TEST_F(MainViewTest, TitleBarControlsAreWindowRequestsAndOnlyTheSpacerDrags) {
    open();
    const auto bar = cx.bounds_of(window, "orvane-title-bar");
    EXPECT_FLOAT_EQ(bar.size.height.value, 38.0f);
    EXPECT_TRUE(shows("maximize"));
    EXPECT_FALSE(shows("restore"));
    Window& w = cx.window(window);
    EXPECT_TRUE(w.window_control_area_at(cx.center_of(window, "title-bar-drag-spacer")) == WindowControlArea::Drag);
    EXPECT_TRUE(w.window_control_area_at(cx.center_of(window, "sidebar-logo-header")) == WindowControlArea::Drag);
    // These may report an area of their own, as the restore button does with Max further down. The
    // rule checked here is just that none of them is a drag area.
    for (const char* id : {"avatar-menu", "dashboard", "minimize", "close"})
        EXPECT_FALSE(w.window_control_area_at(cx.center_of(window, id)) == WindowControlArea::Drag) << id;
    const auto title = cx.bounds_of(window, "title-bar-content");
    // The point lies 20 pixels into the content and 19 down, half of the bar's height of 38.
    // Unlike the buttons above, it must have no control area whatever.
    EXPECT_FALSE(w.window_control_area_at(title.origin + Point<Pixels>{px(20), px(19)})) << "the title text";

    cx.simulate_click_on(window, "maximize");
    cx.simulate_click_on(window, "minimize");
    // The clicks end up as requests recorded by the platform window, in the order they were made.
    // The title bar asks the window system to change the window and does not do it by itself.
    EXPECT_EQ(cx.platform_window(window).requests(), (std::vector<std::string>{"toggle_maximize", "minimize"}));
    // The new size reaches the view as queued work, so that work has to run before the bar is
    // looked at again.
    cx.platform_window(window).resize({px(1280), px(800)});
    cx.run_until_parked();
    EXPECT_TRUE(shows("restore")) << "a maximised window offers restore";
    EXPECT_TRUE(w.window_control_area_at(cx.center_of(window, "restore")) == WindowControlArea::Max);
}

// Walks the sidebar through its toggle rule: another item switches the panel, the selected item
// closes it. The steps depend on each other, since each click starts from the selection the one
// before it left.
TEST_F(MainViewTest, SidebarSelectionAndTheAvatarMenu) {
    open();
    cx.simulate_click_on(window, "feeds");
    EXPECT_EQ(cx.text_of(window, "secondary-sidebar-header"), "Feeds");
    // The feeds panel must list a market as well as carry its header, so an empty body would fail
    // here.
    EXPECT_NE(cx.text_of(window, "secondary-sidebar-body").find("BTC/USDT"), std::string::npos);
    cx.simulate_click_on(window, "dashboard");
    EXPECT_EQ(cx.text_of(window, "secondary-sidebar-header"), "Layouts");
    cx.simulate_click_on(window, "dashboard");
    EXPECT_FALSE(shows("secondary-sidebar")) << "the selected item again closes the panel";
    cx.simulate_click_on(window, "alerts");
    EXPECT_EQ(cx.text_of(window, "secondary-sidebar-header"), "Alerts");
    cx.simulate_click_on(window, "alerts-sign-in");
    EXPECT_EQ(main().page, MainPage::Login) << "the alerts panel's sign-in request";
    // The sign-in request drops the selection as well as changing the page. Opening the settings
    // or profile page keeps it, as the next test shows.
    EXPECT_EQ(main().side_panel, kNoSidebarItem);
    // The login page has no sidebar, so the avatar can be clicked only after going back home.
    update([](MainView& v, Context<MainView>& vcx) { v.show_home_page(vcx); });

    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "G");
    cx.simulate_click_on(window, "avatar-menu");
    // The menu's entries are searched for in the dump of the whole scene. The quotes are part of
    // the search, so an entry has to match as a complete text and not as a piece of a longer one.
    const std::string dump = cx.scene_dump(window);
    EXPECT_NE(dump.find("\"Sign In\""), std::string::npos);
    EXPECT_NE(dump.find("\"Settings\""), std::string::npos);
    // Sign Out and Profile make sense for a signed-in trader alone, so a guest's menu must leave
    // them out.
    EXPECT_EQ(dump.find("\"Sign Out\""), std::string::npos);
    EXPECT_EQ(dump.find("\"Profile\""), std::string::npos);
}

// A sidebar button is highlighted only while its panel stands beside the bar: the pages that
// leave the panel out highlight none, and the workspace shows it highlighted again.
TEST_F(MainViewTest, TheSidebarHighlightsOnlyThePanelOnShow) {
    open();
    // Painted with a ground of its own: selected (or hovered, so the pointer is kept away).
    auto highlighted = [&](const std::string& item) {
        // Looks for a filled rectangle whose dump line ends in the item's id. Matching the end of
        // the line, with the space before "id", keeps names apart: "alerts" does not match a line
        // ending in "id alerts-sign-in".
        std::istringstream lines(cx.scene_dump(window));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("quad ") && line.ends_with(" id " + item)) return true;
        return false;
    };
    cx.simulate_click_on(window, "alerts");
    cx.simulate_mouse_move(window, {px(700), px(500)});
    // Shows that the helper does recognise a highlight. Without this the EXPECT_FALSE checks in
    // the loop would also pass if it found nothing at all.
    ASSERT_TRUE(highlighted("alerts"));
    // The pages are opened through the view's own methods here, not by writing the page field,
    // because the test is also about what those methods do to the selection.
    const std::pair<const char*, void (MainView::*)(Context<MainView>&)> pages[] = {
        {"settings", &MainView::show_settings_page}, {"profile", &MainView::show_profile_page}};
    for (const auto& [name, show] : pages) {
        SCOPED_TRACE(name);
        update([show = show](MainView& v, Context<MainView>& vcx) { (v.*show)(vcx); });
        EXPECT_FALSE(shows("secondary-sidebar"));
        EXPECT_FALSE(highlighted("alerts"));
        EXPECT_FALSE(highlighted("dashboard"));
        EXPECT_FALSE(highlighted("feeds"));
    }
    update([](MainView& v, Context<MainView>& vcx) { v.show_home_page(vcx); });
    // The selection outlived both pages: going home brings back the same panel without another
    // click.
    EXPECT_EQ(cx.text_of(window, "secondary-sidebar-header"), "Alerts");
    EXPECT_TRUE(highlighted("alerts"));
}

// Follows one banner through its conditions in turn: the page, the dismissal, the guest settings
// and the sign-in. Each step starts from the state the previous one left, so the order matters.
TEST_F(MainViewTest, GuestBannerRule) {
    open();
    ASSERT_TRUE(shows("guest-no-data-banner")) << "a guest without a service address";
    EXPECT_NE(cx.text_of(window, "guest-banner-message").find("No API service URL configured"), std::string::npos);
    cx.simulate_click_on(window, "guest-configure-api-btn");
    EXPECT_EQ(main().page, MainPage::Settings);
    EXPECT_FALSE(shows("guest-no-data-banner")) << "only on the home page";
    // The dismiss button exists only while the banner is drawn, so the test returns home before
    // clicking it.
    update([](MainView& v, Context<MainView>& vcx) { v.show_home_page(vcx); });
    cx.simulate_click_on(window, "guest-dismiss-banner-btn");
    EXPECT_FALSE(shows("guest-no-data-banner"));
    update([](MainView& v, Context<MainView>& vcx) { v.apply_guest_settings(vcx); });
    EXPECT_TRUE(shows("guest-no-data-banner")) << "applying the guest settings brings it back";
    // The banner is on show at this point, on the home page and not dismissed, so signing in is
    // the one thing that can take it away.
    update([](MainView& v, Context<MainView>& vcx) {
        v.signed_in = true;
        vcx.notify();
    });
    EXPECT_FALSE(shows("guest-no-data-banner")) << "never for a signed-in trader";
}

// A catalogue fetch that fails once the window is up brings the guest banner by itself.
TEST_F(MainViewTest, ACatalogueThatFailsLaterBringsTheGuestBanner) {
    auto sim = tools::MarketSim::start();
    ASSERT_TRUE(sim) << sim.error();
    (*sim)->set_paused(true);
    (*sim)->hold_http(true);
    (*sim)->fail_http(500, R"({"message":"down"})", 1000);
    // The address must be in the environment before the window opens, so that the first fetch goes
    // to the simulator. Its replies are held at that point, which keeps the loading state in place
    // long enough to be looked at.
    env.set("ORVANE_REST_URL", (*sim)->base_url());
    open();
    // A request without an answer is neither a success nor a failure, and the banner must not
    // speak too soon.
    EXPECT_FALSE(shows("guest-no-data-banner")) << "the catalogue is still loading";
    (*sim)->hold_http(false);
    // Two separate waits: first for the catalogue to record the failure, then for the window to
    // draw it. Nothing in the test notifies the view in between, so the banner has to follow from
    // the failure alone.
    ASSERT_TRUE(settle([&] { return main().catalogue->fetch_failed(); }));
    ASSERT_TRUE(settle([&] { return shows("guest-no-data-banner"); }));
    // The message differs from the one for a missing address, since here an address was given and
    // the service failed.
    EXPECT_NE(cx.text_of(window, "guest-banner-message").find("No data could be fetched"), std::string::npos);
}

// A guest who enters the service's address is not told that nothing could be fetched from it
// before anything was asked of it: the catalogue is fetched from the new address.
TEST_F(MainViewTest, AnAddressEnteredAsAGuestFetchesTheCatalogueFromIt) {
    open();
    // The start-up loads are finished first, so that what happens after the save comes from the
    // new address and not from a load still under way.
    ASSERT_TRUE(settle_startup_loads());
    ASSERT_TRUE(shows("guest-no-data-banner"));
    EXPECT_NE(cx.text_of(window, "guest-banner-message").find("No API service URL configured"), std::string::npos);
    auto sim = tools::MarketSim::start();
    ASSERT_TRUE(sim) << sim.error();
    data::SettingsData record;
    record.serverUrl = (*sim)->base_url();
    // Goes in through the same call as a save on the settings page, with a record that differs
    // from the defaults in its address alone.
    update([&](MainView& v, Context<MainView>& vcx) { v.apply_settings_page_save(record, "Restore", {}, vcx); });
    ASSERT_TRUE(settle([&] { return main().catalogue->loaded_exchanges().has_value(); }));
    // The banner has to go by itself: it is neither dismissed nor is the page changed.
    ASSERT_TRUE(settle([&] { return !shows("guest-no-data-banner"); }));
}

// The banner's states, each drawn on its own window; the buttons' events as the trader clicks.
struct BannerSample {
    UpdateStatus status;
    // Borrowed from the test, which declares the vector before opening the window and keeps it
    // until its clicks are done.
    std::vector<UpdateBannerEvent>* events;
    // The handler copies the pointer to the vector instead of capturing this, so it does not
    // depend on where the sample lives when a click arrives.
    AnyElement render(Window&, Context<BannerSample>&) {
        return into_any_element(div().size_full().child(
            render_update_banner(status, [events = events](UpdateBannerEvent e, App&) { events->push_back(std::move(e)); })));
    }
};

TEST_F(MainViewTest, UpdateBannerStates) {
    data::VersionInfo info;
    info.version = "0.3.0";
    // Three lines with Windows line ends. The banner shows the first two and drops the carriage
    // returns, so "Fixes" is missing from the text expected below.
    info.changelog = "Faster book\r\nNew clock\r\nFixes";
    struct Case {
        UpdateStatus status;
        // The banner's whole text, button labels included. An empty text stands for a state in
        // which the banner takes up no room.
        std::string text;
        std::vector<std::string> buttons;
    };
    // The buttons are listed in the order they are clicked, the action first and the dismissal
    // last. The progress is cut down and not rounded: 0.4267 is 42.67 percent and shows as 42%,
    // where rounding would give 43%.
    const Case cases[] = {
        {{UpdateStatus::Idle{}}, "", {}},
        {{UpdateStatus::Checking{}}, "", {}},
        {{UpdateStatus::Available{info}},
         "Update v0.3.0 available Faster book New clock Download Dismiss",
         {"download-update", "dismiss-update"}},
        {{UpdateStatus::Downloading{"0.3.0", 0.4267}}, "Downloading v0.3.0... 42%", {}},
        {{UpdateStatus::ReadyToInstall{"0.3.0", "/tmp/staged"}},
         "v0.3.0 ready to install Install Now Later",
         {"install-update", "dismiss-install"}},
        {{UpdateStatus::Installed{"0.3.0"}},
         "v0.3.0 installed! Restart application to apply changes. Restart Now Later",
         {"restart-app", "dismiss-restart"}},
        {{UpdateStatus::Error{"Restart failed: no such file"}},
         "Restart failed: no such file Retry Dismiss",
         {"retry-update", "dismiss-error"}},
    };
    for (const auto& c : cases) {
        std::vector<UpdateBannerEvent> events;
        auto [w, sample] = cx.open_window<BannerSample>({px(1400), px(80)}, [&](Context<BannerSample>&) {
            return BannerSample{c.status, &events};
        });
        if (c.text.empty()) {
            // Idle and checking still draw an element, but one of no height, so the page below is
            // not pushed down. There is nothing to click in either, so the case ends here.
            EXPECT_FLOAT_EQ(cx.bounds_of(w, "update-banner-idle").size.height.value, 0.0f);
            continue;
        }
        EXPECT_EQ(cx.text_of(w, "update-banner"), c.text);
        for (const auto& id : c.buttons) cx.simulate_click_on(w, id);
        // One event for each click, no more and no fewer. For the download state both numbers are
        // zero, as it offers no buttons.
        ASSERT_EQ(events.size(), c.buttons.size());
        // The install event carries the staged file's path, because whoever handles the event gets
        // nothing else to find the file by.
        if (c.status.is<UpdateStatus::ReadyToInstall>()) {
            const auto* install = std::get_if<UpdateBannerEvent::Install>(&events[0].value);
            ASSERT_TRUE(install);
            EXPECT_EQ(install->path, "/tmp/staged");
        }
        if (!c.buttons.empty()) {
            EXPECT_TRUE(std::holds_alternative<UpdateBannerEvent::Dismiss>(events.back().value));
        }
    }
}

// WCAG contrast of two opaque colours.
double contrast(Hsla a, Hsla b) {
    // Undoes the gamma of each channel and adds the three up by weights that sum to 1, so black
    // gives 0 and white gives 1.
    auto luminance = [](Hsla c) {
        const auto rgba = c.to_rgba();
        auto lin = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(rgba.r) + 0.7152 * lin(rgba.g) + 0.0722 * lin(rgba.b);
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top whichever argument it came from, so the order of the
    // arguments does not matter. White and black give 1.05 / 0.05 = 21, and two equal colours give
    // 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strip keeps its dark colours in either theme: the primary button stands out from it and
// every label stays readable on what is behind it, at rest and under the pointer.
TEST_F(MainViewTest, UpdateBannerButtonsStayReadableInBothThemes) {
    data::VersionInfo info;
    info.version = "0.3.0";
    const std::pair<UpdateStatus, std::vector<std::string>> states[] = {
        {{UpdateStatus::Available{info}}, {"download-update", "dismiss-update"}},
        {{UpdateStatus::ReadyToInstall{"0.3.0", "/tmp/staged"}}, {"install-update", "dismiss-install"}},
        {{UpdateStatus::Installed{"0.3.0"}}, {"restart-app", "dismiss-restart"}},
        {{UpdateStatus::Error{"Restart failed"}}, {"retry-update", "dismiss-error"}},
    };
    // Just these have to stand out from the strip as filled buttons. The others, Retry among them,
    // need no more than a readable label.
    const std::set<std::string> primary = {"download-update", "install-update", "restart-app"};
    for (const auto mode : {quenril::ThemeMode::Light, quenril::ThemeMode::Dark}) {
        // The theme belongs to the whole app, so it is switched before the windows of that mode
        // are opened and drawn.
        quenril::Theme::switch_mode(mode, nullptr, cx.app());
        for (const auto& [status, buttons] : states) {
            std::vector<UpdateBannerEvent> events;
            auto [w, sample] = cx.open_window<BannerSample>({px(1400), px(80)}, [&](Context<BannerSample>&) {
                return BannerSample{status, &events};
            });
            const auto& primitives = cx.scene(w).primitives();
            // The banner's first primitive is its background. The colour is copied out because the
            // hovering below can redraw the scene this reference points into.
            const Hsla strip = std::get<Quad>(primitives[cx.element_of(w, "update-banner").primitives_begin]).background;
            for (const auto& id : buttons) {
                // At rest comes first. The second button's turn at rest comes while the pointer is
                // still on the first one, so it is not hovered either.
                for (const bool hovered : {false, true}) {
                    if (hovered) cx.simulate_mouse_move(w, cx.center_of(w, id));
                    // Looked up again after the pointer has moved, because a redraw can change
                    // which primitives belong to the button.
                    const auto& element = cx.element_of(w, id);
                    // Rebuilds the colour directly behind the label: it starts from the strip and
                    // lays each rectangle drawn before the first text over it. What comes after
                    // the label is left out, since it is not behind it.
                    Hsla behind = strip;
                    std::optional<Hsla> label;
                    for (auto i = element.primitives_begin; i < element.primitives_end; ++i) {
                        if (const auto* q = std::get_if<Quad>(&cx.scene(w).primitives()[i]); q && !label)
                            behind = behind.blend(q->background);
                        if (const auto* g = std::get_if<GlyphRun>(&cx.scene(w).primitives()[i]); g && !label) label = g->color;
                    }
                    // A button without any text would otherwise have nothing to measure, and
                    // reading the empty optional below would be undefined.
                    ASSERT_TRUE(label) << id;
                    const std::string where = id + (hovered ? " hovered" : "") + " in the " +
                                              (mode == quenril::ThemeMode::Dark ? "dark" : "light") + " theme: ";
                    if (primary.contains(id) && !hovered) {
                        EXPECT_GE(contrast(behind, strip), 3.0) << where << color_hex(behind) << " on " << color_hex(strip);
                    }
                    // The label is blended onto its ground before it is measured, so a
                    // half-transparent label counts as the paler colour the trader sees.
                    EXPECT_GE(contrast(behind.blend(*label), behind), 4.5)
                        << where << color_hex(*label) << " on " << color_hex(behind);
                }
            }
        }
    }
}

// The first frame on the screen starts the update check (here against a closed port: it fails
// and says so in the banner), unless the trader turned "Auto-Check for Updates" off.
TEST_F(MainViewTest, TheFirstFrameChecksForUpdatesUnlessTheTraderTurnedItOff) {
    open(/*skip_update_check=*/false);
    // The test itself asks for no check, so an Error status means the window started one.
    EXPECT_TRUE(settle([&] { return main().update_manager->status().is<UpdateStatus::Error>(); }));
    EXPECT_TRUE(shows("update-banner"));
}

TEST_F(MainViewTest, NoUpdateCheckAtStartWhenAutomaticChecksAreOff) {
    // Written before the window opens, because the choice has to be known by the first frame.
    write_file(orvane_dir() / "guest_settings.json", R"({"autoCheckUpdates":false})");
    open(/*skip_update_check=*/false);
    ASSERT_TRUE(settle_startup_loads());
    // Three more frames are forced, so a check that was merely put off to a later frame would show
    // up too.
    for (int frame = 0; frame < 3; ++frame) update([](MainView&, Context<MainView>& vcx) { vcx.notify(); });
    EXPECT_TRUE(main().update_manager->status().is<UpdateStatus::Idle>());
    EXPECT_FALSE(shows("update-banner"));
}

TEST_F(MainViewTest, BannerEventsActOnTheUpdateManager) {
    open();
    auto manager = main().update_manager;
    manager->set_error("Update check failed: HTTP 404 Not Found");
    // The error was set on the manager from outside the view, so the redraw is requested by hand.
    update([](MainView&, Context<MainView>& vcx) { vcx.notify(); });
    // The position must be 0: the message opens the banner and the button labels follow it.
    EXPECT_EQ(cx.text_of(window, "update-banner").find("Update check failed: HTTP 404 Not Found"), 0u);
    cx.simulate_click_on(window, "dismiss-error");
    EXPECT_TRUE(manager->status().is<UpdateStatus::Idle>());
    EXPECT_FALSE(shows("update-banner"));

    // Sent straight to the handler, because an idle banner has no Download button to click. An
    // event that arrives in the wrong state must leave the status alone.
    update([](MainView& v, Context<MainView>& vcx) { v.handle_update_banner_event({UpdateBannerEvent::Download{}}, vcx); });
    EXPECT_TRUE(manager->status().is<UpdateStatus::Idle>()) << "Download without an offer does nothing";
    update(
        [](MainView& v, Context<MainView>& vcx) { v.handle_update_banner_event({UpdateBannerEvent::Install{"/tmp/x"}}, vcx); });
    // The manager is idle, so no version belongs to the given path. The refusal is reported as an
    // Error, where the Download event above was simply ignored.
    const auto* error = manager->status().get<UpdateStatus::Error>();
    ASSERT_TRUE(error) << "an install of an unknown version is refused, not recorded under a made-up one";
    EXPECT_FALSE(shows("install-update"));
}

// Restart Now on an installed update: the program to start is checked while the window stays. One
// that cannot start leaves the window open with the reason in the banner; a good one closes it
// and is started in its place.
TEST_F(MainViewTest, RestartNowClosesTheWindowOnlyForAProgramThatStarts) {
    // Sets up a real installation in the test's own directory: a file for the running version, a
    // staged update beside its checksum, then the install that puts one in place of the other. The
    // restart is later checked against what was installed here.
    const fs::path installed = orvane_dir() / "bin" / "orvane";
    const std::string good = "#!/bin/sh\nexit 0\n";
    write_file(installed, "the running version");
    const fs::path staged = data::updates_dir() / "orvane-v0.3.0";
    write_file(staged, good);
    // The install is expected to succeed, so the sidecar holds the digest of exactly the bytes
    // that were staged.
    write_file(data::checksum_sidecar_path(staged), tools::sha256_hex(good));
    ASSERT_TRUE(data::install_update_at(staged, installed));
    struct Reset {
        // The installed executable is remembered outside this test's objects. A destructor clears
        // it even when an ASSERT leaves the test early, so later tests do not inherit it.
        ~Reset() { data::reset_installed_executable_for_tests(); }
    } reset;
    open();
    auto manager = main().update_manager;

    const fs::perms runnable = fs::perms::owner_all;
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: the file is gone
        fs::perms perms;
        // The start of the message; the path of the installed file is expected right after it.
        std::string reason;
    };
    // Each row spoils one thing. The last file is a script that would run just as well as the good
    // one, so nothing but its changed content can be the reason for refusing it.
    const Case cases[] = {
        {"deleted", std::nullopt, runnable, "executable not found at "},
        {"not executable", good, fs::perms::owner_read | fs::perms::owner_write, "no permission to run the executable at "},
        {"replaced after its verification", "#!/bin/sh\nexit 0\n# another\n", runnable,
         "executable does not match the verified update at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first gives each case a new one, so the permissions of the case before
        // do not carry over. The deleted case needs no more than this.
        fs::remove(installed);
        if (c.content) {
            write_file(installed, *c.content);
            fs::permissions(installed, c.perms);
        }
        // The case before ended in an error, so the installed state is set again to bring back the
        // Restart Now button.
        manager->mark_installed("0.3.0");
        update([](MainView&, Context<MainView>& vcx) { vcx.notify(); });
        cx.simulate_click_on(window, "restart-app");
        ASSERT_TRUE(settle([&] { return manager->status().is<UpdateStatus::Error>(); }));
        EXPECT_EQ(cx.text_of(window, "update-banner").find("Restart failed: IO error: Cannot restart: " + c.reason + installed.string()),
                  0u);
        EXPECT_TRUE(shows("retry-update"));
        EXPECT_FALSE(cx.platform().quit_requested()) << "the window stays";
        // Neither a quit nor a restart may be left pending, or a refused program would still cost
        // the trader the window.
        EXPECT_FALSE(cx.app().restart_requested());
    }

    // The same bytes as the staged update, so the file matches what was verified again after the
    // last case replaced it.
    write_file(installed, good);
    fs::permissions(installed, runnable);
    manager->mark_installed("0.3.0");
    update([](MainView&, Context<MainView>& vcx) { vcx.notify(); });
    cx.simulate_click_on(window, "restart-app");
    ASSERT_TRUE(settle([&] { return cx.app().restart_requested().has_value(); }));
    // The app is asked to start the installed path itself, not the staged file the update came
    // from.
    EXPECT_EQ(cx.app().restart_requested(), installed);
    EXPECT_TRUE(cx.platform().quit_requested());
    EXPECT_TRUE(manager->status().is<UpdateStatus::Installed>());
}

TEST_F(MainViewTest, APaneHeaderControlReachesTheMainWindowsDashboard) {
    open();
    auto home = *main().active_dashboard_view;
    const auto& grid = home.read(cx.app()).grid.read(cx.app()).grid;
    // The first pane's id is read from the layout, because the test writes no layout of its own
    // and so has no fixed id to rely on.
    const std::string chart = *data::collect_panes(*grid.read(cx.app()).model.layout()).at(0).id;
    cx.simulate_mouse_down_on(window, "main-dashboard-workspace");
    cx.simulate_mouse_up_on(window, "main-dashboard-workspace");
    cx.simulate_click_on(window, "maximize-btn-" + chart);
    // The button was clicked in the window, but the result is read from the dashboard's model, so
    // the click has to have reached that very dashboard.
    EXPECT_EQ(grid.read(cx.app()).model.maximized_pane(), chart);
}

// True when the two rectangles share some area. The comparisons are strict, so rectangles that
// merely touch do not count: one from 0 to 10 and one from 10 to 20 give 10 < 10, which is false.
bool cover(platform::ui::Bounds<platform::ui::Pixels> p, platform::ui::Bounds<platform::ui::Pixels> q) {
    return p.origin.x < q.origin.x + q.size.width && q.origin.x < p.origin.x + p.size.width &&
           p.origin.y < q.origin.y + q.size.height && q.origin.y < p.origin.y + p.size.height;
}

// The overlay's conversation panel stands at the workspace's top right, where the panes of the
// grid's top row, and a maximised pane, have their buttons: it stands below their title bars,
// so the trader maximises, restores or closes a pane with the conversation open.
TEST_F(MainViewTest, TheConversationPanelLeavesThePanesButtonsInReach) {
    // Two panes side by side, each with half the width: the agent pane on the left and the notes
    // pane on the right, under the place where the conversation panel stands.
    write_file(orvane_dir() / "guest_layout.json",
               R"({"kind":"split","id":"s","axis":"vertical","ratio":0.5,)"
               R"("a":{"kind":"pane","id":"talk","data":{"type":"agent","config":{}}},)"
               R"("b":{"kind":"pane","id":"quiet","data":{"type":"notes","config":{}}}})");
    open();
    ASSERT_TRUE(settle_startup_loads());
    // The conversation is put into the panel directly, so the test needs no agent to answer it.
    main().overlay_agent->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        data::agent::ChatMessage message;
        message.prompt = "How is BTC doing?";
        message.response = "Holding above 64 000.";
        p.messages = {message};
        p.conversation_open = true;
        pcx.notify();
    });
    cx.run_until_parked();
    ASSERT_TRUE(shows("agent-overlay-panel"));
    // Checks the whole title bar as well as its two buttons, so the panel may not hide the title
    // or the free part of the bar either.
    const auto clear_of = [&](const std::string& pane) {
        for (const std::string button : {"maximize-btn-", "close-", "titlebar-"})
            EXPECT_FALSE(cover(cx.bounds_of(window, "agent-overlay-panel"), cx.bounds_of(window, button + pane)))
                << button + pane;
    };
    clear_of("quiet");
    for (const std::string pane : {"quiet", "talk"}) {
        SCOPED_TRACE(pane);
        cx.simulate_click_on(window, "maximize-btn-" + pane);
        // A maximised pane is the only one drawn, so the other pane's button must be gone. This
        // proves the click reached the button and was not caught by the panel.
        ASSERT_FALSE(shows(pane == "quiet" ? "maximize-btn-talk" : "maximize-btn-quiet")) << "the maximise button was pressed";
        // Needed before the overlap check, which says something only while the panel is on the
        // screen.
        ASSERT_TRUE(shows("agent-overlay-panel")) << "the conversation stays open";
        clear_of(pane);
        // The same button restores the pane, and both panes have to be back before the next round
        // can click the other one.
        cx.simulate_click_on(window, "maximize-btn-" + pane);
        ASSERT_TRUE(shows("maximize-btn-talk") && shows("maximize-btn-quiet")) << "the restore button was pressed";
    }
    // Closing comes last because it removes the pane the loop above needs.
    cx.simulate_click_on(window, "close-quiet");
    EXPECT_FALSE(shows("titlebar-quiet")) << "the close button was pressed";
}

// In a window narrow enough for the conversation panel to lie over a stacked right column, the
// panel keeps clear of every title bar beneath it: it stands above the lower pane's bar, shorter
// (its list scrolls) where the upper pane is short of its whole height, and in the lower pane
// where the upper one leaves it too little room.
struct StackedColumnCase {
    // Used both for the test's name and for the printed parameter, so it has to be unique and made
    // of letters and digits.
    const char* name;
    float width, height;
    float upper_share;  // of the right column
    // GoogleTest finds this through the argument's type and prints the name; otherwise it would
    // print the struct's raw bytes.
    friend void PrintTo(const StackedColumnCase& c, std::ostream* os) { *os << c.name; }
};

// Joins the window fixture to the parameter, so that each size runs as a test of its own with a
// new window.
class StackedColumnTest : public MainViewTest, public ::testing::WithParamInterface<StackedColumnCase> {};

TEST_P(StackedColumnTest, TheConversationPanelKeepsClearOfItsTitleBars) {
    const StackedColumnCase& c = GetParam();
    // The doubled braces are fmt's way of writing a literal brace. The single pair takes the upper
    // pane's share, so 0.15 becomes "ratio":0.15.
    write_file(orvane_dir() / "guest_layout.json",
               fmt::format(R"({{"kind":"split","id":"s","axis":"vertical","ratio":0.55,)"
                           R"("a":{{"kind":"pane","id":"left","data":{{"type":"notes","config":{{}}}}}},)"
                           R"("b":{{"kind":"split","id":"r","axis":"horizontal","ratio":{},)"
                           R"("a":{{"kind":"pane","id":"upper","data":{{"type":"notes","config":{{}}}}}},)"
                           R"("b":{{"kind":"pane","id":"lower","data":{{"type":"notes","config":{{}}}}}}}}}})",
                           c.upper_share));
    // The first argument skips the update check. It has to be written out here in order to reach
    // the window size behind it.
    open(true, {px(c.width), px(c.height)});
    ASSERT_TRUE(settle_startup_loads());
    main().overlay_agent->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        data::agent::ChatMessage message;
        message.prompt = "How is BTC doing?";
        // Twelve sentences make an answer of nearly 600 characters, and six such messages give the
        // panel more to show than it has room for. A short conversation could fit anywhere and
        // prove little.
        for (int i = 0; i < 12; ++i) message.response += "BTC is holding above 64 000 after a quiet night. ";
        p.messages = std::vector(6, message);
        p.conversation_open = true;
        pcx.notify();
    });
    cx.run_until_parked();
    ASSERT_TRUE(shows("agent-overlay-panel"));
    const auto panel = cx.bounds_of(window, "agent-overlay-panel");
    for (const std::string pane : {"left", "upper", "lower"})
        EXPECT_FALSE(cover(panel, cx.bounds_of(window, "titlebar-" + pane))) << pane;
    // A panel squeezed to almost nothing would keep clear of every title bar too, so a least
    // height is required as well.
    EXPECT_GE(panel.size.height, px(120)) << "the panel still shows its list";
    const auto body = cx.bounds_of(window, "workspace-body");
    // Stepping below a title bar must not push the panel out at the bottom of the workspace.
    EXPECT_LE(panel.origin.y + panel.size.height, body.origin.y + body.size.height);
}

// The sizes go from roomy to cramped. In the last one the upper pane gets at most 0.15 of 600, or
// 90 pixels, less than the 120 the panel must keep, so it has to move into the lower pane.
INSTANTIATE_TEST_SUITE_P(Sizes, StackedColumnTest,
                         ::testing::Values(StackedColumnCase{"WideWindow", 1280, 800, 0.5f},
                                           StackedColumnCase{"NarrowWindow", 760, 600, 0.5f},
                                           StackedColumnCase{"NarrowAndLow", 700, 480, 0.5f},
                                           StackedColumnCase{"ShortUpperPane", 760, 600, 0.15f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A maximised agent pane's prompt runs along the workspace's bottom, where the overlay's
// composer, or the "Ask Orvane…" button while it is closed, sits: either steps aside while the
// pane is maximised and is back once it is restored. A maximised pane of another kind keeps it.
TEST_F(MainViewTest, NothingOfTheOverlayLiesOverAMaximisedAgentPanesPrompt) {
    // The agent pane lies above the notes pane here, so its prompt reaches the workspace's bottom
    // only once it is maximised.
    write_file(orvane_dir() / "guest_layout.json",
               R"({"kind":"split","id":"s","axis":"horizontal","ratio":0.5,)"
               R"("a":{"kind":"pane","id":"talk","data":{"type":"agent","config":{}}},)"
               R"("b":{"kind":"pane","id":"quiet","data":{"type":"notes","config":{}}}})");
    open();
    ASSERT_TRUE(settle_startup_loads());
    const auto overlaps = [&](std::string_view a, std::string_view b) {
        return cover(cx.bounds_of(window, a), cx.bounds_of(window, b));
    };
    // Two rounds, one with the composer open and one with it closed, since a different element
    // sits at the bottom in each.
    for (const bool composer : {true, false}) {
        SCOPED_TRACE(composer);
        const std::string pill = composer ? "agent-overlay-composer" : "agent-overlay-open";
        main().overlay_agent->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.composer_open = composer;
            pcx.notify();
        });
        cx.run_until_parked();
        ASSERT_TRUE(shows(pill));
        cx.simulate_click_on(window, "maximize-btn-talk");
        ASSERT_TRUE(shows("agent-prompt-field"));
        ASSERT_FALSE(shows("maximize-btn-quiet")) << "maximised";
        // Either outcome is accepted, hidden or moved out of the way. The bounds are asked for
        // only when the element is on show.
        EXPECT_FALSE(shows(pill) && overlaps(pill, "agent-prompt-field"));
        cx.simulate_click_on(window, "maximize-btn-talk");
        ASSERT_TRUE(shows("maximize-btn-quiet")) << "restored";
        EXPECT_TRUE(shows(pill));
        // The counter-check: with the notes pane maximised there is no prompt to protect, so the
        // element must stay.
        cx.simulate_click_on(window, "maximize-btn-quiet");
        ASSERT_FALSE(shows("maximize-btn-talk")) << "the other pane maximised";
        EXPECT_TRUE(shows(pill));
        // Restores the grid, because the next round begins by clicking the button of the agent
        // pane.
        cx.simulate_click_on(window, "maximize-btn-quiet");
    }
}

TEST_F(MainViewTest, AnIdleWindowDrawsNoFrame) {
    // Gives the start-up settings to apply. If applying them asked for a redraw each time a frame
    // was drawn, the window would go on drawing without end.
    write_file(orvane_dir() / "guest_settings.json", R"({"timezone":"Europe/Berlin","alertSoundEnabled":false})");
    // A pane without a stream: a market pane would retry its connection to no service.
    write_file(orvane_dir() / "guest_layout.json", R"({"kind":"pane","id":"quiet","data":{"type":"notes","config":{}}})");
    open();
    ASSERT_TRUE(settle_startup_loads());
    // The request left over from start-up is taken off first, so that the check at the end sees
    // just what was asked for afterwards.
    auto& platform_window = cx.platform_window(window);
    (void)platform_window.take_frame_request();
    // The test's clock is moved instead of waiting, so timers due within two seconds get their
    // turn and would show up as a frame request.
    cx.advance_clock(std::chrono::seconds(2));
    cx.run_until_parked();
    EXPECT_FALSE(platform_window.take_frame_request()) << "the settings are not applied again on every frame";
}

}  // namespace
}  // namespace orvane::ui::testing
