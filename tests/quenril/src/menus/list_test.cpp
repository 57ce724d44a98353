/*
 * Checks a list widget with its delegate: moving the selection, confirming, cancelling, loading
 * more and scrolling. Rows is the delegate, which supplies the data and notes the calls it
 * receives, and ListOwner shows the list and collects the events it emits. open_list() ties them
 * together, subscribes before any input and focuses the list so that keys reach it. The tests
 * compare both records with the list's own state, while the rules for moving and loading are also
 * called directly as plain functions.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "quenril/src/actions.hpp"
#include "quenril/src/list/list.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::list::IndexPath;
using quenril::list::ListEvent;

// Sections of named rows; records what the list told it.
struct Rows {
    // The outer index is the section and the inner one the row, matching the first two parts of an
    // IndexPath.
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> told;
    int load_more_calls = 0;
    std::size_t section_count() const { return sections.size(); }
    // There is no range check here, so `s` has to be below section_count().
    std::size_t item_count(std::size_t s) const { return sections[s].size(); }
    std::optional<pui::AnyElement> render_item(const IndexPath& p, bool selected, pui::Window&, pui::App&) const {
        // A path outside the data gives no element instead of reading past the vectors.
        if (p.section >= sections.size() || p.row >= sections[p.section].size()) return std::nullopt;
        // The "> " in front makes the selection readable as text, so a test can find it without
        // looking at colours.
        return pui::into_any_element(pui::div().h(px(20)).child((selected ? "> " : "") + sections[p.section][p.row]));
    }
    std::optional<pui::AnyElement> render_section_header(std::size_t, pui::Window&, pui::App&) const { return std::nullopt; }
    std::optional<pui::AnyElement> render_section_footer(std::size_t, pui::Window&, pui::App&) const { return std::nullopt; }
    pui::AnyElement render_empty(pui::Window&, pui::App& app) const { return quenril::list_empty_placeholder(app); }
    // Nothing is kept here; the tests read the selection from the list's own state.
    void set_selected_index(std::optional<IndexPath>) {}
    template <typename Cx>
    void search(std::string_view, Cx&) {}
    template <typename Cx>
    void confirm(bool, pui::Window&, Cx&) {
        told.push_back("confirm");
    }
    template <typename Cx>
    void cancel(pui::Window&, Cx&) {
        told.push_back("cancel");
    }
    template <typename Cx>
    void load_more(Cx&) {
        ++load_more_calls;
    }
};

using State = quenril::list::ListState<Rows>;

// The defaults make a one-section delegate of what it does itself; a member missing is caught
// where the delegate is named, not deep inside the list's code.
struct OneSection : quenril::list::ListDelegateDefaults {
    // Sections, headers, search, cancel and loading are left out on purpose: they come from the
    // defaults, and the static_assert below proves that this much is enough.
    std::size_t item_count(std::size_t) const { return 0; }
    std::optional<pui::AnyElement> render_item(const IndexPath&, bool, pui::Window&, pui::App&) const { return std::nullopt; }
    pui::AnyElement render_empty(pui::Window&, pui::App& app) const { return quenril::list_empty_placeholder(app); }
    void set_selected_index(std::optional<IndexPath>) {}
    template <typename Cx>
    void confirm(bool, pui::Window&, Cx&) {}
};
// The same as the delegate above but without render_empty, which the defaults do not supply, so
// the concept has to reject it.
struct NoEmptyState : quenril::list::ListDelegateDefaults {
    std::size_t item_count(std::size_t) const { return 0; }
    std::optional<pui::AnyElement> render_item(const IndexPath&, bool, pui::Window&, pui::App&) const { return std::nullopt; }
    void set_selected_index(std::optional<IndexPath>) {}
    template <typename Cx>
    void confirm(bool, pui::Window&, Cx&) {}
};
static_assert(quenril::list::ListDelegate<Rows>);
static_assert(quenril::list::ListDelegate<OneSection>);
static_assert(!quenril::list::ListDelegate<NoEmptyState>);

struct ListOwner {
    pui::Entity<State> list;
    // Kept in the order of arrival with the index each event carried, so that tests can compare
    // the whole sequence.
    std::vector<std::pair<ListEvent::Kind, IndexPath>> events;
    pui::Subscription subscription;
    pui::AnyElement render(pui::Window&, pui::Context<ListOwner>&) {
        // The list gets 200 × 200 px of a 300 × 300 window, which leaves room for presses beside
        // it.
        return pui::into_any_element(pui::div().w(px(200)).h(px(200)).child(quenril::list::List<Rows>(list)));
    }
};

struct OpenedList {
    pui::WindowId window;
    pui::Entity<ListOwner> view;
    pui::Entity<State> list;
};

OpenedList open_list(pui::TestAppContext& cx, std::vector<std::vector<std::string>> sections, bool selectable = true) {
    use_dark_theme(cx.app());
    quenril::bind_list_keys(cx.app());
    auto [window, view] = cx.open_window<ListOwner>({px(300), px(300)}, [&](pui::Context<ListOwner>& ocx) {
        auto list = ocx.new_entity<State>([&](pui::Context<State>&) {
            State s{Rows{std::move(sections)}};
            s.selectable = selectable;
            return s;
        });
        ListOwner o{list};
        // The callback gets the owner as an argument instead of capturing the local `o`, which is
        // gone once this function has returned it.
        o.subscription = ocx.subscribe<ListEvent>(list, [](ListOwner& o, const pui::Entity<State>&, const ListEvent& e,
                                                           pui::Context<ListOwner>&) { o.events.emplace_back(e.kind, e.index); });
        return o;
    });
    auto list = view.read(cx.app()).list;
    cx.focus(window, list.read(cx.app()).focus_handle);
    cx.run_until_parked();
    return {window, view, list};
}

TEST(List, MovesAcrossSectionsAndWrap) {
    const std::vector<std::uint64_t> counts{2, 3};
    struct Case {
        const char* name;
        bool down;
        std::optional<IndexPath> from;
        IndexPath to;
    };
    // The paths read section, row, column. With 2 and 3 rows the very last place is {1, 2, 0},
    // which is where up from nothing and up from the first row both lead.
    const Case cases[] = {
        {"down from nothing", true, std::nullopt, {0, 0, 0}},
        {"up from nothing", false, std::nullopt, {1, 2, 0}},
        {"down over the section end", true, IndexPath{0, 1, 0}, {1, 0, 0}},
        {"up over the section start", false, IndexPath{1, 0, 0}, {0, 1, 0}},
        {"down from the very last", true, IndexPath{1, 2, 0}, {0, 0, 0}},
        {"up from the very first", false, IndexPath{0, 0, 0}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        auto to = c.down ? quenril::list::next_index(counts, c.from) : quenril::list::prev_index(counts, c.from);
        EXPECT_EQ(to, c.to) << c.name;
    }
}

TEST(List, KeysMoveConfirmAndCancel) {
    pui::TestAppContext cx;
    auto [window, view, list] = open_list(cx, {{"BTC", "ETH", "SOL"}});
    // With nothing selected, up goes to the last of the three rows, index 2; the down that follows
    // wraps to index 0.
    cx.simulate_keystrokes(window, "up");
    EXPECT_EQ(cx.text_of(window, "list-item-IndexPath(section: 0, row: 2, column: 0)"), "> SOL");
    cx.simulate_keystrokes(window, "down enter escape");
    cx.run_until_parked();
    using K = ListEvent::Kind;
    // Both moves, the confirmation and the cancelling are reported in order. Cancel has no row of
    // its own and carries a default index.
    EXPECT_EQ(view.read(cx.app()).events,
              (std::vector<std::pair<K, IndexPath>>{
                  {K::Select, {0, 2, 0}}, {K::Select, {0, 0, 0}}, {K::Confirm, {0, 0, 0}}, {K::Cancel, {}}}));
    EXPECT_EQ(list.read(cx.app()).delegate.told, (std::vector<std::string>{"confirm", "cancel"}));
    // Cancel cleared the selection (the default).
    EXPECT_FALSE(list.read(cx.app()).selected_index.has_value());
}

TEST(List, AClickConfirmsThatRowAndNotSelectable) {
    pui::TestAppContext cx;
    auto [window, view, list] = open_list(cx, {{"BTC", "ETH"}});
    cx.simulate_click_on(window, "list-item-IndexPath(section: 0, row: 1, column: 0)", {}, pui::MouseButton::Right);
    EXPECT_EQ(list.read(cx.app()).right_clicked_index, (IndexPath{0, 1, 0}));
    // A press at (250, 250) is inside the window but outside the 200 px list, and it clears the
    // mark left by the right click.
    cx.simulate_click(window, {px(250), px(250)});
    EXPECT_FALSE(list.read(cx.app()).right_clicked_index.has_value());
    cx.simulate_click_on(window, "list-item-IndexPath(section: 0, row: 1, column: 0)");
    using K = ListEvent::Kind;
    // The one event shows that the right click reported nothing and that a left click confirms its
    // row without a Select before it.
    EXPECT_EQ(view.read(cx.app()).events, (std::vector<std::pair<K, IndexPath>>{{K::Confirm, {0, 1, 0}}}));

    pui::TestAppContext cx2;
    // With `selectable` off, neither the key nor the click may select or report anything.
    auto fixed = open_list(cx2, {{"BTC", "ETH"}}, false);
    cx2.simulate_keystrokes(fixed.window, "down");
    cx2.simulate_click_on(fixed.window, "list-item-IndexPath(section: 0, row: 1, column: 0)");
    EXPECT_TRUE(fixed.view.read(cx2.app()).events.empty());
    EXPECT_FALSE(fixed.list.read(cx2.app()).selected_index.has_value());
}

TEST(List, NoRowsShowTheEmptyViewAndOnlyCancelSpeaks) {
    pui::TestAppContext cx;
    // One section without rows, not a list without sections.
    auto [window, view, list] = open_list(cx, {{}});
    cx.simulate_keystrokes(window, "down up enter escape");
    cx.run_until_parked();
    using K = ListEvent::Kind;
    // Down, up and enter have no row to act on and stay silent; only escape is reported.
    EXPECT_EQ(view.read(cx.app()).events, (std::vector<std::pair<K, IndexPath>>{{K::Cancel, {}}}));
    // Although a short list otherwise asks for more at once, an empty one does not ask.
    EXPECT_EQ(list.read(cx.app()).delegate.load_more_calls, 0);
}

TEST(List, LoadMoreNearTheEnd) {
    // 100 rows: no more at a range ending at 79, more from 80 on; fewer than 20 rows always ask.
    EXPECT_FALSE(quenril::list::wants_more(79, 100));
    EXPECT_TRUE(quenril::list::wants_more(80, 100));
    EXPECT_TRUE(quenril::list::wants_more(1, 5));
}

TEST(List, AScrollbarFollowsTheWheelAndFadesOnTheVirtualClock) {
    using namespace std::chrono_literals;
    pui::TestAppContext cx;
    std::vector<std::string> rows;
    // At 20 px a row this makes 2000 px of content for a 200 px view, so there is plenty to
    // scroll.
    for (int i = 0; i < 100; ++i) rows.push_back(fmt::format("Row {}", i));
    auto opened = open_list(cx, {rows});
    quenril::Theme::global_mut(cx.app()).scrollbar_mode = quenril::ScrollbarMode::WhileScrolling;
    const auto area = cx.bounds_of(opened.window, "list-state");
    // Scrolls by `dy`, lets pending work finish and returns the thumb as then drawn, or nothing if
    // there is none.
    const auto wheel = [&](float dy) {
        cx.simulate_scroll_on(opened.window, "list-state", pui::ScrollDelta{pui::ScrollDelta::Unit::Pixels, {0.0f, dy}});
        cx.run_until_parked();
        return vertical_thumb_in(cx, opened.window, area);
    };
    EXPECT_FALSE(vertical_thumb_in(cx, opened.window, area)) << "nothing scrolled yet";

    const auto near_top = wheel(-200.0f);
    ASSERT_TRUE(near_top);
    EXPECT_GT(near_top->bounds.origin.y, area.top() + px(4));
    // Far more than the whole content, so the position has to stop at the end; the thumb's lower
    // edge then lies within 16 px of the area's.
    const auto at_end = wheel(-10000.0f);
    ASSERT_TRUE(at_end);
    EXPECT_GT(at_end->bounds.origin.y, near_top->bounds.origin.y);
    EXPECT_GE(at_end->bounds.bottom(), area.bottom() - px(16)) << "the thumb reaches the end of the track";

    // Moves the test's own clock, so the thumb's disappearance is checked without waiting four
    // real seconds.
    cx.advance_clock(4s);
    cx.run_until_parked();
    EXPECT_FALSE(vertical_thumb_in(cx, opened.window, area));
}

}  // namespace
