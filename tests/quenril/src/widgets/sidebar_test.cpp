/*
 * Drives a sidebar with simulated clicks, pointer moves and wheel turns, then checks what the
 * drawn scene holds. The view rebuilds the whole sidebar from plain fields on each render, so a
 * test alters those fields, redraws, and looks elements up by paths such as 0/1/item, the second
 * item of the first menu. Whether an item is open is not among those fields, so a test that
 * follows it across changes has to stay in one window. Row handlers append to a list in the view,
 * which records the clicks that got through and their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quenril/src/sidebar/sidebar.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::Sidebar;
using quenril::SidebarMenu;
using quenril::SidebarMenuItem;

// A settings-like sidebar; the items' handlers record their names.
struct SidebarPanel {
    bool collapsed = false;
    // Reaches only the long "Notifications" item; the others keep the widget's own default.
    bool default_open = true;
    Sidebar::Side side = Sidebar::Side::Left;
    // Empty means no width is set at all, which lets the tests see the widget's default.
    std::optional<float> width;
    // Switches the header and the footer together.
    bool header = true;
    int more_items = 0;  // plain items after the fixed ones
    // In click order, repeats included, so a test can tell one call from two.
    std::vector<std::string> clicked;

    // The tests address items by position: General is 0, Markets 1, Alerts 2, Locked 3,
    // Notifications 4, and extra pages start at 5. Inserting or reordering a fixed item shifts the
    // paths used in the tests.
    pui::AnyElement render(pui::Window&, pui::Context<SidebarPanel>& cx) {
        auto record = [&](std::string name) {
            // The name is captured by value because the handler runs on a later click, after this
            // render call and its locals are gone.
            return cx.listener([name](SidebarPanel& p, const pui::ClickEvent&, pui::Window&, pui::Context<SidebarPanel>&) {
                p.clicked.push_back(name);
            });
        };
        auto menu =
            SidebarMenu()
                .child(SidebarMenuItem("General").icon(quenril::Icon::from_name(quenril::IconName::Settings)).active(true))
                .child(SidebarMenuItem("Markets")
                           .on_click(record("markets"))
                           .child(SidebarMenuItem("Spot"))
                           .child(SidebarMenuItem("Futures")))
                .child(SidebarMenuItem("Alerts").click_to_open(true).on_click(record("alerts")).child(SidebarMenuItem("Price")))
                .child(SidebarMenuItem("Locked").disabled(true).on_click(record("locked")))
                .child(SidebarMenuItem("Notifications and sounds of every kind of alert")
                           .default_open(default_open)
                           .suffix(pui::into_any_element(pui::div().id("badge").size(px(16))))
                           .child(SidebarMenuItem("Sound")));
        for (int i = 0; i < more_items; ++i) menu = std::move(menu).child(SidebarMenuItem("Page " + std::to_string(i)));
        Sidebar sidebar = Sidebar(side).collapsed(collapsed).child(std::move(menu));
        if (width) sidebar.w(px(*width));
        if (header) sidebar = std::move(sidebar).header(pui::into_any_element("Settings")).footer(pui::into_any_element("v1.0"));
        auto row = pui::div().size_full().flex();
        // A sidebar narrower than the 600 px row would otherwise sit at the left edge.
        if (side == Sidebar::Side::Right) row.justify_end();
        return pui::into_any_element(std::move(row).child(std::move(sidebar)));
    }
};

struct OpenedSidebar {
    pui::WindowId window;
    pui::Entity<SidebarPanel> view;
};

// The theme is set before the window opens, so the first frame already has the colours the tests
// compare with. The panel is moved into the view; later changes have to go through the returned
// entity.
OpenedSidebar open_sidebar(pui::TestAppContext& cx, SidebarPanel panel = {}) {
    use_dark_theme(cx.app());
    auto [window, view] =
        cx.open_window<SidebarPanel>({px(600), px(500)}, [&](pui::Context<SidebarPanel>&) { return std::move(panel); });
    return {window, view};
}

// Matches the end of an element's path, so a short id such as "caret" finds one under any item,
// while "0/1/submenu" pins down a single item.
bool shows(pui::TestAppContext& cx, pui::WindowId window, std::string_view id) {
    const auto& scene = cx.scene(window);
    for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
        const std::string path = scene.element_path(i);
        // The length check comes first: with a path shorter than the id the unsigned subtraction
        // would wrap and compare would throw.
        if (path.size() >= id.size() && path.compare(path.size() - id.size(), id.size(), id) == 0) return true;
    }
    return false;
}

template <typename F>
void change(pui::TestAppContext& cx, pui::Entity<SidebarPanel> view, F f) {
    // Edits the fields in place, then notifies and runs pending work, so that assertions after the
    // call see a frame built from the new values. Without the notification the view would have no
    // reason to render again.
    view.update(cx.app(), [&](SidebarPanel& p, pui::Context<SidebarPanel>& pcx) {
        f(p);
        pcx.notify();
    });
    cx.run_until_parked();
}

TEST(Sidebar, CaretsRowsAndOpenStates) {
    pui::TestAppContext cx;
    auto [window, view] = open_sidebar(cx);
    // The spelled-out return type keeps this a reference to the live list; each call reads the
    // view again and so sees the clicks made since.
    const auto& clicked = [&]() -> const std::vector<std::string>& { return view.read(cx.app()).clicked; };

    // The caret opens and closes without the row's handler.
    EXPECT_FALSE(shows(cx, window, "0/1/submenu"));
    cx.simulate_click_on(window, "0/1/item/caret");
    EXPECT_EQ(cx.text_of(window, "0/1/submenu"), "Spot Futures");
    cx.simulate_click_on(window, "0/1/item/caret");
    EXPECT_FALSE(shows(cx, window, "0/1/submenu"));
    EXPECT_TRUE(clicked().empty());

    // The row calls the handler; it opens only an item that opens on click, and never closes it.
    cx.simulate_click_on(window, "0/1/item");
    EXPECT_FALSE(shows(cx, window, "0/1/submenu"));
    cx.simulate_click_on(window, "0/2/item");
    EXPECT_TRUE(shows(cx, window, "0/2/submenu"));
    cx.simulate_click_on(window, "0/2/item");
    EXPECT_TRUE(shows(cx, window, "0/2/submenu"));
    cx.simulate_click_on(window, "0/3/item");
    // The second click on Alerts still calls its handler although the item is already open, hence
    // two entries; the disabled Locked row adds none, and neither did the carets.
    EXPECT_EQ(clicked(), (std::vector<std::string>{"markets", "alerts", "alerts"}));

    // Open by default on the first render; the flag changes nothing afterwards.
    EXPECT_TRUE(shows(cx, window, "0/4/submenu"));
    change(cx, view, [](SidebarPanel& p) { p.default_open = false; });
    EXPECT_TRUE(shows(cx, window, "0/4/submenu"));
    // Sub-items are numbered afresh inside their item.
    EXPECT_EQ(cx.text_of(window, "0/4/submenu/0"), "Sound");
}

TEST(Sidebar, ItemLooks) {
    pui::TestAppContext cx;
    auto [window, view] = open_sidebar(cx);
    const auto& c = quenril::Theme::global(cx.app()).colors;
    // A path with no box gives the default colour, the same value the disabled row is compared
    // with below.
    auto fill = [&](std::string_view path) {
        return box_of(cx, window, path) ? box_of(cx, window, path)->background : pui::Hsla{};
    };

    // General is the active item: it has the full accent before the pointer arrives, and hovering
    // must not swap it for the weaker hover fill.
    EXPECT_EQ(fill("0/0/item"), c.sidebar_accent);
    EXPECT_EQ(text_color_of(cx, window, "0/0/item"), c.sidebar_accent_foreground);
    cx.simulate_mouse_move(window, cx.center_of(window, "0/0/item"));
    EXPECT_EQ(fill("0/0/item"), c.sidebar_accent);

    cx.simulate_mouse_move(window, cx.center_of(window, "0/2/item"));
    // Hover on an inactive row uses the accent at 0.8 opacity, which tells it apart from the
    // active row; the text colour is the same for both.
    EXPECT_EQ(fill("0/2/item"), c.sidebar_accent.opacity(0.8f));
    EXPECT_EQ(text_color_of(cx, window, "0/2/item"), c.sidebar_accent_foreground);

    cx.simulate_mouse_move(window, cx.center_of(window, "0/3/item"));
    EXPECT_EQ(fill("0/3/item"), pui::Hsla{});
    EXPECT_EQ(text_color_of(cx, window, "0/3/item"), c.muted_foreground);

    // A long label is cut; the suffix and the caret stay inside the sidebar.
    const std::string long_label = cx.text_of(window, "0/4/item");
    // The ellipsis takes three bytes in UTF-8, so the last three bytes of the label are compared.
    EXPECT_EQ(long_label.substr(long_label.size() - 3), "\xE2\x80\xA6");
    const float right = cx.bounds_of(window, "sidebar").right().value;
    EXPECT_LE(cx.bounds_of(window, "badge").right().value, right);
    EXPECT_LE(cx.bounds_of(window, "0/4/item/caret").right().value, right);
    EXPECT_LT(cx.bounds_of(window, "badge").right().value, cx.bounds_of(window, "0/4/item/caret").origin.x.value);
}

TEST(Sidebar, WidthSidesAndCollapsedForm) {
    struct Case {
        const char* name;
        Sidebar::Side side;
        bool collapsed;
        std::optional<float> width;
        float expected_width, border_left, border_right;
    };
    // The border is on the side facing the rest of the window: right for a left sidebar, left for
    // a right one. Being collapsed wins over a caller's width, so 300 gives 48.
    const std::vector<Case> cases = {
        {"left", Sidebar::Side::Left, false, std::nullopt, 255, 0, 1},
        {"right", Sidebar::Side::Right, false, std::nullopt, 255, 1, 0},
        {"caller's width", Sidebar::Side::Left, false, 300.0f, 300, 0, 1},
        {"collapsed over the caller's width", Sidebar::Side::Left, true, 300.0f, 48, 0, 1},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.name);
        // A new context per case keeps theme, window and item state from carrying over.
        pui::TestAppContext cx;
        SidebarPanel panel;
        panel.side = e.side;
        panel.collapsed = e.collapsed;
        panel.width = e.width;
        auto [window, view] = open_sidebar(cx, std::move(panel));
        const auto box = box_of(cx, window, "sidebar");
        // Stops the test here if the box is missing, since the lines below dereference it.
        ASSERT_TRUE(box);
        EXPECT_FLOAT_EQ(box->bounds.size.width.value, e.expected_width);
        EXPECT_FLOAT_EQ(box->border_widths.left.value, e.border_left);
        EXPECT_FLOAT_EQ(box->border_widths.right.value, e.border_right);
        EXPECT_EQ(box->border_color, quenril::Theme::global(cx.app()).colors.sidebar_border);
    }

    // Collapsed: icons alone, centred, and no sub-items; expanded again, the open ones are back.
    pui::TestAppContext cx;
    auto [window, view] = open_sidebar(cx);
    change(cx, view, [](SidebarPanel& p) { p.collapsed = true; });
    EXPECT_EQ(cx.text_of(window, "0/0/item"), "");
    EXPECT_FALSE(shows(cx, window, "0/4/submenu"));
    EXPECT_FALSE(shows(cx, window, "caret"));
    const auto item = cx.bounds_of(window, "0/0/item");
    // General is the only item given an icon and the carets are gone, so the first SVG in the
    // scene is its icon.
    const auto icon = primitives_of<pui::SvgPrimitive>(cx.scene(window)).front().bounds;
    EXPECT_FLOAT_EQ(icon.center().x.value, item.center().x.value);
    change(cx, view, [](SidebarPanel& p) { p.collapsed = false; });
    EXPECT_TRUE(shows(cx, window, "0/4/submenu"));

    // Without header and footer the content column is all there is.
    change(cx, view, [](SidebarPanel& p) { p.header = false; });
    EXPECT_FALSE(shows(cx, window, "header"));
    EXPECT_FALSE(shows(cx, window, "footer"));
    EXPECT_EQ(cx.bounds_of(window, "sidebar/content").size.height, cx.bounds_of(window, "sidebar").size.height);
}

TEST(Sidebar, MenusTallerThanTheWindowScrollUnderAScrollbar) {
    pui::TestAppContext cx;
    SidebarPanel panel;
    panel.more_items = 30;
    auto [window, view] = open_sidebar(cx, std::move(panel));
    // Taken before the wheel turn, as the reference for how far the content moves.
    const float first = cx.bounds_of(window, "0/0/item").origin.y.value;
    const auto thumb = thumb_after_wheel(cx, window, "sidebar/content", -200.0f);
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "0/0/item").origin.y.value, first - 200.0f);
    ASSERT_TRUE(thumb);
    // The sidebar spans x from 0 to 255 and the track is 16 px wide, so the thumb has to start
    // beyond 239.
    EXPECT_GT(thumb->bounds.origin.x.value, 255.0f - 16.0f) << "along the sidebar's right edge";

    change(cx, view, [](SidebarPanel& p) { p.more_items = 0; });
    // With the 30 extra pages gone, the five fixed items fit in the 500 px window.
    EXPECT_FALSE(thumb_after_wheel(cx, window, "sidebar/content", -200.0f)) << "nothing to scroll, no scrollbar";
}

}  // namespace
