/*
 * Lays out, paints and drives a scrollbar over a scroll source. `prepaint` must run first: it
 * fetches the state kept between frames, works out a layout for each axis that overflows and
 * chooses its look. `paint` then records any scroll, draws those layouts and registers the mouse
 * listeners for them. The listeners change the source's offset or the shared state and notify the
 * view, and the next `prepaint` turns that state into a new look. `fade_timer` brings a redraw
 * when the hold after a scroll is over.
 */
#include "quenril/src/scroll/scrollbar.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include "platform/ui/app.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::Bounds;
using pui::Pixels;
using pui::px;

namespace {

constexpr float kTrack = Scrollbar::kTrackThickness;
constexpr float kInset = Scrollbar::kThumbInset;
// After a scroll the thumb holds until the first time and is gone at the second. The fade formula
// in `prepaint` takes the gap between them to be exactly one second, so change both together or
// change the formula too.
constexpr double kShowSeconds = 2.0;
constexpr double kHiddenFromSeconds = 3.0;
// Compared with the change in content offset, not with the pointer's movement.
constexpr float kDragThreshold = 1.0f;

double seconds_between(pui::TimePoint from, pui::TimePoint to) { return std::chrono::duration<double>(to - from).count(); }

// A coordinate that is not a number always differs.
bool differs(pui::Point<Pixels> a, pui::Point<Pixels> b) { return a.x != b.x || a.y != b.y; }

float along(pui::Axis axis, pui::Point<Pixels> p) { return axis == pui::Axis::Vertical ? p.y.value : p.x.value; }
float length_along(pui::Axis axis, Bounds<Pixels> b) {
    return axis == pui::Axis::Vertical ? b.size.height.value : b.size.width.value;
}
// Replaces one coordinate and keeps the other, so that scrolling one axis leaves the other axis
// where it was.
pui::Point<Pixels> with_along(pui::Axis axis, pui::Point<Pixels> p, float v) {
    if (axis == pui::Axis::Vertical) p.y = px(v);
    else p.x = px(v);
    return p;
}

// The arrays are static because the span returned only points at them.
std::span<const pui::Axis> axes_in_order(ScrollAxes axes) {
    static constexpr pui::Axis vertical[] = {pui::Axis::Vertical};
    static constexpr pui::Axis horizontal[] = {pui::Axis::Horizontal};
    static constexpr pui::Axis both[] = {pui::Axis::Horizontal, pui::Axis::Vertical};
    switch (axes) {
        case ScrollAxes::Vertical: return vertical;
        case ScrollAxes::Horizontal: return horizontal;
        case ScrollAxes::Both: return both;
    }
    return both;
}

struct Look {
    pui::Hsla thumb, track;
    float thickness, radius;
};

// Built once and shared. Absolute and full size, so the scrollbar covers its parent without taking
// room from the content beside it.
const pui::Style& scrollbar_style() {
    static const pui::Style style = [] {
        pui::Style s;
        s.position = pui::Position::Absolute;
        s.flex_grow = 1.0f;
        s.flex_shrink = 1.0f;
        s.size = {pui::relative(1.0f), pui::relative(1.0f)};
        return s;
    }();
    return style;
}

void notify_view(std::optional<pui::EntityId> view, pui::App& app) {
    if (view) app.notify(*view);
}

}  // namespace

// A drag keeps the bar visible however long ago the last scroll was. With no drag and no scroll
// yet recorded, it is hidden.
bool ScrollbarState::is_visible(pui::TimePoint now) const {
    if (dragged_axis) return true;
    return last_scroll_time && seconds_between(*last_scroll_time, now) < kHiddenFromSeconds;
}

// Hovering extends the visible time only while the bar still shows, so passing over the place of a
// hidden thumb does not bring it back.
void ScrollbarState::with_thumb_hovered(std::optional<pui::Axis> axis, pui::TimePoint now) {
    thumb_hovered_axis = axis;
    if (axis && is_visible(now)) last_scroll_time = now;
}

Scrollbar::Scrollbar(pui::ScrollHandle handle, std::source_location where) : Scrollbar(scroll_source(std::move(handle)), where) {}

Scrollbar Scrollbar::new_for_list_handle(pui::ListState list, std::source_location where) {
    return Scrollbar(scroll_source(std::move(list)), where);
}

Scrollbar::Scrollbar(std::shared_ptr<ScrollSource> source, std::source_location where)
    : id_(pui::ElementId::code_location(where)), source_(std::move(source)) {}

Scrollbar&& Scrollbar::id(pui::ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
}
Scrollbar&& Scrollbar::axes(ScrollAxes axes) && {
    axes_ = axes;
    return std::move(*this);
}
Scrollbar&& Scrollbar::scroll_size(pui::Size<Pixels> size) && {
    scroll_size_ = size;
    return std::move(*this);
}
Scrollbar&& Scrollbar::scrollbar_mode(ScrollbarMode mode) && {
    mode_ = mode;
    return std::move(*this);
}

// A mode set on this scrollbar wins. Otherwise the theme is asked on each call, so a change of
// theme takes effect at the next frame.
ScrollbarMode Scrollbar::mode(pui::App& app) const { return mode_ ? *mode_ : Theme::global(app).scrollbar_mode; }

pui::LayoutId Scrollbar::request_layout(pui::Window& window, pui::App&) { return window.request_layout(scrollbar_style(), {}); }

void Scrollbar::prepaint(Bounds<Pixels> bounds, pui::Window& window, pui::App& app) {
    const pui::TimePoint now = window.now();
    bounds_ = bounds;
    // The initialiser runs when the element has no state yet. Later frames get the same state
    // back, and the listeners share ownership of it.
    state_ = window.current_element_state<ScrollbarState>([now] {
        ScrollbarState s;
        s.last_update = now;
        return s;
    });
    ScrollbarState& state = *state_;
    // Layouts are counted afresh each time, as an axis that no longer overflows must leave none
    // behind for `paint`.
    layout_count_ = 0;
    window.with_content_mask(pui::ContentMask{bounds},
                             [&] { hitbox_ = window.insert_hitbox(bounds, pui::HitboxBehavior::Normal); });

    const ScrollbarMode mode = this->mode(app);
    const auto& colors = Theme::global(app).colors;
    const pui::Hsla transparent{0, 0, 0, 0};
    const float rest_thickness = mode == ScrollbarMode::WhileScrolling ? 6.0f : 8.0f;
    const pui::Size<Pixels> content = scroll_size_ ? *scroll_size_ : source_->content_size();
    const pui::Point<Pixels> offset_now = source_->offset();
    // Only compared here. `paint` makes the same comparison and then stores the new offset, so
    // storing it here would hide the scroll from it.
    const bool scrolling_now = differs(offset_now, state.last_seen_offset);

    for (pui::Axis axis : axes_in_order(axes_)) {
        const bool vertical = axis == pui::Axis::Vertical;
        const float viewport = length_along(axis, bounds);
        const float content_length = vertical ? content.height.value : content.width.value;
        const float offset = along(axis, offset_now);
        // Both axes: the horizontal track leaves the corner to the vertical one.
        const float end_margin = !vertical && axes_ == ScrollAxes::Both ? kTrack : 0.0f;
        // An axis whose content fits gets no layout, hence no drawing and no listeners. This also
        // keeps the divisor below above zero, and the clamps in the listeners rely on content
        // being longer than the viewport.
        if (content_length <= viewport) continue;

        // A viewport of 200 over content of 1000 gives a thumb of 40, unless the minimum is
        // larger. At offset -400 it starts at 400 / 800 * (200 - 40) = 80, with no end margin.
        const float thumb_length = std::max(viewport * viewport / content_length, kMinThumbLength);
        const float thumb_start = -offset / (content_length - viewport) * (viewport - end_margin - thumb_length);
        // An offset past the end shortens the thumb instead of pushing it off the track: at -900
        // in the same example it would run from 180 to 220 and is cut at 200.
        const float thumb_end = std::min(thumb_start + thumb_length, viewport - end_margin);
        const Bounds<Pixels> track =
            vertical ? Bounds<Pixels>{{bounds.right() - px(kTrack), bounds.top()}, {px(kTrack), bounds.size.height}}
                     : Bounds<Pixels>{{bounds.left(), bounds.bottom() - px(kTrack)}, {bounds.size.width, px(kTrack)}};
        pui::Hitbox track_hitbox;
        window.with_content_mask(pui::ContentMask{track},
                                 [&] { track_hitbox = window.insert_hitbox(track, pui::HitboxBehavior::Normal); });

        const bool over_track = state.hovered_axis == axis;
        const bool over_thumb = state.thumb_hovered_axis == axis;
        const pui::Hsla hover_or_thumb = over_thumb ? colors.scrollbar_thumb_hover : colors.scrollbar_thumb;
        // Starts out invisible. The first case below that matches decides the look: a drag, then
        // hover in OnHover mode, a scroll seen in this frame, Always mode, and last the hold and
        // fade after a scroll.
        Look look{transparent, transparent, rest_thickness, rest_thickness / 2.0f};
        if (state.dragged_axis == axis) {
            look = {colors.scrollbar_thumb_hover, colors.scrollbar, 8.0f, 4.0f};
        } else if (mode == ScrollbarMode::OnHover && (over_track || over_thumb)) {
            look = {hover_or_thumb, colors.scrollbar, 8.0f, 4.0f};
        } else if (scrolling_now) {
            look = {colors.scrollbar_thumb, colors.scrollbar, rest_thickness, rest_thickness / 2.0f};
        } else if (mode == ScrollbarMode::Always) {
            look = {hover_or_thumb, colors.scrollbar, 8.0f, 4.0f};
        } else if (state.last_scroll_time) {
            const double elapsed = seconds_between(*state.last_scroll_time, now);
            if (over_track) {
                // A frame drawn with the pointer on the track starts the hold again, so the bar
                // does not fade under it.
                state.last_scroll_time = now;
                look = {hover_or_thumb, colors.scrollbar, 8.0f, 4.0f};
            } else if (elapsed < kShowSeconds) {
                // One timer covers the hold; frames are asked for only while fading.
                look.thumb = colors.scrollbar_thumb;
                // The flag lives in the shared state, so two axes, or many frames within the hold,
                // still start a single timer.
                if (!state.fade_timer_pending) {
                    state.fade_timer_pending = true;
                    fade_timer(std::chrono::duration_cast<pui::Duration>(std::chrono::duration<double>(kShowSeconds - elapsed)),
                               state_, window.current_view(), app);
                }
            } else if (elapsed < kHiddenFromSeconds) {
                // The tenth power keeps the thumb nearly solid and drops it late: at 2.5 seconds
                // the opacity is about 0.999, at 2.9 about 0.65. The track stays transparent
                // during both hold and fade.
                look.thumb = colors.scrollbar_thumb.opacity(1.0f - static_cast<float>(std::pow(elapsed - kShowSeconds, 10.0)));
                // Each fading frame asks for the next one. The first frame at or past the end
                // matches no case, so it draws nothing and the requests stop.
                window.request_animation_frame();
            }
        }

        const float w = look.thickness;
        // One inset is taken off each end, which is why the thumb's bounds below start one inset
        // after `thumb_start`.
        const float visible_length = thumb_end - thumb_start - 2.0f * kInset;
        AxisLayout& layout = layouts_[layout_count_++];
        // Filled by position, so the order must follow the fields of AxisLayout. The empty braces
        // are the thumb's two rectangles, set just below for each axis.
        layout = AxisLayout{axis,        track_hitbox,   track,    look.track,     {},        {}, look.thumb,
                            look.radius, content_length, viewport, visible_length, end_margin};
        if (vertical) {
            const Pixels y = track.top() + px(thumb_start + kInset);
            // Placed from the track's outer edge, one inset in, so a thicker thumb grows towards
            // the content and its outer side stays put.
            layout.thumb_fill_bounds = {{track.left() + px(kTrack - kInset - w), y}, {px(w), px(visible_length)}};
            // The area that takes the mouse is as wide as the track whatever thickness is drawn,
            // and is shifted one inset towards the content.
            layout.thumb_hit_bounds = {{track.left() - px(kInset), y}, {px(kTrack), px(visible_length)}};
        } else {
            const Pixels x = track.left() + px(thumb_start + kInset);
            layout.thumb_fill_bounds = {{x, track.top() + px(kTrack - kInset - w)}, {px(visible_length), px(w)}};
            layout.thumb_hit_bounds = {{x, track.top() - px(kInset)}, {px(visible_length), px(kTrack)}};
        }
    }
}

// Uses the state, bounds and layouts that `prepaint` left behind, and passes the same visibility
// to both axes.
void Scrollbar::paint(Bounds<Pixels>, pui::Window& window, pui::App& app) {
    const ScrollbarMode mode = this->mode(app);
    const std::optional<pui::EntityId> view = window.current_view();
    const pui::TimePoint now = window.now();
    ScrollbarState& state = *state_;
    // Read before this frame records a scroll: a scroll first seen now shows from the next frame,
    // which the notify below asks for.
    const bool visible = state.is_visible(now) || mode == ScrollbarMode::Always;
    const bool hover_shown = mode == ScrollbarMode::OnHover;
    if (differs(source_->offset(), state.last_seen_offset)) {
        // Storing the offset makes the next frame see no movement, so its look comes from the time
        // recorded here. Without the notify no frame would follow to start the hold timer.
        state.last_seen_offset = source_->offset();
        state.last_scroll_time = now;
        notify_view(view, app);
    }
    window.with_content_mask(pui::ContentMask{bounds_}, [&] {
        for (std::size_t i = 0; i < layout_count_; ++i) paint_layer(layouts_[i], visible, hover_shown, view, window, app);
    });
}

// Draws one axis and registers its listeners. They run after this call has returned, so they
// capture the layout by value and the state and source as shared pointers.
void Scrollbar::paint_layer(const AxisLayout& layout, bool visible, bool hover_shown, std::optional<pui::EntityId> view,
                            pui::Window& window, pui::App& app) {
    // A theme with square corners gets a square thumb. Otherwise the radius is the one chosen with
    // the look.
    const float radius = Theme::global(app).radius == 0.0f ? 0.0f : layout.radius;
    window.set_cursor_style(pui::CursorStyle::Arrow, layout.track_hitbox);
    // Nothing is drawn for a transparent track or thumb: a hidden scrollbar adds nothing to the scene.
    if (layout.track_color.a > 0.0f)
        window.paint_quad(pui::Quad{.bounds = layout.track_bounds, .background = layout.track_color});
    if (layout.thumb_color.a > 0.0f)
        window.paint_quad(pui::Quad{.bounds = layout.thumb_fill_bounds,
                                    .background = layout.thumb_color,
                                    .corner_radii = pui::Corners<Pixels>::all(px(radius))});

    // Does not scroll anything itself: it only notices that the source's offset has changed by the
    // time the event bubbles here. A wheel turn that moved nothing, as at the end of the content,
    // does not show the bar.
    window.on_mouse_event<pui::ScrollWheelEvent>(
        [state = state_, source = source_, view, bounds = bounds_](const pui::ScrollWheelEvent& e, pui::DispatchPhase phase,
                                                                   pui::Window& w, pui::App& a) {
            if (phase != pui::DispatchPhase::Bubble || !bounds.contains(e.position)) return;
            if (!differs(source->offset(), state->last_seen_offset)) return;
            state->last_seen_offset = source->offset();
            state->last_scroll_time = w.now();
            notify_view(view, a);
        });

    // A scrollbar that has faded out lets presses through to the content.
    if (visible || hover_shown) {
        window.on_mouse_event<pui::MouseDownEvent>([layout, state = state_, source = source_, view](const pui::MouseDownEvent& e,
                                                                                                    pui::DispatchPhase phase,
                                                                                                    pui::Window& w, pui::App& a) {
            if (phase != pui::DispatchPhase::Bubble || !layout.track_hitbox.is_hovered(w)) return;
            a.stop_propagation();
            if (layout.thumb_hit_bounds.contains(e.position)) {
                source->begin_thumb_drag();
                // Keeps how far into the thumb the press landed. The drag subtracts it, so the
                // thumb does not jump to put its start under the pointer.
                state->grab_offset =
                    with_along(layout.axis, state->grab_offset,
                               along(layout.axis, e.position) - along(layout.axis, layout.thumb_hit_bounds.origin));
                state->dragged_axis = layout.axis;
                notify_view(view, a);
                return;
            }
            // A jump: the thumb's middle goes to the pointer.
            const float track_length = length_along(layout.axis, layout.track_bounds);
            const float fraction = std::min((along(layout.axis, e.position) - layout.visible_thumb_length / 2.0f -
                                             along(layout.axis, layout.track_bounds.origin)) /
                                                (track_length - layout.visible_thumb_length),
                                            1.0f);
            // A press close to the start of the track gives a negative fraction, and the clamp
            // turns the resulting positive offset into 0.
            const float offset =
                std::clamp(-layout.content_length * fraction, layout.viewport_length - layout.content_length, 0.0f);
            source->set_offset(with_along(layout.axis, source->offset(), offset));
            // Without a redraw the content would stay where it was until something else drew it.
            notify_view(view, a);
        });
    }

    // Whole milliseconds: a limit of 120 frames gives 8. The limit must not be zero.
    const auto drag_interval = std::chrono::milliseconds(1000 / max_fps_);
    // Handles hover first and then the drag. It acts in the capture phase, so a drag stops the
    // event before listeners in the bubble phase get it.
    window.on_mouse_event<pui::MouseMoveEvent>(
        [layout, state = state_, source = source_, view, hover_shown, always = mode(app) == ScrollbarMode::Always, drag_interval](
            const pui::MouseMoveEvent& e, pui::DispatchPhase phase, pui::Window& w, pui::App& a) {
            if (phase != pui::DispatchPhase::Capture) return;
            const pui::TimePoint now = w.now();
            ScrollbarState& s = *state;
            if (layout.track_hitbox.is_hovered(w) && (s.is_visible(now) || always || hover_shown)) {
            // Entering the track redraws (the window does not for a hitbox that no element owns),
            // else an OnHover scrollbar would not appear until something else drew the window.
                const bool entered = s.hovered_axis != layout.axis;
                s.hovered_axis = layout.axis;
                // Written on each move over the track, not just on entry, so the hold starts again
                // for as long as the pointer keeps moving there.
                s.last_scroll_time = now;
                if (entered) notify_view(view, a);
            } else if (s.hovered_axis == layout.axis) {
                s.hovered_axis.reset();
                notify_view(view, a);
            }
            // The rectangle is the one from the frame that registered this listener, so hover is
            // judged against the thumb as it was last laid out.
            const bool on_thumb = layout.thumb_hit_bounds.contains(e.position);
            if (on_thumb && s.thumb_hovered_axis != layout.axis) {
                s.with_thumb_hovered(layout.axis, now);
                notify_view(view, a);
            } else if (!on_thumb && s.thumb_hovered_axis == layout.axis) {
                s.thumb_hovered_axis.reset();
                notify_view(view, a);
            }
            // Past this point only the axis being dragged continues, and only with the left button
            // held.
            if (s.dragged_axis != layout.axis || e.pressed_button != pui::MouseButton::Left) return;
            a.stop_propagation();
            const bool vertical = layout.axis == pui::Axis::Vertical;
            // The distance the thumb can travel. The horizontal track also gives up the corner, as
            // it does in `prepaint`.
            const float room = length_along(layout.axis, layout.track_bounds) - layout.visible_thumb_length -
                               (vertical ? 0.0f : layout.end_margin);
            // With a track of 200 and a visible thumb of 40 the room is 160. A pointer 100 along
            // the track that grabbed the thumb 20 in gives 80 / 160 = 0.5, and content of 1000
            // over a viewport of 200 then goes to offset -400. A pointer beyond either end stays
            // at 0 or 1.
            const float fraction = std::clamp((along(layout.axis, e.position) - along(layout.axis, s.grab_offset) -
                                               along(layout.axis, layout.track_bounds.origin)) /
                                                  room,
                                              0.0f, 1.0f);
            const float offset = std::clamp(-(layout.content_length - layout.viewport_length) * fraction,
                                            layout.viewport_length - layout.content_length, 0.0f);
            const pui::Point<Pixels> current = source->offset();
            const pui::Point<Pixels> next = with_along(layout.axis, current, offset);
            const bool moved = (next.x - current.x).abs() > px(kDragThreshold) || (next.y - current.y).abs() > px(kDragThreshold);
            // Limits how often a drag moves the content. A skipped move is not queued, but nothing
            // adds up wrongly, because each move works out its offset from the pointer's position
            // and not from the move before.
            if (moved && now - s.last_update > drag_interval) {
                source->set_offset(next);
                s.last_update = now;
                notify_view(view, a);
            }
        });

    // Any button released anywhere ends a drag; the first listener to see it does.
    window.on_mouse_event<pui::MouseUpEvent>(
        [state = state_, source = source_, view](const pui::MouseUpEvent&, pui::DispatchPhase, pui::Window&, pui::App& a) {
            // Each axis painted registers this listener. Clearing the axis makes the later ones
            // return here, so `end_thumb_drag` is called once for a drag.
            if (!state->dragged_axis) return;
            source->end_thumb_drag();
            state->dragged_axis.reset();
            notify_view(view, a);
        });
}

// Waits out the rest of the hold and then redraws the view, without changing the look itself. If
// another scroll came meanwhile, `prepaint` starts a new timer for what is left: after scrolls at
// 0 and 1.5 seconds, the timer ending at 2 is followed by one of 1.5.
void Scrollbar::fade_timer(pui::Duration after, const std::shared_ptr<ScrollbarState>& state, std::optional<pui::EntityId> view,
                           pui::App& app) {
    auto executor = app.foreground_executor();
    // Only a weak pointer is held, so a waiting timer does not keep the state of a scrollbar that
    // has gone alive. In that case it ends without a redraw.
    executor.spawn_detached([executor, after, weak = std::weak_ptr<ScrollbarState>(state), view,
                             async = app.to_async()]() mutable -> pui::Task<void> {
        co_await executor.timer(after);
        auto s = weak.lock();
        if (!s) co_return;
        // Cleared before the notify, so that the frame it causes is able to start the next timer.
        s->fade_timer_pending = false;
        (void)async.update([view](pui::App& a) { notify_view(view, a); });
    });
}

}  // namespace quenril
