// The completion menu over a code editor with the word-list provider: type, wait for the answer
// on the virtual clock, pick with the keys, read the text and the menu.
#include "quenril/src/input/popovers/completion_menu.hpp"
#include "quenril/src/input/popovers/editor_popover.hpp"

#include "tests/quenril/src/editor_popovers/editor_host.hpp"
#include "tools/editor-providers/providers.hpp"

namespace {

using namespace editor_test;
using editor_providers::WordCompletionProvider;
namespace lsp = quenril::input::lsp;

lsp::CompletionItem item(std::string label) { return lsp::CompletionItem{.label = std::move(label)}; }

// An editor whose completion answers come from a fixed list after a delay on the virtual clock.
// The provider is made inside the base initialiser, before this class's own members exist, so the
// constructor body reads it back from the editor state.
struct Completing : Editor {
    explicit Completing(std::vector<lsp::CompletionItem> items, std::string_view text = "",
                        pui::Size<pui::Pixels> size = {px(600), px(400)})
        : Editor(
              text,
              [p = make(std::move(items))](qi::InputState s) {
                  s.lsp.completion_provider = p;
                  return s;
              },
              size) {
        provider = std::static_pointer_cast<WordCompletionProvider>(read().lsp.completion_provider);
    }
    static std::shared_ptr<WordCompletionProvider> make(std::vector<lsp::CompletionItem> items) {
        auto p = std::make_shared<WordCompletionProvider>();
        p->items = std::move(items);
        return p;
    }
    // Typing only sends the request; a test has to call this before the menu can show its answer.
    void answer() { cx.advance_clock(provider->delay); }
    bool menu_open() { return read().completion_menu && read().completion_menu->read(cx.app()).open; }
    // Needs an existing menu, open or closed: unlike menu_open() it does not check for null.
    const qi::CompletionMenu& menu() { return read().completion_menu->read(cx.app()); }
    std::size_t selected() { return menu().list.read(cx.app()).delegate.selected_ix; }

    std::shared_ptr<WordCompletionProvider> provider;
};

TEST(CompletionMenu, AChosenProposalReplacesInsertsOrEditsAsItSays) {
    lsp::CompletionItem with_insert = item("apricot");
    with_insert.insert_text = "-pie";
    lsp::CompletionItem with_edit = item("apricot");
    // The first range is for inserting, the second for replacing. The replace range covers the
    // three typed letters and leaves "X"; the insert range would have left "Xpr".
    with_edit.text_edit = lsp::InsertReplaceEdit{"X", {{0, 0}, {0, 1}}, {{0, 0}, {0, 3}}};
    lsp::CompletionItem with_plain_edit = item("apricot");
    // Columns 1 to 2, end exclusive, are the "p" of "apr", hence "aZr".
    with_plain_edit.text_edit = lsp::TextEdit{{{0, 1}, {0, 2}}, "Z"};
    struct Case {
        const char* name;
        lsp::CompletionItem proposal;
        const char* after;
    };
    const Case cases[] = {
        {"the label replaces the typed word", item("apricot"), "apricot"},
        {"insert text goes in at the caret", with_insert, "apr-pie"},
        {"insert-or-replace uses its replace range", with_edit, "X"},
        {"a plain edit uses its range", with_plain_edit, "aZr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Completing f({c.proposal});
        // Each letter sends its own request, which makes the three queries counted at the end; a
        // fourth would mean that applying the proposal had asked again.
        f.type("apr");
        f.answer();
        ASSERT_TRUE(f.menu_open());
        f.keys("enter");
        EXPECT_EQ(f.text(), c.after);
        EXPECT_FALSE(f.menu_open());
        // Applying it asked for nothing new.
        EXPECT_EQ(f.provider->queries.size(), 3u);
    }
}

TEST(CompletionMenu, KeysWrapAndPassOnOnceClosed) {
    Completing f({item("ab"), item("abc"), item("abd")});
    f.type("a");
    f.answer();
    ASSERT_TRUE(f.menu_open());
    EXPECT_EQ(f.selected(), 0u);
    // From row 0 of three, up wraps to row 2, and down from there returns to row 0.
    f.keys("up");
    EXPECT_EQ(f.selected(), 2u);
    f.keys("down");
    EXPECT_EQ(f.selected(), 0u);

    f.keys("secondary-enter");  // not the menu's: the editor breaks the line
    EXPECT_EQ(f.text(), "a\n");
    EXPECT_TRUE(f.menu_open());

    f.keys("escape");
    EXPECT_FALSE(f.menu_open());
    // The menu used up the first escape. The host sees the key once the menu is closed.
    EXPECT_TRUE(f.host().passed_on.empty());
    f.keys("escape");
    EXPECT_EQ(f.host().passed_on, std::vector<std::string>{"escape"});
}

TEST(CompletionMenu, DocumentationGoesBelowWhenThereIsNoRoomBeside) {
    lsp::CompletionItem documented = item("apricot");
    documented.detail = "fruit";
    documented.documentation = lsp::MarkupContent{"markdown", "Stone fruit.\nOrange inside."};
    // Opens a fresh editor for each width, as the window size is given at construction.
    auto opened = [&](pui::Pixels width) {
        auto f = std::make_unique<Completing>(std::vector{documented}, "", pui::Size<pui::Pixels>{width, px(400)});
        f->type("a");
        f->answer();
        return f;
    };
    // The origin is copied out because this temporary editor is destroyed at the end of the
    // statement.
    const auto caret = opened(px(800))->read().last_layout->cursor_bounds->origin;
    // The list, the documentation and two 4 px gaps fit exactly.
    const pui::Pixels fits = caret.x - px(4) + px(648);
    // Both sides of the threshold: at the exact width the documentation stands beside the list,
    // one pixel less moves it below.
    for (const auto& [width, vertical] : {std::pair{fits, false}, std::pair{fits - px(1), true}}) {
        SCOPED_TRACE(width.value);
        auto f = opened(width);
        const auto doc = f->cx.bounds_of(f->window, "completion-menu/doc");
        const auto list = f->cx.bounds_of(f->window, "completion-menu/list");
        EXPECT_EQ(doc.origin.y > list.origin.y, vertical);
        // Beside the list both lines are shown; below it there is only the first.
        EXPECT_EQ(f->cx.text_of(f->window, "completion-menu/doc"), vertical ? "Stone fruit." : "Stone fruit. Orange inside.");
    }
}

TEST(CompletionMenu, RowsShowTheTypedPrefixAndHoverInTheFadedAccent) {
    lsp::CompletionItem old = item("abd");
    old.deprecated = true;
    Completing f({item("abc"), old});
    f.type("a");
    f.answer();
    const auto& c = quenril::Theme::global(f.cx.app()).colors;
    const auto row = f.cx.bounds_of(f.window, "list-item-IndexPath(section: 0, row: 1, column: 0)/1");
    // Row 0 is the selected one after opening, so the colour looked for on row 1 can only come
    // from hovering. The scene is read after the move for the same reason.
    f.cx.simulate_mouse_move(f.window, {row.origin.x + px(4), row.origin.y + px(4)});
    bool hovered = false;
    for (const auto& q : primitives_of<pui::Quad>(f.cx.scene(f.window)))
        hovered |= q.bounds == row && q.background == c.accent.opacity(0.8f);
    EXPECT_TRUE(hovered);
    EXPECT_EQ(f.cx.text_of(f.window, "list-item-IndexPath(section: 0, row: 1, column: 0)/1"), "a bd");  // "a" apart, in blue
}

TEST(CompletionMenu, PopoverHeadingsStaySmall) {
    // Relative to a base of 14, levels 1 and 3 keep the full size, level 4 takes 0.9 of it, and
    // levels 5 and 6 take 0.8.
    for (const auto& [level, size] : {std::pair{1, 14.0f}, {3, 14.0f}, {4, 12.6f}, {5, 11.2f}, {6, 11.2f}})
        EXPECT_FLOAT_EQ(qi::popover_heading_size(static_cast<std::uint8_t>(level), 14.0f), size) << level;
}

TEST(CompletionMenu, APressOutsideClosesItAndOneInsideDoesNot) {
    lsp::CompletionItem documented = item("apricot");
    documented.documentation = std::string("Stone fruit.");
    Completing f({documented});
    f.type("a");
    f.answer();
    // The documentation counts as part of the menu although it is a box apart from the list.
    f.cx.simulate_mouse_down_on(f.window, "completion-menu/doc");
    EXPECT_TRUE(f.menu_open());
    f.cx.simulate_mouse_down(f.window, {px(590), px(390)});
    EXPECT_FALSE(f.menu_open());
    // Closing also forgets where the query began, so the next query can set a start of its own.
    EXPECT_FALSE(f.menu().trigger_start);
}

TEST(CompletionMenu, ANewerRequestWinsAndAFailingProviderClosesIt) {
    Completing f({item("apple"), item("apricot")});
    f.type("a");
    // The request for "a" is half-way when "p" replaces it. One full delay after "a" nothing may
    // open; the answer for "ap" is due half a delay later.
    f.cx.advance_clock(f.provider->delay / 2);
    f.type("p");  // drops the request of "a"
    f.cx.advance_clock(f.provider->delay / 2);
    EXPECT_FALSE(f.menu_open());
    f.cx.advance_clock(f.provider->delay / 2);
    ASSERT_TRUE(f.menu_open());
    EXPECT_EQ(f.menu().query, "ap");
    // The query is held by the menu and by the list's delegate, and the two have to agree.
    EXPECT_EQ(f.menu().list.read(f.cx.app()).delegate.query, "ap");

    // The menu is open at this point, so a failed answer has to close it and not leave the old
    // proposals up.
    f.provider->fail = true;
    f.type("r");
    f.answer();
    EXPECT_FALSE(f.menu_open());
}

TEST(CompletionMenu, ProgramEditsAskNothing) {
    Completing f({item("apple")});
    f.type("a");
    f.answer();
    // Counted after the typed letter was answered, so that any increase comes from the undo or the
    // set text. The clock is advanced once more to expose a request that was merely delayed.
    const auto asked = f.provider->queries.size();
    f.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& cx) { s.undo(w, cx); });
    f.set("apple pie");
    f.answer();
    EXPECT_EQ(f.provider->queries.size(), asked);
}

TEST(CompletionMenu, AnInlineSuggestionWaitsForAStillCursor) {
    Completing f({});
    f.provider->suggestion = "ple";
    f.type("a");
    f.keys("left");  // the cursor moved during the delay: nothing is asked
    f.cx.advance_clock(f.provider->debounce);
    EXPECT_EQ(f.provider->inline_requests, 0);
    EXPECT_FALSE(f.read().inline_completion);

    // Puts the caret back after "a", so the next letter makes "ap" and the caret then rests for
    // the whole delay.
    f.keys("right");
    f.type("p");
    f.cx.advance_clock(f.provider->debounce);
    EXPECT_EQ(f.provider->inline_requests, 1);
    ASSERT_TRUE(f.read().inline_completion);
    EXPECT_EQ(f.cx.text_of(f.window, "input-state"), "ap    1 ple");  // the text, its line number, the suggestion
    // Tab accepts the suggestion at the caret: "ap" + "ple".
    f.keys("tab");
    EXPECT_EQ(f.text(), "apple");
}

TEST(CompletionMenu, QueryStartIsKeptAndTheLongestRowIsMeasured) {
    Completing f({});
    f.type("a");
    auto menu = f.read().completion_menu;
    ASSERT_TRUE(menu);
    menu->update(f.cx.app(), [](qi::CompletionMenu& m, qi::CompletionMenu::Cx&) {
        // Typing "a" may already have set a start; clearing it lets the next call set 10. The call
        // with 14 then changes the query text but not the start.
        m.trigger_start.reset();
        m.set_query(10, "x");
        m.set_query(14, "xy");
    });
    EXPECT_EQ(menu->read(f.cx.app()).trigger_start, 10u);
    EXPECT_EQ(menu->read(f.cx.app()).query, "xy");

    lsp::CompletionItem a = item("abc"), b = item("a");
    b.detail = "de";  // ties with "abc"; the later wins
    f.update([&](qi::InputState&, pui::Window& w, qi::InputState::Cx&) {
        // The nested updates supply what show_items needs: the window from the editor, and the
        // menu's own context.
        menu->update(f.cx.app(), [&](qi::CompletionMenu& m, qi::CompletionMenu::Cx& mcx) {
            m.show_items({item("x"), a, b}, 1, w, mcx);
        });
    });
    // Lengths are 1 for "x", 3 for "abc" and 1 + 2 = 3 for "a" with its detail, so the detail
    // counts towards the width.
    EXPECT_EQ(menu->read(f.cx.app()).list.read(f.cx.app()).measured_index.row, 2u);
}

}  // namespace
