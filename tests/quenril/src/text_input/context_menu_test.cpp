// The field's right-click menu, used as a trader would: right-click on the text, click a row or
// press Escape, read the rows and where the focus went.
#include "quenril/src/input/popovers/context_menu.hpp"
#include "tests/quenril/src/text_input/field_host.hpp"

namespace {

using namespace text_input_test;

// Drives the field's right-click menu through simulated mouse and key input and checks what each
// row does to the text, clipboard, selection and focus. MenuField adds the menu operations to the
// shared Field: rows are addressed by index through the element path "popup-menu/items/<ix>", and
// the open flag is read from the state's own menu entity. The tests share one path: focus, set the
// text, right-click a point computed by at(), then choose a row, press Escape or click elsewhere.
struct MenuField : Field {
    using Field::Field;
    void right_click(pui::Point<pui::Pixels> at) { cx.simulate_click(window, at, pui::MouseButton::Right); }
    bool menu_open() { return read().mouse_context_menu->read(cx.app()).open; }
    bool field_focused() { return read().is_focused(cx.window(window)); }
    std::string row(int ix) { return cx.text_of(window, "popup-menu/items/" + std::to_string(ix)); }
    void choose(int ix) { cx.simulate_click_on(window, "popup-menu/items/" + std::to_string(ix)); }
};

TEST(InputContextMenu, OpensAtThePressWithTheRowsAndTheirKeys) {
    MenuField f;
    f.focus();
    f.set("hello world");
    f.select(0, 5);

    // Inside the selection: it stays.
    f.right_click(f.at(2));
    ASSERT_TRUE(f.menu_open());
    EXPECT_EQ(f.selection(), (quenril::Range{0, 5}));
    const auto menu = f.cx.bounds_of(f.window, "popup-menu");
    // There is room here, so the menu's corner sits exactly on the press: 14 px right of the
    // text's origin and 10 px down.
    EXPECT_EQ(menu.origin, f.at(2));
    EXPECT_EQ(f.row(0), "Cut Ctrl+X");
    EXPECT_EQ(f.row(1), "Copy Ctrl+C");
    EXPECT_EQ(f.row(2), "Paste Ctrl+V");
    // Select All is index 4, not 3, because the item at index 3 counts in the numbering too.
    // Adding or removing an item above it shifts this number here and in the tables below.
    EXPECT_EQ(f.row(4), "Select All Ctrl+A");
    EXPECT_TRUE(f.field_focused());

    // Outside it: the cursor moves to the press, and the rows follow the new state.
    f.right_click(f.at(8));
    // at(8) is 56 px into the text, past the selection's end at 35 px, so the press collapses the
    // selection to 8.
    EXPECT_EQ(f.selection(), (quenril::Range{8, 8}));
    f.choose(0);  // Cut, now without a selection
    // A row that cannot act leaves the menu open, which is how these tests tell a disabled row
    // from one that ran.
    EXPECT_TRUE(f.menu_open());
    EXPECT_EQ(f.text(), "hello world");
}

TEST(InputContextMenu, NearTheCornerStaysInsideTheWindow) {
    // The field is 380 px wide instead of 300 so that a press at x = 385 still lands on it; it
    // spans 10 to 390.
    MenuField f({}, {}, {px(400), px(300)}, px(380));
    f.focus();
    f.set("abc");
    f.right_click({px(385), px(25)});
    f.cx.simulate_mouse_move(f.window, {px(385), px(25)});
    const auto menu = f.cx.bounds_of(f.window, "popup-menu");
    // The press leaves only 7 px before the 8 px margin at 392, so the menu has to shift left to
    // fit.
    EXPECT_LE(menu.origin.x + menu.size.width, px(400 - 8));
    EXPECT_GE(menu.origin.x, px(8));
}

TEST(InputContextMenu, EachRowRunsItsActionAndGivesTheFocusBack) {
    struct Case {
        const char* name;
        int row;
        const char* text_after;
        const char* clipboard_after;
        quenril::Range selection_after;
    };
    // The selection is "hell" and the clipboard starts as "PASTE", so an untouched clipboard
    // differs from a copied one. Paste swaps four characters for five, which puts the cursor at 5.
    const Case cases[] = {
        {"cut", 0, "o world", "hell", {0, 0}},
        {"copy", 1, "hello world", "hell", {0, 4}},
        {"paste", 2, "PASTEo world", "PASTE", {5, 5}},
        {"select all", 4, "hello world", "PASTE", {0, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuField f;
        f.focus();
        f.set("hello world");
        f.cx.platform().set_clipboard(pui::ClipboardItem{"PASTE"});
        f.select(0, 4);
        f.right_click(f.at(1));
        f.choose(c.row);
        EXPECT_EQ(f.text(), c.text_after);
        EXPECT_EQ(f.cx.platform().read_from_clipboard()->text, c.clipboard_after);
        EXPECT_EQ(f.selection(), c.selection_after);
        EXPECT_FALSE(f.menu_open());
        EXPECT_TRUE(f.field_focused());
    }
}

TEST(InputContextMenu, GuardedRowsDoNothing) {
    struct Case {
        const char* name;
        std::function<qi::InputState(qi::InputState)> configure;
        std::function<qi::Input(qi::Input)> decorate;
        std::vector<int> disabled_rows;
    };
    // An empty function means the form applies no change. Rows left out of disabled_rows are not
    // exercised here.
    const Case cases[] = {
        {"masked: no cut or copy", [](qi::InputState s) { return std::move(s).masked_input(true); }, {}, {0, 1}},
        {"disabled: only copy and select all", {}, [](qi::Input i) { return std::move(i).disabled(true); }, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuField f(c.configure, c.decorate);
        f.focus();
        f.set("hunter2");
        f.cx.platform().set_clipboard(pui::ClipboardItem{"before"});
        // A row that wrongly ran would show: cut would leave "ter2" and put "hun" on the
        // clipboard, and paste would give "beforeter2".
        f.select(0, 3);
        for (int row : c.disabled_rows) {
            // From the second row on, this press arrives while the previous menu is still open,
            // since a guarded row does not close it.
            f.right_click(f.at(1));
            f.choose(row);
            EXPECT_TRUE(f.menu_open()) << "row " << row;
            EXPECT_EQ(f.text(), "hunter2");
            EXPECT_EQ(f.cx.platform().read_from_clipboard()->text, "before");
        }
    }
}

TEST(InputContextMenu, EscapeClosesOnlyTheMenu) {
    MenuField f;
    f.focus();
    f.set("keep me");
    f.right_click(f.at(2));
    ASSERT_TRUE(f.menu_open());
    f.keys("escape");
    EXPECT_FALSE(f.menu_open());
    EXPECT_EQ(f.text(), "keep me");
    EXPECT_TRUE(f.field_focused());
    // An Escape the menu did not consume would reach the form and be recorded here as "escape".
    EXPECT_TRUE(f.host().passed_on.empty());
}

TEST(InputContextMenu, APressOutsideDismissesItAndTheFieldKeepsTheFocus) {
    MenuField f;
    f.focus();
    f.set("abc");
    f.right_click(f.at(1));
    ASSERT_TRUE(f.menu_open());
    f.cx.simulate_click(f.window, {px(390), px(290)});
    EXPECT_FALSE(f.menu_open());
    EXPECT_TRUE(f.field_focused());
}

}  // namespace
