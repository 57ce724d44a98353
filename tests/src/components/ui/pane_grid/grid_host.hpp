// A window showing one dashboard's home page over a pane tree given by the test, counting the
// layout saves the home page asks for.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/pages/home.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

#include <string>

namespace grid_test {

namespace pui = platform::ui;
using orvane::data::Axis;
using orvane::data::PaneNode;

inline PaneNode pane(std::string id, std::optional<std::string> type = {}, platform::json::Value config = {}) {
    return PaneNode{PaneNode::Pane{std::move(id), {std::move(type), std::move(config)}}};
}
inline PaneNode split(std::string id, Axis axis, float ratio, PaneNode a, PaneNode b) {
    return PaneNode{PaneNode::Split{std::move(id), axis, ratio, std::make_unique<PaneNode>(std::move(a)),
                                    std::make_unique<PaneNode>(std::move(b))}};
}
inline platform::json::Value config(std::string_view text) { return *platform::json::from_text<platform::json::Value>(text); }

// What a workspace tab drag carries: not a pane.
struct TabDrag {};
struct TabPreview {
    pui::AnyElement render(pui::Window&, pui::Context<TabPreview>&) {
        return pui::into_any_element(pui::div().size(pui::px(10)));
    }
};

// The home page, with a draggable 4 px "tab" in the grid's top-left padding.
struct Root {
    pui::Entity<orvane::ui::HomePage> home;
    int saves = 0;
    pui::Subscription counting;
    pui::AnyElement render(pui::Window&, pui::Context<Root>&) {
        return pui::into_any_element(pui::div().size_full().relative().child(home).child(
            pui::div()
                .id("tab")
                .absolute()
                .top(pui::px(0))
                .left(pui::px(0))
                .size(pui::px(4))
                .on_drag(TabDrag{}, [](const TabDrag&, pui::Point<pui::Pixels>, pui::Window&, pui::App& app) {
                    return app.new_entity<TabPreview>([](auto&) { return TabPreview{}; });
                })));
    }
};

// The window whose grid lays its tree out in `width` by `height`: the grid keeps 4 px of padding
// on every side, and its panes are sized from what is inside.
inline pui::Size<pui::Pixels> window_around(float width, float height) { return {pui::px(width + 8), pui::px(height + 8)}; }

struct GridHost {
    pui::TestAppContext cx;
    orvane::ui::PaneGridHandles handles;
    pui::WindowId window;
    std::optional<pui::Entity<Root>> root;

    explicit GridHost(std::optional<PaneNode> tree, pui::Size<pui::Pixels> size = {pui::px(1000), pui::px(600)}) {
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        handles = orvane::ui::new_pane_grid_renderer(cx.app());
        if (tree) install(std::move(*tree));
        auto [w, r] = cx.open_window<Root>(size, [&](pui::Context<Root>& rcx) {
            Root root{handles.home};
            root.counting = rcx.subscribe<orvane::ui::HomeLayoutChanged>(
                handles.home, [](Root& r, const auto&, const auto&, pui::Context<Root>&) { ++r.saves; });
            return root;
        });
        window = w;
        root = r;
    }

    void install(PaneNode tree) {
        orvane::data::update_pane_grid(handles.grid, cx.app(),
                                       [&](orvane::data::PaneGridModel& m) { m.set_layout(std::move(tree)); });
        cx.run_until_parked();
    }
    const orvane::data::PaneGridModel& model() { return handles.grid.read(cx.app()).model; }
    int saves() { return root->read(cx.app()).saves; }
    bool shows(std::string_view id) {
        for (const auto& e : cx.scene(window).elements())
            if (e.id.name() == id) return true;
        return false;
    }
    float ratio_of(std::string_view split_id) {
        auto node = orvane::data::pane_tree_find_node(*model().layout(), split_id);
        return std::get<PaneNode::Split>(node->node).ratio;
    }
};

}  // namespace grid_test
