/*
 * Draws the toggle from two values: the owner's checked value and one remembered under the
 * switch's id. While they agree the thumb rests at its end; when they differ it slides to the new
 * end. A press stores the value just drawn as the remembered one and then calls the handler with
 * its opposite, so an owner that accepts the change gets a slide in the next frame. The render
 * uses the switch up, moving its texts and handler into the elements it builds.
 */
#include "quenril/src/switch.hpp"

#include <chrono>
#include <utility>

#include "platform/ui/animation.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/toggle_state.hpp"
#include "quenril/src/tooltip.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;

namespace {

constexpr auto kSwitchSlide = std::chrono::milliseconds(150);

struct Dimensions {
    float track_width, track_height, thumb;
    pui::Length text_size;
    // Track width less the thumb and the track's two 2 px borders.
    float travel() const { return track_width - thumb - 4.0f; }
};

// XSmall shares the small set and all other kinds share the medium one. The thumb's travel
// follows: 28 − 12 − 4 = 12 px for small, 36 − 16 − 4 = 16 px for medium.
Dimensions dimensions_of(ComponentSize size) {
    bool small = size.kind == ComponentSize::Kind::XSmall || size.kind == ComponentSize::Kind::Small;
    return small ? Dimensions{28, 16, 12, pui::rems(0.875f)} : Dimensions{36, 20, 16, pui::rems(1.0f)};
}

}  // namespace

QUENRIL_BUILDER_SETTER(Switch, tooltip, std::string, tooltip_ = std::move(value))
QUENRIL_BUILDER_SETTER(Switch, label, std::string, label_ = std::move(value))
QUENRIL_BUILDER_SETTER(Switch, size, ComponentSize, size_ = value)
QUENRIL_BUILDER_SETTER(Switch, checked, bool, checked_ = value)
QUENRIL_BUILDER_SETTER(Switch, disabled, bool, disabled_ = value)
QUENRIL_BUILDER_SETTER(Switch, on_click, Handler, on_click_ = std::move(value))
QUENRIL_BUILDER_SETTER(Switch, label_side, LabelSide, label_side_ = value)

pui::AnyElement Switch::render(pui::Window& window, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const auto& c = theme.colors;
    const Dimensions d = dimensions_of(size_);
    // A theme with nearly square corners (under 4) keeps its radius here; otherwise the track's
    // height is used, more than half of either shape, so track and thumb come out fully round.
    const float radius = theme.radius < 4.0f ? theme.radius : d.track_height;
    auto toggle = use_toggle_state(window, id_, checked_);

    pui::Hsla track = checked_ ? c.primary : c.switch_;
    pui::Hsla thumb_fill = c.switch_thumb;
    // Disabled, a switch that is on fades both track and thumb; one that is off keeps its track
    // colour and fades the thumb only.
    if (disabled_) {
        if (checked_) track = c.primary.alpha(0.5f);
        thumb_fill = c.switch_thumb.alpha(0.35f);
    }
    auto thumb = pui::div().relative().size(px(d.thumb)).rounded(px(radius)).bg(thumb_fill).shadow(shadow_md());
    const float travel = d.travel();
    const bool on = checked_;
    pui::AnyElement moving;
    // A disabled switch jumps to its end even when its value has just changed.
    if (disabled_ || checked_ == toggle->value) {
        moving = pui::into_any_element(std::move(thumb).left(px(on ? travel : 0.0f)));
    } else {
        // The id differs by direction ("move" with 1 or 0), so sliding back is an animation of its
        // own and does not pick up the progress of the slide before. Going off, p = 0.25 puts the
        // thumb at 0.75 of the travel.
        moving = pui::into_any_element(std::move(thumb).with_animation(
            pui::ElementId::named_integer("move", on ? 1 : 0), pui::Animation(kSwitchSlide),
            [on, travel](pui::Div t, float p) { return std::move(t).left(px(travel * (on ? p : 1.0f - p))); }));
        settle_toggle(app, toggle, checked_, kSwitchSlide);
    }

    auto row = pui::div().id(id_).flex().gap(pui::rems(0.5f)).items_start();
    // The track is added before the label, so reversing the row is what puts the label on the
    // left.
    if (label_side_ == LabelSide::Left) row.flex_row_reverse();
    else row.flex_row();
    // The row carries the switch's id; the track is known by its place inside it.
    auto track_box = pui::div().id("track");
    if (tooltip_) {
        track_box.tooltip([text = std::move(*tooltip_)](pui::Window&, pui::App& a) { return Tooltip(text).into_view(a); });
    }
    row.child(std::move(track_box)
                  .flex()
                  .items_center()
                  .w(px(d.track_width))
                  .h(px(d.track_height))
                  .rounded(px(radius))
                  .border(px(2))
                  .border_color(theme.transparent)
                  .bg(track)
                  .child(std::move(moving)));
    // The label is the row's only text: the row styles it, rather than a box made around it in
    // every frame, which would size and place it alike.
    if (label_) row.line_height(px(d.track_height)).text_size(d.text_size).child(std::move(*label_));
    if (!disabled_ && on_click_) {
        row.on_mouse_down(pui::MouseButton::Left,
                          [toggle, on, handler = std::move(on_click_)](const pui::MouseDownEvent&, pui::Window& w, pui::App& a) {
                              a.stop_propagation();
                              // Set before the handler runs. `on` is the value this frame drew; if
                              // the owner leaves it unchanged, the next frame finds both values
                              // equal and nothing moves.
                              toggle->value = on;
                              handler(!on, w, a);
                          });
    }
    auto outer = pui::div();
    // The caller's style goes on the outer box, so it leaves the row's own layout settings in
    // place.
    if (style_) outer.refine_style(*style_);
    return pui::into_any_element(std::move(outer).child(std::move(row)));
}

}  // namespace quenril
