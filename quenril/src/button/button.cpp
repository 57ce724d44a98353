/*
 * Turns a button's settings into one frame's element. The setters move a value into the widget and
 * pass the widget on; render() then consumes it, asking the variant for colours, laying the
 * caller's styles over them and wiring the handlers. Those handlers hold their own copies or moved
 * values, since they run after the widget may be gone. content() builds the inner row and moves
 * the icon, label and children out, so what depends on them has to be read before it runs.
 */
#include "quenril/src/button/button.hpp"

#include <memory>
#include <utility>

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/spinner.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/tooltip.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;
using SizeKind = ComponentSize::Kind;

// Small, Medium and Large follow the theme: a theme radius of 6 gives 3, 6 and 12. Pixels ignores
// the theme and returns its own number.
float ButtonRounded::radius(float theme_radius) const {
    switch (kind) {
        case Kind::None: return 0.0f;
        case Kind::Small: return theme_radius * 0.5f;
        case Kind::Medium: return theme_radius;
        case Kind::Large: return theme_radius * 2.0f;
        case Kind::Pixels: return pixels;
    }
    // Reached only when `kind` holds a value outside the enumerators.
    return theme_radius;
}

// Repeating a setter replaces the earlier value, except for `child`, which appends, so children
// are drawn in call order.
QUENRIL_BUILDER_SETTER(Button, icon, Icon, icon_ = std::move(value))
QUENRIL_BUILDER_SETTER(Button, label, std::string, label_ = std::move(value))
QUENRIL_BUILDER_SETTER(Button, tooltip, std::string, tooltip_ = TooltipSpec{std::move(value), nullptr, std::nullopt})
QUENRIL_BUILDER_SETTER(Button, loading_icon, Icon, loading_icon_ = std::move(value))
QUENRIL_BUILDER_SETTER(Button, child, pui::AnyElement, children_.push_back(std::move(value)))
QUENRIL_BUILDER_SETTER(Button, rounded, ButtonRounded, rounded_ = value)
QUENRIL_BUILDER_SETTER(Button, size, ComponentSize, size_ = value)
QUENRIL_BUILDER_SETTER(Button, on_click, ClickHandler, on_click_ = std::move(value))
QUENRIL_BUILDER_SETTER(Button, on_hover, HoverHandler, on_hover_ = std::move(value))
QUENRIL_BUILDER_SETTER(Button, tab_index, int, tab_index_ = value)
QUENRIL_BUILDER_SETTER(Button, tab_stop, bool, tab_stop_ = value)
QUENRIL_BUILDER_SETTER(Button, border_corners, pui::Corners<bool>, border_corners_ = value)
QUENRIL_BUILDER_SETTER(Button, border_edges, pui::Edges<bool>, border_edges_ = value)
QUENRIL_BUILDER_SETTER(Button, variant, ButtonVariant, variant_ = value)
QUENRIL_BUILDER_SETTER(Button, disabled, bool, disabled_ = value)
QUENRIL_BUILDER_SETTER(Button, selected, bool, selected_ = value)
QUENRIL_BUILDER_SETTER(Button, outline, bool, outline_ = value)
QUENRIL_BUILDER_SETTER(Button, dropdown_caret, bool, dropdown_caret_ = value)
QUENRIL_BUILDER_SETTER(Button, cut_label, bool, cut_label_ = value)
QUENRIL_BUILDER_SETTER(Button, compact, bool, compact_ = value)
QUENRIL_BUILDER_SETTER(Button, loading, bool, loading_ = value)
QUENRIL_BUILDER_SETTER(Button, selected_look, pui::StyleRefinement,
                       selected_look_ = std::make_unique<pui::StyleRefinement>(std::move(value)))

Button&& Button::tooltip(std::string text, std::shared_ptr<const pui::Action> action, std::optional<std::string> context) && {
    // Replaces a tooltip set earlier, text-only or not. A null action is accepted: the tooltip is
    // then built from the text alone.
    tooltip_ = TooltipSpec{std::move(text), std::move(action), std::move(context)};
    return std::move(*this);
}

namespace {

// Background, border and text of one look, as a refinement (for the hover and pressed styles).
// Named and returned as it is, it is built in place of the argument it is passed as.
pui::StyleRefinement look(const ButtonVariantStyle& s) {
    pui::StyleRefinement r;
    r.bg(s.bg).border_color(s.border).text_color(s.fg);
    return r;
}

// Height and horizontal padding by size; icon-only buttons are square.
void apply_size(pui::Div& base, ComponentSize size, bool icon_only, bool compact) {
    // The square needs no padding, so `compact` has no effect on an icon-only button.
    if (icon_only) {
        base.size(icon_button_side(size));
        return;
    }
    switch (size.kind) {
        // A size of 40 pixels gives 8 pixels of padding on each side. No height is set here, and
        // `compact` is not consulted.
        case SizeKind::Pixels: base.p_x(px(size.pixels * 0.2f)); break;
        case SizeKind::XSmall: base.h(rems(1.5f)).p_x(rems(0.25f)); break;
        case SizeKind::Small: base.h(rems(2.0f)).p_x(rems(compact ? 0.375f : 0.75f)); break;
        default: base.h(rems(2.0f)).p_x(rems(compact ? 0.5f : 1.0f));
    }
}

}  // namespace

pui::Length icon_button_side(ComponentSize size) {
    switch (size.kind) {
        case SizeKind::Pixels: return px(size.pixels);
        case SizeKind::XSmall: return rems(1.25f);
        case SizeKind::Small: return rems(1.5f);
        default: return rems(2.0f);
    }
}

// Icon (or the spinner while loading), label, children, caret, in a centred row.
pui::Div Button::content(pui::Window&) && {
    const bool small = size_.kind == SizeKind::XSmall || size_.kind == SizeKind::Small;
    // In a pixel-sized button the icon takes three quarters of the size, 30 pixels for 40. The
    // named sizes are passed to the icon as they are.
    const ComponentSize icon_size = size_.kind == SizeKind::Pixels ? ComponentSize::px(size_.pixels * 0.75f) : size_;
    auto row = pui::div().id("label").flex().flex_row().items_center().justify_center().gap(rems(small ? 0.25f : 0.5f));
    // The row is as wide as the button, no wider, so that the label is cut inside its padding.
    if (cut_label_) row.w_full().min_w(px(0));
    // A pixel size falls to the default, so its text stays at 1 rem however large the button is.
    switch (size_.kind) {
        case SizeKind::XSmall: row.text_size(rems(0.75f)); break;
        case SizeKind::Small: row.text_size(rems(0.875f)); break;
        default: row.text_size(rems(1.0f));
    }
    // The spinner replaces the icon and also appears where no icon was set. This tests `loading_`
    // alone, so a button that is both disabled and loading still shows it.
    if (icon_ && !loading_) row.child(std::move(*icon_).with_size(icon_size));
    if (loading_) {
        Icon turning = loading_icon_ ? std::move(*loading_icon_) : Icon::from_name(IconName::Loader);
        row.child(Spinner::make().icon(std::move(turning)).size(size_));
    }
    // A caption keeps to one line; measured unwrapped, it is never shaped again to find its narrowest.
    if (label_) {
        auto caption = pui::div().whitespace_nowrap().line_height(pui::relative(1.0f));
        // A flex item does not shrink below its content by default; the zero minimum width is what
        // lets the caption become narrow enough to be cut.
        if (cut_label_) caption.min_w(px(0)).truncate();
        else caption.flex_none();
        row.child(std::move(caption).child(std::move(*label_)));
    }
    for (auto& child : children_) row.child(std::move(child));
    if (dropdown_caret_) row.child(Icon::from_name(IconName::ChevronDown).with_size(icon_size));
    return row;
}

pui::AnyElement Button::render(pui::Window& window, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const ButtonVariantStyle normal = variant_.normal_style(theme, outline_);
    const float radius = rounded_.radius(theme.radius);
    // Has to be worked out before content() takes the label and children. The caret does not
    // count, so an icon with a caret is still sized as a square.
    const bool icon_only = !label_ && children_.empty();
    // The id must stay the same from frame to frame: under a new id the button would get a fresh
    // handle and lose its focus.
    auto focus = window.use_state<pui::FocusHandle>(id_, [] { return pui::FocusHandle(); });
    const bool focused = focus->is_focused(window);

    auto base = pui::div().id(id_).flex_shrink_0().flex().items_center().justify_center();
    // A disabled button is not tied to its handle, which keeps it from taking focus through this
    // element.
    if (!disabled_) base.track_focus(focus->tab_index(tab_index_).tab_stop(tab_stop_));
    base.cursor(disabled_ ? pui::CursorStyle::Arrow : pui::CursorStyle::PointingHand);
    if (theme.shadow && normal.shadow) base.shadow(shadow_xs());
    if (variant_.sized()) apply_size(base, size_, icon_only, compact_);
    const auto r = px(radius);
    // A cleared flag leaves that corner square, or that edge without a line, as suits buttons
    // joined in a row.
    if (border_corners_.top_left) base.rounded_tl(r);
    if (border_corners_.top_right) base.rounded_tr(r);
    if (border_corners_.bottom_right) base.rounded_br(r);
    if (border_corners_.bottom_left) base.rounded_bl(r);
    if (border_edges_.top) base.border_t(px(1));
    if (border_edges_.right) base.border_r(px(1));
    if (border_edges_.bottom) base.border_b(px(1));
    if (border_edges_.left) base.border_l(px(1));
    // Set ahead of the branches because the enabled, unselected one sets no text colour of its
    // own; the other two override this.
    base.text_color(normal.fg);

    // Disabled wins over selected. Neither of those looks gets hover or pressed styles, so they
    // stay the same under the pointer.
    if (selected_ && !disabled_) {
        auto s = variant_.selected_style(theme, outline_);
        base.bg(s.bg).border_color(s.border).text_color(s.fg);
    } else if (!disabled_) {
        base.bg(normal.bg).border_color(normal.border);
        if (normal.underline) base.underline(pui::UnderlineStyle{.thickness = px(1)});
        base.hover(look(variant_.hover_style(theme, outline_))).active(look(variant_.active_style(theme, outline_)));
    } else {
        auto s = variant_.disabled_style(theme, outline_);
        // The empty shadow removes the one that may have been added above for the normal look.
        base.bg(s.bg).border_color(s.border).text_color(s.fg).shadow({});
    }
    // These follow the variant's colours so that a field set in them wins.
    if (style_) base.refine_style(*style_);
    if (selected_ && !disabled_ && selected_look_) base.refine_style(*selected_look_);

    const bool disabled = disabled_;
    // Preventing the default is what keeps the press from moving keyboard focus. A disabled button
    // instead stops the press from reaching elements around it; a loading one still takes the
    // first course.
    base.on_mouse_down(pui::MouseButton::Left, [disabled](const pui::MouseDownEvent&, pui::Window& w, pui::App& a) {
        if (disabled) a.stop_propagation();
        else w.prevent_default();
    });
    const bool blocked = disabled_ || loading_;
    // A blocked button gets a handler that does nothing but stop the click, so that a clickable
    // parent does not act on it. Without a click handler, neither branch installs one.
    if (on_click_ && blocked) base.on_click([](const pui::ClickEvent&, pui::Window&, pui::App& a) { a.stop_propagation(); });
    else if (on_click_) base.on_click(std::move(on_click_));
    if (on_hover_ && !blocked) {
        base.on_hover(
            [handler = std::move(on_hover_)](const bool& hovered, pui::Window& w, pui::App& a) { handler(hovered, w, a); });
    }

    const bool loading = loading_ && !disabled_;
    base.child(std::move(*this).content(window));
    // The dimmed colours come from the normal look even when the button is selected, and are set
    // after the styles above, so they replace those colours. A disabled button keeps its disabled
    // look.
    if (loading) {
        auto s = ButtonVariantStyle{normal.bg.opacity(0.8f), normal.border.opacity(0.8f), normal.fg.opacity(0.8f)};
        base.bg(s.bg).border_color(s.border).text_color(s.fg);
    }
    if (tooltip_) {
        // The builder copies from `spec` instead of moving out of it, so it can run again for a
        // later showing.
        base.tooltip([spec = std::move(*tooltip_)](pui::Window&, pui::App& a) {
            Tooltip tip(spec.text);
            if (spec.action) tip = std::move(tip).with_action(spec.action, spec.context);
            return std::move(tip).into_view(a);
        });
    }
    return pui::into_any_element(focus_ring(std::move(base), focused, 0.0f, window, app));
}

}  // namespace quenril
