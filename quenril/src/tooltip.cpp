/*
 * Builds a tooltip's card from its text and, if it carries an action, the matching keystroke. The
 * builder methods consume the tooltip and hand it on by move, ending in a view entity whose render
 * draws the card. The key binding is looked up at each render, so no keystroke is stored in the
 * tooltip.
 */
#include "quenril/src/tooltip.hpp"

#include <utility>

#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/kbd.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

Tooltip Tooltip::with_action(std::shared_ptr<const pui::Action> action, std::optional<std::string> context) && {
    action_ = std::move(action);
    context_ = std::move(context);
    return std::move(*this);
}

pui::AnyView Tooltip::into_view(pui::App& app) && {
    // The entity takes over this object's contents by move, so the tooltip must not be used
    // afterwards.
    return pui::AnyView(app.new_entity<Tooltip>([this](pui::Context<Tooltip>&) { return std::move(*this); }));
}

pui::AnyElement Tooltip::render(pui::Window& window, pui::Context<Tooltip>& cx) {
    const auto& c = Theme::global(cx).colors;
    auto card = pui::div()
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .m(rems(0.75f))
                    .bg(c.popover)
                    .text_color(c.popover_foreground)
                    .border_1()
                    .border_color(c.border)
                    .shadow({{pui::Hsla{0, 0, 0, 0.1f}, {px(0), px(4)}, px(6), px(-1)},
                             {pui::Hsla{0, 0, 0, 0.1f}, {px(0), px(2)}, px(4), px(-2)}})
                    .rounded(px(6))
                    .p_y(rems(0.125f))
                    .p_x(rems(0.5f))
                    .text_size(rems(0.875f))
                    .gap(rems(0.75f))
                    .child(text_);
    if (action_) {
        // Views context_ without copying it; an unset context reaches the lookup as no context,
        // not as an empty string.
        std::optional<std::string_view> context;
        if (context_) context = *context_;
        // Without a bound key the card shows the text alone.
        if (auto kbd = Kbd::for_action(*action_, context, window)) {
            card.child(pui::div().text_size(rems(0.75f)).text_color(c.muted_foreground).child(Kbd::format(kbd->keystroke)));
        }
    }
    // Drawn over the window, outside the root's tree: the root's font is set again.
    return pui::into_any_element(pui::div().font_family(Theme::global(cx).font_family).child(std::move(card)));
}

}  // namespace quenril
