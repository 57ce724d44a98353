// The component library's views for tools/render-view: the base widgets in their states and a
// window's notifications, in the theme of the appearance the tool is given.
#include <array>
#include <string>
#include <utility>

#include "platform/ui/ui.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/checkbox.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/input/number_input.hpp"
#include "quenril/src/label.hpp"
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

// Text fields in their states. Their states are made at the first render, which has the window.
struct InputsPage {
    std::vector<Entity<quenril::input::InputState>> fields;

    template <typename F>
    void add(Window& window, Context<InputsPage>& cx, F&& configure) {
        fields.push_back(cx.new_entity<quenril::input::InputState>(
            [&](quenril::input::InputState::Cx& c) { return configure(quenril::input::InputState(window, c)); }));
    }

    AnyElement render(Window& window, Context<InputsPage>& cx) {
        using quenril::ComponentSize;
        using quenril::input::Input;
        using quenril::input::InputState;
        if (fields.empty()) {
            add(window, cx, [](InputState s) { return std::move(s).placeholder_text("Search symbol or name"); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("BTC/USDT perpetual").placeholder_text("Symbol"); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("64 215.50"); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("correct horse battery").masked_input(true); });
            add(window, cx, [](InputState s) { return std::move(s).default_value("ETH"); });
            add(window, cx, [](InputState s) { s.loading = true; return std::move(s).default_value("SOL"); });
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
        const ComponentSize kinds[] = {ComponentSize::xsmall(), ComponentSize::small(), ComponentSize::medium(), ComponentSize::large()};
        for (int i = 0; i < 4; ++i) sizes.child(Input(f[6 + i]).size(kinds[i]));
        sizes.child(Input(f[10]).disabled(true));
        sizes.child(div().text_size(px(12)).text_color(quenril::Theme::global(cx).colors.muted_foreground).child("Number input"));
        sizes.child(quenril::input::NumberInput(f[11]));
        return into_any_element(page(cx).child(div().w(px(360)).flex().flex_col().gap(px(14)).child(std::move(column)).child(std::move(sizes))));
    }
};

// A soft-wrapped note and a JSON file in the code editor.
struct MultilinePage {
    std::optional<Entity<quenril::input::InputState>> note;
    std::optional<Entity<quenril::input::InputState>> code;

    AnyElement render(Window& window, Context<MultilinePage>& cx) {
        using quenril::input::Input;
        using quenril::input::InputState;
        if (!note) {
            note = cx.new_entity<InputState>([&](InputState::Cx& c) {
                return InputState(window, c)
                    .multi_line(true)
                    .default_value("Long entries above the range high; scale out a third at each target and move the stop to "
                                   "break-even after the first.\n\nInvalidated below the weekly open.");
            });
            code = cx.new_entity<InputState>([&](InputState::Cx& c) {
                return InputState(window, c)
                    .code_editor("json")
                    .default_value("{\n  \"layout\": \"scalper\",\n  \"panels\": [\n    {\n      \"kind\": \"chart\",\n"
                                   "      \"symbol\": \"BTC/USDT\",\n      \"interval\": 60\n    },\n    {\n"
                                   "      \"kind\": \"order_book\",\n      \"depth\": 25,\n      \"grouped\": true\n    }\n  ]\n}");
            });
        }
        return into_any_element(page(cx)
                                    .child(section(cx, "Multi-line, soft wrapped").child(div().w(px(420)).child(Input(*note).height(px(118)))))
                                    .child(section(cx, "Code editor").child(div().w(px(420)).child(Input(*code).height(px(300))))));
    }
};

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
    {"inputs", {px(400), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return cx.open_window<InputsPage>(size, [](Context<InputsPage>&) { return InputsPage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         // The third field focused with "215" selected.
         auto field = cx.window(window).root<InputsPage>()->read(cx.app()).fields[2];
         (void)cx.app().update_window(window, [&](Window& w, App& app) {
             field.update(app, [&](quenril::input::InputState& s, quenril::input::InputState::Cx& c) {
                 s.focus(w, c);
                 s.selected_range = {3, 6};
             });
         });
         cx.run_until_parked();
     }},
    {"input-multiline", {px(460), px(520)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return cx.open_window<MultilinePage>(size, [](Context<MultilinePage>&) { return MultilinePage{}; }).first;
     },
     [](TestAppContext& cx, WindowId window) {
         auto code = *cx.window(window).root<MultilinePage>()->read(cx.app()).code;
         (void)cx.app().update_window(window, [&](Window& w, App& app) {
             code.update(app, [&](quenril::input::InputState& s, quenril::input::InputState::Cx& c) {
                 s.focus(w, c);
                 s.move_to(40, quenril::input::Direction::None, c);
             });
         });
         cx.run_until_parked();
     }},
});

}  // namespace
