// The settings component's sample for tools/render-view: three pages of a trading terminal's
// settings, every field kind on the first, the time zone's combobox open.
#include <memory>
#include <string>

#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/setting/settings.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"

namespace {

using namespace platform::ui;
using namespace quenril;

// The values behind the sample's fields. Confirm orders starts at false against a default of true
// and Max FPS at 90 against 60, while Sounds equals its default, so the first page shows both
// changed and unchanged settings.
struct SampleValues {
    bool sounds = true;
    bool confirm_orders = false;
    double max_fps = 90;
    std::string display_name = "Desk 3";
    // Holds the option's value and not its label: "dark" stands for the row shown as "Dark". The
    // zone below likewise has to equal one of the combobox's values to be the current choice.
    std::string theme = "dark";
    std::string zone = "Europe/Rome";
    bool news = true;
    double refresh = 15;
};

// The view that owns the values. Its fields read and write them through closures, so a change made
// in the window lands in `values` and shows on the next render.
struct SettingFieldsSample {
    SampleValues values;

    // Ties one member of SampleValues to a setting. The member pointer fixes T, so a `double`
    // member makes a SettingField<double>, and one function serves the switches, numbers and texts
    // alike.
    template <typename T>
    SettingField<T> field(SettingFieldType type, T SampleValues::*member, Context<SettingFieldsSample>& cx) {
        // A weak handle, so that the closures kept by the fields do not hold the sample alive
        // through a reference to itself.
        auto self = cx.weak_entity();
        // The getter returns a copy, as a lambda's deduced return type drops the reference; the
        // caller keeps nothing that points into the sample.
        return SettingField<T>(
            std::move(type), [self, member](App& app) { return self.upgrade()->read(app).values.*member; },
            [self, member](T value, App& app) {
                (void)self.update(app, [&](SettingFieldsSample& s, Context<SettingFieldsSample>& c) {
                    s.values.*member = std::move(value);
                    // Marks the view as changed so that it is drawn again and the getters are read
                    // with the new value. Without it the window could go on showing the old one.
                    c.notify();
                });
            });
    }

    // Builds the whole tree of pages anew on each render. What must last is kept elsewhere: the
    // values in this view, and the text inputs and list positions in the window under keys made of
    // the page, group and item positions.
    AnyElement render(Window&, Context<SettingFieldsSample>& cx) {
        const auto& theme = Theme::global(cx);
        // The order of groups and items counts here, as it decides both the state keys and the
        // element paths. Display name, for example, is item 1 of group 1 on page 0, so its input
        // is kept under "string-state-0-1-1".
        auto general =
            SettingPage("General")
                .description("How the terminal looks and behaves on this computer.")
                .default_open(true)
                .group(SettingGroup()
                           .title("Interface")
                           .description("Applied to every window at once.")
                           .item(SettingItem("Sounds",
                                             field(SettingFieldType::of(SettingFieldKind::Switch), &SampleValues::sounds, cx)
                                                 .with_default(true))
                                     .description("Play a sound when an order fills or an alert fires."))
                           .item(SettingItem("Confirm orders", field(SettingFieldType::of(SettingFieldKind::Checkbox),
                                                                     &SampleValues::confirm_orders, cx)
                                                                   .with_default(true)))
                           .item(SettingItem("Theme", field(SettingFieldType::dropdown({{"dark", "Dark"}, {"light", "Light"}}),
                                                            &SampleValues::theme, cx))))
                .group(SettingGroup()
                           .title("Performance")
                           .item(SettingItem("Max FPS",
                                             field(SettingFieldType::number_input({30, 120, 10}), &SampleValues::max_fps, cx)
                                                 .with_default(60.0))
                                     .rich_description("Frames drawn per second while charts move; **60** suits most screens."))
                           .item(SettingItem("Display name", field(SettingFieldType::of(SettingFieldKind::Input),
                                                                   &SampleValues::display_name, cx))
                                     .layout(SettingItem::Layout::Vertical)))
                .group(SettingGroup()
                           .title("Region")
                           .item(SettingItem("Default timezone",
                                             field(SettingFieldType::combobox({{"UTC", "UTC"},
                                                                               {"Europe/London", "Europe/London"},
                                                                               {"Europe/Rome", "Europe/Rome"},
                                                                               {"America/New_York", "America/New_York"},
                                                                               {"Asia/Tokyo", "Asia/Tokyo"}}),
                                                   &SampleValues::zone, cx)))
                           .item(SettingItem::element([](const SettingRenderOptions&, Window&, App& app) {
                               // The lambda captures nothing and looks the theme up through `app`,
                               // because it runs when the item is drawn and not while this tree is
                               // being put together.
                               return into_any_element(div()
                                                           .text_size(rems(0.875f))
                                                           .text_color(Theme::global(app).colors.muted_foreground)
                                                           .child(text("Times on charts follow the exchange's clock.")));
                           })));
        // Refresh is item 1 of group 0 on page 1, which gives it the key "number-state-1-0-1",
        // apart from the Max FPS field on the first page.
        auto feeds = SettingPage("Feeds").group(
            SettingGroup()
                .title("News")
                .item(SettingItem("Show news", field(SettingFieldType::of(SettingFieldKind::Switch), &SampleValues::news, cx)))
                .item(SettingItem("Refresh every (s)",
                                  field(SettingFieldType::number_input({5, 300, 5}), &SampleValues::refresh, cx))));
        // Holds only an element item, which has no field and so nothing to reset; with
        // resettable(false) the header does not even look.
        auto about = SettingPage("About").resettable(false).group(SettingGroup().title("Version").item(SettingItem::element(
            [](const SettingRenderOptions&, Window&, App&) { return into_any_element(text("Orvane 1.4.2")); })));
        // The colours, the font and the text size set on this outer box are inherited by the texts
        // inside that set none of their own.
        return into_any_element(
            div()
                .size_full()
                .bg(theme.colors.background)
                .text_color(theme.colors.foreground)
                .font_family(theme.font_family)
                .text_size(px(14))
                .child(Settings("settings").page(std::move(general)).page(std::move(feeds)).page(std::move(about))));
    }
};

// The variable exists for its initializer: the registration runs during static initialization,
// with no call from elsewhere. The entry gives a name, a window size, a function that opens the
// window and one that brings it into the state to be drawn.
const bool quenril_setting_views = quenril::register_views({
    {"settings-component",
     {px(980), px(860)},
     [](TestAppContext& cx, Size<Pixels> size) {
         WindowOptions options;
         options.bounds = Bounds<Pixels>{{}, size};
         return *cx.app().open_window(options, [](Window& window, App& app) {
             // The local handle ends with this callback, so the view passed into Root is what
             // keeps the sample alive for the fields' weak handles.
             auto view = app.new_entity<SettingFieldsSample>([](Context<SettingFieldsSample>&) { return SettingFieldsSample{}; });
             return AnyView(Root::make(AnyView(view), window, app));
         });
     },
     [](TestAppContext& cx, WindowId window) {
         // Lets the first frame finish, since the click below looks up an element that exists only
         // once the page's list has been laid out.
         cx.run_until_parked();
         // Region is the third group, index 2, and the time zone its first item, so this path
         // leads to the combobox's cell. Adding a group before Region or an item before the time
         // zone changes the path.
         cx.simulate_click_on(window, "group-2/item-0/field");
         // Lets the click take effect, so that the combobox is open when the view is drawn.
         cx.run_until_parked();
     }},
});

}  // namespace
