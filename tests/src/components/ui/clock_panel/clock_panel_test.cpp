#include "src/components/ui/clock_panel/clock_panel.hpp"

#include "platform/time/time.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/panel_window.hpp"
#include "tests/support/scene_checker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

namespace pui = platform::ui;
using namespace orvane::ui;
using pui::px;

// 7 March 2026, 14:05:09.300 UTC: a Saturday.
const std::int64_t kSample = platform::time::from_civil_utc({2026, 3, 7, 14, 5, 9, 300});

TEST(ClockTexts, FollowTheZoneOrFallBackToUtc) {
    struct Case {
        const char* zone;
        ClockTexts expected;
    };
    const Case cases[] = {
        {"UTC", {"07 Mar 2026", "14:05:09", "UTC+00:00", "SATURDAY", "UTC"}},
        {"Asia/Kolkata", {"07 Mar 2026", "19:35:09", "UTC+05:30", "SATURDAY", "Kolkata"}},
        {"America/Argentina/Buenos_Aires", {"07 Mar 2026", "11:05:09", "UTC-03:00", "SATURDAY", "Buenos Aires"}},
        {"Pacific/Auckland", {"08 Mar 2026", "03:05:09", "UTC+13:00", "SUNDAY", "Auckland"}},
        // Not in the database: UTC, with the plain offset text and the city still from the name.
        {"Mars/Olympus_Mons", {"07 Mar 2026", "14:05:09", "UTC", "SATURDAY", "Olympus Mons"}},
    };
    for (const auto& c : cases) {
        const auto texts = clock_texts(c.zone, kSample);
        EXPECT_EQ(texts.date, c.expected.date) << c.zone;
        EXPECT_EQ(texts.time, c.expected.time) << c.zone;
        EXPECT_EQ(texts.offset, c.expected.offset) << c.zone;
        EXPECT_EQ(texts.weekday, c.expected.weekday) << c.zone;
        EXPECT_EQ(texts.city, c.expected.city) << c.zone;
    }
}

// A window holding one clock panel, counting its redraws.
struct Host {
    std::optional<pui::Entity<ClockPanel>> panel;
    int redraws = 0;
    pui::Subscription counting;
    pui::AnyElement render(pui::Window&, pui::Context<Host>&) {
        auto root = pui::div().size_full();
        if (panel) root.child(*panel);
        return pui::into_any_element(std::move(root));
    }
};

struct ClockPane : ::testing::Test {
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<Host>> host;

    void open(const char* zone, float width, float height) {
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        cx.set_wall_clock_ms(kSample);
        auto [w, h] = cx.open_window<Host>({px(width), px(height)}, [&](pui::Context<Host>& hcx) {
            Host made;
            made.panel = create_clock_panel(hcx, zone, width, height);
            made.counting = hcx.observe(*made.panel, [](Host& self, const auto&, pui::Context<Host>&) { ++self.redraws; });
            return made;
        });
        window = w;
        host = h;
        cx.run_until_parked();
    }
    int redraws() { return host->read(cx.app()).redraws; }
    // The time sits beside the weekday in one row, or below it.
    bool one_row() {
        const auto weekday = cx.bounds_of(window, "clock-weekday");
        const auto time = cx.bounds_of(window, "clock-time");
        return time.origin.y < weekday.origin.y + weekday.size.height;
    }
};

TEST_F(ClockPane, ShowsTheZoneInARowOnLowOrWidePanesAndStackedOtherwise) {
    struct Case {
        float width, height;
        bool one_row;
    } const cases[] = {{250, 94, true}, {250, 95, false}, {420, 139, true}, {417, 139, false}, {300, 95, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(clock_is_compact(c.width, c.height), c.one_row) << c.width << " x " << c.height;
    }
    open("Asia/Kolkata", 700, 94);
    EXPECT_TRUE(one_row());
    EXPECT_EQ(cx.text_of(window, "clock-time"), "19:35:09");
    EXPECT_EQ(cx.text_of(window, "clock-offset"), "UTC+05:30");

    cx.platform_window(window).resize({px(417), px(139)});
    host->update(cx.app(), [](Host& h, pui::Context<Host>& hcx) {
        h.panel->update(hcx, [](ClockPanel& p, auto&) { p.set_size(417, 139); });
        hcx.notify();
    });
    cx.run_until_parked();
    EXPECT_FALSE(one_row());
    EXPECT_EQ(cx.text_of(window, "clock-weekday"), "SATURDAY");
}

// A narrow pane shows what fits whole, the time first, and nothing cut at its edge into another
// figure or word. A row too narrow for all three groups leaves out the zone, then the date, then
// the time's seconds; where even the hours and minutes do not fit at the row's size, they shrink
// until they do (and below 9 px they are left out). A stacked pane keeps of its date row the date,
// else the weekday, and of its zone row the city, else the offset, 4 px clear of its edges. Texts
// are 0.5 em a glyph here: "19:35:09" is 128 px at 90 px high, and 72 px in a stacked pane's least
// size (18 px).
TEST_F(ClockPane, ANarrowPaneShowsWhatFitsWholeTheTimeFirst) {
    struct Case {
        float width, height;
        const char* shown;
    } const cases[] = {
        {700, 90, "SATURDAY 07 Mar 2026 19:35:09 Kolkata UTC+05:30"},
        {300, 90, "SATURDAY 07 Mar 2026 19:35:09"},
        {200, 90, "19:35:09"},
        {150, 90, "19:35"},
        {100, 90, "19:35"},  // shrunk from 32 to 28.5 px
        {60, 90, "19:35"},
        {50, 90, ""},
        {300, 200, "SATURDAY 07 Mar 2026 19:35:09 Kolkata UTC+05:30"},
        {80, 200, "07 Mar 2026 19:35:09 Kolkata"},
        {48, 200, "SATURDAY 19:35"},
        {40, 200, "19:35"},
        {16, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        open("Asia/Kolkata", c.width, c.height);
        EXPECT_EQ(cx.text_of(window, "clock-panel"), c.shown);
        EXPECT_THAT(orvane::testing::check_scene(cx, window, {{"clock-panel"}}), ::testing::IsEmpty());
        EXPECT_THAT(orvane::testing::cut_marks(cx, window), ::testing::IsEmpty());
        if (!orvane::testing::shows(cx, window, "clock-time")) continue;
        const float padding = clock_is_compact(c.width, c.height) ? 14 : 4;
        const auto time = cx.bounds_of(window, "clock-time");
        EXPECT_LE(time.origin.x + time.size.width, px(c.width - padding)) << "the time ends inside the pane's padding";
        EXPECT_GE(time.origin.x, px(padding));
    }
}

TEST_F(ClockPane, RedrawsAtEachWholeSecondUntilDropped) {
    open("UTC", 300, 200);
    EXPECT_EQ(redraws(), 0);
    cx.advance_clock(std::chrono::milliseconds(699));
    EXPECT_EQ(redraws(), 0);
    cx.advance_clock(std::chrono::milliseconds(1));
    EXPECT_EQ(redraws(), 1) << "the first redraw comes at the next whole second";
    cx.advance_clock(std::chrono::milliseconds(3000));
    EXPECT_EQ(redraws(), 4);
    EXPECT_EQ(cx.text_of(window, "clock-time"), "14:05:13");

    host->update(cx.app(), [](Host& h, pui::Context<Host>& hcx) {
        h.panel.reset();
        hcx.notify();
    });
    cx.run_until_parked();
    EXPECT_EQ(cx.dispatcher().pending_timer_count(), 0u) << "the refresh task ends with its panel";
}

}  // namespace
