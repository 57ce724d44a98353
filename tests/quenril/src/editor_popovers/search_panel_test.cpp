// Find and replace in a code editor, driven as a trader would: Ctrl+F, type the query, click the
// panel's buttons, read its counter and what the editor painted.
#include "quenril/src/input/search_panel.hpp"
#include "tests/quenril/src/editor_popovers/editor_host.hpp"

namespace {

using namespace editor_test;

struct Search : Editor {
    using Editor::Editor;
    void open() { keys("ctrl-f"); }
    const qi::SearchPanel& panel() { return read().search_panel->read(cx.app()); }
    pui::Entity<qi::InputState> query() { return panel().query_input; }
    std::string counter() { return cx.text_of(window, "match-counter"); }
    void click(std::string_view id) { cx.simulate_click_on(window, id); }
    // A trader's pause: the next edit starts a new undo step.
    void pause() { cx.advance_clock(std::chrono::seconds(2)); }
    std::vector<quenril::Range> matches() { return *panel().matcher.matches(); }
    pui::Hsla icon_color(std::string_view id) {
        const auto b = cx.bounds_of(window, id);
        for (const auto& svg : primitives_of<pui::SvgPrimitive>(cx.scene(window)))
            if (b.contains(svg.bounds.origin)) return svg.color;
        return {};
    }
    // Opens the panel on `query` and the replace row with `replacement` typed into it.
    void replace_with(std::string_view q, std::string_view replacement) {
        open();
        type(q);
        click("replace-mode");
        type(replacement);
    }
};

TEST(SearchPanel, AnEmptyQueryCountsNothingAndDisablesItsButtons) {
    Search f("foo bar foo");
    EXPECT_FALSE(f.read().search_panel);
    f.open();
    ASSERT_TRUE(f.shows("search-panel"));
    EXPECT_TRUE(f.focused(f.query()));
    EXPECT_EQ(f.counter(), "0/0");
    EXPECT_EQ(f.icon_color("prev"), f.icon_color("next"));
    EXPECT_NE(f.icon_color("prev"), f.icon_color("close"));
    f.click("replace-mode");
    f.type("x");
    f.click("replace-all");
    f.click("replace-one");
    EXPECT_EQ(f.text(), "foo bar foo");
}

TEST(SearchPanel, FindsNonOverlappingMatchesAsciiCaseFolded) {
    struct Case {
        const char* name;
        const char* text;
        const char* query;
        bool toggle_case;
        std::vector<quenril::Range> found;
    };
    const Case cases[] = {
        {"no overlaps", "aaaa", "aa", false, {{0, 2}, {2, 4}}},
        {"three in a row", "ababab", "ab", false, {{0, 2}, {2, 4}, {4, 6}}},
        {"ASCII folds", "aA", "a", false, {{0, 1}, {1, 2}}},
        {"other letters do not", "éÉ", "é", false, {{0, 2}}},
        {"exact after the toggle", "aA", "a", true, {{0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Search f(c.text);
        f.open();
        f.type(c.query);
        if (c.toggle_case) f.click("case-insensitive");
        EXPECT_EQ(f.matches(), c.found);
        EXPECT_EQ(f.counter(), "1/" + std::to_string(c.found.size()));
    }
}

TEST(SearchPanel, NextAndPreviousWrapAndScrollTheEditor) {
    std::string text = "needle\n";
    for (int i = 0; i < 60; ++i) text += "hay\n";
    text += "needle";
    Search f(text);
    f.open();
    f.type("needle");
    EXPECT_EQ(f.counter(), "1/2");
    f.click("prev");  // from the first to the last, far below
    EXPECT_EQ(f.counter(), "2/2");
    EXPECT_LT(f.read().scroll_handle.offset().y, px(-600));
    f.keys("enter");  // next: from the last back to the first
    EXPECT_EQ(f.counter(), "1/2");
    EXPECT_EQ(f.read().scroll_handle.offset().y, px(0));
    f.keys("shift-enter");
    EXPECT_EQ(f.counter(), "2/2");
    // The editor's cursor stays; only the highlight moves.
    EXPECT_EQ(f.selection(), (quenril::Range{0, 0}));
}

// The one match of a long text, far below the view: "next" and "prev" bring it into view, as
// they would any other.
TEST(SearchPanel, NextAndPreviousScrollToTheOnlyMatch) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "hay\n";
    text += "needle";
    for (const char* button : {"next", "prev"}) {
        SCOPED_TRACE(button);
        Search f(text);
        f.open();
        f.type("needle");
        EXPECT_EQ(f.counter(), "1/1");
        f.click(button);
        EXPECT_EQ(f.counter(), "1/1");
        EXPECT_LT(f.read().scroll_handle.offset().y, px(-600));
    }
}

TEST(SearchPanel, PaintsTheMatchesInViewTheCurrentOneApart) {
    Search f("foo bar foo");
    f.open();
    f.type("foo");
    const auto& theme = quenril::Theme::global(f.cx.app());
    int current = 0, others = 0;
    for (const auto& path : primitives_of<pui::PathPrimitive>(f.cx.scene(f.window))) {
        if (path.stroke_width) continue;
        current += path.color == theme.colors.selection;
        others += path.color.s == 0.1f && path.color.h == theme.colors.selection.h;
    }
    EXPECT_EQ(others, 2);
    EXPECT_EQ(current, 1);
}

TEST(SearchPanel, OpensOnTheSelectionAndHandsTheFocusBack) {
    Search f("foo bar foo");
    f.select(0, 3);
    f.open();
    EXPECT_EQ(f.query().read(f.cx.app()).value(), "foo");
    EXPECT_EQ(f.query().read(f.cx.app()).selected_range, (quenril::Range{0, 3}));
    EXPECT_EQ(f.counter(), "1/2");

    f.keys("escape");
    EXPECT_FALSE(f.shows("search-panel"));
    EXPECT_TRUE(f.focused(f.state()));

    // Without a selection the previous query comes back, selected.
    f.select(5, 5);
    f.open();
    EXPECT_EQ(f.query().read(f.cx.app()).value(), "foo");
    EXPECT_EQ(f.query().read(f.cx.app()).selected_range, (quenril::Range{0, 3}));

    f.keys("tab");
    EXPECT_TRUE(f.focused(f.state()));
    EXPECT_TRUE(f.shows("search-panel"));
    EXPECT_EQ(f.text(), "foo bar foo");  // the tab indented nothing
}

TEST(SearchPanel, ReplaceAllIsOneUndoStep) {
    struct Case {
        const char* replacement;
        const char* after;
    };
    for (const Case& c : {Case{"x", "x bar x"}, Case{"", " bar "}, Case{"longer", "longer bar longer"}}) {
        SCOPED_TRACE(c.replacement);
        Search f("foo bar foo");
        f.replace_with("foo", c.replacement);
        f.click("replace-all");
        EXPECT_EQ(f.text(), c.after);
        EXPECT_EQ(f.counter(), "0/0");
        f.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& cx) { s.undo(w, cx); });
        EXPECT_EQ(f.text(), "foo bar foo");
        EXPECT_EQ(f.counter(), "1/2");
    }
}

TEST(SearchPanel, ReplaceOneMovesTheCounterOnToTheFollowingMatch) {
    Search f("foo foo foo");
    f.replace_with("foo", "x");
    f.click("next");
    EXPECT_EQ(f.counter(), "2/3");
    f.pause();
    f.click("replace-one");
    EXPECT_EQ(f.text(), "foo x foo");
    EXPECT_EQ(f.counter(), "2/2");  // the foo that followed the replaced one
    f.pause();
    f.click("replace-one");
    EXPECT_EQ(f.text(), "foo x x");
    // The current match stays on the list: the counter never reads past its count.
    EXPECT_EQ(f.counter(), "1/1");
    f.pause();
    f.click("replace-one");
    EXPECT_EQ(f.text(), "x x x");
    f.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& cx) { s.undo(w, cx); });
    EXPECT_EQ(f.text(), "foo x x");
}

TEST(SearchPanel, EditsWhileHiddenAreSearchedToo) {
    Search f("foo");
    f.open();
    f.type("foo");
    f.keys("escape");
    f.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& cx) {
        s.move_to(s.text.len(), qi::Direction::None, cx), (void)w;
    });
    f.type(" foo foo");
    f.open();
    EXPECT_EQ(f.counter(), "1/3");
}

TEST(SearchPanel, OnlyCodeEditorsHaveOne) {
    Field f;
    f.focus();
    f.set("foo");
    f.keys("ctrl-f");
    EXPECT_FALSE(f.read().search_panel);
}

}  // namespace
