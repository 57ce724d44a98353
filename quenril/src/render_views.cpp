// The component library's views for tools/render-view: the base widgets in their states and a
// window's notifications, in the theme of the appearance the tool is given.
#include <array>
#include <string>
#include <utility>

#include "platform/ui/ui.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/checkbox.hpp"
#include "quenril/src/label.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/menu/context_menu.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/menu/group_list_popup.hpp"
#include "quenril/src/notification.hpp"
#include "quenril/src/spinner.hpp"
#include "quenril/src/switch.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "tools/render-view/view_registry.hpp"

namespace {

using namespace platform::ui;
using quenril::ButtonVariant;
using quenril::IconName;

void use_theme_of_appearance(App& app) {
    const bool dark = is_dark(app.window_appearance());
    app.set_global(quenril::Theme::from_colors(dark ? *quenril::ThemeColor::default_dark() : *quenril::ThemeColor::default_light()));
}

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

Div section(App& app, const char* title) {
    const auto& c = quenril::Theme::global(app).colors;
    return std::move(div().flex().flex_col().gap(px(8)).child(
        div().text_size(px(12)).font_weight(600).text_color(c.muted_foreground).child(title)));
}

Div row() { return std::move(div().flex().flex_row().items_center().gap(px(10))); }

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
        std::uint64_t n = 0;
        auto button = [&](ButtonVariant::Kind kind, std::string label) {
            return quenril::Button(ElementId::named_integer("button", ++n)).variant(kind).label(std::move(label));
        };
        auto buttons = section(cx, "Buttons: normal, selected, disabled, loading, with an icon");
        // Tabbed to before the frame is drawn, so it shows the focus ring.
        buttons.child(row().child(button(ButtonVariant::Kind::Primary, "Focused")).child(
            button(ButtonVariant::Kind::Secondary, "Timeframe").dropdown_caret()));
        for (const auto& [kind, name] : variants)
            buttons.child(row()
                              .child(button(kind, name))
                              .child(button(kind, "Selected").selected(true))
                              .child(button(kind, "Disabled").disabled(true))
                              .child(button(kind, "Loading").loading(true))
                              .child(button(kind, "Alert").icon(IconName::Bell)));

        auto toggles = section(cx, "Checkboxes and switches: off, on, disabled off, disabled on");
        // A checkbox label takes only the room the row gives it.
        toggles.child(row()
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
        labels.child(row()
                         .child(quenril::Label("BTC/USDT").secondary("Bitcoin"))
                         .child(quenril::Label("ETH/USDT").highlights(quenril::HighlightsMatch::prefix("eth")))
                         .child(quenril::Label("api-secret").masked(true)));
        labels.child(row()
                         .child(quenril::Spinner::make().size(quenril::ComponentSize::xsmall()))
                         .child(quenril::Spinner::make().size(quenril::ComponentSize::small()))
                         .child(quenril::Spinner::make())
                         .child(quenril::Spinner::make().size(quenril::ComponentSize::large())));

        return into_any_element(page(cx).child(std::move(buttons)).child(std::move(toggles)).child(std::move(labels)));
    }
};

struct NotificationsPage {
    Entity<quenril::NotificationList> list;
    AnyElement render(Window&, Context<NotificationsPage>& cx) {
        return into_any_element(page(cx).child("Chart").child(AnyView(list)));
    }
};

WindowId open_notifications(TestAppContext& cx, Size<Pixels> size) {
    use_theme_of_appearance(cx.app());
    auto [window, view] = cx.open_window<NotificationsPage>(size, [](Context<NotificationsPage>& pcx) {
        return NotificationsPage{pcx.new_entity<quenril::NotificationList>([](auto&) { return quenril::NotificationList{}; })};
    });
    (void)cx.app().update_window(window, [&](Window& w, App& app) {
        view.read(app).list.update(app, [&](quenril::NotificationList& list, Context<quenril::NotificationList>& lcx) {
            list.push(quenril::Notification::make().title("Price alert triggered").message("BTC/USDT above 64 000.00").kind(1), w, lcx);
            list.push(quenril::Notification::make().title("Price alert triggered").message("ETH/USDT crossing down 3 100.00").kind(2), w, lcx);
            list.push(quenril::Notification::make().message("Layout saved"), w, lcx);
        });
    });
    cx.run_until_parked();
    return window;
}

// The oldest notification half way through its closing phase.
void half_close_oldest(TestAppContext& cx, WindowId window) {
    (void)cx.app().update_window(window, [&](Window& w, App& app) {
        auto page = w.root<NotificationsPage>();
        if (!page) return;
        page->read(app).list.read(app).notifications().front().update(
            app, [&](quenril::Notification& n, Context<quenril::Notification>& ncx) { n.dismiss(w, ncx); });
    });
    cx.run_until_parked();
    cx.advance_clock(std::chrono::milliseconds(75));
    cx.run_until_parked();
}

// ---- menus -----------------------------------------------------------------------------------

struct Undo : ActionBase<Undo> {
    static constexpr std::string_view kName = "render_view::Undo";
};
struct Redo : ActionBase<Redo> {
    static constexpr std::string_view kName = "render_view::Redo";
};

quenril::menu::PopupMenu chart_menu(quenril::menu::PopupMenu menu, Window& window, Context<quenril::menu::PopupMenu>& cx) {
    using quenril::menu::PopupMenuItem;
    auto timeframes = std::make_shared<quenril::menu::MenuBuilder>([](quenril::menu::PopupMenu m, Window&, Context<quenril::menu::PopupMenu>&) {
        for (const char* tf : {"1m", "5m", "15m", "1h", "4h", "1d"}) m = std::move(m).item(PopupMenuItem::item(tf).with_checked(std::string_view(tf) == "1h"));
        return m;
    });
    return std::move(menu)
        .item(PopupMenuItem::section("Chart"))
        .item(PopupMenuItem::item("Undo").with_icon(quenril::Icon::from_name(IconName::Undo)).with_action(std::make_unique<Undo>()))
        .item(PopupMenuItem::item("Redo").with_icon(quenril::Icon::from_name(IconName::Redo)).with_action(std::make_unique<Redo>()))
        .separator()
        .item(PopupMenuItem::item("Horizontal grid").with_checked(true))
        .item(PopupMenuItem::item("Snap to candles"))
        .submenu("Timeframe", quenril::Icon::from_name(IconName::Calendar), window, cx, timeframes)
        .separator()
        .item(PopupMenuItem::item("Clear all drawings").with_icon(quenril::Icon::from_name(IconName::Delete)).with_disabled(true))
        .item(PopupMenuItem::item("Open documentation").with_icon(quenril::Icon::from_name(IconName::BookOpen)).as_link());
}

quenril::menu::PopupMenu pane_settings(quenril::menu::PopupMenu menu, Window&, Context<quenril::menu::PopupMenu>&) {
    using quenril::menu::PopupMenuItem;
    menu = std::move(menu).item(PopupMenuItem::section("Module Type"));
    for (const char* kind : {"Chart", "Ticker", "Order Book", "Trades / Tape"})
        menu = std::move(menu).item(PopupMenuItem::item(kind).with_checked(std::string_view(kind) == "Chart"));
    menu = std::move(menu).separator().item(PopupMenuItem::section("Exchange"));
    for (const char* ex : {"BINANCE", "BYBIT", "OKX"}) menu = std::move(menu).item(PopupMenuItem::item(ex).with_checked(std::string_view(ex) == "BYBIT"));
    menu = std::move(menu).item(PopupMenuItem::section("Symbol"));
    for (const char* sym : {"BTC/USDT", "ETH/USDT", "SOL/USDT"}) menu = std::move(menu).item(PopupMenuItem::item(sym));
    return menu;
}

struct MenusPage {
    AnyElement render(Window&, Context<MenusPage>& cx) {
        const auto& c = quenril::Theme::global(cx.app()).colors;
        auto area = div().id("chart-area").size_full().rounded(px(6)).border_1().border_color(c.border).p(px(10)).text_color(c.muted_foreground).child("Right-click the chart");
        return into_any_element(page(cx)
                                    .child(row()
                                               .child(quenril::menu::dropdown_menu(quenril::Button("timeframe").label("1h").dropdown_caret(),
                                                                                   Corner::TopLeft, chart_menu))
                                               .child(quenril::menu::group_list_popup(quenril::Button("pane-settings").icon(IconName::Settings2),
                                                                                      Corner::TopLeft, pane_settings)))
                                    .child(div().h(px(440)).child(quenril::menu::context_menu(std::move(area), chart_menu))));
    }
};

WindowId open_menus(TestAppContext& cx, Size<Pixels> size) {
    quenril::init_component_library(cx.app());
    use_theme_of_appearance(cx.app());
    cx.app().keymap().add_bindings({KeyBinding::make("ctrl-z", Undo{}), KeyBinding::make("ctrl-shift-z", Redo{})});
    return cx.open_window<MenusPage>(size, [](Context<MenusPage>&) { return MenusPage{}; }).first;
}

const bool registered = render_view::register_views({
    {"widgets", {px(760), px(620)},
     [](TestAppContext& cx, Size<Pixels> size) {
         use_theme_of_appearance(cx.app());
         return cx.open_window<WidgetsPage>(size, [](Context<WidgetsPage>&) { return WidgetsPage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         cx.window(window).focus_next();
         cx.run_until_parked();
     }},
    {"notifications", {px(800), px(420)}, open_notifications, half_close_oldest},
    {"menus", {px(760), px(560)}, open_menus,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click(window, {px(60), px(110)}, MouseButton::Right);
         cx.simulate_keystrokes(window, "up up right");
     }},
    {"menus-dropdown", {px(760), px(560)}, open_menus,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click_on(window, "timeframe");
         cx.simulate_mouse_move(window, cx.center_of(window, "content/popup-menu/items/4"));
     }},
    {"menus-group-list", {px(760), px(560)}, open_menus,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click_on(window, "pane-settings");
         cx.simulate_click_on(window, "content/popup-menu/items/6");
     }},
});

}  // namespace
