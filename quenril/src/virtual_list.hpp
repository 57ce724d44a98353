// VirtualList: a long run of items of known sizes along one axis, of which only those in view (and
// one past them) are built, laid out and painted each frame. The owner passes every item's size;
// across the axis only the first item is measured, by a list sized from its content (a filling
// list scrolls along its axis only and has no use for that extent). Scrolling lives in a `VirtualListScrollHandle`
// shared with the owner (and a scrollbar), which also carries a request to bring one item into
// view at the next frame. Offsets are computed once per size list and kept under the element's id;
// the comparison is by identity first, so an owner passing the same shared list pays nothing.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/interactivity.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/scroll/scroll_source.hpp"

namespace quenril {

enum class ScrollAlignment : std::uint8_t { Nearest = 0, Center = 1 };

enum class Axis : std::uint8_t { Vertical, Horizontal };

struct ScrollRequest {
    std::size_t item_index = 0;
    std::size_t offset = 0;
    ScrollAlignment alignment = ScrollAlignment::Nearest;
};

// Cheap to copy; copies share everything, so a copy handed to a scrollbar drives the list.
class VirtualListScrollHandle final : public ScrollSource {
public:
    VirtualListScrollHandle() : state_(std::make_shared<State>()) {}

    // Brings the item into view at the next frame; replaces a pending request. A request beyond
    // the items is dropped then.
    void scroll_to_item(std::size_t index, ScrollAlignment alignment) { state_->pending = ScrollRequest{index, 0, alignment}; }
    const platform::ui::ScrollHandle& base_handle() const { return base_; }

    // As a scrollbar drives it: the base handle's offset, and the content size (the largest
    // offset plus the view).
    platform::ui::Point<platform::ui::Pixels> offset() const override { return base_.offset(); }
    void set_offset(platform::ui::Point<platform::ui::Pixels> offset) override { base_.set_offset(offset); }
    platform::ui::Size<platform::ui::Pixels> content_size() const override {
        return {base_.max_offset().x + base_.bounds().size.width, base_.max_offset().y + base_.bounds().size.height};
    }

    struct State {
        std::optional<ScrollRequest> pending;
        std::size_t item_count = 0;
        Axis axis = Axis::Vertical;
    };
    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
    platform::ui::ScrollHandle base_;
};

using ItemSizes = std::shared_ptr<const std::vector<platform::ui::Size<platform::ui::Pixels>>>;

// The offsets of every item, kept across frames under the element's id.
struct ItemSizeLayout {
    ItemSizes item_sizes;
    std::vector<float> extents;  // each item's size along the axis plus the gap after it (none after the last)
    std::vector<float> offsets;  // running sums of the extents, from 0
    platform::ui::Size<platform::ui::Pixels> content_size{};

    // Recomputes unless `sizes` is the list these values came from, or equal to it; the size
    // across the axis is the first item's, when given.
    void refresh(const ItemSizes& sizes, float gap, Axis axis,
                 std::optional<platform::ui::Size<platform::ui::Pixels>> first_item);
    // The size across the axis: the first item's (none without items).
    void set_first_item(platform::ui::Size<platform::ui::Pixels> first_item, Axis axis);
};

// The items to build for an offset `scroll` (≤ 0) along the axis, a start padding and a view of
// `extent`: the first whose running sum passes the top, up to one past the last reaching into view.
std::pair<std::size_t, std::size_t> visible_range(const std::vector<float>& extents, float scroll, float padding, float extent);

// Where `scroll` (≤ 0) must go so that the item at [start, start + length) shows, in a content box
// of `view` along the axis; the content box starts at 0.
float offset_to_show(float scroll, float start, float length, float view, ScrollAlignment alignment);

enum class VirtualListSizing : std::uint8_t { Fill, FitContent };

class VirtualList final : public platform::ui::Element, public platform::ui::StyleMethods<VirtualList> {
public:
    using RenderItems = platform::ui::UniqueFunction<std::vector<platform::ui::AnyElement>(
        std::pair<std::size_t, std::size_t>, platform::ui::Window&, platform::ui::App&)>;
    VirtualList(platform::ui::ElementId id, Axis axis, ItemSizes sizes, RenderItems render_items);

    VirtualList&& track_scroll(VirtualListScrollHandle handle) && {
        scroll_handle_ = std::move(handle);
        return std::move(*this);
    }
    VirtualList&& with_sizing(VirtualListSizing sizing) && {
        sizing_ = sizing;
        return std::move(*this);
    }
    platform::ui::Style& style() { return style_; }

    const platform::ui::ElementId* element_id() const override { return &id_; }
    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void prepaint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                  platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

private:
    // The first item laid out on its own at its smallest (nothing when there are no items).
    platform::ui::Size<platform::ui::Pixels> measure_first_item(platform::ui::Window& window, platform::ui::App& app);

    platform::ui::ElementId id_;
    Axis axis_;
    ItemSizes item_sizes_;
    RenderItems render_items_;
    VirtualListSizing sizing_ = VirtualListSizing::Fill;
    platform::ui::Style style_;
    VirtualListScrollHandle scroll_handle_;
    platform::ui::Interactivity interactivity_;
    // Per frame
    const platform::ui::GlobalElementId* gid_ = nullptr;  // kept by the window for the frame (prepaint)
    std::shared_ptr<ItemSizeLayout> layout_;
    std::vector<platform::ui::AnyElement> items_;
    std::vector<platform::ui::Point<platform::ui::Pixels>> origins_;  // each item's shift from its own layout
};

}  // namespace quenril
