// The program's own views for tools/render-view.
#include "src/components/pages/home.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"
#include "src/startup.hpp"
#include "tools/render-view/view_registry.hpp"

namespace {

using namespace platform::ui;
using orvane::data::PaneNode;

struct Dashboard {
    Entity<orvane::ui::HomePage> home;
    AnyElement render(Window&, Context<Dashboard>&) { return into_any_element(home); }
};

PaneNode sample_pane(std::string id, std::string type, std::string_view config) {
    return PaneNode{PaneNode::Pane{std::move(id), {std::move(type), *platform::json::from_text<platform::json::Value>(config)}}};
}

PaneNode sample_split(std::string id, orvane::data::Axis axis, float ratio, PaneNode a, PaneNode b) {
    return PaneNode{PaneNode::Split{std::move(id), axis, ratio, std::make_unique<PaneNode>(std::move(a)),
                                    std::make_unique<PaneNode>(std::move(b))}};
}

// Two rows of three: a focused chart, the trades tape, a clock; an order book, a ticker and an
// empty pane.
PaneNode sample_dashboard() {
    using orvane::data::Axis;
    auto row = [](std::string id, PaneNode a, PaneNode b, PaneNode c) {
        return sample_split(id + "a", Axis::Vertical, 0.5f, std::move(a), sample_split(id + "b", Axis::Vertical, 0.4f, std::move(b), std::move(c)));
    };
    return sample_split(
        "rows", Axis::Horizontal, 0.6f,
        row("top", sample_pane("chart", "chart", R"({"symbol":"BTC/USDT","interval":"15m"})"),
            sample_pane("tape", "trades", R"({"exchange":"bybit","symbol":"ETH/USDT"})"),
            sample_pane("clock", "clock", R"({"timezone":"America/New_York"})")),
        row("bottom", sample_pane("book", "orderbook", R"({"symbol":"SOL/USDT"})"),
            sample_pane("tick", "ticker", R"({"exchange":"okx","symbol":"BTC/USDT"})"), sample_pane("new", "empty", "{}")));
}

WindowId open_dashboard(TestAppContext& cx, Size<Pixels> size, std::optional<std::string> maximized) {
    auto handles = orvane::ui::new_pane_grid_renderer(cx.app());
    orvane::data::update_pane_grid(handles.grid, cx.app(), [&](orvane::data::PaneGridModel& m) {
        m.set_layout(sample_dashboard());
        m.set_focused_pane("chart");
        m.set_maximized_pane(std::move(maximized));
    });
    return cx.open_window<Dashboard>(size, [&](Context<Dashboard>&) { return Dashboard{handles.home}; }).first;
}

const bool registered = render_view::register_views({
    {"placeholder", {px(1000), px(700)}, [](TestAppContext& cx, Size<Pixels> size) {
         return cx.open_window<orvane::PlaceholderView>(size, [](Context<orvane::PlaceholderView>&) { return orvane::PlaceholderView{}; }).first;
     }},
    {"pane-grid", {px(1280), px(800)}, [](TestAppContext& cx, Size<Pixels> size) { return open_dashboard(cx, size, {}); }},
    {"pane-grid-maximized", {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_dashboard(cx, size, "chart"); }},
});

}  // namespace
