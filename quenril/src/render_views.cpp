// The component library's views for tools/render-view: the base widgets in their states and a
// window's notifications, in the theme of the appearance the tool is given.
#include <array>
#include <string>
#include <utility>

#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/checkbox.hpp"
#include "quenril/src/group_box.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/input/number_input.hpp"
#include "quenril/src/label.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/menu/context_menu.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/menu/group_list_popup.hpp"
#include "quenril/src/notification.hpp"
#include "quenril/src/resizable/resizable_panel_group.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/sidebar/sidebar.hpp"
#include "quenril/src/spinner.hpp"
#include "quenril/src/switch.hpp"
#include "quenril/src/tab/tab_bar.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/text/text_view.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"

namespace {

using namespace platform::ui;
using quenril::ButtonVariant;
using quenril::IconName;

// Picks one of the two default colour sets by the app's appearance and puts a theme made from it
// in place as the global one. The pages read that global while they render, so an opener that uses
// this calls it before it opens its window; otherwise the first frame could be drawn in other
// colours.
void use_theme_of_appearance(App& app) {
    const bool dark = is_dark(app.window_appearance());
    app.set_global(
        quenril::Theme::from_colors(dark ? *quenril::ThemeColor::default_dark() : *quenril::ThemeColor::default_light()));
}

// The shared base of the pages: a full-size column with 20 px of padding and 14 px between
// children. A page 760 px wide therefore has 720 px left for its content, which is the width the
// rows below have to fit into.
Div page(App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    return std::move(div()
                         .size_full()
                         .flex()
                         .flex_col()
                         .gap(px(14))
                         .p(px(20))
                         .bg(c.background)
                         .text_color(c.foreground)
                         .font_family(quenril::Theme::global(app).font_family)
                         .text_size(px(14)));
}

// Returns a column whose first child is already the title, so whatever a caller adds lands under
// it. Callers either chain onto the result or keep it in a variable and add children in later
// statements.
Div section(App& app, const char* title) {
    const auto& c = quenril::Theme::global(app).colors;
    return std::move(div().flex().flex_col().gap(px(8)).child(
        div().text_size(px(12)).font_weight(600).text_color(c.muted_foreground).child(title)));
}

// Sets defaults that a caller can replace by calling the same setter again, as `layout_widgets`
// does with `items_start()` and a wider gap.
Div row() { return std::move(div().flex().flex_row().items_center().gap(px(10))); }

// A watchlist in a scroll area (scrolled before the frame, so its scrollbar shows; rows leave room
// for the thumb, which lies over them), a chart, book
// and trades split in a resizable group, and a group box of each variant.
Div layout_widgets(App& app) {
    // A reference into the global theme. The lambdas below capture it by reference and are called
    // before this function returns, so they must not be stored in an element or a handler.
    const auto& c = quenril::Theme::global(app).colors;
    // Enough rows to overflow the 150 px frame: counting just 14 px of text and 6 px of padding
    // for each, twelve need 240 px. The "widgets" view scrolls this list by 60 px, so a much
    // shorter table would leave it nothing to scroll.
    constexpr std::array<std::pair<const char*, const char*>, 12> quotes{{
        {"BTC/USDT", "64 215.50"},
        {"ETH/USDT", "3 104.82"},
        {"SOL/USDT", "148.37"},
        {"BNB/USDT", "592.10"},
        {"XRP/USDT", "0.5231"},
        {"ADA/USDT", "0.4518"},
        {"DOGE/USDT", "0.1284"},
        {"AVAX/USDT", "35.62"},
        {"DOT/USDT", "7.214"},
        {"LINK/USDT", "14.93"},
        {"LTC/USDT", "84.27"},
        {"ATOM/USDT", "8.605"},
    }};
    auto rows = div().flex().flex_col().p_y(px(4));
    for (const auto& [symbol, price] : quotes)
        rows.child(row().justify_between().pl(px(10)).pr(px(20)).p_y(px(3)).child(symbol).child(
            div().text_color(c.muted_foreground).child(price)));
    // The id is also the handle by which a view's input step finds the box: "watchlist-demo" is
    // named again in the "widgets" registration, and the two must change together. The fixed
    // height with hidden overflow is what makes the contents scroll or be cut instead of
    // stretching the page.
    auto framed = [&](const char* id, float width) {
        return std::move(div().id(id).w(px(width)).h(px(150)).border_1().border_color(c.border).overflow_hidden());
    };
    auto pane = [&](const char* title) { return div().size_full().p(px(8)).text_color(c.muted_foreground).child(title); };

    // Book and Trades ask for 90 px each of the 360 px frame, and Chart names no size, which
    // leaves about 180 px for it. Only Book carries a range, and its starting 90 lies inside 60 to
    // 200.
    auto split = quenril::ResizablePanelGroup("layout-split")
                     .child(quenril::ResizablePanel().child(pane("Chart")))
                     .child(quenril::ResizablePanel().size(px(90)).size_range({60.0f, 200.0f}).child(pane("Book")))
                     .child(quenril::ResizablePanel().size(px(90)).child(pane("Trades")));

    // The three boxes get the same title and rows, so any difference on the picture comes from the
    // variant. They are drawn side by side in one frame, which is why each needs an id of its own.
    auto limits = [&](const char* id, quenril::GroupBoxVariant variant) {
        return quenril::GroupBox()
            .id(id)
            .variant(variant)
            .title("Risk limits")
            .child(row().justify_between().child("Max position").child("2.5 BTC"))
            .child(row().justify_between().child("Daily loss").child("1 200 USDT"));
    };
    // Both rows fit the 720 px the page leaves: the frames take 220 + 20 + 360 = 600 px, and the
    // three group boxes 3 x 220 + 2 x 20 = 700 px. Widening a box by more than 6 px would run over
    // the edge.
    return std::move(section(app, "Scroll area, resizable panels, group boxes: normal, fill, outline")
                         .child(row()
                                    .items_start()
                                    .gap(px(20))
                                    .child(framed("watchlist-demo", 220)
                                               .child(quenril::Scrollable(std::move(rows), quenril::ScrollAxes::Vertical)))
                                    .child(framed("split-demo", 360).child(std::move(split))))
                         .child(row()
                                    .items_start()
                                    .gap(px(20))
                                    .mt(px(6))
                                    .child(div().w(px(220)).child(limits("risk-normal", quenril::GroupBoxVariant::Normal)))
                                    .child(div().w(px(220)).child(limits("risk-fill", quenril::GroupBoxVariant::Fill)))
                                    .child(div().w(px(220)).child(limits("risk-outline", quenril::GroupBoxVariant::Outline)))));
}

// A tab bar of each look beside a sidebar whose markets entry is open.
Div tabs_and_sidebar(App& app) {
    using quenril::Tab;
    using quenril::TabVariant;
    // The kind serves twice, as the look of the bar and as the number in its element id, so two
    // entries of the same kind would give two bars the same id.
    constexpr std::array<std::pair<TabVariant::Kind, const char*>, 5> looks{{
        {TabVariant::Classic, "Classic"},
        {TabVariant::Outline, "Outline"},
        {TabVariant::Pill, "Pill"},
        {TabVariant::Segmented, "Segmented"},
        {TabVariant::Underline, "Underline"},
    }};
    auto bars = section(app, "Tabs: selected, normal, disabled");
    // Lets the tab column take the width the sidebar leaves in the row they share.
    bars.flex_1();
    for (const auto& [kind, name] : looks) {
        // Built anew for each look because `children` takes the vector by move; one vector shared
        // between the bars would be empty after the first.
        std::vector<Tab> tabs;
        for (const char* label : {"1m", "5m", "1h", "4h"}) tabs.push_back(Tab().label(label));
        tabs.push_back(Tab().label("1D").disabled(true));
        bars.child(row()
                       .child(div().w(px(80)).text_size(px(12)).child(name))
                       .child(quenril::TabBar(ElementId::named_integer("tab-bar", kind))
                                  .variant(kind)
                                  .selected_index(1)
                                  .children(std::move(tabs))));
    }

    using quenril::Icon;
    using quenril::SidebarMenuItem;
    // Puts the entry states into one menu: an active entry, a plain one, one opened with its
    // children, one that has a child but is not asked to open, and a disabled one.
    auto menu =
        quenril::SidebarMenu()
            .child(SidebarMenuItem("General").icon(Icon::from_name(IconName::Settings)).active(true))
            .child(SidebarMenuItem("Appearance").icon(Icon::from_name(IconName::Palette)))
            .child(SidebarMenuItem("Markets")
                       .icon(Icon::from_name(IconName::ChartPie))
                       .default_open(true)
                       .child(SidebarMenuItem("Spot"))
                       .child(SidebarMenuItem("Futures"))
                       .child(SidebarMenuItem("Options")))
            .child(SidebarMenuItem("Notifications").icon(Icon::from_name(IconName::Bell)).child(SidebarMenuItem("Sounds")))
            .child(SidebarMenuItem("Account").icon(Icon::from_name(IconName::User)).disabled(true));
    auto sidebar = quenril::Sidebar()
                       .header(into_any_element(div().font_weight(600).child("Settings")))
                       .footer(into_any_element(div().text_size(px(12)).child("Orvane 1.0")))
                       .child(std::move(menu));
    // The sidebar gets a box of fixed height, since neither the row nor the column around it sets
    // one. `items_start` keeps the shorter of the two at the top instead of centring it.
    return std::move(row().items_start().gap(px(24)).child(std::move(bars)).child(div().h(px(400)).child(std::move(sidebar))));
}

// Holds no state: the checked, selected and loading flags are constants written into `render`, so
// a click cannot change the page's own data and each render describes the same picture.
struct WidgetsPage {
    AnyElement render(Window&, Context<WidgetsPage>& cx) {
        constexpr std::array<std::pair<ButtonVariant::Kind, const char*>, 9> variants{{
            {ButtonVariant::Kind::Primary, "Primary"},
            {ButtonVariant::Kind::Secondary, "Secondary"},
            {ButtonVariant::Kind::Danger, "Danger"},
            {ButtonVariant::Kind::Info, "Info"},
            {ButtonVariant::Kind::Success, "Success"},
            {ButtonVariant::Kind::Warning, "Warning"},
            {ButtonVariant::Kind::Ghost, "Ghost"},
            {ButtonVariant::Kind::Link, "Link"},
            {ButtonVariant::Kind::Text, "Text"},
        }};
        // Numbers the buttons in the order they are built. It restarts at zero in each render, so
        // a button keeps its id from frame to frame as long as the order stays. The top row takes
        // 1 and 2, then each variant takes five: Danger, the third, has 13 to 17, and its disabled
        // button is 15. Inserting a button shifts the ids after it.
        std::uint64_t n = 0;
        // Captures the counter by reference and raises it before use, so each call gives a new id.
        // Chained `child` calls evaluate their arguments from left to right, which makes the
        // numbering follow the reading order.
        auto button = [&](ButtonVariant::Kind kind, std::string label) {
            return quenril::Button(ElementId::named_integer("button", ++n)).variant(kind).label(std::move(label));
        };
        // This section goes first on the page and "Focused" first in it, because the view's input
        // step moves the focus forward once from the start. Anything focusable placed ahead of it
        // would take the focus ring instead.
        auto buttons = section(cx, "Buttons: normal, selected, disabled, loading, with an icon");
        // Tabbed to before the frame is drawn, so it shows the focus ring.
        buttons.child(row()
                          .child(button(ButtonVariant::Kind::Primary, "Focused"))
                          .child(button(ButtonVariant::Kind::Secondary, "Timeframe").dropdown_caret()));
        // One row for each variant, with the same five states in the same order, so the columns
        // can be compared down the page. The first button bears the variant's name and so labels
        // its row.
        for (const auto& [kind, name] : variants)
            buttons.child(row()
                              .child(button(kind, name))
                              .child(button(kind, "Selected").selected(true))
                              .child(button(kind, "Disabled").disabled(true))
                              .child(button(kind, "Loading").loading(true))
                              .child(button(kind, "Alert").icon(IconName::Bell)));

        // Two flags, checked and disabled, give the four combinations, in the same order for
        // checkboxes and switches.
        auto toggles = section(cx, "Checkboxes and switches: off, on, disabled off, disabled on");
        // A checkbox label takes only the room the row gives it.
        toggles.child(
            row()
                .child(div().w(px(150)).child(quenril::Checkbox("c1").label("Show volume")))
                .child(div().w(px(150)).child(quenril::Checkbox("c2").label("Show grid").checked(true)))
                .child(div().w(px(150)).child(quenril::Checkbox("c3").label("Locked").disabled(true)))
                .child(div().w(px(150)).child(quenril::Checkbox("c4").label("Locked on").checked(true).disabled(true))));
        toggles.child(row()
                          .child(quenril::Switch("s1").label("Auto refresh"))
                          .child(quenril::Switch("s2").label("Sound").checked(true))
                          .child(quenril::Switch("s3").label("Locked").disabled(true))
                          .child(quenril::Switch("s4").label("Locked on").checked(true).disabled(true)));

        auto labels = section(cx, "Labels and spinners");
        // The search text is lower case and the label upper case, so a highlight on "ETH" also
        // shows that the match ignores case.
        labels.child(row()
                         .child(quenril::Label("BTC/USDT").secondary("Bitcoin"))
                         .child(quenril::Label("ETH/USDT").highlights(quenril::HighlightsMatch::prefix("eth")))
                         .child(quenril::Label("api-secret").masked(true)));
        // The third spinner names no size, so it shows the default between small and large.
        labels.child(row()
                         .child(quenril::Spinner::make().size(quenril::ComponentSize::xsmall()))
                         .child(quenril::Spinner::make().size(quenril::ComponentSize::small()))
                         .child(quenril::Spinner::make())
                         .child(quenril::Spinner::make().size(quenril::ComponentSize::large())));

        // The sections are moved in, so the local variables are spent after this. The window
        // registered for this view is 1360 px high to hold the whole column; a new section needs
        // more height there.
        return into_any_element(page(cx)
                                    .child(std::move(buttons))
                                    .child(std::move(toggles))
                                    .child(std::move(labels))
                                    .child(layout_widgets(cx))
                                    .child(tabs_and_sidebar(cx)));
    }
};

// Keeps the list as an entity, so notifications pushed from outside survive re-renders, and the
// setup steps can reach it through the page.
struct NotificationsPage {
    Entity<quenril::NotificationList> list;
    AnyElement render(Window&, Context<NotificationsPage>& cx) {
        return into_any_element(page(cx).child("Chart").child(AnyView(list)));
    }
};

// Opens the page and pushes four notifications, then lets the pending work finish, so
// `half_close_oldest` starts from a list that is already filled.
WindowId open_notifications(TestAppContext& cx, Size<Pixels> size) {
    use_theme_of_appearance(cx.app());
    // The list is created together with the page, from the page's own context, so it exists before
    // the first render reads it.
    auto [window, view] = quenril::open_in_root<NotificationsPage>(cx, size, [](Context<NotificationsPage>& pcx) {
        return NotificationsPage{pcx.new_entity<quenril::NotificationList>([](auto&) { return quenril::NotificationList{}; })};
    });
    (void)cx.app().update_window(window, [&](Window& w, App& app) {
        view.read(app).list.update(app, [&](quenril::NotificationList& list, Context<quenril::NotificationList>& lcx) {
            // The order of the pushes matters: this one becomes the oldest, which
            // `half_close_oldest` takes from the front of the list and dismisses.
            list.push(quenril::Notification::make().title("Price alert triggered").message("BTC/USDT above 64 000.00").kind(1), w,
                      lcx);
            list.push(
                quenril::Notification::make().title("Price alert triggered").message("ETH/USDT crossing down 3 100.00").kind(2),
                w, lcx);
            // The terminal's errors carry no kind; a long path wraps inside its card.
            list.push(quenril::Notification::make().message("Could not save Local Workspace.orvane.json: Permission denied"), w,
                      lcx);
            // Holds a path much longer than a card is wide, with few spaces to break at, and so
            // tests wrapping harder than the message before it.
            list.push(quenril::Notification::make().message(
                          "/home/trader/.config/orvane/dashboards/Local Workspace.orvane.json could not be read "
                          "and was kept as Local Workspace.orvane.json.corrupt-1767225600"),
                      w, lcx);
        });
    });
    cx.run_until_parked();
    return window;
}

// The oldest notification half way through its closing phase.
void half_close_oldest(TestAppContext& cx, WindowId window) {
    const auto page = quenril::view_in_root<NotificationsPage>(cx, window);
    (void)cx.app().update_window(window, [&](Window& w, App& app) {
        // The front of the list is the notification pushed first. Dismissing it starts its closing
        // phase; the card is still drawn while that runs, which is what the picture is to catch.
        page->read(app).list.read(app).notifications().front().update(
            app, [&](quenril::Notification& n, Context<quenril::Notification>& ncx) { n.dismiss(w, ncx); });
    });
    // Runs the work started by the dismissal first, so that its timing begins before the clock
    // moves. The 75 ms then stop half way, which makes the phase 150 ms long, and the second run
    // lets whatever the clock woke redraw. If the phase's length changes, this number has to
    // follow.
    cx.run_until_parked();
    cx.advance_clock(std::chrono::milliseconds(75));
    cx.run_until_parked();
}

// A dashboard list behind the delete confirmation, as the main view asks for it.
struct DashboardsPage {
    AnyElement render(Window&, Context<DashboardsPage>& cx) {
        const auto& c = quenril::Theme::global(cx).colors;
        auto list = section(cx, "Dashboards");
        for (const char* name : {"Main", "Scalping", "Swing"})
            list.child(div().p(px(10)).border_1().border_color(c.border).child(name));
        return into_any_element(page(cx).child(std::move(list)));
    }
};

// Builds the window by hand, with the page wrapped in a `Root`, because the dialog is opened on
// the root and not on the page. It returns before the slide has played out; `settle` then moves
// the clock past it.
WindowId open_delete_confirmation(TestAppContext& cx, Size<Pixels> size) {
    WindowOptions options;
    // The origin is left at zero and the size is the one registered for the view.
    options.bounds = Bounds<Pixels>{{}, size};
    auto window = cx.app().open_window(options, [](Window& w, App& app) {
        auto view = app.new_entity<DashboardsPage>([](Context<DashboardsPage>&) { return DashboardsPage{}; });
        return AnyView(quenril::Root::make(AnyView(view), w, app));
    });
    (void)cx.app().update_window(*window, [](Window& w, App& app) {
        quenril::Root::update_in_window(w, app, [](quenril::Root& root, Window& w, Context<quenril::Root>& rcx) {
            // The builder captures nothing and reads the theme from the app it is handed, so it
            // does not depend on this function's locals, whenever the root calls it. Keep it that
            // way when adding content: a captured reference could be dangling by then.
            root.open_dialog(
                [](quenril::Dialog d, Window&, App& app) {
                    const auto& c = quenril::Theme::global(app).colors;
                    // Both button handlers just return true and delete nothing. The view presses
                    // neither button; they complete the dialog for the picture.
                    return std::move(d)
                        .title("Delete \"Scalping\"")
                        .width(px(400))
                        .child(div()
                                   .text_color(c.muted_foreground)
                                   .child("The dashboard and its layout file are removed. This cannot be undone."))
                        .buttons({.ok_text = "Delete",
                                  .cancel_text = "Cancel",
                                  .ok_variant = ButtonVariant::of(ButtonVariant::Kind::Danger),
                                  .cancel_variant = ButtonVariant::of(ButtonVariant::Kind::Secondary)})
                        .on_ok([](const ClickEvent&, Window&, App&) { return true; })
                        .on_cancel([](const ClickEvent&, Window&, App&) { return true; })
                        .confirm();
                },
                w, rcx);
        });
    });
    cx.run_until_parked();
    return *window;
}

// The dialog at rest, after its slide.
void settle(TestAppContext& cx, WindowId) {
    // Moves the test clock rather than waiting, then runs what became due, so the result does not
    // depend on the machine's speed. The window is not needed, but the parameter has to be there
    // for the registry's call. The "textview-json" view uses this step too, although it shows no
    // dialog.
    cx.advance_clock(std::chrono::milliseconds(300));
    cx.run_until_parked();
}

// ---- menus -----------------------------------------------------------------------------------

struct Undo : ActionBase<Undo> {
    // No page here handles this action or `Redo`. They exist so that a menu row and a key binding
    // can name the same action; the bindings are added in `open_menus`.
    static constexpr std::string_view kName = "render_view::Undo";
};
struct Redo : ActionBase<Redo> {
    static constexpr std::string_view kName = "render_view::Redo";
};

// Builds the menu for both the "timeframe" dropdown and the right-click area. The views reach rows
// by position, counted from zero with headings and separators included: "Chart" is 0, "Undo" 1,
// "Horizontal grid" 4 and "Timeframe" 6. Adding or moving a row means checking the "menus" and
// "menus-dropdown" input steps.
quenril::menu::PopupMenu chart_menu(quenril::menu::PopupMenu menu, Window& window, Context<quenril::menu::PopupMenu>& cx) {
    using quenril::menu::PopupMenuItem;
    // The submenu gets a builder instead of a finished menu, held in a shared pointer. The lambda
    // captures nothing, so it can run after this function has returned.
    auto timeframes =
        std::make_shared<quenril::menu::MenuBuilder>([](quenril::menu::PopupMenu m, Window&, Context<quenril::menu::PopupMenu>&) {
            // The comparison goes through `string_view` because `tf` is a plain pointer, and `==`
            // on two pointers would compare addresses, not text. `item` consumes the menu and
            // hands back a new one, hence the assignment back to `m`.
            for (const char* tf : {"1m", "5m", "15m", "1h", "4h", "1d"})
                m = std::move(m).item(PopupMenuItem::item(tf).with_checked(std::string_view(tf) == "1h"));
            return m;
        });
    return std::move(menu)
        .item(PopupMenuItem::section("Chart"))
        .item(
            PopupMenuItem::item("Undo").with_icon(quenril::Icon::from_name(IconName::Undo)).with_action(std::make_unique<Undo>()))
        .item(
            PopupMenuItem::item("Redo").with_icon(quenril::Icon::from_name(IconName::Redo)).with_action(std::make_unique<Redo>()))
        .separator()
        .item(PopupMenuItem::item("Horizontal grid").with_checked(true))
        .item(PopupMenuItem::item("Snap to candles"))
        .submenu("Timeframe", quenril::Icon::from_name(IconName::Calendar), window, cx, timeframes)
        .separator()
        .item(PopupMenuItem::item("Clear all drawings").with_icon(quenril::Icon::from_name(IconName::Delete)).with_disabled(true))
        .item(PopupMenuItem::item("Open documentation").with_icon(quenril::Icon::from_name(IconName::BookOpen)).as_link());
}

// Each heading starts a group made of the rows after it. With the separator counted, the rows run:
// "Module Type" 0, its four kinds 1 to 4, the separator 5, "Exchange" 6. The "menus-group-list"
// view clicks row 6, so another module kind would move its target.
quenril::menu::PopupMenu pane_settings(quenril::menu::PopupMenu menu, Window&, Context<quenril::menu::PopupMenu>&) {
    using quenril::menu::PopupMenuItem;
    menu = std::move(menu).item(PopupMenuItem::section("Module Type"));
    for (const char* kind : {"Chart", "Ticker", "Order Book", "Trades / Tape"})
        menu = std::move(menu).item(PopupMenuItem::item(kind).with_checked(std::string_view(kind) == "Chart"));
    menu = std::move(menu).separator().item(PopupMenuItem::section("Exchange"));
    for (const char* ex : {"BINANCE", "BYBIT", "OKX"})
        menu = std::move(menu).item(PopupMenuItem::item(ex).with_checked(std::string_view(ex) == "BYBIT"));
    menu = std::move(menu).item(PopupMenuItem::section("Symbol"));
    for (const char* sym : {"BTC/USDT", "ETH/USDT", "SOL/USDT"}) menu = std::move(menu).item(PopupMenuItem::item(sym));
    return menu;
}

struct MenusPage {
    AnyElement render(Window&, Context<MenusPage>& cx) {
        const auto& c = quenril::Theme::global(cx.app()).colors;
        // Styled before it is handed to `context_menu`, which wraps it. The border and the hint
        // mark the area that reacts to the right button.
        auto area = div()
                        .id("chart-area")
                        .size_full()
                        .rounded(px(6))
                        .border_1()
                        .border_color(c.border)
                        .p(px(10))
                        .text_color(c.muted_foreground)
                        .child("Right-click the chart");
        // The button ids are the ones the dropdown views click. The box of 440 px plus two
        // paddings of 20 and a gap of 14 makes 494 of the window's 560 px, leaving 66 px for the
        // button row. The "menus" view right-clicks at a fixed point in this box, so a much taller
        // row above would push the box out from under it.
        return into_any_element(
            page(cx)
                .child(
                    row()
                        .child(
                            quenril::Button("timeframe").label("1h").dropdown_caret().dropdown_menu(Corner::TopLeft, chart_menu))
                        .child(quenril::Button("pane-settings")
                                   .icon(IconName::Settings2)
                                   .group_list_popup(Corner::TopLeft, pane_settings)))
                .child(div().h(px(440)).child(quenril::menu::context_menu(std::move(area), chart_menu))));
    }
};

WindowId open_menus(TestAppContext& cx, Size<Pixels> size) {
    use_theme_of_appearance(cx.app());
    // The bindings are in the keymap before the window opens, so a menu built later can already
    // find the keys of its Undo and Redo rows.
    cx.app().keymap().add_bindings({KeyBinding::make("ctrl-z", Undo{}), KeyBinding::make("ctrl-shift-z", Redo{})});
    return quenril::open_in_root<MenusPage>(cx, size, [](Context<MenusPage>&) { return MenusPage{}; }).first;
}

// Text fields in their states. Their states are made at the first render, which has the window.
struct InputsPage {
    // Positions are fixed: 0 to 5 are the states in the first section, 6 to 9 the four sizes, 10
    // the disabled field and 11 the number input. `render` and `focus_price_selection` index by
    // these numbers, so new fields belong at the end.
    std::vector<Entity<quenril::input::InputState>> fields;

    // `configure` receives a fresh state by value and returns the finished one, which becomes the
    // entity. Each call appends exactly one entry, so the order of the calls decides the indices.
    template <typename F>
    void add(Window& window, Context<InputsPage>& cx, F&& configure) {
        fields.push_back(cx.new_entity<quenril::input::InputState>(
            [&](quenril::input::InputState::Cx& c) { return configure(quenril::input::InputState(window, c)); }));
    }

    AnyElement render(Window& window, Context<InputsPage>& cx) {
        using quenril::ComponentSize;
        using quenril::input::Input;
        using quenril::input::InputState;
        // Runs in the first render alone, since the vector is filled afterwards. Without the check
        // each frame would append twelve more states, while the page went on showing the first
        // twelve.
        if (fields.empty()) {
            add(window, cx, [](InputState s) { return std::move(s).placeholder_text("Search symbol or name"); });
            add(window, cx,
                [](InputState s) { return std::move(s).default_value("BTC/USDT perpetual").placeholder_text("Symbol"); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("64 215.50"); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("correct horse battery").masked_input(true); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("ETH"); });
            add(window, cx, [](InputState s) {
                // Loading is a plain member, not a builder call, so it is set before `s` is moved
                // into the chain.
                s.loading = true;
                return std::move(s).default_value("SOL");
            });
            for (const char* size : {"XSmall", "Small", "Medium", "Large"})
                add(window, cx, [size](InputState s) { return std::move(s).default_value(size); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("Read only"); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("0.25"); });
        }
        auto& f = fields;
        auto column = section(cx, "Fields: placeholder, text, focused with a selection, masked, cleanable, loading");
        column.child(Input(f[0]))
            .child(Input(f[1]))
            .child(Input(f[2]))
            .child(Input(f[3]).mask_toggle(true))
            .child(Input(f[4]).cleanable(true))
            .child(Input(f[5]).cleanable(true));
        auto sizes = section(cx, "Sizes: extra small, small, medium, large; disabled");
        const ComponentSize kinds[] = {ComponentSize::xsmall(), ComponentSize::small(), ComponentSize::medium(),
                                       ComponentSize::large()};
        // The sizes stand in the same order as the states added for them: i = 0 pairs "XSmall" at
        // index 6 with extra small, and i = 3 pairs "Large" at index 9 with large.
        for (int i = 0; i < 4; ++i) sizes.child(Input(f[6 + i]).size(kinds[i]));
        // Being disabled is set on the element, not on the state, which is an ordinary one.
        sizes.child(Input(f[10]).disabled(true));
        sizes.child(div().text_size(px(12)).text_color(quenril::Theme::global(cx).colors.muted_foreground).child("Number input"));
        sizes.child(quenril::input::NumberInput(f[11]));
        return into_any_element(
            page(cx).child(div().w(px(360)).flex().flex_col().gap(px(14)).child(std::move(column)).child(std::move(sizes))));
    }
};

// The third field of the inputs page focused with "215" selected; returns that field.
Entity<quenril::input::InputState> focus_price_selection(TestAppContext& cx, WindowId window) {
    // The fields are made in the first render, so the window must have been drawn once before this
    // index exists. What is copied here is the entity handle, not the text.
    auto field = quenril::view_in_root<InputsPage>(cx, window)->read(cx.app()).fields[2];
    (void)cx.app().update_window(window, [&](Window& w, App& app) {
        field.update(app, [&](quenril::input::InputState& s, quenril::input::InputState::Cx& c) {
            s.focus(w, c);
            // Offsets count from zero and the end is exclusive: in "64 215.50" the "2" stands at 3
            // and the point at 6, so the range covers "215". Changing the field's default value
            // means changing these numbers.
            s.selected_range = {3, 6};
        });
    });
    // Lets the focus and the selection reach a drawn frame. The "input-menu" view reads the
    // field's last drawn bounds right after this returns.
    cx.run_until_parked();
    return field;
}

// A soft-wrapped note and a JSON file in the code editor.
struct MultilinePage {
    // Empty until the first render, because an input state needs the window to be constructed.
    // Both are filled in the same step, so testing `note` answers for `code` too.
    std::optional<Entity<quenril::input::InputState>> note;
    std::optional<Entity<quenril::input::InputState>> code;

    AnyElement render(Window& window, Context<MultilinePage>& cx) {
        using quenril::input::Input;
        using quenril::input::InputState;
        if (!note) {
            note = cx.new_entity<InputState>([&](InputState::Cx& c) {
                return InputState(window, c).multi_line(true).default_value(
                    "Long entries above the range high; scale out a third at each target and move the stop to "
                    "break-even after the first.\n\nInvalidated below the weekly open.");
            });
            code = cx.new_entity<InputState>([&](InputState::Cx& c) {
                return InputState(window, c).code_editor("json").default_value(
                    "{\n  \"layout\": \"scalper\",\n  \"panels\": [\n    {\n      \"kind\": \"chart\",\n"
                    "      \"symbol\": \"BTC/USDT\",\n      \"interval\": 60\n    },\n    {\n"
                    "      \"kind\": \"order_book\",\n      \"depth\": 25,\n      \"grouped\": true\n    }\n  ]\n}");
            });
        }
        // Dereferencing is sound here because the block above has filled both on the first pass.
        // The heights are fixed, so the length of the text does not move the editor, which the
        // view scrolls at fixed window coordinates.
        return into_any_element(
            page(cx)
                .child(section(cx, "Multi-line, soft wrapped").child(div().w(px(420)).child(Input(*note).height(px(118)))))
                .child(section(cx, "Code editor").child(div().w(px(420)).child(Input(*code).height(px(300))))));
    }
};

// A Markdown document in a selectable text view.
struct TextViewPage {
    // Owned by the page, because each render passes the source to the text view again, under the
    // same id "doc".
    std::string text;
    AnyElement render(Window& window, Context<TextViewPage>& cx) {
        return into_any_element(
            page(cx).child(quenril::TextView::markdown("doc", text, window, cx).selectable().scrollable().render(window, cx)));
    }
};

// One document with many kinds of block, from nested lists to a table and a code fence. The
// "textview-markdown" view finds its starting point from the "h-2" heading and expects the first
// paragraph right below it, so keep that pair together.
constexpr const char* kMarkdownSample = R"md(# Session notes
## BTC/USDT breakout plan
Price held the **weekly open** after the _Asian session_ sweep; ~~short bias~~ is off. See the [funding history](https://example.com/funding) and `BTCUSDT-PERP`.

### Checklist
- [x] Mark the range high at 64 215.50
- [ ] Scale out a third at each target
- Plain notes:
  1. Entry on the retest
  2. Stop under the sweep low

> Invalidated below the weekly open. Do not add to a loser.

| Target | Price | Size |
|:-------|------:|:----:|
| T1 | 65 400.00 | 33% |
| T2 | 66 850.00 | 33% |
| Runner | trailing | 34% |

```json
{"symbol": "BTC/USDT", "side": "buy", "qty": 0.25, "reduce_only": false}
```

---
#### Level four heading
Last paragraph after a divider.
)md";

// A single fenced block, so the picture shows code alone. The `md` delimiter of the raw string is
// needed: the text contains `ema(21)` followed by a quote, and that pair of characters would end a
// raw string without a delimiter.
constexpr const char* kJsonSample = R"md(```json
{
  "layout": "scalper",
  "panels": [
    {"kind": "chart", "symbol": "BTC/USDT", "interval": 60, "indicators": ["ema(21)", "vwap"]},
    {"kind": "order_book", "depth": 25, "grouped": true, "tick": 0.5},
    {"kind": "trades", "limit": 200, "highlight_above": 50000.0}
  ],
  "hotkeys": {"buy_market": "ctrl-b", "sell_market": "ctrl-s", "flatten": null}
}
```
)md";

WindowId open_text_view(TestAppContext& cx, Size<Pixels> size, const char* text) {
    // The library's start-up gives the theme of the appearance with its code colours.
    return quenril::open_in_root<TextViewPage>(cx, size, [text](Context<TextViewPage>&) { return TextViewPage{text}; }).first;
}

// The variable exists for its initializer, which registers the views during static initialization.
// An entry gives a name, a window size, a function that opens the window, and a step that brings
// the window into the state to be drawn. The sizes and the coordinates in the steps belong
// together.
const bool quenril_views = quenril::register_views({
    {"textview-markdown",
     {px(720), px(900)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_text_view(cx, size, kMarkdownSample); },
     [](TestAppContext& cx, WindowId window) {
         // A selection from the middle of the first paragraph into the checklist.
         const auto heading = cx.bounds_of(window, "h-2");
         // Starts 120 px into the line and 8 px below the heading, measured from its drawn bounds,
         // so a change of font or spacing above the heading does not matter.
         const Point<Pixels> start{heading.origin.x + px(120), heading.origin.y + heading.size.height + px(8)};
         cx.simulate_mouse_down(window, start);
         // The button is passed with the move to mark it as held, which makes this a drag. The
         // release comes at the same point, so the selection ends there.
         cx.simulate_mouse_move(window, {start.x + px(60), start.y + px(50)}, MouseButton::Left);
         cx.simulate_mouse_up(window, {start.x + px(60), start.y + px(50)});
     }},
    {"textview-json",
     {px(720), px(360)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_text_view(cx, size, kJsonSample); },
     settle},
    {"widgets",
     {px(760), px(1360)},
     [](TestAppContext& cx, Size<Pixels> size) {
         use_theme_of_appearance(cx.app());
         return quenril::open_in_root<WidgetsPage>(cx, size, [](Context<WidgetsPage>&) { return WidgetsPage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         // The focus moves once, onto the first button, and the pending work is run so the ring is
         // drawn. The list is scrolled last, right before the picture, so that its scrollbar is
         // still showing.
         cx.window(window).focus_next();
         cx.run_until_parked();
         cx.simulate_scroll_on(window, "watchlist-demo", ScrollDelta{ScrollDelta::Unit::Pixels, {0.0f, -60.0f}});
     }},
    {"notifications", {px(800), px(420)}, open_notifications, half_close_oldest},
    {"dialog", {px(800), px(480)}, open_delete_confirmation, settle},
    {"menus",
     {px(760), px(560)},
     open_menus,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click(window, {px(60), px(110)}, MouseButton::Right);
         // Counted from the bottom, without the disabled row and the separator, "Open
         // documentation" is first and "Timeframe" second. Two steps up lead there, and right
         // opens its submenu.
         cx.simulate_keystrokes(window, "up up right");
     }},
    {"menus-dropdown",
     {px(760), px(560)},
     open_menus,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click_on(window, "timeframe");
         // Row 4 of `chart_menu` is "Horizontal grid", the checked one, shown here with the
         // pointer on it.
         cx.simulate_mouse_move(window, cx.center_of(window, "content/popup-menu/items/4"));
     }},
    {"menus-group-list",
     {px(760), px(560)},
     open_menus,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click_on(window, "pane-settings");
         // Row 6 of `pane_settings` is the "Exchange" heading, so this click goes to a group's
         // heading and not to a choice.
         cx.simulate_click_on(window, "content/popup-menu/items/6");
     }},
    {"inputs",
     {px(400), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<InputsPage>(cx, size, [](Context<InputsPage>&) { return InputsPage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) { focus_price_selection(cx, window); }},
    {"input-menu",
     {px(400), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<InputsPage>(cx, size, [](Context<InputsPage>&) { return InputsPage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         // The selection right-clicked, the pointer on Copy.
         const auto field = focus_price_selection(cx, window);
         // The bounds are known once the field has been painted, which the helper's final run
         // provides; reading them earlier would dereference an empty optional.
         const auto text = *field.read(cx.app()).last_bounds;
         // Half the height puts the pointer on the line, and 40 px in puts it on the selected
         // digits. That distance depends on the glyph widths, so another font size or value can
         // move the click off the selection.
         cx.simulate_click(window, {text.origin.x + px(40), text.origin.y + text.size.height * 0.5f}, MouseButton::Right);
         // This menu's path has no "content/" in front, unlike the dropdown menus above.
         cx.simulate_mouse_move(window, cx.center_of(window, "popup-menu/items/1"));
     }},
    {"input-multiline",
     {px(460), px(520)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<MultilinePage>(cx, size, [](Context<MultilinePage>&) { return MultilinePage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         auto code = *quenril::view_in_root<MultilinePage>(cx, window)->read(cx.app()).code;
         (void)cx.app().update_window(window, [&](Window& w, App& app) {
             code.update(app, [&](quenril::input::InputState& s, quenril::input::InputState::Cx& c) {
                 s.focus(w, c);
                 // The first three lines take 2, 23 and 14 characters with their line breaks, so
                 // the fourth starts at offset 39 and 40 puts the caret one character into its
                 // indentation.
                 s.move_to(40, quenril::input::Direction::None, c);
             });
         });
         // Finishes the work caused by the focus and the caret move before the wheel turns, so
         // that it cannot interfere with the scrolling afterwards.
         cx.run_until_parked();
         // A turn of the wheel over the code shows its scrollbar.
         cx.simulate_scroll_wheel(window, {px(220), px(400)}, {ScrollDelta::Unit::Lines, {0, -2}});
         cx.run_until_parked();
     }},
});

}  // namespace
