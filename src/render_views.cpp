// The program's own views for tools/render-view.
#include "quenril/src/lib.hpp"
#include "quenril/src/select/select.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/ui/alerts_panel/symbol_select_item.hpp"
#include "src/components/ui/exchange_select_item.hpp"
#include "src/components/ui/pane_grid/drag_view.hpp"
#include "src/components/ui/pane_grid/module_split.hpp"
#include "src/data/api_management.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

namespace {

using namespace platform::ui;
namespace qs = quenril::select;
using orvane::components::ui::ExchangeSelectItem;
using orvane::components::ui::alerts_panel::SymbolSelectItem;

// The keys page's exchange select (signed out) and the alert editor's exchange and symbol selects.
struct SelectsPage {
    // Optional because the states need a window and a context, which are at hand from the first
    // render on. They are then kept, so a selection survives later renders.
    std::optional<Entity<qs::SelectState<ExchangeSelectItem>>> keys_exchange, alert_exchange;
    std::optional<Entity<qs::SelectState<SymbolSelectItem>>> alert_symbol;

    AnyElement render(Window& window, Context<SelectsPage>& cx) {
        if (!keys_exchange) {
            orvane::data::ExchangeIdSources signed_out;
            // Answers that no session is stored, so the items are those of a signed-out user; both
            // exchange selects are built from this one list.
            signed_out.has_stored_session = [] { return false; };
            auto exchanges = orvane::components::ui::keys_page_exchange_items(signed_out);
            // Each exchange select gets its own state over the same items, starting at {0, 0, 0}
            // here and {0, 3, 0} for the alert editor's, so a pick in one leaves the other alone.
            keys_exchange = qs::SelectState<ExchangeSelectItem>::create(qs::SearchableVec<ExchangeSelectItem>(exchanges),
                                                                        quenril::list::IndexPath{0, 0, 0}, window, cx.app());
            alert_exchange = qs::SelectState<ExchangeSelectItem>::create(qs::SearchableVec<ExchangeSelectItem>(exchanges),
                                                                         quenril::list::IndexPath{0, 3, 0}, window, cx.app());
            alert_symbol = qs::SelectState<SymbolSelectItem>::create(
                qs::SearchableVec<SymbolSelectItem>({{"BTC/USDT"}, {"ETH/USDT"}, {"SOL/USDT"}, {"XRP/USDT"}}),
                quenril::list::IndexPath{0, 1, 0}, window, cx.app());
            // The pointers reach the stored entities without copying the handles. The symbol state
            // has another item type, so it cannot join this list and gets its own call.
            for (auto* e : {&*keys_exchange, &*alert_exchange}) e->update(cx.app(), [](auto& s, auto&) { s.searchable = true; });
            alert_symbol->update(cx.app(), [](auto& s, auto&) { s.searchable = true; });
        }
        const auto& theme = quenril::Theme::global(cx.app());
        const auto& c = theme.colors;
        auto label = [&](const char* text) { return div().text_size(px(11)).text_color(c.muted_foreground).child(text); };
        auto field = [](auto select) { return div().w_full().h(rems(2)).child(std::move(select)); };
        // The columns take 24 + 260 + 40 + 220 + 24 = 568 of the 640 pixels the `select` view is
        // opened with. That view clicks at a fixed point, so a change to the padding, the label or
        // the left column has to be checked against it.
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_row()
                .gap(px(40))
                .p(px(24))
                .bg(c.background)
                .text_color(c.foreground)
                .font_family(theme.font_family)
                .text_size(px(14))
                .child(div()
                           .w(px(260))
                           .flex()
                           .flex_col()
                           .gap(px(6))
                           .child(label("EXCHANGE"))
                           .child(field(qs::Select<ExchangeSelectItem>(*keys_exchange).search_placeholder("Search exchange..."))))
                .child(div()
                           .w(px(220))
                           .flex()
                           .flex_col()
                           .gap(px(6))
                           .child(label("EXCHANGE"))
                           .child(div().w_full().h(rems(1.5)).child(
                               qs::Select<ExchangeSelectItem>(*alert_exchange).size(quenril::ComponentSize::small())))
                           .child(label("SYMBOL"))
                           .child(div().w_full().h(rems(1.5)).child(
                               qs::Select<SymbolSelectItem>(*alert_symbol).size(quenril::ComponentSize::small())))));
    }
};

using orvane::data::PaneNode;

// The page is made elsewhere and handed in, so the pane grid's model can be filled before the
// window opens.
struct MainDashboard {
    Entity<orvane::ui::HomePage> home;
    AnyElement render(Window&, Context<MainDashboard>&) { return into_any_element(home); }
};

// `config` must be valid JSON, since the parse result is dereferenced at once; `{}` stands for a
// pane without settings.
PaneNode sample_pane(std::string id, std::string type, std::string_view config) {
    return PaneNode{PaneNode::Pane{std::move(id), {std::move(type), *platform::json::from_text<platform::json::Value>(config)}}};
}

// Takes both subtrees by value and moves them to the heap, where the new node owns them; a node
// cannot hold another node directly inside itself.
PaneNode sample_split(std::string id, orvane::data::Axis axis, float ratio, PaneNode a, PaneNode b) {
    return PaneNode{PaneNode::Split{std::move(id), axis, ratio, std::make_unique<PaneNode>(std::move(a)),
                                    std::make_unique<PaneNode>(std::move(b))}};
}

// Two rows of three: a focused chart, the trades tape, a clock; an order book, a ticker and an
// empty pane.
PaneNode sample_dashboard() {
    using orvane::data::Axis;
    // Builds three panes from two nested splits and derives the split ids from the row's: `top`
    // gives `topa` for the outer split and `topb` for the inner one, so the ids differ between
    // rows.
    auto row = [](std::string id, float first, PaneNode a, PaneNode b, PaneNode c) {
        return sample_split(id + "a", Axis::Vertical, first, std::move(a),
                            sample_split(id + "b", Axis::Vertical, 0.45f, std::move(b), std::move(c)));
    };
    // The horizontal split stacks the rows, the vertical ones set panes side by side. The pane ids
    // matter beyond this tree: open_pane_grid focuses `chart`, and open_dragging looks up elements
    // named after `tape` and `chart`.
    return sample_split(
        "rows", Axis::Horizontal, 0.55f,
        row("top", 0.45f, sample_pane("chart", "chart", R"({"symbol":"BTC/USDT","interval":"15m"})"),
            sample_pane("tape", "trades", R"({"exchange":"bybit","symbol":"ETH/USDT"})"),
            sample_pane("clock", "clock", R"({"timezone":"America/New_York"})")),
        row("bottom", 0.3f, sample_pane("book", "orderbook", R"({"symbol":"SOL/USDT"})"),
            sample_pane("tick", "ticker", R"({"exchange":"okx","symbol":"BTC/USDT"})"), sample_pane("new", "empty", "{}")));
}

// Layout, focus and maximized pane go into the grid's model before the window is opened, so they
// are in place when it is first drawn. An empty `maximized` leaves the grid whole, and the default
// tree is built anew for each call that passes none.
WindowId open_pane_grid(TestAppContext& cx, Size<Pixels> size, std::optional<std::string> maximized,
                        PaneNode tree = sample_dashboard()) {
    auto handles = orvane::ui::new_pane_grid_renderer(cx.app());
    orvane::data::update_pane_grid(handles.grid, cx.app(), [&](orvane::data::PaneGridModel& m) {
        m.set_layout(std::move(tree));
        m.set_focused_pane("chart");
        m.set_maximized_pane(std::move(maximized));
    });
    return quenril::open_in_root<MainDashboard>(cx, size, [&](Context<MainDashboard>&) { return MainDashboard{handles.home}; })
        .first;
}

// The dashboard while the trades pane is dragged over the chart's left band.
WindowId open_dragging(TestAppContext& cx, Size<Pixels> size) {
    auto window = open_pane_grid(cx, size, {});
    // The press lands 12 pixels in from the title bar's corner. The position is read from the
    // laid-out window, so it follows changes to the split ratios.
    const auto from = cx.bounds_of(window, "titlebar-tape").origin + Point<Pixels>{px(12), px(12)};
    cx.simulate_mouse_down(window, from);
    // Moving 40 pixels left and 20 down with the button held starts the drag. The drop zone is
    // looked up after that, and the pointer then goes to 40 by 60 pixels inside it.
    cx.simulate_mouse_move(window, from + Point<Pixels>{px(-40), px(20)}, MouseButton::Left);
    const auto zone = cx.bounds_of(window, "drop-zone-chart-left");
    cx.simulate_mouse_move(window, zone.origin + Point<Pixels>{px(40), px(60)}, MouseButton::Left);
    // No mouse-up is sent, so the window stays in the middle of the drag.
    return window;
}

// The split popover's content with rows 1-3 and columns 1-2 highlighted.
struct ModuleSplitSample {
    // The key `p` must be the one given to module_split below, which finds the highlighted size,
    // {3, 2} for three rows and two columns, under it.
    std::shared_ptr<orvane::ui::SplitHoverMap> hover =
        std::make_shared<orvane::ui::SplitHoverMap>(orvane::ui::SplitHoverMap{{"p", {3, 2}}});
    AnyElement render(Window&, Context<ModuleSplitSample>& cx) {
        // Both callbacks are empty, so the sample shows the content and acts on nothing.
        return into_any_element(
            div().size_full().child(orvane::ui::module_split("p", hover, {[](App&) {}, [](auto, auto, Window&, App&) {}}, cx)));
    }
};

// The bool exists for its initialiser: the views are registered while static objects are
// initialised, and its value is not read here. An entry holds a name, a window size, a function
// that opens the window and, for `select`, a second one that brings the opened window into the
// state to show.
const bool program_views = quenril::register_views({
    {"select",
     {px(640), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<SelectsPage>(cx, size, [](Context<SelectsPage>&) { return SelectsPage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         // Pending work is finished before the click. x 120 lies in the left column, which spans
         // 24 to 284, so the keys page's select is the one meant, and the two down keys then move
         // through its list.
         cx.run_until_parked();
         cx.simulate_click(window, {px(120), px(60)});
         cx.simulate_keystrokes(window, "down down");
     }},
    {"pane-grid", {px(1600), px(1000)}, [](TestAppContext& cx, Size<Pixels> size) { return open_pane_grid(cx, size, {}); }},
    {"pane-grid-maximized",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_pane_grid(cx, size, "chart"); }},
    {"pane-grid-dragging", {px(1600), px(1000)}, [](TestAppContext& cx, Size<Pixels> size) { return open_dragging(cx, size); }},
    {"pane-drag-preview",
     {px(520), px(360)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<orvane::ui::DragView>(
                    cx, size,
                    [](Context<orvane::ui::DragView>&) {
                        // 520 and 360 repeat the window size given above; change them together.
                        return orvane::ui::DragView{{},         "chart", "bybit",
                                                    "ETH/USDT", "4h",    "UTC",
                                                    520,        360,     std::make_shared<std::optional<std::string>>()};
                    })
             .first;
     }},
    {"pane-settings-menu",
     {px(900), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) {
         // A lone chart pane replaces the default dashboard. Its id has to stay `chart`, since the
         // button clicked next is named after it.
         auto window =
             open_pane_grid(cx, size, {}, sample_pane("chart", "chart", R"({"symbol":"ETH/USDT","type":"heikin_ashi"})"));
         cx.simulate_click_on(window, "edit-btn-chart");
         return window;
     }},
    {"pane-picker-compact",
     {px(460), px(300)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_pane_grid(cx, size, {}, sample_pane("p", "empty", "{}")); }},
    {"pane-picker-mini",
     {px(300), px(220)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_pane_grid(cx, size, {}, sample_pane("p", "empty", "{}")); }},
    {"module-split",
     {px(290), px(340)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<ModuleSplitSample>(cx, size,
                                                         [](Context<ModuleSplitSample>&) { return ModuleSplitSample{}; })
             .first;
     }},
});

}  // namespace
