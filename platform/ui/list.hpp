// list(ListState): a virtualised list of entries of varying height.
//
// Only the entries that show (plus `overdraw` pixels above and below) are rendered each frame.
// Heights are measured when an entry is rendered and cached; `reset` and a change of the list's
// width drop the cache. The scroll position is logical (an entry and an offset into it), so
// entries above the view never need measuring. Alignment is top: the first entry starts at the
// top, and scrolling stops when the last entry's bottom reaches the list's bottom.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "platform/ui/window_types.hpp"

namespace platform::ui {

enum class ListAlignment : std::uint8_t { Top };

struct ListOffset {
    std::size_t item_ix = 0;
    Pixels offset_in_item{};
    bool operator==(const ListOffset&) const = default;
};

// Shared: copies refer to one list.
class ListState {
public:
    using RenderItem = UniqueFunction<AnyElement(std::size_t, Window&, App&)>;
    ListState(std::size_t item_count, ListAlignment alignment, Pixels overdraw, RenderItem render_item);

    std::size_t item_count() const { return state_->heights.size(); }
    // A new entry count: heights are dropped and the list scrolls to the top.
    void reset(std::size_t item_count);
    ListOffset logical_scroll_top() const { return state_->top; }
    void scroll_to(ListOffset offset) { state_->top = offset; }
    // Scrolls the least distance that shows entry `ix` whole (carried out in the next prepaint).
    void scroll_to_reveal_item(std::size_t ix) { state_->reveal = ix; }
    // Entries rendered by the last frame, in order.
    const std::vector<std::size_t>& rendered_items() const { return state_->rendered; }

    // As a scrollbar sees it: the offset (≤ 0), the content size beyond the view, the view.
    Pixels scroll_px_offset_for_scrollbar() const;
    Pixels max_offset_for_scrollbar() const;
    Pixels viewport_height() const { return state_->viewport.height; }
    void set_offset_from_scrollbar(Pixels offset);
    void scrollbar_drag_started() { state_->dragging_scrollbar = true; }
    void scrollbar_drag_ended() { state_->dragging_scrollbar = false; }
    bool is_scrollbar_dragging() const { return state_->dragging_scrollbar; }

    // Moves the view by `delta` (positive: towards the start); returns whether it moved.
    bool scroll_by(Pixels delta);

    struct State {
        std::vector<std::optional<Pixels>> heights;
        ListAlignment alignment = ListAlignment::Top;
        Pixels overdraw{};
        RenderItem render_item;
        ListOffset top;
        std::optional<std::size_t> reveal;
        Size<Pixels> viewport{};
        std::vector<std::size_t> rendered;
        bool dragging_scrollbar = false;
        Pixels estimate() const;
        Pixels height_or_estimate(std::size_t ix) const { return heights[ix].value_or(estimate()); }
        Pixels known_sum = px(0);
        std::size_t known_count = 0;
        void set_height(std::size_t ix, Pixels h);
    };
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

class List final : public Element, public StyleMethods<List> {
public:
    explicit List(ListState state) : state_(std::move(state)) {}
    StyleRefinement& style() { return style_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

private:
    // Renders and measures entry `ix` at the list's width.
    Pixels measure(std::size_t ix, Pixels width, Window& window, App& app);

    ListState state_;
    StyleRefinement style_;
    struct Placed {
        AnyElement element;
        Point<Pixels> shift;
    };
    std::vector<Placed> placed_;
    std::optional<Hitbox> hitbox_;
};

inline List list(ListState state) { return List(std::move(state)); }

}  // namespace platform::ui
