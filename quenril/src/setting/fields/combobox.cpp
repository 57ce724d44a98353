/*
 * Renders a text setting as a button whose popover holds a search box and a filtered list. Each
 * render reads the current value, fetches the window-kept search input and builds a content
 * callback; that callback lowers the search text and lets option_rows build the matching rows. A
 * pressed row runs the Choose function it was given, which stores the value through the field's
 * setter and then dismisses the popover. The choice is not kept here, so the button's label comes
 * from the getter again on the next render.
 */
#include "quenril/src/setting/fields/combobox.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/setting/option_menu.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/popover.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/setting/fields/dropdown.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

using Choose = std::function<void(const std::string&, pui::Window&, pui::App&)>;

// Expects `query` already lower-cased, since option_matches_query lowers only the option's side.
// Options that share the current value are all marked as selected.
pui::AnyElement option_rows(const std::vector<ComboboxOption>& options, const std::string& current, const std::string& query,
                            const Choose& choose, pui::App& app) {
    const auto& c = Theme::global(app).colors;
    auto column = pui::div().id("rows").flex().flex_col().w_full().p(px(4)).gap(px(2));
    bool any = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const ComboboxOption& option = options[i];
        if (!option_matches_query(query, option)) continue;
        any = true;
        const bool selected = option.value == current;
        // The id is the index in the full list, not among the matches: when the query leaves only
        // the third option, its row still has id 2.
        auto row =
            pui::div()
                .id(i)
                .flex()
                .flex_row()
                .w_full()
                .p_y(px(6))
                .p_x(px(8))
                .rounded(rems(0.25f))
                .items_center()
                .justify_between()
                .cursor_pointer()
                .hover(pui::StyleRefinement{}.bg(c.accent))
                .on_mouse_down(pui::MouseButton::Left, [choose, value = option.value](const pui::MouseDownEvent&, pui::Window& w,
                                                                                      pui::App& a) { choose(value, w, a); })
                .child(pui::div()
                           .text_size(rems(0.875f))
                           .text_color(selected ? c.foreground : c.muted_foreground)
                           .child(pui::text(option.label)));
        if (selected) row.bg(c.muted).child(Icon::from_name(IconName::Check).with_text_color(c.primary).w(px(14)).h(px(14)));
        column.child(std::move(row));
    }
    // Covers an empty option list as well as a query without matches.
    if (!any)
        column.child(pui::div()
                         .id("empty")
                         .p_y(px(6))
                         .p_x(px(8))
                         .text_size(rems(0.875f))
                         .text_color(c.muted_foreground)
                         .child(pui::text("No options found")));
    return pui::into_any_element(std::move(column));
}

}  // namespace

template <typename T>
pui::AnyElement ComboboxField<T>::render(const AnySettingField& any, const SettingRenderOptions& render_options,
                                         pui::Window& window, pui::App& app) const {
    const auto& field = downcast_setting_field<T>(any);
    // The getter returns a temporary and text_of only views it, so the text is copied into a
    // string within the same statement.
    std::string current(setting_detail::text_of((*field.value)(app)));
    auto search = window.use_keyed_entity<input::InputState>(
        pui::ElementId(setting_field_key("combobox-search", render_options)), app,
        [&](input::InputState::Cx& icx) { return input::InputState(window, icx).placeholder_text("Search..."); });

    auto trigger = setting_trigger("btn", setting_option_label(current, options), render_options.size);
    trigger.refine_style(field.style());

    // Captures by value: render_text_field calls render on a temporary field object, so a captured
    // `this` or a reference to a local would dangle once render returns.
    auto content = [options = options, set_value = field.set_value, current = std::move(current), search](
                       popover::PopoverState&, pui::Window&, pui::Context<popover::PopoverState>& cx) {
        const auto& c = Theme::global(cx.app()).colors;
        // The row handlers get only a weak handle to the popover, so they do not keep its state
        // alive; the update's result is ignored because the popover may be gone by then.
        Choose choose = [set_value, state = cx.weak_entity()](const std::string& value, pui::Window& w, pui::App& a) {
            (*set_value)(setting_detail::text_value<T>(value), a);
            (void)state.update(a, [&](popover::PopoverState& s, pui::Context<popover::PopoverState>& pcx) { s.dismiss(w, pcx); });
        };
        // Read when the content is built, not captured at render, so the list follows the typing.
        // Spaces count: "a " does not match "ab".
        const std::string query = platform::text::to_lower(search.read(cx.app()).value());
        auto list = pui::div().w_full().max_h(px(280)).child(
            Scrollable(pui::div().child(option_rows(options, current, query, choose, cx.app())), ScrollAxes::Vertical));
        return pui::into_any_element(pui::div()
                                         .flex()
                                         .flex_col()
                                         .w(px(320))
                                         .max_w(pui::relative(1.0f))
                                         .bg(c.background)
                                         .border_1()
                                         .border_color(c.border)
                                         .rounded(rems(0.375f))
                                         .shadow(shadow_lg())
                                         .child(pui::div().p(px(6)).border_b(px(1)).border_color(c.border).child(
                                             input::Input(search).size(ComponentSize::small()).w_full()))
                                         .child(std::move(list)));
    };
    return popover::Popover(pui::ElementId(setting_field_key("combobox-field", render_options)))
        .trigger(std::move(trigger))
        .appearance(false)
        .track_focus(search.read(app).focus_handle_ref())
        .content(std::move(content))
        .render(window, app);
}

// The template's body is visible only in this source, so each text type that render_text_field
// uses needs its instantiation here.
template struct ComboboxField<std::string>;
template struct ComboboxField<SharedText>;

}  // namespace quenril
