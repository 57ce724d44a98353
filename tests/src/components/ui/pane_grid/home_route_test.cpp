/*
 * Checks how home page commands change a pane tree and whether each change is to be saved. Most
 * tests call apply_pane_command on a bare model: it edits the tree, returns whether to save,
 * clears the dragged pane after a drop and, when asked, gives the reason for a refusal. The last
 * two tests use a GridHost to follow commands and direct grid edits to the page and its save
 * count. A refused command has to leave the tree equal to what it was, since the layout file must
 * stay readable.
 */
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "tests/support/pane_tree_fixture.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using orvane::data::PaneGridModel;

PaneNode chart_and_ticker() {
    return split("s", Axis::Vertical, 0.5f, pane("a", "chart", config(R"({"symbol":"ETH/USDT"})")), pane("b", "ticker"));
}

struct RouteCase {
    const char* name;
    HomePaneCommand command;
    // Expected return value of apply_pane_command. It does not follow from the tree having
    // changed: a resize step changes the tree and returns false, and the end of a resize changes
    // nothing and returns true.
    bool saves;
    std::optional<PaneNode> tree;  // none: the tree stays as it was
};

TEST(HomeRoute, EachCommandChangesTheTreeAndSavesAsItsRowSays) {
    const RouteCase cases[] = {
        {"config patch merged", UpdateConfig{"a", config(R"({"interval":"1h"})")}, true,
         split("s", Axis::Vertical, 0.5f, pane("a", "chart", config(R"({"symbol":"ETH/USDT","interval":"1h"})")),
               pane("b", "ticker"))},
        {"config patch on an unknown pane still saves", UpdateConfig{"zz", config(R"({"x":1})")}, true, {}},
        {"module kind keeps the config", SetModuleKind{"a", "orderbook"}, true,
         split("s", Axis::Vertical, 0.5f, pane("a", "orderbook", config(R"({"symbol":"ETH/USDT"})")), pane("b", "ticker"))},
        {"maximise never saves", ToggleMaximize{"a"}, false, {}},
        {"focus never saves", FocusPane{"b"}, false, {}},
        {"close", ClosePane{"b"}, true, pane("a", "chart", config(R"({"symbol":"ETH/USDT"})"))},
        {"swap with itself", SwapPanes{"a", "a"}, false, {}},
        {"swap with an unknown pane", SwapPanes{"a", "zz"}, false, {}},
        {"swap", SwapPanes{"a", "b"}, true,
         split("s", Axis::Vertical, 0.5f, pane("a", "ticker"), pane("b", "chart", config(R"({"symbol":"ETH/USDT"})")))},
        {"drop on itself", DropSplit{"a", "a", "left"}, false, {}},
        {"drop of an unknown pane", DropSplit{"a", "zz", "left"}, false, {}},
        {"resize does not save", ResizeSplit{"s", 0.3f}, false,
         split("s", Axis::Vertical, 0.3f, pane("a", "chart", config(R"({"symbol":"ETH/USDT"})")), pane("b", "ticker"))},
        {"resize end saves only", ResizeSplitEnd{}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneGridModel model;
        model.set_layout(chart_and_ticker());
        // Set for every row, so that the drop rows have a drag to end.
        std::optional<std::string> dragged = "a";
        EXPECT_EQ(apply_pane_command(model, dragged, c.command), c.saves);
        // PaneNode owns its children through unique_ptr and cannot be copied, so the expected tree
        // is cloned from the const row or built anew.
        const PaneNode expected = c.tree ? c.tree->clone() : chart_and_ticker();
        EXPECT_TRUE(*model.layout() == expected) << model.layout()->to_pretty();
        // This holds for the refused drops too, such as a swap with itself: the drag is over even
        // if nothing moved.
        if (std::holds_alternative<SwapPanes>(c.command) || std::holds_alternative<DropSplit>(c.command)) {
            EXPECT_FALSE(dragged) << "a drop ends the drag";
        }
    }
}

TEST(HomeRoute, ClosingTheLastPaneOrHavingNoTreeChangesNothing) {
    PaneGridModel empty;
    std::optional<std::string> dragged;
    EXPECT_FALSE(apply_pane_command(empty, dragged, ClosePane{"a"}));
    // The end of a resize asks for a save when there is a tree; without one there is nothing to
    // save.
    EXPECT_FALSE(apply_pane_command(empty, dragged, ResizeSplitEnd{}));
    EXPECT_FALSE(empty.layout());

    PaneGridModel one;
    one.set_layout(pane("a", "chart"));
    EXPECT_FALSE(apply_pane_command(one, dragged, ClosePane{"a"}));
    EXPECT_TRUE(*one.layout() == pane("a", "chart"));
}

// The trader may split a pane again and again: the step that would make a layout file that does
// not read back is refused with its reason, and so are a matrix and a drop onto that pane; the
// dashboard stays as it was, one the reader takes.
TEST(HomeRoute, NoStepMakesATreeItsLayoutFileCannotHold) {
    PaneGridModel model;
    model.set_layout(split("r", Axis::Vertical, 0.5f, pane("a", "chart"),
                           split("t", Axis::Horizontal, 0.5f, pane("b", "ticker"), pane("c", "time"))));
    std::optional<std::string> dragged;
    std::optional<std::string> refusal;
    // Counts the accepted splits. Each one puts a under a new split, one level deeper; the limit
    // of 300 ends the loop if no refusal ever comes.
    int splits = 0;
    while (splits < 300 && apply_pane_command(model, dragged, SplitPane{"a", Axis::Horizontal}, &refusal)) ++splits;
    EXPECT_GT(splits, 100);
    EXPECT_EQ(refusal, std::string(orvane::data::kTreeTooDeepForLayoutFile));
    ASSERT_TRUE(orvane::data::fits_layout_file(*model.layout()));

    // Kept for comparison, because the refused commands below work on the same model.
    const PaneNode before = model.layout()->clone();
    // Both would push a deeper. c sits in the other branch, so taking it out for the drop does not
    // make a's own branch any shorter.
    const HomePaneCommand deeper[] = {SplitPaneMatrix{"a", 2, 2}, DropSplit{"a", "c", "top"}};
    for (const HomePaneCommand& command : deeper) {
        // Cleared so that the reason from the previous command cannot pass for this one.
        refusal.reset();
        dragged = "c";
        EXPECT_FALSE(apply_pane_command(model, dragged, command, &refusal));
        EXPECT_EQ(refusal, std::string(orvane::data::kTreeTooDeepForLayoutFile));
        EXPECT_TRUE(*model.layout() == before);
    }
}

// A dashboard read from a file at the reader's bound, its panes without settings: the steps that
// keep it readable are taken, and only one that would take it past the bound is refused.
TEST(HomeRoute, ATreeAtTheBoundTakesTheStepsThatKeepItReadable) {
    namespace fixture = orvane::data::testing;
    // Builds the tree as JSON text from the inside out. chain(3) has s2 at the root holding p2 and
    // s1, and s1 holds p1 and "inner", so low numbers are deep and x and y are the deepest panes.
    const auto chain = [](std::size_t splits) {
        std::string node = fixture::split("inner", "vertical", fixture::pane("x", "chart", "null"),
                                          fixture::pane("y", "chart", "null"));
        for (std::size_t k = 1; k < splits; ++k)
            node = fixture::split("s" + std::to_string(k), "vertical", fixture::pane("p" + std::to_string(k), "chart", "null"),
                                  node);
        return node;
    };
    // The deepest chain whose layout file reads back.
    const auto reads_back = [&](std::size_t splits) {
        // The tree is wrapped in an object as in the layout file, which adds one level of nesting.
        return platform::json::parse(R"({"tree":)" + chain(splits) + "}").has_value();
    };
    // The bound is found by trying, so the test does not repeat the parser's limit as a number of
    // its own.
    std::size_t deepest = 1;
    while (reads_back(deepest + 1)) ++deepest;
    // The rows below name p1 to p4, which exist only from five splits up; an assertion stops the
    // test before it would run on a chain that is too short.
    ASSERT_GT(deepest, 100u);

    struct Case {
        const char* name;
        HomePaneCommand command;
        bool taken;
    };
    // Settings turn a pane's null config into an object, one level more. p2 lies two splits above
    // x and has room for that; x has none. Closing p4 removes a level, and the swap and the module
    // change add none.
    const Case cases[] = {
        {"another pane's module", SetModuleKind{"p1", "orderbook"}, true},
        {"another pane's settings", UpdateConfig{"p2", config(R"({"interval":"1h"})")}, true},
        {"a swap", SwapPanes{"p1", "p3"}, true},
        {"a close", ClosePane{"p4"}, true},
        {"settings on the deepest pane", UpdateConfig{"x", config(R"({"interval":"1h"})")}, false},
        {"a split of the deepest pane", SplitPane{"y", Axis::Horizontal}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneGridModel model;
        // Each row starts from a fresh tree at the bound, since an accepted close would leave room
        // for the rows after it.
        model.set_layout(fixture::tree(chain(deepest)));
        const PaneNode before = model.layout()->clone();
        std::optional<std::string> dragged;
        std::optional<std::string> refusal;
        EXPECT_EQ(apply_pane_command(model, dragged, c.command, &refusal), c.taken);
        EXPECT_TRUE(orvane::data::fits_layout_file(*model.layout()));
        if (c.taken) {
            EXPECT_FALSE(refusal);
        } else {
            EXPECT_EQ(refusal, std::string(orvane::data::kTreeTooDeepForLayoutFile));
            EXPECT_TRUE(*model.layout() == before);
        }
    }
}

TEST(HomeRoute, DropSplitMovesThePaneBesideTheTarget) {
    PaneGridModel model;
    model.set_layout(split("s", Axis::Vertical, 0.5f, pane("a", "chart"),
                           split("t", Axis::Horizontal, 0.5f, pane("b", "ticker"), pane("c", "time"))));
    std::optional<std::string> dragged = "c";
    EXPECT_TRUE(apply_pane_command(model, dragged, DropSplit{"a", "c", "top"}));
    EXPECT_FALSE(dragged);
    std::vector<std::string> order;
    orvane::data::PaneNode tree = model.layout()->clone();
    // A generic lambda cannot name itself, so it is passed in as self. Visiting a before b lists
    // the panes in layout order.
    auto ids = [&](auto& self, const PaneNode& n) -> void {
        if (const auto* p = std::get_if<PaneNode::Pane>(&n.node)) return order.push_back(p->id);
        const auto& s = std::get<PaneNode::Split>(n.node);
        self(self, *s.a);
        self(self, *s.b);
    };
    ids(ids, tree);
    // c leaves "t", which shrinks to b, and then becomes the first child of a new split around a:
    // c, a, b.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
}

TEST(HomeRoute, MaximiseTogglesAndTheGlobalNamesTheLastHomePage) {
    GridHost first(chart_and_ticker());
    auto second = new_pane_grid_renderer(first.cx.app());
    second.renderer.update(first.cx.app(), [](PaneGridRenderer& r, auto& cx) { r.set_layout(chart_and_ticker(), cx); });

    register_home_view(first.cx.app(), first.handles.home);
    // The second page registers last, so the toggle below must reach it and not the first page.
    register_home_view(first.cx.app(), second.home);
    toggle_maximize_in_home_view(first.cx.app(), "a");
    first.cx.run_until_parked();
    EXPECT_EQ(second.grid.read(first.cx.app()).model.maximized_pane(), std::optional<std::string>("a"));
    EXPECT_FALSE(first.model().maximized_pane());

    // A press in the first page's workspace makes it the one the global names.
    first.cx.simulate_click_on(first.window, "pane-body-a");
    // Two toggles cancel out, so a first page with nothing maximised shows that both arrived there
    // or neither did; the module change that follows proves the route.
    send_home_command(first.cx.app(), ToggleMaximize{"b"});
    send_home_command(first.cx.app(), ToggleMaximize{"b"});
    send_home_command(first.cx.app(), SetModuleKind{"b", "trades"});
    first.cx.run_until_parked();
    EXPECT_FALSE(first.model().maximized_pane());
    EXPECT_EQ(std::get<PaneNode::Pane>(orvane::data::pane_tree_find_node(*first.model().layout(), "b")->node).data.type,
              std::optional<std::string>("trades"));
    // Only the module change counts: focusing and maximising are not saved.
    EXPECT_EQ(first.saves(), 1);
}

TEST(HomeRoute, AgentChangesToTheGridReachTheHomePageAsOneSave) {
    GridHost host(chart_and_ticker());
    // Edits the grid entity directly, without a home command. The page learns of it once the
    // queued work has run, hence run_until_parked before counting. The first layout is not
    // counted, because GridHost installs it before it subscribes.
    orvane::data::update_pane_grid(host.handles.grid, host.cx.app(), [](PaneGridModel& m) { (void)m.close("b"); });
    host.cx.run_until_parked();
    EXPECT_EQ(host.saves(), 1);
}

}  // namespace
