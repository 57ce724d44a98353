// Scrollbar: a track and a thumb for each scrolling axis, laid over a scrolling element and
// driving its ScrollSource. Track presses jump, the thumb drags, hovering emphasises; under
// WhileScrolling it shows while the offset changes, keeps the thumb for 2 s and fades out by 3 s.
// The mode is the scrollbar's own or else the theme's `scrollbar_mode`, which start-up sets for the
// whole app (`Theme::global_mut(app).scrollbar_mode`).
//
// A value built every frame; its memory between frames is the ScrollbarState the window keeps under
// its element id. Redraws are asked for only when the offset moved, a hover or drag changed, by one
// timer at the end of the 2 s hold, and frame by frame during the 1 s fade. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>

#include "platform/ui/dispatcher.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/scroll/scroll_source.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

// Vertical gives [vertical], Horizontal [horizontal], Both [horizontal, vertical].
enum class ScrollAxes : std::uint8_t { Vertical, Horizontal, Both };

struct ScrollbarState {
    platform::ui::TimePoint last_update;  // a thumb drag last moved the content (rate limit)
    // The offset last changed or the track was last hovered: drives showing and fading.
    std::optional<platform::ui::TimePoint> last_scroll_time;
    platform::ui::Point<platform::ui::Pixels> grab_offset{};  // the grabbed point inside the thumb
    platform::ui::Point<platform::ui::Pixels> last_seen_offset{};
    bool fade_timer_pending = false;
    std::optional<platform::ui::Axis> hovered_axis;
    std::optional<platform::ui::Axis> thumb_hovered_axis;
    std::optional<platform::ui::Axis> dragged_axis;

    // A thumb is dragged, or the last scroll was less than 3 s ago.
    bool is_visible(platform::ui::TimePoint now) const;
    // Sets the thumb-hovered axis; a visible scrollbar counts it as activity.
    void with_thumb_hovered(std::optional<platform::ui::Axis> axis, platform::ui::TimePoint now);
};

class Scrollbar final : public platform::ui::Element {
public:
    static constexpr float kTrackThickness = 16.0f;
    static constexpr float kMinThumbLength = 48.0f;
    static constexpr float kThumbInset = 4.0f;

    // The id defaults to one made from the place that builds the scrollbar.
    explicit Scrollbar(platform::ui::ScrollHandle handle, std::source_location where = std::source_location::current());
    static Scrollbar new_for_list_handle(platform::ui::ListState list,
                                         std::source_location where = std::source_location::current());
    Scrollbar(std::shared_ptr<ScrollSource> source, std::source_location where);

    Scrollbar&& id(platform::ui::ElementId id) &&;
    Scrollbar&& axes(ScrollAxes axes) &&;
    // Used in place of the source's content size.
    Scrollbar&& scroll_size(platform::ui::Size<platform::ui::Pixels> size) &&;
    // Used in place of the theme's mode.
    Scrollbar&& scrollbar_mode(ScrollbarMode mode) &&;

    const platform::ui::ElementId* element_id() const override { return &id_; }
    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void prepaint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                  platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

    // What prepaint measures for one axis; painting and the listeners read it.
    struct AxisLayout {
        platform::ui::Axis axis = platform::ui::Axis::Vertical;
        platform::ui::Hitbox track_hitbox;
        platform::ui::Bounds<platform::ui::Pixels> track_bounds;
        platform::ui::Hsla track_color;
        platform::ui::Bounds<platform::ui::Pixels> thumb_hit_bounds;
        platform::ui::Bounds<platform::ui::Pixels> thumb_fill_bounds;
        platform::ui::Hsla thumb_color;
        float radius = 0.0f;
        float content_length = 0.0f;
        float viewport_length = 0.0f;
        float visible_thumb_length = 0.0f;
        float end_margin = 0.0f;
    };

private:
    ScrollbarMode mode(platform::ui::App& app) const;
    void paint_layer(const AxisLayout& layout, bool visible, bool hover_shown, std::optional<platform::ui::EntityId> view,
                     platform::ui::Window& window, platform::ui::App& app);
    static void fade_timer(platform::ui::Duration after, const std::shared_ptr<ScrollbarState>& state,
                           std::optional<platform::ui::EntityId> view, platform::ui::App& app);

    platform::ui::ElementId id_;
    std::shared_ptr<ScrollSource> source_;
    int max_fps_ = 120;
    std::optional<platform::ui::Size<platform::ui::Pixels>> scroll_size_;
    ScrollAxes axes_ = ScrollAxes::Both;
    std::optional<ScrollbarMode> mode_;

    // Per frame, from prepaint
    platform::ui::Bounds<platform::ui::Pixels> bounds_{};
    std::optional<platform::ui::Hitbox> hitbox_;
    std::shared_ptr<ScrollbarState> state_;
    std::array<AxisLayout, 2> layouts_{};
    std::size_t layout_count_ = 0;
};

}  // namespace quenril
