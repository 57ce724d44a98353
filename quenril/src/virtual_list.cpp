/*
 * Lays out and draws only the part of a long item run that scrolls into view. Each frame
 * request_layout refreshes the cached extents and offsets, prepaint applies a pending scroll
 * request, picks the visible range and builds and places those items, and paint draws what
 * prepaint stored. The phases must run in that order, since the later ones use members the earlier
 * ones filled. The scroll offset lives in the shared handle and the sums in keyed window state.
 */
#include "quenril/src/virtual_list.hpp"

#include <algorithm>

#include "platform/ui/app.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/window.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;

namespace {

// For a vertical list along means y or height and across means width; horizontal swaps them.
float along(pui::Size<pui::Pixels> s, Axis axis) { return axis == Axis::Vertical ? s.height.value : s.width.value; }
float across(pui::Size<pui::Pixels> s, Axis axis) { return axis == Axis::Vertical ? s.width.value : s.height.value; }
float along(pui::Point<pui::Pixels> p, Axis axis) { return axis == Axis::Vertical ? p.y.value : p.x.value; }

}  // namespace

void ItemSizeLayout::refresh(const ItemSizes& sizes, float gap, Axis axis, std::optional<pui::Size<pui::Pixels>> first_item) {
    const bool same = item_sizes == sizes || (item_sizes && sizes && *item_sizes == *sizes);
    if (!same) {
        item_sizes = sizes;
        const std::size_t n = sizes ? sizes->size() : 0;
        extents.assign(n, 0.0f);
        offsets.assign(n, 0.0f);
        float sum = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            // Heights 20, 30 and 40 with a gap of 4 give extents 24, 34 and 40, offsets 0, 24 and
            // 58, and a content height of 98.
            extents[i] = along((*sizes)[i], axis) + (i + 1 < n ? gap : 0.0f);
            offsets[i] = sum;
            sum += extents[i];
        }
        if (axis == Axis::Vertical) content_size.height = px(sum);
        else content_size.width = px(sum);
    }
    // Runs even when the sizes are unchanged, because the first item's measured size across the
    // axis can change on its own.
    if (first_item) set_first_item(*first_item, axis);
}

void ItemSizeLayout::set_first_item(pui::Size<pui::Pixels> first_item, Axis axis) {
    const float cross = item_sizes && !item_sizes->empty() ? across(first_item, axis) : 0.0f;
    if (axis == Axis::Vertical) content_size.width = px(cross);
    else content_size.height = px(cross);
}

// With ten extents of 20, scroll -50, no padding and a view of 60, the first sum above 50 is 60,
// so first is 2; the first sum above 110 is 120 at index 5, so end is 7 and item 6 is built as the
// spare one.
std::pair<std::size_t, std::size_t> visible_range(const std::vector<float>& extents, float scroll, float padding, float extent) {
    const std::size_t n = extents.size();
    std::size_t first = 0;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        sum += extents[i];
        // Padding moves the items down, so an item stays in range until it has also scrolled
        // through the padding.
        if (sum > -(scroll + padding)) {
            first = i;
            break;
        }
    }
    std::size_t end = n;
    sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        sum += extents[i];
        if (sum > extent - scroll) {
            end = std::min(i + 2, n);
            break;
        }
    }
    // Keeps the unsigned end - first in prepaint from wrapping when the view's extent is negative,
    // as with padding larger than the box.
    return {first, std::max(first, end)};
}

float offset_to_show(float scroll, float start, float length, float view, ScrollAlignment alignment) {
    // In a view of 100, an item of 20 at 200 gets -160, which puts it at 40 to 60. Near the start
    // the result can be positive, and prepaint's update of the base handle clamps it.
    if (alignment == ScrollAlignment::Center) return view * 0.5f - start - length * 0.5f;
    if (scroll + start < 0.0f) return -start;
    // The smallest move that shows the end: the same item from scroll 0 gives 100 - 220 = -120, so
    // it sits at 80 to 100.
    if (scroll + start + length > view) return view - (start + length);
    return scroll;
}

VirtualList::VirtualList(pui::ElementId id, Axis axis, ItemSizes sizes, RenderItems render_items)
    : id_(std::move(id)), axis_(axis), item_sizes_(std::move(sizes)), render_items_(std::move(render_items)) {
    style_.size = {pui::Length(pui::Length::Kind::Fraction, 1.0f), pui::Length(pui::Length::Kind::Fraction, 1.0f)};
}

// Calls render_items_ for the range 0 to 1 in addition to prepaint's call, so the callback has to
// allow being run twice in one frame.
pui::Size<pui::Pixels> VirtualList::measure_first_item(pui::Window& window, pui::App& app) {
    if (!item_sizes_ || item_sizes_->empty()) return {};
    auto built = render_items_({0, 1}, window, app);
    if (built.empty()) return {};
    const pui::Size<pui::AvailableSpace> space{pui::AvailableSpace::min_content(), pui::AvailableSpace::min_content()};
    return built.back().layout_as_root(space, window, app);
}

pui::LayoutId VirtualList::request_layout(pui::Window& window, pui::App& app) {
    layout_ = window.use_state<ItemSizeLayout>("item-sizes", [] { return ItemSizeLayout{}; });
    const auto& gap_length = axis_ == Axis::Vertical ? style_.gap.height : style_.gap.width;
    const float gap = gap_length.to_pixels(px(0), window.rem_size()).value;
    // A filling list is sized by its style and scrolls along its axis only, so the first item's
    // extent across the axis (the content's) is read by nothing: it is not built and laid out a
    // second time each frame to measure it.
    if (sizing_ == VirtualListSizing::Fill) {
        layout_->refresh(item_sizes_, gap, axis_, std::nullopt);
        return window.request_layout(style_, {});
    }
    layout_->refresh(item_sizes_, gap, axis_, measure_first_item(window, app));
    auto measure = [content = layout_->content_size](pui::Size<std::optional<pui::Pixels>> known,
                                                     pui::Size<pui::AvailableSpace> available) {
        // For each side a size already fixed by the layout wins, then a definite available space,
        // then the content: content 98 in an available 60 gives 60.
        auto pick = [](std::optional<pui::Pixels> k, pui::AvailableSpace a, pui::Pixels c) {
            if (k) return *k;
            if (a.kind == pui::AvailableSpace::Kind::Definite) return px(a.value);
            return c;
        };
        return pui::Size<pui::Pixels>{pick(known.width, available.width, content.width),
                                      pick(known.height, available.height, content.height)};
    };
    pui::Style fit = style_;
    // Clears the full-size fractions set by the constructor, so that the measure function decides
    // the size.
    fit.size = {};
    return window.request_measured_layout(fit, std::move(measure));
}

void VirtualList::prepaint(pui::Bounds<pui::Pixels> bounds, pui::Window& window, pui::App& app) {
    const pui::Pixels rem = window.rem_size();
    auto edge = [&](const pui::Length& l, pui::Pixels base) { return l.to_pixels(base, rem); };
    const auto& pad = style_.padding;
    const auto& border = style_.extents->border_widths;
    const pui::Pixels left = edge(pad.left, bounds.size.width) + edge(border.left, bounds.size.width);
    // Vertical padding and borders also take the width as their base, as CSS does for percentage
    // padding.
    const pui::Pixels top = edge(pad.top, bounds.size.width) + edge(border.top, bounds.size.width);
    const pui::Pixels right = edge(pad.right, bounds.size.width) + edge(border.right, bounds.size.width);
    const pui::Pixels bottom = edge(pad.bottom, bounds.size.width) + edge(border.bottom, bounds.size.width);
    const pui::Bounds<pui::Pixels> content{{bounds.origin.x + left, bounds.origin.y + top},
                                           {bounds.size.width - left - right, bounds.size.height - top - bottom}};
    auto& shared = scroll_handle_.state();
    const std::size_t count = layout_->extents.size();
    shared.axis = axis_;
    shared.item_count = count;

    // The request is consumed whether or not it names an item.
    pui::Point<pui::Pixels> offset = scroll_handle_.offset();
    if (auto request = std::exchange(shared.pending, std::nullopt); request && request->item_index + request->offset < count) {
        const std::size_t i = request->item_index + request->offset;
        const float view = along(content.size, axis_);
        const float scroll = along(offset, axis_);
        const float to = offset_to_show(scroll, layout_->offsets[i], layout_->extents[i], view, request->alignment);
        if (axis_ == Axis::Vertical) offset.y = px(to);
        else offset.x = px(to);
        // Stored before the base handle's update below, so the requested position is clamped and
        // used in this same frame.
        scroll_handle_.set_offset(offset);
    }
    // The whole content as one child: the base handle clamps the offset to it and records the
    // geometry a scrollbar reads.
    const pui::Bounds<pui::Pixels> all{content.origin, layout_->content_size};
    // Through a copy: the base handle's state is shared by every copy.
    pui::ScrollHandle base = scroll_handle_.base_handle();
    offset = base.update(bounds, [&](std::vector<pui::Bounds<pui::Pixels>>& list) { list.push_back(all); },
                         axis_ == Axis::Horizontal, axis_ == Axis::Vertical, {right, bottom});
    // The listener holds a handle copy and the axis by value, so it doesn't depend on this
    // element. The event is stopped only if scroll_by returns true.
    interactivity_.on_scroll_wheel([base, axis = axis_](const pui::ScrollWheelEvent& e, pui::Window& w, pui::App& app) mutable {
        const auto delta = e.delta.pixel_delta(w.line_height());
        if (base.scroll_by(delta, axis == Axis::Horizontal, axis == Axis::Vertical)) {
            app.stop_propagation();
            w.refresh();
        }
    });
    pui::Interactivity::Frame frame;
    gid_ = &window.keep_global_id();
    frame.owner = gid_;
    frame.owner_is_id = true;
    interactivity_.prepaint(bounds, window, frame, {});

    // Cleared ahead of the early return, so paint draws nothing once the list is empty.
    items_.clear();
    origins_.clear();
    if (count == 0) return;
    const float scroll = along(offset, axis_);
    const auto [first, end] =
        visible_range(layout_->extents, scroll, along(pui::Point<pui::Pixels>{left, top}, axis_), along(content.size, axis_));
    auto built = render_items_({first, end}, window, app);
    // The callback may return fewer or more elements than asked for: missing ones leave their
    // place blank, extra ones are dropped.
    const std::size_t shown = std::min(built.size(), end - first);
    window.with_content_mask(pui::ContentMask{bounds}, [&] {
        for (std::size_t k = 0; k < shown; ++k) {
            const std::size_t i = first + k;
            pui::Point<pui::Pixels> origin{content.origin.x + offset.x, content.origin.y + offset.y};
            pui::Size<pui::AvailableSpace> space;
            if (axis_ == Axis::Vertical) {
                origin.y = origin.y + px(layout_->offsets[i]);
                space = {pui::AvailableSpace::definite(content.size.width),
                         pui::AvailableSpace::definite(px(layout_->extents[i]))};
            } else {
                origin.x = origin.x + px(layout_->offsets[i]);
                space = {pui::AvailableSpace::definite(px(layout_->extents[i])),
                         pui::AvailableSpace::definite(content.size.height)};
            }
            built[k].layout_as_root(space, window, app);
            // Laid out as its own root: every bounds below it moves by the same shift, in
            // prepaint and in paint.
            const auto laid = built[k].bounds(window);
            // With the content top at 10, scroll -50 and an item offset of 100, the target is 60;
            // an item laid out at 0 is shifted by 60.
            const pui::Point<pui::Pixels> shift{origin.x - laid.origin.x, origin.y - laid.origin.y};
            window.with_element_offset(shift, [&] { built[k].prepaint(window, app); });
            items_.push_back(std::move(built[k]));
            origins_.push_back(shift);
        }
    });
}

void VirtualList::paint(pui::Bounds<pui::Pixels> bounds, pui::Window& window, pui::App& app) {
    interactivity_.begin_paint(window);
    interactivity_.register_mouse_listeners(bounds, window, *gid_);
    window.with_content_mask(pui::ContentMask{bounds}, [&] {
        for (std::size_t k = 0; k < items_.size(); ++k)
            window.with_element_offset(origins_[k], [&] { items_[k].paint(window, app); });
    });
    interactivity_.end_paint(window);
}

}  // namespace quenril
