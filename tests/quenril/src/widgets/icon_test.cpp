/*
 * Checks icons from their names to what is drawn: the path for a name, the size chosen among
 * several sources, colour and rotation, the icon slot of a menu item and the turning of the
 * spinner. Most tests open a window whose host builds the element when it renders, then read the
 * svgs from the scene. The menu slot and the path table are checked on the values alone.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "quenril/src/icon.hpp"
#include "quenril/src/spinner.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::ComponentSize;
using quenril::Icon;
using quenril::IconName;

// Pins two positions, 17 and 85, together with their paths, so that a name added or removed ahead
// of them in the enum fails here instead of quietly shifting the numbers.
TEST(Icons, PathTableKeepsItsOrder) {
    EXPECT_EQ(quenril::path(IconName::ALargeSmall), "icons/a-large-small.svg");
    EXPECT_EQ(static_cast<int>(IconName::ChevronsUpDown), 17);
    EXPECT_EQ(quenril::path(IconName::ChevronsUpDown), "icons/chevrons-up-down.svg");
    EXPECT_EQ(quenril::path(IconName::ChevronUp), "icons/chevron-up.svg");
    EXPECT_EQ(static_cast<int>(IconName::WindowRestore), 85);
    EXPECT_EQ(quenril::path(IconName::WindowRestore), "icons/window-restore.svg");
}

// The drawn size: a set size wins, then the icon's own width or height, then the text size.
TEST(Icons, DrawnSize) {
    const pui::Hsla red{0.0f, 1.0f, 0.5f, 1.0f};
    struct Case {
        const char* name;
        // A function and not an element, because an element is used up by the render it is built
        // for.
        std::function<pui::AnyElement()> build;
        float side;
    };
    // The presets are fixed at 12, 14 and 24 px, whereas an icon without a size follows the text,
    // 16 px by default and 12 under text_xs. In the last case the style asks for 30 px and the set
    // size for 10, and 10 wins.
    const Case cases[] = {
        {"text size", [] { return quenril::into_any_element(IconName::Check); }, 16},
        {"small text", [] { return pui::into_any_element(pui::div().text_xs().child(IconName::Check)); }, 12},
        {"xsmall", [] { return pui::into_any_element(Icon::from_name(IconName::Check).with_size(ComponentSize::xsmall())); }, 12},
        {"small", [] { return pui::into_any_element(Icon::from_name(IconName::Check).with_size(ComponentSize::small())); }, 14},
        {"large", [] { return pui::into_any_element(Icon::from_name(IconName::Check).with_size(ComponentSize::large())); }, 24},
        {"pixels", [] { return pui::into_any_element(Icon::from_name(IconName::Check).with_size(ComponentSize::px(20))); }, 20},
        {"own style", [] { return pui::into_any_element(Icon::from_name(IconName::Check).size(px(30))); }, 30},
        {"size over style",
         [] { return pui::into_any_element(Icon::from_name(IconName::Check).size(px(30)).with_size(ComponentSize::px(10))); },
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pui::TestAppContext cx;
        use_dark_theme(cx.app());
        auto [window, view] = cx.open_window<Host>({px(200), px(200)}, [&](pui::Context<Host>&) {
            // The flex row keeps the icon at its own size. The lambdas refer to the case by
            // reference, which holds since the cases outlive the app made in each round.
            return Host{[&] { return pui::into_any_element(pui::div().flex().child(c.build())); }};
        });
        auto svgs = primitives_of<pui::SvgPrimitive>(cx.scene(window));
        ASSERT_EQ(svgs.size(), 1u);
        EXPECT_EQ(svgs[0].path, "icons/check.svg");
        EXPECT_FLOAT_EQ(svgs[0].bounds.size.width.value, c.side);
        EXPECT_FLOAT_EQ(svgs[0].bounds.size.height.value, c.side);
    }
    // A blank icon keeps its place and draws nothing; a colour and a path given by the caller are
    // drawn; a copy drops the turn but keeps the rest.
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Host>({px(200), px(200)}, [&](pui::Context<Host>&) {
        return Host{[&] {
            // The first number of the transformation is the rotation, here 1 radian; the scale of
            // 1 leaves the size alone.
            Icon turned =
                Icon::blank().with_path("icons/log-out.svg").with_text_color(red).with_transformation({1.0f, {1, 1}, {}});
            // The clone has to come before the move in this chain: calls are evaluated from left
            // to right, and after the move there would be nothing left to copy.
            return pui::into_any_element(pui::div()
                                             .flex()
                                             .child(pui::div().id("blank").child(Icon::blank()))
                                             .child(turned.clone())
                                             .child(std::move(turned)));
        }};
    });
    auto svgs = primitives_of<pui::SvgPrimitive>(cx.scene(window));
    // Two and not three, as the blank icon adds no svg. They come in child order, so the first is
    // the copy and the second the turned original.
    ASSERT_EQ(svgs.size(), 2u);
    EXPECT_FLOAT_EQ(svgs[0].bounds.origin.x.value, cx.bounds_of(window, "blank").right().value);
    EXPECT_EQ(svgs[0].path, "icons/log-out.svg");
    EXPECT_EQ(svgs[0].color, red);
    EXPECT_TRUE(svgs[0].transformation.is_identity());
    EXPECT_FLOAT_EQ(svgs[1].transformation.rotation, 1.0f);
}

TEST(Icons, MenuCheckSlot) {
    // With the slot switched off there is no icon, even though the item is checked and brings one
    // of its own.
    EXPECT_FALSE(quenril::menu_check_icon(false, true, Icon::from_name(IconName::Star)));
    struct Case {
        bool checked;
        std::optional<Icon> icon;
        std::string_view path;
    };
    // An unchecked item without an icon still gets a slot with an empty path, not a missing one.
    // The star is asked for at large size to show that the slot makes it xsmall. The array isn't
    // const because the icons are moved out of it.
    Case cases[] = {
        {true, std::nullopt, "icons/check.svg"},
        {false, std::nullopt, ""},
        {false, Icon::from_name(IconName::Star).with_size(ComponentSize::large()), "icons/star.svg"},
    };
    for (auto& c : cases) {
        auto slot = quenril::menu_check_icon(true, c.checked, std::move(c.icon));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->path(), c.path);
        EXPECT_EQ(slot->size_preset(), ComponentSize::xsmall());
    }
}

// Quarter, half and three quarters of a 0.8 s cycle: an eighth, half and seven eighths of a turn,
// in the spinner's colour over the icon's own.
TEST(Spinner, TurnsEasedThroughTheCycle) {
    const pui::Hsla green{0.33f, 1.0f, 0.4f, 1.0f};
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Host>({px(100), px(100)}, [&](pui::Context<Host>&) {
        return Host{[&] {
            // Black on purpose, so the colour check can tell the spinner's green from the icon's
            // own colour.
            auto icon = Icon::from_name(IconName::LoaderCircle).with_text_color({0, 0, 0, 1});
            return pui::into_any_element(
                pui::div().id("busy").child(quenril::Spinner::make().icon(std::move(icon)).color(green)));
        }};
    });
    const float turn = 2.0f * std::numbers::pi_v<float>;
    // Each step adds 200 ms, so the checks fall at 200, 400, 600 and 800 ms. The easing is
    // quadratic on both halves: at a quarter 2 * 0.25 * 0.25 = 0.125, at three quarters 1 - 0.125
    // = 0.875. At 800 ms the cycle starts over at 0.
    for (auto [ms, turned] : {std::pair{200, 0.125f}, {200, 0.5f}, {200, 0.875f}, {200, 0.0f}}) {
        cx.advance_clock(std::chrono::milliseconds(ms));
        cx.run_until_parked();
        auto svgs = primitives_of<pui::SvgPrimitive>(cx.scene(window));
        ASSERT_EQ(svgs.size(), 1u);
        EXPECT_NEAR(svgs[0].transformation.rotation, turned * turn, 1e-3f);
        EXPECT_EQ(svgs[0].color, green);
        EXPECT_FLOAT_EQ(svgs[0].bounds.size.width.value, 16.0f);
    }
}

}  // namespace
