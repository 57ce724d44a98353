/*
 * Builds a modal dialog for one frame and routes each way of leaving it through a few static
 * functions. The setters fill a Dialog value, which render consumes, moving the title and children
 * into the tree. The callbacks hold copies of the shared handlers, so they keep working after the
 * Dialog is gone. ok and cancel ask their handler first, then run on_close, then have Root close
 * the dialog through close_top_most. Stacking depends on layer_index_, which shifts the box down
 * and decides which dialog answers clicks on the overlay.
 */
#include "quenril/src/dialog.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/ui/animation.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

constexpr float kDefaultPadding = 24.0f;
constexpr float kMaxGap = 16.0f;
constexpr float kLayerStep = 16.0f;
constexpr float kDialogSlide = 30.0f;
constexpr auto kAnimation = std::chrono::milliseconds(250);

void close_top_most(pui::Window& window, pui::App& app) {
    Root::update_in_window(window, app,
                           [](Root& root, pui::Window& window, pui::Context<Root>& cx) { root.close_dialog(window, cx); });
}

}  // namespace

// A cubic Bezier with control values 0.72 and 1, evaluated with p itself as the curve's parameter.
// It rises fast and then settles: 0 gives 0, 0.5 gives 0.77 and 1 gives 1.
float dialog_easing(float p) {
    const float q = 1.0f - p;
    return 3.0f * 0.72f * q * q * p + 3.0f * q * p * p + p * p * p;
}

// on_cancel and on_close get defaults because ok and cancel call them without a null test. on_ok
// stays null, and that matters: ok then closes without asking, and the Confirm action takes
// another branch.
Dialog::Dialog() {
    handlers_.on_cancel = std::make_shared<const Handler>([](const pui::ClickEvent&, pui::Window&, pui::App&) { return true; });
    handlers_.on_close = std::make_shared<const CloseHandler>([](const pui::ClickEvent&, pui::Window&, pui::App&) {});
}

Dialog Dialog::width(pui::Pixels width) && {
    width_ = width;
    return std::move(*this);
}
Dialog Dialog::max_width(pui::Pixels width) && {
    max_width_ = width;
    return std::move(*this);
}
Dialog Dialog::top_offset(pui::Pixels offset) && {
    top_offset_ = offset;
    return std::move(*this);
}
Dialog Dialog::show_close_button(bool on) && {
    show_close_button_ = on;
    return std::move(*this);
}
Dialog Dialog::overlay(bool on) && {
    overlay_ = on;
    return std::move(*this);
}
Dialog Dialog::close_on_overlay_click(bool on) && {
    close_on_overlay_click_ = on;
    return std::move(*this);
}
Dialog Dialog::handle_keys(bool on) && {
    handle_keys_ = on;
    return std::move(*this);
}
Dialog Dialog::footer(Footer footer) && {
    footer_ = std::move(footer);
    return std::move(*this);
}
Dialog Dialog::on_ok(Handler handler) && {
    // Shared and const, so the buttons, key actions and overlay closures can each hold the same
    // callable without copying it.
    handlers_.on_ok = std::make_shared<const Handler>(std::move(handler));
    return std::move(*this);
}
Dialog Dialog::on_cancel(Handler handler) && {
    handlers_.on_cancel = std::make_shared<const Handler>(std::move(handler));
    return std::move(*this);
}
Dialog Dialog::on_close(CloseHandler handler) && {
    handlers_.on_close = std::make_shared<const CloseHandler>(std::move(handler));
    return std::move(*this);
}
Dialog Dialog::buttons(DialogButtons buttons) && {
    buttons_ = std::move(buttons);
    return std::move(*this);
}
// A preset made of ordinary settings: a footer with cancel before ok, no close button and no
// closing by overlay click. Setters called after it can still replace each of these, and the key
// setting is left as it was.
Dialog Dialog::confirm() && {
    footer_ = [](const ButtonBuilder& ok, const ButtonBuilder& cancel, pui::Window& window, pui::App& app) {
        std::vector<pui::AnyElement> buttons;
        buttons.push_back(pui::into_any_element(cancel(window, app)));
        buttons.push_back(pui::into_any_element(ok(window, app)));
        return buttons;
    };
    close_on_overlay_click_ = false;
    show_close_button_ = false;
    return std::move(*this);
}
Dialog Dialog::focus_handle(pui::FocusHandle handle) && {
    focus_handle_ = std::move(handle);
    return std::move(*this);
}
Dialog Dialog::layer_index(std::size_t index) && {
    layer_index_ = index;
    return std::move(*this);
}
Dialog Dialog::paints_overlay(bool on) && {
    paints_overlay_ = on;
    return std::move(*this);
}

// An on_ok that returns false keeps the dialog open, and on_close does not run then.
void Dialog::ok(const Handlers& h, pui::Window& window, pui::App& app) {
    if (h.on_ok && !(*h.on_ok)(pui::ClickEvent{}, window, app)) return;
    (*h.on_close)(pui::ClickEvent{}, window, app);
    close_top_most(window, app);
}

// on_cancel is called in every case, but its false answer keeps the dialog open only with
// obey_cancel. The footer's cancel button passes true; the close button, the Cancel action and an
// overlay click pass false and close whatever it answers.
void Dialog::cancel(const Handlers& h, bool obey_cancel, pui::Window& window, pui::App& app) {
    if (!(*h.on_cancel)(pui::ClickEvent{}, window, app) && obey_cancel) return;
    (*h.on_close)(pui::ClickEvent{}, window, app);
    close_top_most(window, app);
}

pui::AnyElement Dialog::render(pui::Window& window, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const auto& c = theme.colors;
    const pui::Size<pui::Pixels> viewport = window.viewport_size();

    // The caller's paddings, or 24 px, set the sections' insets.
    const pui::Pixels text_size = window.text_style().font_size_px(window.rem_size());
    auto padding = [&](const std::optional<pui::Length>& side) {
        return side ? side->to_pixels(text_size, window.rem_size()) : px(kDefaultPadding);
    };
    // Resolved to pixels here because the sections and the close button apply these insets
    // themselves.
    const pui::Pixels pt = padding(style_.padding_top), pr = padding(style_.padding_right), pb = padding(style_.padding_bottom),
                      pl = padding(style_.padding_left);
    // The default padding of 24 gives a gap of 16; a top padding of 10 gives 10.
    const pui::Pixels gap = std::min(pt, px(kMaxGap));

    // Each layer starts 16 px lower, so the dialogs beneath stay visible: in a viewport 800 px
    // high, layer 2 starts at 80 + 32 = 112.
    const float y = top_offset_.value_or(viewport.height / 10.0f).value + static_cast<float>(layer_index_) * kLayerStep;
    // Centres by width_, so a smaller max_width_ narrows the box without moving its left edge.
    const float x = viewport.width.value / 2.0f - width_.value / 2.0f;

    const Handlers handlers = handlers_;
    // Builders rather than finished buttons, so a footer can leave one out, reorder them or
    // restyle what it gets. Unset texts are translated when the button is built.
    const ButtonBuilder ok_button = [handlers, text = buttons_.ok_text, variant = buttons_.ok_variant](pui::Window&, pui::App&) {
        return Button("ok")
            .label(text.value_or(translate("Dialog.ok")))
            .variant(variant)
            .on_click([handlers](const pui::ClickEvent&, pui::Window& window, pui::App& app) { ok(handlers, window, app); });
    };
    const ButtonBuilder cancel_button = [handlers, text = buttons_.cancel_text, variant = buttons_.cancel_variant](pui::Window&,
                                                                                                                   pui::App&) {
        return Button("cancel")
            .label(text.value_or(translate("Dialog.cancel")))
            .variant(variant)
            .on_click(
                [handlers](const pui::ClickEvent&, pui::Window& window, pui::App& app) { cancel(handlers, true, window, app); });
    };

    // The order of calls matters. The caller's style comes after the default colours, paddings and
    // gap, so it can replace them, but before the zero side paddings, the position and the width,
    // which it cannot. The side insets go on the title, contents and footer instead, so the scroll
    // area reaches the box's edges.
    auto box = pui::div()
                   .id(pui::ElementId(static_cast<std::uint64_t>(layer_index_)))
                   .flex()
                   .flex_col()
                   .bg(c.background)
                   .border_1()
                   .border_color(c.border)
                   .rounded(px(theme.radius_lg))
                   .min_h(rems(6))
                   .pt(pt)
                   .pb(pb)
                   .gap(gap)
                   .refine_style(style_)
                   .pl(px(0))
                   .pr(px(0))
                   .key_context("Dialog")
                   .track_focus(focus_handle_)
                   .relative()
                   .left(px(x))
                   .w(width_)
                   .occlude();
    if (max_width_) box.max_w(*max_width_);
    if (handle_keys_) {
        box.on_action<ui::Cancel>(
            [handlers](const ui::Cancel&, pui::Window& window, pui::App& app) { cancel(handlers, false, window, app); });
        box.on_action<ui::Confirm>(
            [handlers, has_footer = footer_.has_value()](const ui::Confirm&, pui::Window& window, pui::App& app) {
                // With on_ok set, the key takes the same path as the OK button. Without it the key
                // closes a dialog that has a footer and does nothing in one that has none.
                if (handlers.on_ok) ok(handlers, window, app);
                else if (has_footer) close_top_most(window, app);
            });
    }
    if (title_) box.child(pui::div().pl(pl).pr(pr).line_height(pui::relative(1)).font_weight(600).child(std::move(*title_)));
    // The button sits 10 px closer to the corner than the contents, but never nearer than 8 px: a
    // padding of 24 gives 14, one of 12 gives 8.
    if (show_close_button_)
        box.child(Button("close")
                      .variant(ButtonVariant::Kind::Ghost)
                      .size(ComponentSize::small())
                      .icon(IconName::Close)
                      .on_click([handlers](const pui::ClickEvent&, pui::Window& window, pui::App& app) {
                          cancel(handlers, false, window, app);
                      })
                      .absolute()
                      .top(std::max(pt - px(10), px(8)))
                      .right(std::max(pr - px(10), px(8))));
    // Takes the height left by the title and footer and scrolls inside it, so those two stay in
    // place when the contents are long.
    box.child(pui::div().flex_1().w_full().overflow_hidden().child(
        Scrollable(std::move(pui::div().id("contents").flex().flex_col().pl(pl).pr(pr).children(std::move(children_))),
                   ScrollAxes::Vertical)));
    // The footer callback runs on each render, after the builders exist, and its elements are laid
    // out from the right in the order returned.
    if (footer_)
        box.child(pui::div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_end()
                      .gap(rems(0.5))
                      .pl(pl)
                      .pr(pr)
                      .line_height(pui::relative(1))
                      .children((*footer_)(ok_button, cancel_button, window, app)));

    auto overlay = pui::div().id("dialog").w(viewport.width).h(viewport.height);
    // Separate from overlay_, which governs the clicks: a layer can react to clicks without
    // painting the backdrop.
    if (paints_overlay_) overlay.occlude().bg(c.overlay);
    // The last of the open dialogs: with two open, layer 1 passes because 1 + 1 = 2. Lower layers
    // get no overlay handler, so one click cannot close several.
    const bool top_most = layer_index_ + 1 == Root::read(window, app).active_dialogs().size();
    if (overlay_ && top_most)
        overlay.on_any_mouse_down(
            [handlers, closes = close_on_overlay_click_](const pui::MouseDownEvent& e, pui::Window& window, pui::App& app) {
                // Stops each mouse button, though only the left one may close the dialog.
                app.stop_propagation();
                if (e.button == pui::MouseButton::Left && closes) cancel(handlers, false, window, app);
            });

    const pui::Animation animation = pui::Animation(kAnimation).with_easing(&dialog_easing);
    // The box travels from y to y + 30 and rests there, so a start at 80 ends at 110. Its shadow
    // grows with the same eased value.
    auto sliding = std::move(box).with_animation("slide-down", animation, [y](pui::Div box, float e) {
        return std::move(box).top(px(y + kDialogSlide * e)).shadow(shadow_xl(e));
    });
    // The box is a child of the overlay, so this opacity fades both in together.
    auto fading =
        std::move(overlay).child(std::move(sliding)).with_animation("fade-in", animation, [](pui::Div overlay, float e) {
            return std::move(overlay).opacity(e);
        });
    return pui::into_any_element(pui::anchored().position({px(0), px(0)}).child(std::move(fading)));
}

}  // namespace quenril
