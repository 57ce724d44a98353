/*
 * Exercises dropdown menus and grouped, searchable menus through a real view: open_dropdown()
 * shows a DropdownOwner, a click on its button opens the menu, and simulated keys, clicks and
 * wheel turns drive it. What the rows do lands in a log shared by the row handlers and the view,
 * while shows() and selected() read the menu's state back from the drawn scene. Tests that need
 * other rows replace the owner's `make` function in the setup callback, which runs before the
 * first render. Rows are addressed by their index in the order they were added, separators and
 * section titles included.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/keymap.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/menu/group_list_popup.hpp"
#include "tests/support/scene_checker.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

// An action without data. The view listens for it, the "Go" row dispatches it, and the key text
// test binds shortcuts to it.
struct Go : pui::ActionBase<Go> {
    static constexpr std::string_view kName = "menus_test::Go";
};

// What the menus' rows and the view's action listener did, in order.
using Log = std::shared_ptr<std::vector<std::string>>;

// The handler keeps its own copies of the log pointer and the text, so it stays valid after the
// builder that made it has returned.
quenril::menu::ClickHandler logs(Log log, std::string what) {
    return [log, what](const pui::ClickEvent&, pui::Window&, pui::App&) { log->push_back(what); };
}

// Rows: 0 label, 1 Alpha, 2 Beta (disabled), 3 separator, 4 Go (an action), 5 More (a submenu
// holding Deep), 6 a trailing separator.
quenril::menu::MenuBuilder sample_menu(Log log, std::shared_ptr<int> builds) {
    return [log, builds](PopupMenu menu, pui::Window& window, pui::Context<PopupMenu>& cx) {
        // Counts runs of the builder, not renders of the owner: each render makes a new builder
        // through `make`, but the counter moves only when a menu is really built.
        ++*builds;
        // The submenu has a builder of its own, which leaves the counter alone, so `builds` speaks
        // of the top menu only.
        auto deep = std::make_shared<quenril::menu::MenuBuilder>([log](PopupMenu m, pui::Window&, pui::Context<PopupMenu>&) {
            return std::move(m).item(PopupMenuItem::item("Deep").on_click(logs(log, "deep")));
        });
        return std::move(menu)
            .item(PopupMenuItem::section("Section"))
            .item(PopupMenuItem::item("Alpha").on_click(logs(log, "alpha")))
            .item(PopupMenuItem::item("Beta").with_disabled(true).on_click(logs(log, "beta")))
            .separator()
            .item(PopupMenuItem::item("Go").with_action(std::make_unique<Go>()))
            .submenu("More", std::nullopt, window, cx, deep)
            .separator();
    };
}

// A dropdown under the button "open" at (10, 10), beside a focusable "Editor" box that listens for Go.
struct DropdownOwner {
    // Shared with the row handlers, so the view's "go" and the rows' entries end up in one list in
    // the order they happened.
    Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<int> builds = std::make_shared<int>(0);
    // Called on every render with the log and the counter. A replacement may ignore both, as the
    // ones in the tests below do.
    std::function<quenril::menu::MenuBuilder(Log, std::shared_ptr<int>)> make = sample_menu;
    // Chooses which popup the button opens; both kinds get the builder from the same `make`.
    bool group_list = false;
    pui::FocusHandle editor;
    pui::AnyElement render(pui::Window&, pui::Context<DropdownOwner>& cx) {
        auto button = quenril::Button("open").label("Open");
        // The root carries both the "Editor" key context and the tracked focus handle, so a
        // binding limited to "Editor" can be looked up through that handle.
        auto root = pui::div().size_full().p(px(10)).key_context("Editor").track_focus(editor).on_action<Go>(
            cx.listener([](DropdownOwner& o, const Go&, pui::Window&, pui::Context<DropdownOwner>&) { o.log->push_back("go"); }));
        if (group_list)
            return pui::into_any_element(std::move(root).child(
                pui::div().flex().child(std::move(button).group_list_popup(pui::Corner::TopLeft, make(log, builds)))));
        return pui::into_any_element(std::move(root).child(
            pui::div().flex().child(std::move(button).dropdown_menu(pui::Corner::TopLeft, make(log, builds)))));
    }
};

struct OpenedDropdown {
    pui::WindowId window;
    pui::Entity<DropdownOwner> view;
};

OpenedDropdown open_dropdown(pui::TestAppContext& cx, pui::Size<pui::Pixels> size = {px(800), px(600)},
                             std::function<void(DropdownOwner&)> setup = {}) {
    use_dark_theme(cx.app());
    quenril::bind_popup_menu_keys(cx.app());
    auto [window, view] = cx.open_window<DropdownOwner>(size, [&](pui::Context<DropdownOwner>&) {
        DropdownOwner o;
        // Runs on the owner before the window gets it, so a replaced `make` or `group_list`
        // already holds for the first frame. An empty function is skipped, since calling one would
        // throw.
        if (setup) setup(o);
        return o;
    });
    return {window, view};
}

// Compares the whole display id, so "6" finds an element with exactly that id and not one whose
// path merely contains a 6.
bool shows(pui::TestAppContext& cx, pui::WindowId window, std::string_view id) {
    for (const auto& e : cx.scene(window).elements())
        if (e.id.display_string() == id) return true;
    return false;
}

// Finds the selection by its look: a row counts when a quad with exactly its bounds has the accent
// background. The result is empty both when nothing is selected and when the selected row draws no
// highlight, as with a label.
std::optional<std::size_t> selected(pui::TestAppContext& cx, pui::WindowId window) {
    // The highlighted row is the one drawn in the accent colour.
    const auto accent = quenril::Theme::global(cx.app()).colors.accent;
    // Eight indices cover the menus this is used on; the longest, sample_menu's, has rows 0 to 6.
    for (std::size_t i = 0; i < 8; ++i) {
        // Rows that are not drawn, such as the trailing separator or those of a closed section,
        // are passed over before their bounds are asked for.
        if (!shows(cx, window, std::to_string(i))) continue;
        const auto b = cx.bounds_of(window, fmt::format("content/popup-menu/items/{}", i));
        for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
            if (q.bounds == b && q.background == accent) return i;
    }
    return std::nullopt;
}

TEST(PopupMenu, KeysSkipWhatCannotBeChosenAndWrap) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx);
    cx.simulate_click_on(window, "open");
    ASSERT_TRUE(shows(cx, window, "popup-menu"));
    EXPECT_FALSE(shows(cx, window, "6"));  // the trailing separator is not drawn
    std::vector<std::optional<std::size_t>> seen;
    // The selection is read after each key, so the result shows the whole path and not just where
    // it ends.
    for (const char* key : {"down", "down", "down", "down", "down", "up", "up"}) {
        cx.simulate_keystrokes(window, key);
        seen.push_back(selected(cx, window));
    }
    // Down from nothing lands on row 0 whatever it is (a label, drawn without a highlight);
    // disabled rows and separators are skipped; down from the last choice wraps to row 0; up from
    // row 0 goes to the last choice.
    EXPECT_EQ(seen, (std::vector<std::optional<std::size_t>>{std::nullopt, 1, 4, 5, std::nullopt, 5, 4}));
}

TEST(PopupMenu, ConfirmRunsTheRowThenCloses) {
    struct Case {
        const char* name;
        const char* keys;
        std::vector<std::string> log;
        bool still_open;
    };
    // The keys start from no selection. "down down" goes over the label at 0 to Alpha at 1, and
    // "up up" goes from More at 5 to Go at 4. One "down" stops on the label and one "up" on the
    // submenu row, where enter leaves the menu open.
    const Case cases[] = {
        {"a handler", "down down enter", {"alpha"}, false},
        {"an action reaches the focused view", "up up enter", {"go"}, false},
        {"a label does nothing", "down enter", {}, true},
        {"a submenu row does nothing", "up enter", {}, true},
        {"escape closes without running anything", "down down escape", {}, false},
    };
    for (const auto& c : cases) {
        pui::TestAppContext cx;
        auto [window, view] = open_dropdown(cx);
        cx.simulate_click_on(window, "open");
        cx.simulate_keystrokes(window, c.keys);
        cx.run_until_parked();
        // The log is compared as a whole, so a row that ran twice, or another row running as well,
        // fails the case too.
        EXPECT_EQ(*view.read(cx.app()).log, c.log) << c.name;
        EXPECT_EQ(shows(cx, window, "popup-menu"), c.still_open) << c.name;
    }
}

TEST(PopupMenu, HoveringADisabledRowNeverRunsIt) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx);
    cx.simulate_click_on(window, "open");
    // Row 2 is the disabled Beta, which has a click handler, so an empty log afterwards shows that
    // the handler was held back rather than absent.
    cx.simulate_mouse_move(window, cx.center_of(window, "content/popup-menu/items/2"));
    EXPECT_EQ(selected(cx, window), std::nullopt);  // disabled rows draw no highlight
    cx.simulate_keystrokes(window, "enter");
    cx.simulate_click_on(window, "content/popup-menu/items/2");
    EXPECT_TRUE(view.read(cx.app()).log->empty());
    // Neither enter nor the click may close the menu, since nothing was chosen.
    EXPECT_TRUE(shows(cx, window, "popup-menu"));
}

TEST(PopupMenu, SubmenusOpenByKeyAndCloseAsAChain) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx);
    cx.simulate_click_on(window, "open");
    // From no selection, up lands on the last choice, the "More" row at 5, and right opens its
    // submenu.
    cx.simulate_keystrokes(window, "up right");
    ASSERT_TRUE(shows(cx, window, "submenu"));
    // The submenu opens beside the parent's list, 8 px over its right edge.
    const auto parent = cx.bounds_of(window, "content/popup-menu/items");
    // The two offsets add up to −4, so the submenu's left edge is expected 4 px to the left of the
    // right edge measured for the items list.
    EXPECT_EQ(cx.bounds_of(window, "submenu").origin.x, parent.origin.x + parent.size.width - px(8) + px(4));
    // Left gives the focus back to the parent; its submenu row stays selected.
    cx.simulate_keystrokes(window, "left");
    // Left moves the focus only; the submenu stays drawn, and the next "right" goes into it again.
    EXPECT_TRUE(shows(cx, window, "submenu"));
    // Escape in the submenu closes the whole chain.
    cx.simulate_keystrokes(window, "right escape");
    cx.run_until_parked();
    EXPECT_FALSE(shows(cx, window, "popup-menu"));

    // A press inside the parent (beside its rows) keeps the submenu; one outside both closes both.
    cx.simulate_click_on(window, "open");
    cx.simulate_keystrokes(window, "up right");
    // `parent` was measured at the first opening and still fits, as the button has not moved. One
    // pixel in from the list's corner is inside the menu but on none of its rows.
    cx.simulate_click(window, parent.origin + pui::Point<pui::Pixels>{px(1), px(1)});
    EXPECT_TRUE(shows(cx, window, "submenu"));
    // This point lies within the 800 × 600 window but far from both menus, so it counts as a press
    // outside the chain.
    cx.simulate_click(window, {px(700), px(500)});
    cx.run_until_parked();
    EXPECT_FALSE(shows(cx, window, "popup-menu"));
}

TEST(PopupMenu, RowHeightsAndTheScrollingLimit) {
    struct Case {
        const char* name;
        bool small;
        float window_height;
        float row_height, list_height;
    };
    // Both menus hold 40 rows, more than fits: 40 × 26 = 1040 px against half of 600, which is
    // 300, and 40 × 20 = 800 px against half of 1200, which is 600 and is cut to the 450 px cap.
    const Case cases[] = {
        {"medium rows, half of a 600 px window", false, 600, 26, 300},
        {"small rows, capped at 450 px", true, 1200, 20, 450},
    };
    for (const auto& c : cases) {
        pui::TestAppContext cx;
        // A plain local copy that the nested lambdas can take by value, so that the builder does
        // not depend on the loop's case.
        const bool small = c.small;
        auto [window, view] = open_dropdown(cx, {px(800), px(c.window_height)}, [small](DropdownOwner& o) {
            o.make = [small](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
                return [small](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                    // The limit on the height is tested with scrolling switched on; the builder
                    // sets it on the menu before any rows are added.
                    menu.scrollable = true;
                    if (small) menu.size = quenril::ComponentSize::small();
                    // item() is called on the moved menu and its result is assigned back, so
                    // `menu` holds a usable value again before the next round.
                    for (int i = 0; i < 40; ++i) menu = std::move(menu).item(PopupMenuItem::item(fmt::format("Row {}", i)));
                    return menu;
                };
            };
        });
        cx.simulate_click_on(window, "open");
        EXPECT_EQ(cx.bounds_of(window, "content/popup-menu/items/0").size.height, px(c.row_height)) << c.name;
        EXPECT_EQ(cx.bounds_of(window, "content/popup-menu/items").size.height, px(c.list_height)) << c.name;
    }
}

TEST(PopupMenu, ATallMenusScrollbarFollowsTheWheel) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx, {px(800), px(600)}, [](DropdownOwner& o) {
        o.make = [](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
            return [](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                menu.scrollable = true;
                for (int i = 0; i < 40; ++i) menu = std::move(menu).item(PopupMenuItem::item(fmt::format("Row {}", i)));
                return menu;
            };
        };
    });
    // In this mode the thumb shows only around scrolling, which is why none is expected right
    // after opening and one is expected after the wheel.
    quenril::Theme::global_mut(cx.app()).scrollbar_mode = quenril::ScrollbarMode::WhileScrolling;
    cx.simulate_click_on(window, "open");
    const auto area = cx.bounds_of(window, "content/popup-menu");
    EXPECT_FALSE(vertical_thumb_in(cx, window, area));
    // A negative y moves the content towards its end, so the thumb has to travel downwards.
    cx.simulate_scroll_on(window, "content/popup-menu/items", pui::ScrollDelta{pui::ScrollDelta::Unit::Pixels, {0.0f, -100.0f}});
    cx.run_until_parked();
    const auto moved = vertical_thumb_in(cx, window, area);
    // Stops the test when there is no thumb, since the next line dereferences it.
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->bounds.origin.y, area.top() + px(4));
    cx.simulate_scroll_on(window, "content/popup-menu/items", pui::ScrollDelta{pui::ScrollDelta::Unit::Pixels, {0.0f, -100.0f}});
    cx.run_until_parked();
    const auto further = vertical_thumb_in(cx, window, area);
    ASSERT_TRUE(further);
    // Comparing with the first position shows that the thumb follows the wheel, where a thumb that
    // merely appeared at a fixed place would pass the earlier check.
    EXPECT_GT(further->bounds.origin.y, moved->bounds.origin.y);
}

TEST(PopupMenu, KeyTextsComeFromTheActionContextFirst) {
    pui::TestAppContext cx;
    // Go gets two shortcuts, ctrl-h everywhere and ctrl-g only within "Editor". The row must name
    // ctrl-g, which shows that the context was consulted and not just the general binding.
    cx.app().keymap().add_bindings({pui::KeyBinding::make("ctrl-h", Go{}), pui::KeyBinding::make("ctrl-g", Go{}, "Editor")});
    auto [window, view] = open_dropdown(cx, {px(800), px(600)}, [](DropdownOwner& o) {
        // The handle is copied during setup, and the test relies on the copy meaning the same
        // focus target that render() tracks on the root.
        o.make = [editor = o.editor](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
            return [editor](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                menu.action_context = editor;
                return std::move(menu)
                    .item(PopupMenuItem::item("Go").with_action(std::make_unique<Go>()))
                    .item(PopupMenuItem::item("Plain"));
            };
        };
    });
    cx.simulate_click_on(window, "open");
    EXPECT_EQ(cx.text_of(window, "content/popup-menu/items/0"), "Go Ctrl+G");
    // A row without an action gets no key text at all, not even a trailing space.
    EXPECT_EQ(cx.text_of(window, "content/popup-menu/items/1"), "Plain");
}

TEST(Dropdown, BuildsOncePerOpeningAndTheButtonCloses) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx);
    cx.simulate_click_on(window, "open");
    // Redraws the owner while the menu is open. render() then passes a fresh builder to the
    // dropdown, and the count must stay at 1 because the open menu is not built again.
    view.update(cx.app(), [](DropdownOwner&, pui::Context<DropdownOwner>& cx) { cx.notify(); });
    cx.run_until_parked();
    EXPECT_EQ(*view.read(cx.app()).builds, 1);
    // A press on the button while the menu is open must leave it closed, not close it as an
    // outside press and open it again at once.
    cx.simulate_click_on(window, "open");
    cx.run_until_parked();
    EXPECT_FALSE(shows(cx, window, "popup-menu"));
    cx.simulate_click_on(window, "open");
    EXPECT_TRUE(shows(cx, window, "popup-menu"));
    // The second opening runs the builder again, so a menu's content is as fresh as its latest
    // opening.
    EXPECT_EQ(*view.read(cx.app()).builds, 2);
    // Its ids are those of the trigger in display form.
    (void)cx.bounds_of(window, "popover:dropdown-menu:open/open");
}

TEST(GroupListPopup, OpensOneSectionAtATime) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx, {px(800), px(600)}, [](DropdownOwner& o) {
        o.group_list = true;
        o.make = [](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
            return [](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                return std::move(menu)
                    .item(PopupMenuItem::section("Exchange"))
                    .item(PopupMenuItem::item("Binance"))
                    .item(PopupMenuItem::section("Symbol"))
                    .item(PopupMenuItem::item("BTC/USDT"))
                    .item(PopupMenuItem::item("ETH/USDT"));
            };
        };
    });
    cx.simulate_click_on(window, "open");
    // Lists the indices of the rows now drawn. Indices belong to the rows as added, so hidden rows
    // leave gaps: 0 and 2 are the two section titles.
    auto drawn = [&] {
        std::vector<int> rows;
        for (int i = 0; i < 5; ++i)
            if (shows(cx, window, std::to_string(i))) rows.push_back(i);
        return rows;
    };
    EXPECT_EQ(drawn(), (std::vector<int>{0, 2}));
    // Keys skip what the closed sections hide.
    cx.simulate_keystrokes(window, "down down");
    // Rows 1, 3 and 4 are hidden, and two presses end on row 0. Unlike the label in a plain
    // dropdown, a section title here does draw the highlight that selected() looks for.
    EXPECT_EQ(selected(cx, window), std::optional<std::size_t>(0));
    cx.simulate_click_on(window, "content/popup-menu/items/2");
    EXPECT_EQ(drawn(), (std::vector<int>{0, 2, 3, 4}));
    // Opening "Exchange" shows row 1 and closes "Symbol", which hides rows 3 and 4 again; one more
    // click on the same title closes it.
    cx.simulate_click_on(window, "content/popup-menu/items/0");
    EXPECT_EQ(drawn(), (std::vector<int>{0, 1, 2}));
    cx.simulate_click_on(window, "content/popup-menu/items/0");
    EXPECT_EQ(drawn(), (std::vector<int>{0, 2}));
}

TEST(GroupListPopup, AnOpenSectionsSearchFiltersItsRows) {
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx, {px(800), px(600)}, [](DropdownOwner& o) {
        o.group_list = true;
        o.make = [](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
            return [](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                return std::move(menu)
                    .item(PopupMenuItem::section("Symbol"))
                    .item(PopupMenuItem::item("BTC/USDT"))
                    .separator()
                    .item(PopupMenuItem::item("ETH/USDT"))
                    .item(PopupMenuItem::section("Venue"))
                    .item(PopupMenuItem::item("Old").with_disabled(true));
            };
        };
    });
    cx.simulate_click_on(window, "open");
    auto drawn = [&] {
        std::vector<int> rows;
        for (int i = 0; i < 6; ++i)
            if (shows(cx, window, std::to_string(i))) rows.push_back(i);
        return rows;
    };
    cx.simulate_click_on(window, "content/popup-menu/items/0");
    // The open section brings rows 1 to 3, its separator included, while row 5 stays hidden under
    // the closed "Venue".
    EXPECT_EQ(drawn(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(cx.text_of(window, "accordion-search-wrap-0").find("Search Symbol..."), std::string::npos);

    // Opening the section focused its search box: the query is trimmed and matched in any case.
    cx.simulate_input(window, "  eTh ");
    // The query comes down to "eth", which leaves ETH/USDT at 3. The separator at 2 goes as well,
    // but the title of the other section stays.
    EXPECT_EQ(drawn(), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(cx.text_of(window, "content/popup-menu/items").find("No matching options"), std::string::npos);
    cx.simulate_input(window, "x");
    // No label in the section contains an "x", so only the two titles are left and the message
    // takes the place of the rows.
    EXPECT_EQ(drawn(), (std::vector<int>{0, 4}));
    EXPECT_NE(cx.text_of(window, "content/popup-menu/items").find("No matching options"), std::string::npos);

    // A section with nothing to choose has no search box.
    cx.simulate_click_on(window, "content/popup-menu/items/4");
    // The disabled row is drawn once its section opens but does not count as something to choose.
    // Opening "Venue" also closes "Symbol", and that section's search box goes with it.
    EXPECT_EQ(drawn(), (std::vector<int>{0, 4, 5}));
    EXPECT_FALSE(shows(cx, window, "accordion-search-wrap-4"));
    EXPECT_FALSE(shows(cx, window, "accordion-search-wrap-0"));
}

// A menu is 20 rem wide at least and widens to its longest row, up to the list's 500 px; a row
// longer still ends in "…" inside it. No row runs on over whatever lies beside the menu.
TEST(GroupListPopup, LongRowsStayInsideTheMenu) {
    const std::string zone = "America/Argentina/Buenos_Aires (Buenos Aires, Argentina)";
    // Twice the zone's name, so that it passes the 500 px limit while the single name still fits.
    const std::string overlong = zone + ", " + zone;
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx, {px(800), px(600)}, [&](DropdownOwner& o) {
        o.group_list = true;
        // The builder refers to the strings instead of copying them. They are declared before
        // `cx`, so they outlive the app and any menu it builds.
        o.make = [&](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
            return [&](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                return std::move(menu)
                    .item(PopupMenuItem::section("Timezone"))
                    .item(PopupMenuItem::item("UTC").with_checked(true))
                    .item(PopupMenuItem::item(zone))
                    .item(PopupMenuItem::item(overlong));
            };
        };
    });
    cx.simulate_click_on(window, "open");
    // With the section closed, only its short title is drawn, so the least width applies: 20 × 16
    // px = 320 px.
    EXPECT_EQ(cx.bounds_of(window, "content/popup-menu").size.width, px(320)) << "short rows: 20 rem";
    cx.simulate_click_on(window, "content/popup-menu/items/0");
    ASSERT_TRUE(shows(cx, window, "3"));
    EXPECT_THAT(orvane::testing::check_scene(cx, window, {{"popup-menu/items"}}), ::testing::IsEmpty());
    const auto list = cx.bounds_of(window, "content/popup-menu/items");
    EXPECT_GT(list.size.width, px(320));
    EXPECT_LE(list.size.width, px(500));
    // The text is exactly the label, so the check mark adds no characters to it.
    EXPECT_EQ(cx.text_of(window, "content/popup-menu/items/1"), "UTC");
    EXPECT_EQ(cx.text_of(window, "content/popup-menu/items/2"), zone);
    const std::string cut = cx.text_of(window, "content/popup-menu/items/3");
    // In UTF-8 the ellipsis takes three bytes, so its size() is taken off the end, and what is
    // left has to be the unchanged beginning of the long label.
    EXPECT_TRUE(cut.ends_with("…")) << cut;
    EXPECT_TRUE(overlong.starts_with(cut.substr(0, cut.size() - std::string("…").size()))) << cut;
}

}  // namespace

namespace {

// Once widened by a long row, a menu keeps its width while it is open: typing in a section's
// search, which hides the long row, or closing the section does not narrow it under the pointer
// (a menu held at its right edge would move every row, and the box being typed in, sideways).
TEST(GroupListPopup, KeepsItsWidthWhileASearchOrAClosedSectionHidesItsLongestRow) {
    const std::string zone = "America/Argentina/Buenos_Aires (Buenos Aires, Argentina)";
    pui::TestAppContext cx;
    auto [window, view] = open_dropdown(cx, {px(800), px(600)}, [&](DropdownOwner& o) {
        o.group_list = true;
        o.make = [&](Log, std::shared_ptr<int>) -> quenril::menu::MenuBuilder {
            return [&](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
                return std::move(menu)
                    .item(PopupMenuItem::section("Timezone"))
                    .item(PopupMenuItem::item("UTC"))
                    .item(PopupMenuItem::item(zone));
            };
        };
    });
    cx.simulate_click_on(window, "open");
    cx.simulate_click_on(window, "content/popup-menu/items/0");
    ASSERT_TRUE(shows(cx, window, "2"));
    // Measures anew at each call, so the same expression gives the width before and after the rows
    // change.
    const auto width = [&] { return cx.bounds_of(window, "content/popup-menu").size.width.value; };
    const float wide = width();
    // Without real widening the later comparisons would hold for a menu that always has its least
    // width, so the test stops here.
    ASSERT_GT(wide, 320.0f) << "widened to the zone's row";

    // "utc" matches row 1 but not the zone at row 2, so the row that set the width is no longer
    // drawn.
    cx.simulate_input(window, "utc");
    ASSERT_FALSE(shows(cx, window, "2"));
    EXPECT_FLOAT_EQ(width(), wide) << "the search hid the zone";
    // Closing the section hides row 1 too, leaving only the title, which alone would need no more
    // than 320 px.
    cx.simulate_click_on(window, "content/popup-menu/items/0");
    ASSERT_FALSE(shows(cx, window, "1"));
    EXPECT_FLOAT_EQ(width(), wide) << "the section closed";
}

}  // namespace
