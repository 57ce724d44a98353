#include "platform/ui/fit_stack.hpp"

#include "platform/ui/window.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace platform::ui {

namespace {

// Room a stack is allowed to lack before an item gives way: sizes come from floats summed in
// another order than the layout's.
constexpr float kSlack = 0.01f;

// A stack's clip. A row clips along its axis only: its height is its items' own, so what they
// draw past their boxes above and below (a prompt's shadow) shows as beside any other box. A
// column's width comes from its parent, and an item wider than that (a nowrap text) must not run
// over the column's neighbour: a column clips to its bounds.
ContentMask stack_clip(Bounds<Pixels> bounds, bool vertical) {
    if (!vertical) {
        bounds.origin.y = px(-1e9f);
        bounds.size.height = px(2e9f);
    }
    return ContentMask{bounds};
}

}  // namespace

FitStack::FitStack(FlexDirection direction) {
    style_.display = Display::Flex;
    style_.flex_direction = direction;
    if (direction == FlexDirection::Row) style_.align_items = AlignItems::Center;
    // Hidden along the axis, so that the stack may shrink below its items' length.
    (direction == FlexDirection::Column ? style_.overflow.y : style_.overflow.x) = Overflow::Hidden;
    style_.text.edit().white_space = WhiteSpace::Nowrap;
}

void FitStack::choose(std::span<const float> sizes, std::span<const int> priorities, float available, float gap,
                      std::span<std::uint8_t> shown) {
    (void)choose(sizes, priorities, available, gap, {}, shown);
}

float FitStack::choose(std::span<const float> sizes, std::span<const int> priorities, float available, float gap,
                       std::span<const std::uint8_t> cuts, std::span<std::uint8_t> shown) {
    const std::size_t n = sizes.size();
    std::fill(shown.begin(), shown.end(), std::uint8_t{0});
    constexpr std::size_t kInline = 16;
    std::array<std::size_t, kInline> inline_order;
    std::vector<std::size_t> many;
    std::span<std::size_t> order(inline_order.data(), std::min(n, kInline));
    if (n > kInline) {
        many.resize(n);
        order = many;
    }
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return priorities[a] > priorities[b]; });
    float used = 0;
    bool any = false;
    for (const std::size_t i : order) {
        const float need = used + (any ? gap : 0.0f) + sizes[i];
        if (need > available + kSlack) {
            const float left = available - used - (any ? gap : 0.0f);
            if (i >= cuts.size() || !cuts[i] || left <= 0) break;
            shown[i] = 2;
            return left;
        }
        used = need;
        any = true;
        shown[i] = 1;
    }
    return -1;
}

LayoutId FitStack::request_layout(Window& window, App& app) {
    constexpr std::size_t kInline = 16;
    std::array<LayoutId, kInline> inline_ids;
    detail::FrameVector<LayoutId> many_ids;
    std::span<LayoutId> ids(inline_ids.data(), std::min(items_.size(), kInline));
    if (items_.size() > kInline) {
        many_ids.resize(items_.size());
        ids = many_ids;
    }
    window.with_text_style(*style_.text, [&] {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            ids[i] = items_[i].element.request_layout(window, app);
            if (!laid_out_again(items_[i])) continue;
            // A growing item lies on the track at its least length, in a box that long; a cut item
            // at its natural length.
            Style slot;
            slot.flex_shrink = 0;
            if (items_[i].least >= 0) (vertical() ? slot.size.height : slot.size.width) = px(items_[i].least);
            ids[i] = window.request_layout(slot, std::span(&ids[i], 1));
            items_[i].slot = ids[i];
        }
    });
    // The items lie on a track as long as they need, which does not shrink with the stack: each
    // item is laid out at its natural size, even one that could shrink (one that clips).
    Style track;
    track.display = Display::Flex;
    track.flex_direction = style_.flex_direction;
    track.align_items = style_.align_items;
    track.gap = style_.gap;
    track.flex_shrink = 0;
    const LayoutId track_id = window.request_layout(track, ids);
    return window.request_layout(style_, std::span(&track_id, 1));
}

void FitStack::prepaint(Bounds<Pixels> bounds, Window& window, App& app) {
    const std::size_t n = items_.size();
    if (n == 0) return;
    const bool column = vertical();
    const Pixels rem = window.rem_size();
    auto length = [&](const Length& l) { return l.to_pixels(bounds.size.width, rem).value; };
    const Edges<Length>& pad = style_.padding;
    const Edges<Length>& border = style_.extents->border_widths;
    const float start = column ? bounds.origin.y.value + length(pad.top) + length(border.top)
                               : bounds.origin.x.value + length(pad.left) + length(border.left);
    const float end = column ? bounds.origin.y.value + bounds.size.height.value - length(pad.bottom) - length(border.bottom)
                             : bounds.origin.x.value + bounds.size.width.value - length(pad.right) - length(border.right);
    const float gap = length(column ? style_.gap.height : style_.gap.width);
    auto extent = [column](const Bounds<Pixels>& b) { return (column ? b.size.height : b.size.width).value; };
    auto origin = [column](const Bounds<Pixels>& b) { return (column ? b.origin.y : b.origin.x).value; };

    detail::FrameVector<float> sizes(n);
    detail::FrameVector<int> priorities(n);
    detail::FrameVector<std::uint8_t> cuts(n), shown(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool grows = items_[i].least >= 0;
        // A cut item's own placement may be what the last frame's cutting left: its box holds
        // its natural length.
        sizes[i] = grows ? items_[i].least
                         : extent(items_[i].cuts ? window.layout_bounds(items_[i].slot) : items_[i].element.bounds(window));
        priorities[i] = grows ? std::numeric_limits<int>::max() : items_[i].priority;
        cuts[i] = items_[i].cuts;
    }
    const float room = std::max(end - start, 0.0f);
    const float cut = choose(sizes, priorities, room, gap, cuts, shown);
    for (std::size_t i = 0; i < n; ++i) {
        if (items_[i].least >= 0) shown[i] = 1;
        // The one cut item shown shorter than its natural length.
        if (shown[i] == 2) sizes[i] = cut;
    }

    std::size_t count = 0, growing = 0;
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        items_[i].shown = shown[i] != 0;
        if (!shown[i]) continue;
        total += (count > 0 ? gap : 0.0f) + sizes[i];
        ++count;
        growing += items_[i].least >= 0;
    }
    if (count == 0) return;
    // What the shown items leave goes to the growing ones (a shortfall, when only they are shown).
    const float grown = growing > 0 ? (room - total) / static_cast<float>(growing) : 0.0f;
    if (growing > 0) total = room;
    float at = start, between = gap;
    switch (style_.justify_content.value_or(JustifyContent::Start)) {
        case JustifyContent::End: at = end - total; break;
        case JustifyContent::Center: at = start + (end - start - total) / 2.0f; break;
        case JustifyContent::SpaceBetween:
            if (count > 1) between = gap + (end - start - total) / static_cast<float>(count - 1);
            else if (!items_.front().shown) at = end - total;  // a last item left alone keeps its end
            break;
        default: break;
    }
    Window::ContentMaskScope clip(window, stack_clip(bounds, vertical()));
    window.with_text_style(*style_.text, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            Item& item = items_[i];
            if (!item.shown) continue;
            if (!laid_out_again(item)) {
                const Bounds<Pixels> laid_out = item.element.bounds(window);
                const Pixels shift = px(at - origin(laid_out));
                item.shift = column ? Point<Pixels>{px(0), shift} : Point<Pixels>{shift, px(0)};
                Window::ElementOffsetScope offset(window, item.shift);
                item.element.prepaint(window, app);
                at += extent(laid_out) + between;
                continue;
            }
            // Laid out again alone, as long as its room and as thick as the track made its box. The
            // item's own placement is not read first: in a frame that keeps an ancestor's placing,
            // it is what the last frame's laying out again left, not the track's.
            const Bounds<Pixels> box = window.layout_bounds(item.slot);
            const float length = item.cuts ? sizes[i] : std::max(item.least + grown, 0.0f);
            const AvailableSpace along = AvailableSpace::definite(px(length));
            const AvailableSpace across = AvailableSpace::definite(column ? box.size.width : box.size.height);
            window.relayout_owned(*item.element.layout_id(),
                                  column ? Size<AvailableSpace>{across, along} : Size<AvailableSpace>{along, across});
            // Laid out alone, the item lies at the layout's origin (and its margin), which is the
            // box's origin in the track's layout.
            const Bounds<Pixels> placed = item.element.bounds(window);
            const Point<Pixels> to = box.origin - window.element_offset();
            item.shift = column ? Point<Pixels>{to.x, px(at) - placed.origin.y} : Point<Pixels>{px(at) - placed.origin.x, to.y};
            Window::ElementOffsetScope offset(window, item.shift);
            item.element.prepaint(window, app);
            at += length + between;
        }
    });
}

void FitStack::paint(Bounds<Pixels> bounds, Window& window, App& app) {
    Window::ContentMaskScope clip(window, stack_clip(bounds, vertical()));
    window.with_text_style(*style_.text, [&] {
        for (auto& item : items_) {
            if (!item.shown) continue;
            Window::ElementOffsetScope offset(window, item.shift);
            item.element.paint(window, app);
        }
    });
}

}  // namespace platform::ui
