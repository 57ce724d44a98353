/*
 * Checks the geometry and colour of the focus ring drawn around a box, and that an unfocused box
 * gets none. Each case styles the same 100 x 40 box differently, renders it in its own window,
 * picks the ring out of the painted quads by its border width, and compares position, size and
 * radii with values worked out from the box's borders.
 */
#include <gtest/gtest.h>

#include "quenril/src/styled.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using pui::rems;

// The ring sits `inset` px outside each side of the padding box of a 100 x 40 box at (20, 20) (so
// the gap is left between the box's border and the ring), 1.5 px wide, with the box's radii plus
// 1.5 px, in the ring colour at alpha 0.2.
TEST(FocusRing, InsetsAndRadii) {
    struct Case {
        const char* name;
        std::function<pui::Div(pui::Div)> look;
        float gap;
        pui::Edges<float> border;
        // The sum of gap, that side's border and the ring's 1.5 px: a gap of 2 with a 1 px border
        // gives 4.5. Edges run top, right, bottom, left; corners run clockwise from the top left.
        pui::Edges<float> inset;  // outwards, per side
        pui::Corners<float> radii;
    };
    const Case cases[] = {
        {"bare box", [](pui::Div d) { return d; }, 0, {}, {1.5f, 1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f, 1.5f}},
        {"checkbox gap and border",
         [](pui::Div d) { return std::move(d).border_1(); },
         2,
         {1, 1, 1, 1},
         {4.5f, 4.5f, 4.5f, 4.5f},
         {1.5f, 1.5f, 1.5f, 1.5f}},
        {"rem border and radius",
         [](pui::Div d) { return std::move(d).border(rems(0.25f)).rounded(rems(0.5f)); },
         0,
         {4, 4, 4, 4},
         {5.5f, 5.5f, 5.5f, 5.5f},
         {9.5f, 9.5f, 9.5f, 9.5f}},
        {"per side and corner",
         [](pui::Div d) { return std::move(d).border_t(px(1)).border_l(px(3)).rounded_tl(px(4)).rounded_br(px(2)); },
         0,
         {1, 0, 0, 3},
         {2.5f, 1.5f, 1.5f, 4.5f},
         {5.5f, 1.5f, 3.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pui::TestAppContext cx;
        use_dark_theme(cx.app());
        const auto ring = quenril::Theme::global(cx.app()).colors.ring;
        auto [window, view] = cx.open_window<Host>({px(200), px(100)}, [&](pui::Context<Host>&) {
            return Host{[&] {
                // The 20 px padding puts the box at (20, 20). The ring is made inside Built
                // because focus_ring needs the window and the app, which are at hand only while
                // rendering.
                return pui::into_any_element(pui::div().p(px(20)).child(Built{[&](pui::Window& w, pui::App& app) {
                    auto box = c.look(pui::div().relative().w(px(100)).h(px(40)));
                    return quenril::focus_ring(std::move(box), true, c.gap, w, app);
                }}));
            }};
        });
        std::vector<pui::Quad> rings;
        // No case gives its box a 1.5 px top border, so this width singles out the ring.
        for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
            if (q.border_widths.top.value == 1.5f) rings.push_back(q);
        ASSERT_EQ(rings.size(), 1u);
        const auto& b = rings[0].bounds;
        const auto& e = c.border;
        // The padding box starts inside the border, so the border is added before the inset is
        // taken off. In the last case x is 20 + 3 - 4.5 = 18.5 and the width is 100 - 3 + 4.5 +
        // 1.5 = 103.
        EXPECT_FLOAT_EQ(b.origin.x.value, 20 + e.left - c.inset.left);
        EXPECT_FLOAT_EQ(b.origin.y.value, 20 + e.top - c.inset.top);
        EXPECT_FLOAT_EQ(b.size.width.value, 100 - e.left - e.right + c.inset.left + c.inset.right);
        EXPECT_FLOAT_EQ(b.size.height.value, 40 - e.top - e.bottom + c.inset.top + c.inset.bottom);
        EXPECT_FLOAT_EQ(rings[0].corner_radii.top_left.value, c.radii.top_left);
        EXPECT_FLOAT_EQ(rings[0].corner_radii.top_right.value, c.radii.top_right);
        EXPECT_FLOAT_EQ(rings[0].corner_radii.bottom_right.value, c.radii.bottom_right);
        EXPECT_FLOAT_EQ(rings[0].corner_radii.bottom_left.value, c.radii.bottom_left);
        EXPECT_EQ(rings[0].border_color, ring.alpha(0.2f));
    }
}

TEST(FocusRing, UnfocusedAddsNothing) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Host>({px(200), px(100)}, [&](pui::Context<Host>&) {
        return Host{[&] {
            return pui::into_any_element(Built{[](pui::Window& w, pui::App& app) {
                return quenril::focus_ring(pui::div().size(px(10)).bg({0, 0, 0, 1}), false, 0, w, app);
            }});
        }};
    });
    // The filled box accounts for the one quad; a ring would add a second.
    EXPECT_EQ(primitives_of<pui::Quad>(cx.scene(window)).size(), 1u);
}

}  // namespace
