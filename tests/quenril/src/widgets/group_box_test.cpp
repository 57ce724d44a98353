/*
 * Lays out a GroupBox with two children of 20 px in a test window and checks where they land,
 * which frame is drawn and in which colours the text appears. Drawn does the set-up in its
 * constructor and then answers by element id or with all the quads of the scene. Positions are
 * worked out from the title height, gap, padding and border, so a change to one of them moves the
 * expected numbers.
 */
#include <gtest/gtest.h>

#include "quenril/src/group_box.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::GroupBox;
using quenril::GroupBoxVariant;

struct Drawn {
    pui::TestAppContext cx;
    pui::WindowId window;
    explicit Drawn(std::function<GroupBox()> box) {
        use_dark_theme(cx.app());
        // box is copied into both lambdas, because the host may render again after this
        // constructor and its parameter are gone.
        window = cx.open_window<Host>({px(300), px(200)}, [box](pui::Context<Host>&) {
                       return Host{[box] {
                           return pui::into_any_element(
                               box().child(pui::div().id("a").h(px(20)).child("Max loss")).child(pui::div().id("b").h(px(20))));
                       }};
                   }).first;
    }
    // Takes the whole id path, as in "risk/a": the children's ids sit under that of the group box.
    pui::Point<pui::Pixels> at(std::string_view id) { return cx.bounds_of(window, id).origin; }
    std::vector<pui::Quad> quads() { return primitives_of<pui::Quad>(cx.scene(window)); }
};

TEST(GroupBox, VariantsFrameAndPadTheContentUnderTheTitle) {
    struct Case {
        const char* name;
        GroupBoxVariant variant;
        float x, y;  // where the first child lands
        bool filled, outlined;
    };
    // Title 16 px high (line height 100 %), then 1 rem of gap (0.75 rem when padded), then the
    // content's 1 rem of padding and the outline's 1 px border.
    for (const Case& c :
         {Case{"normal", GroupBoxVariant::Normal, 0, 32, false, false}, Case{"fill", GroupBoxVariant::Fill, 16, 44, true, false},
          Case{"outline", GroupBoxVariant::Outline, 17, 45, false, true}}) {
        // Heights down to the first child: normal 16 + 16 = 32, fill 16 + 12 + 16 = 44, and
        // outline one more for its border, 45. Across, that gives 0, 16 and 17.
        Drawn d([v = c.variant] { return GroupBox().id("risk").variant(v).title("Risk"); });
        EXPECT_EQ(d.at("risk/a"), (pui::Point<pui::Pixels>{px(c.x), px(c.y)})) << c.name;
        EXPECT_FLOAT_EQ(d.at("risk/b").y.value - d.at("risk/a").y.value, 36.0f) << c.name;  // 1 rem between children
        const auto& colors = quenril::Theme::global(d.cx.app()).colors;
        // Other quads may be in the scene, so one match anywhere is enough to set a flag;
        // comparing with the case also catches a frame that should not be there.
        bool filled = false, outlined = false;
        for (const auto& q : d.quads()) {
            filled |= q.background == colors.group_box;
            outlined |= q.border_color == colors.border && q.border_widths.top == px(1);
        }
        EXPECT_EQ(filled, c.filled) << c.name;
        EXPECT_EQ(outlined, c.outlined) << c.name;
        EXPECT_EQ(d.cx.text_of(d.window, "risk"), "Risk Max loss") << c.name;
        for (const auto& run : primitives_of<pui::GlyphRun>(d.cx.scene(d.window)))
            EXPECT_EQ(run.color, run.text == "Risk" ? colors.muted_foreground : colors.group_box_foreground) << c.name;
    }
}

TEST(GroupBox, DefaultIdAndCallerStylesWinOverTheVariant) {
    Drawn d([] {
        return GroupBox().variant(GroupBoxVariant::Fill).title("Risk").gap(px(2)).content_style(pui::StyleRefinement{}.p(px(4)));
    });
    // The caller's 2 px gap and 4 px padding replace the fill variant's 12 and 16: 16 + 2 + 4 = 22
    // down and 4 across. The path also shows that a box without an id is called "group-box".
    EXPECT_EQ(d.at("group-box/a"), (pui::Point<pui::Pixels>{px(4), px(22)}));
}

}  // namespace
