#include <gtest/gtest.h>

#include "quenril/src/switch.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;

// A switch at (10, 10) in a clickable row; the owner flips its value in the handler.
struct Owner {
    bool on = false;
    bool disabled = false;
    std::vector<bool> asked;
    int row_clicks = 0;
    pui::AnyElement render(pui::Window&, pui::Context<Owner>& cx) {
        return pui::into_any_element(
            pui::div()
                .id("row")
                .size_full()
                .p(px(10))
                .on_click(cx.listener([](Owner& o, const pui::ClickEvent&, pui::Window&, pui::Context<Owner>&) { ++o.row_clicks; }))
                .child(quenril::Switch("auto-refresh")
                           .checked(on)
                           .disabled(disabled)
                           .label("Auto refresh")
                           .on_click(cx.listener([](Owner& o, const bool& next, pui::Window&, pui::Context<Owner>& cx) {
                               o.asked.push_back(next);
                               o.on = next;
                               cx.notify();
                           }))));
    }
};

std::optional<pui::Quad> quad_of_size(pui::TestAppContext& cx, pui::WindowId window, float w, float h) {
    for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
        if (q.bounds.size.width.value == w && q.bounds.size.height.value == h) return q;
    return std::nullopt;
}

TEST(Switch, PressSlidesTheThumbAndSkipsTheRow) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Owner>({px(300), px(100)}, [](pui::Context<Owner>&) { return Owner{}; });
    auto thumb_x = [&] { return quad_of_size(cx, window, 16, 16)->bounds.origin.x.value - 12.0f; };
    EXPECT_FLOAT_EQ(thumb_x(), 0.0f);
    cx.simulate_click(window, {px(15), px(15)});
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx.app()).asked, std::vector<bool>{true});
    EXPECT_EQ(view.read(cx.app()).row_clicks, 0);
    EXPECT_FLOAT_EQ(thumb_x(), 0.0f);  // the slide starts on the first frame showing the new value
    cx.advance_clock(std::chrono::milliseconds(75));
    cx.run_until_parked();
    EXPECT_NEAR(thumb_x(), 8.0f, 0.01f);
    cx.advance_clock(std::chrono::milliseconds(100));
    cx.run_until_parked();
    EXPECT_FLOAT_EQ(thumb_x(), 16.0f);
    const auto& c = quenril::Theme::global(cx.app()).colors;
    EXPECT_EQ(quad_of_size(cx, window, 36, 20)->background, c.primary);
}

TEST(Switch, FirstShownOnRestsAndDisabledIgnoresPresses) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Owner>({px(300), px(100)}, [](pui::Context<Owner>&) { return Owner{true, true}; });
    EXPECT_FLOAT_EQ(quad_of_size(cx, window, 16, 16)->bounds.origin.x.value, 12.0f + 16.0f);
    cx.simulate_click(window, {px(15), px(15)});
    cx.run_until_parked();
    EXPECT_TRUE(view.read(cx.app()).asked.empty());
    EXPECT_EQ(view.read(cx.app()).row_clicks, 1);
    const auto& c = quenril::Theme::global(cx.app()).colors;
    EXPECT_EQ(quad_of_size(cx, window, 36, 20)->background, c.primary.alpha(0.5f));
    EXPECT_EQ(quad_of_size(cx, window, 16, 16)->background, c.switch_thumb.alpha(0.35f));
}

}  // namespace
