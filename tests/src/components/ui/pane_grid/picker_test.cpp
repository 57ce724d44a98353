#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "src/components/ui/pane_grid/module_picker.hpp"
#include "src/components/ui/pane_grid/module_split.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/scene_checker.hpp"

#include <set>

namespace {

using namespace grid_test;
using namespace orvane::ui;
using pui::px;

TEST(ModulePicker, LookAndColumnsFollowTheBodySize) {
    const struct {
        float w, h;
        PickerLayout layout;
    } cases[] = {
        {600, 400, {PickerLook::Cards, 3}}, {400, 600, {PickerLook::Cards, 2}}, {450, 250, {PickerLook::Tiles, 3}},
        {300, 300, {PickerLook::Tiles, 2}}, {200, 600, {PickerLook::Tiles, 1}}, {300, 250, {PickerLook::Button, 0}},
        {540, 339, {PickerLook::Tiles, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(module_picker_layout(c.w, c.h), c.layout) << c.w << " x " << c.h;
}

TEST(ModulePicker, ACardOrTileGivesThePaneItsKind) {
    // Bodies of 994 x 381 px (cards) and 994 x 141 px (the single button).
    GridHost host(split("s", Axis::Horizontal, 0.7f, pane("big"), pane("small", "EMPTY")));
    EXPECT_TRUE(host.cx.text_of(host.window, "placeholder-card-big-execution").starts_with("Trade Desk Read-only"));
    host.cx.simulate_click_on(host.window, "placeholder-card-big-time");
    EXPECT_EQ(std::get<PaneNode::Pane>(orvane::data::pane_tree_find_node(*host.model().layout(), "big")->node).data.type,
              std::optional<std::string>("time"));
    EXPECT_EQ(host.saves(), 1);

    EXPECT_TRUE(host.shows("mini-pick-btn-small"));
    EXPECT_FALSE(host.shows("compact-pick-small-chart"));
}

TEST(ModulePicker, TilesInMiddleSizedPanes) {
    GridHost host(pane("p"), {px(456), px(300)});
    EXPECT_EQ(host.cx.text_of(host.window, "compact-pick-p-trades"), "Trades / Tape");
    host.cx.simulate_click_on(host.window, "compact-pick-p-trades");
    EXPECT_EQ(std::get<PaneNode::Pane>(host.model().layout()->node).data.type, std::optional<std::string>("trades"));
}

// The picker drawn in a box of `box`, laid out for a body of `sizes`: the grid hands a pane the
// size it laid it out at, and a pane may be drawn in less (its column squeezed by its neighbours,
// the frame a window shrinks in).
struct SqueezedPicker {
    pui::TestAppContext cx;
    pui::WindowId window;
    SqueezedPicker(pui::Size<pui::Pixels> sizes, pui::Size<pui::Pixels> box) {
        widgets_test::use_dark_theme(cx.app());
        window = cx.open_window<widgets_test::Host>(box, [&](auto&) {
                       return widgets_test::Host{[this, sizes] {
                           return pui::into_any_element(pui::div().size_full().overflow_hidden().child(
                               module_picker("p", sizes.width.value, sizes.height.value,
                                             [](std::string_view, pui::Window&, pui::App&) {}, cx.app())));
                       }};
                   }).first;
    }
    // The texts drawn, in paint order.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& run : widgets_test::primitives_of<pui::GlyphRun>(cx.scene(window))) out.push_back(run.text);
        return out;
    }
};

std::vector<orvane::testing::SceneBreach> picker_breaches(pui::Size<pui::Pixels> sizes, pui::Size<pui::Pixels> box) {
    SqueezedPicker picker(sizes, box);
    return orvane::testing::check_scene(picker.cx, picker.window);
}

TEST(ModulePicker, ItsLabelsGiveWayWholeInATinyBox) {
    const struct {
        const char* name;
        pui::Size<pui::Pixels> sizes, box;
    } cases[] = {
        {"three columns of cards at their size", {px(600), px(400)}, {px(600), px(400)}},
        {"two columns of cards at their size", {px(400), px(600)}, {px(400), px(600)}},
        {"one column of tiles at its size", {px(200), px(600)}, {px(200), px(600)}},
        {"three columns of cards in a tiny box", {px(600), px(400)}, {px(150), px(120)}},
        {"two columns of cards in a narrow box", {px(400), px(600)}, {px(90), px(600)}},
        {"three columns of tiles in a tiny box", {px(450), px(250)}, {px(60), px(80)}},
        {"one column of tiles in a sliver", {px(200), px(600)}, {px(24), px(600)}},
    };
    for (const auto& c : cases) EXPECT_THAT(picker_breaches(c.sizes, c.box), ::testing::IsEmpty()) << c.name;

    // Squeezed, a card's title keeps its first letters and is cut with "…"; a short one stays whole.
    SqueezedPicker cards({px(600), px(400)}, {px(340), px(400)});
    const auto texts = cards.texts();
    EXPECT_THAT(texts, ::testing::Contains(::testing::AllOf(::testing::StartsWith("Pos"), ::testing::EndsWith("\u2026"))));
    EXPECT_THAT(texts, ::testing::Contains("Chart"));
}

// The small picker's button narrows with its pane: its label shows on one row where it fits,
// its words on rows of their own where it does not, and a word with no room even alone ends in
// "…" after its first letters, or is left out where not even one has room (a bare "…" names
// nothing). From the narrowest pane the grid gives, nothing of it is cut at the pane's edge and
// it stays inside the pane's body.
TEST(ModulePicker, TheButtonsLabelGivesWayWhole) {
    std::set<std::string> looks;
    for (float w = 8; w <= 200; w += 2) {
        SCOPED_TRACE(w);
        GridHost host(pane("p", "EMPTY"), window_around(w, 300));
        EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty());
        EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "pane-body-p"), ::testing::IsEmpty());
        ASSERT_TRUE(host.shows("mini-pick-btn-p"));
        const auto button = host.cx.bounds_of(host.window, "mini-pick-btn-p");
        const auto body = host.cx.bounds_of(host.window, "pane-body-p");
        // Where the body has room for the frame's padding (4 px a side) and the button's own
        // (0.25 rem and a 1 px border a side), the button keeps inside it; a thinner sliver clips it.
        if (body.size.width.value >= 18) {
            EXPECT_GE(button.left().value, body.left().value);
            EXPECT_LE(button.right().value, body.right().value);
        }
        std::vector<std::string> words;
        std::set<float> rows;
        for (const auto& run : widgets_test::primitives_of<pui::GlyphRun>(host.cx.scene(host.window)))
            if (run.baseline_origin.y.value > body.top().value) {
                words.push_back(run.text);
                rows.insert(run.baseline_origin.y.value);
            }
        for (const auto& word : words)
            EXPECT_TRUE(word == "Select" || word == "Module" || (word.ends_with("\u2026") && word != "\u2026")) << word;
        if (words.empty()) {
            looks.insert("none");
            continue;
        }
        ASSERT_EQ(words.size(), 2u) << "both words, or neither: " << words[0];
        const bool whole = words[0] == "Select" && words[1] == "Module";
        if (!whole) {
            EXPECT_EQ(rows.size(), 2u) << words[0] << " " << words[1] << ": a word a row";
        }
        looks.insert(fmt::format("{} {}", whole ? "whole" : "cut", rows.size()));
    }
    EXPECT_EQ(looks, (std::set<std::string>{"whole 1", "whole 2", "cut 2", "none"}));
}

// The split popover's content on its own, as the popover shows it.
struct SplitHost {
    std::shared_ptr<SplitHoverMap> hover = std::make_shared<SplitHoverMap>();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chosen;
    int redraws = 0;
    pui::AnyElement render(pui::Window&, pui::Context<SplitHost>& cx) {
        auto self = cx.weak_entity();
        return module_split("p", hover,
                            {[self, this](pui::App& app) {
                                 ++redraws;
                                 (void)self.update(app, [](SplitHost&, auto& cx) { cx.notify(); });
                             },
                             [this](std::uint32_t r, std::uint32_t c, pui::Window&, pui::App&) {
                                 chosen.push_back({r, c});
                             }},
                            cx);
    }
};

TEST(ModuleSplit, HoverHighlightsTheRectangleAndAPressChoosesIt) {
    pui::TestAppContext cx;
    widgets_test::use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<SplitHost>({px(400), px(400)}, [](auto&) { return SplitHost{}; });
    const auto& dark = *quenril::ThemeColor::default_dark();
    auto lit = [&](int r, int c) {
        return widgets_test::box_of(cx, window, fmt::format("matrix-cell-{}-{}", r, c))->background == dark.primary.opacity(0.6f);
    };

    cx.simulate_mouse_move(window, cx.center_of(window, "matrix-cell-3-2"));
    cx.simulate_mouse_move(window, cx.center_of(window, "matrix-cell-3-2") + pui::Point<pui::Pixels>{px(3), px(3)});
    EXPECT_EQ(view.read(cx.app()).redraws, 1) << "moving inside one cell redraws once";
    int count = 0;
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 5; ++c) count += lit(r, c);
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(lit(3, 2));
    EXPECT_FALSE(lit(3, 3));

    cx.simulate_mouse_move(window, cx.center_of(window, "module-split-title"));
    EXPECT_FALSE(lit(1, 1));

    cx.simulate_click_on(window, "matrix-cell-5-5");
    cx.simulate_click_on(window, "matrix-cell-2-3");
    EXPECT_EQ(view.read(cx.app()).chosen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 5}, {2, 3}}));
    EXPECT_TRUE(lit(2, 3)) << "the highlight stays after a choice";
    cx.simulate_click(window, {px(395), px(395)});
    EXPECT_FALSE(lit(1, 1)) << "a press outside the grid clears it";
}

}  // namespace
