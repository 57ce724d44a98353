/*
 * Drives a switch in a test window and checks what it paints and which handlers it calls. The
 * owner view holds the value and passes it to the switch at each render; a press calls the owner's
 * handler, which stores the new value and asks for another render. The tests then read the painted
 * quads, moving the test clock by hand to catch the thumb halfway.
 */
#include <gtest/gtest.h>

#include "quenril/src/switch.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;

// A switch in a clickable row; the owner flips its value in the handler.
struct SwitchOwner {
    bool on = false;
    bool disabled = false;
    // Each value the switch asked for, in order, so a test can tell one call from two or none.
    std::vector<bool> asked;
    int row_clicks = 0;
    pui::AnyElement render(pui::Window&, pui::Context<SwitchOwner>& cx) {
        return pui::into_any_element(pui::div()
                                         .id("row")
                                         .size_full()
                                         .p(px(10))
                                         .on_click(cx.listener([](SwitchOwner& o, const pui::ClickEvent&, pui::Window&,
                                                                  pui::Context<SwitchOwner>&) { ++o.row_clicks; }))
                                         .child(quenril::Switch("auto-refresh")
                                                    .checked(on)
                                                    .disabled(disabled)
                                                    .label("Auto refresh")
                                                    .on_click(cx.listener([](SwitchOwner& o, const bool& next, pui::Window&,
                                                                             pui::Context<SwitchOwner>& cx) {
                                                        o.asked.push_back(next);
                                                        // The switch shows what `checked(on)` says at the
                                                        // next render, so the value has to be stored here
                                                        // for the thumb to move.
                                                        o.on = next;
                                                        cx.notify();
                                                    }))));
    }
};

// The thumb: the box the track holds.
pui::Quad thumb_of(pui::TestAppContext& cx, pui::WindowId window) {
    const pui::PaintedElement& track = cx.element_of(window, "auto-refresh/track");
    const auto& primitives = cx.scene(window).primitives();
    // The track's primitives are a half-open index range into the scene. Its own box has the
    // track's bounds, so the first quad with other bounds is taken as the thumb.
    for (std::uint32_t i = track.primitives_begin; i < track.primitives_end; ++i)
        if (const auto* q = std::get_if<pui::Quad>(&primitives[i]); q && q->bounds != track.bounds) return *q;
    // A non-fatal failure, as a function returning a value cannot use ASSERT; the caller goes on
    // with an empty quad.
    ADD_FAILURE() << "no thumb";
    return {};
}

TEST(Switch, PressSlidesTheThumbAndSkipsTheRow) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] =
        cx.open_window<SwitchOwner>({px(300), px(100)}, [](pui::Context<SwitchOwner>&) { return SwitchOwner{}; });
    // From its resting place inside the track's 2 px border.
    auto thumb_x = [&] {
        return thumb_of(cx, window).bounds.origin.x.value - cx.bounds_of(window, "auto-refresh/track").origin.x.value - 2.0f;
    };
    EXPECT_FLOAT_EQ(thumb_x(), 0.0f);
    cx.simulate_click_on(window, "auto-refresh/track");
    EXPECT_EQ(view.read(cx.app()).asked, std::vector<bool>{true});
    EXPECT_EQ(view.read(cx.app()).row_clicks, 0);
    EXPECT_FLOAT_EQ(thumb_x(), 0.0f);  // the slide starts on the first frame showing the new value
    // After 75 ms the thumb is halfway, at 8 of its 16 px. A further 100 ms takes it past the end
    // of the slide, where it rests at 16.
    cx.advance_clock(std::chrono::milliseconds(75));
    cx.run_until_parked();
    EXPECT_NEAR(thumb_x(), 8.0f, 0.01f);
    cx.advance_clock(std::chrono::milliseconds(100));
    cx.run_until_parked();
    EXPECT_FLOAT_EQ(thumb_x(), 16.0f);
    const auto& c = quenril::Theme::global(cx.app()).colors;
    EXPECT_EQ(box_of(cx, window, "auto-refresh/track")->background, c.primary);
    // One id per element: the row alone answers to the switch's id.
    EXPECT_EQ(cx.bounds_of(window, "auto-refresh").size.height.value, 20.0f);
}

TEST(Switch, FirstShownOnRestsAndDisabledIgnoresPresses) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<SwitchOwner>({px(300), px(100)}, [](pui::Context<SwitchOwner>&) {
        return SwitchOwner{true, true};
    });
    // Already on in the first frame, the thumb sits at 2 px border + 16 px travel = 18 px without
    // any clock advance.
    EXPECT_FLOAT_EQ(thumb_of(cx, window).bounds.origin.x.value,
                    cx.bounds_of(window, "auto-refresh/track").origin.x.value + 2.0f + 16.0f);
    cx.simulate_click_on(window, "auto-refresh/track");
    EXPECT_TRUE(view.read(cx.app()).asked.empty());
    // A disabled switch lets the press through to the row, unlike the enabled one in the test
    // above.
    EXPECT_EQ(view.read(cx.app()).row_clicks, 1);
    const auto& c = quenril::Theme::global(cx.app()).colors;
    EXPECT_EQ(box_of(cx, window, "auto-refresh/track")->background, c.primary.alpha(0.5f));
    EXPECT_EQ(thumb_of(cx, window).background, c.switch_thumb.alpha(0.35f));
}

}  // namespace
