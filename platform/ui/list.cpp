/*
 * Shows a scrolling column of entries of varying height, placing only those in or near the view.
 * The scroll position is an entry index plus an offset into that entry, and heights are learned as
 * entries are laid out; until then the average of the known ones stands in. Wheel and scrollbar
 * only change this shared state, on estimates where need be. The next prepaint measures what it
 * needs, corrects the position and places entries; paint then draws those placed and registers the
 * wheel handler, so prepaint must come first.
 */
#include "platform/ui/list.hpp"

#include "platform/ui/window.hpp"

#include <algorithm>

namespace platform::ui {

ListState::ListState(std::size_t item_count, ListAlignment alignment, Pixels overdraw, RenderItem render_item)
    : state_(std::make_shared<State>()) {
    state_->heights.assign(item_count, std::nullopt);
    state_->alignment = alignment;
    state_->overdraw = overdraw;
    state_->render_item = std::move(render_item);
}

// With 30 and 50 px known, each other entry counts as 40. The fixed 20 px covers the time before
// anything is measured, when there is no average to take.
Pixels ListState::State::estimate() const { return known_count ? known_sum / static_cast<float>(known_count) : px(20); }

void ListState::State::set_height(std::size_t ix, Pixels h) {
    // An entry laid out again replaces its old height, which must leave the sum and count first or
    // the average would count the entry twice.
    if (heights[ix]) {
        known_sum = known_sum - *heights[ix];
        --known_count;
    }
    heights[ix] = h;
    known_sum = known_sum + h;
    ++known_count;
}

void ListState::reset(std::size_t item_count) {
    State& s = *state_;
    s.heights.assign(item_count, std::nullopt);
    s.known_sum = px(0);
    s.known_count = 0;
    s.top = {};
    s.reveal.reset();
}

Pixels ListState::scroll_px_offset_for_scrollbar() const {
    const State& s = *state_;
    Pixels above = s.top.offset_in_item;
    for (std::size_t i = 0; i < s.top.item_ix && i < s.heights.size(); ++i) above = above + s.height_or_estimate(i);
    // A position 50 px down the list is reported as -50, the sign that set_offset_from_scrollbar
    // takes back.
    return -above;
}

Pixels ListState::max_offset_for_scrollbar() const {
    const State& s = *state_;
    Pixels total = px(0);
    for (std::size_t i = 0; i < s.heights.size(); ++i) total = total + s.height_or_estimate(i);
    return std::max(px(0), total - s.viewport.height);
}

void ListState::set_offset_from_scrollbar(Pixels offset) {
    State& s = *state_;
    Pixels remaining = std::clamp(-offset, px(0), max_offset_for_scrollbar());
    std::size_t ix = 0;
    // With three entries of 30 px and a 40 px view, an offset of -50 becomes 50, passes entry 0
    // and ends as entry 1 at 20. Stopping at the last entry keeps the index valid.
    while (ix + 1 < s.heights.size() && remaining >= s.height_or_estimate(ix)) {
        remaining = remaining - s.height_or_estimate(ix);
        ++ix;
    }
    s.top = {ix, remaining};
}

bool ListState::scroll_by(Pixels delta) {
    State& s = *state_;
    if (s.heights.empty()) return false;
    ListOffset before = s.top;
    // A positive delta moves towards the start. From entry 2 at 5, with entries of 20 px, a delta
    // of 30 gives -25, then -5 in entry 1, then 15 in entry 0.
    Pixels offset = s.top.offset_in_item - delta;
    std::size_t ix = std::min(s.top.item_ix, s.heights.size() - 1);
    while (offset < px(0) && ix > 0) {
        --ix;
        offset = offset + s.height_or_estimate(ix);
    }
    if (offset < px(0)) offset = px(0);
    // The last entry takes whatever offset is left, even beyond its height; prepaint pulls that
    // back using measured heights.
    while (ix + 1 < s.heights.size() && offset >= s.height_or_estimate(ix)) {
        offset = offset - s.height_or_estimate(ix);
        ++ix;
    }
    s.top = {ix, offset};
    return !(s.top == before);
}

LayoutId List::request_layout(Window& window, App&) {
    Style style;
    style.refine(style_);
    return window.request_layout(style, {});
}

// Keeps only the height and drops the element. place renders the entry again, so render_item can
// run more than once for an entry in one frame.
Pixels List::measure(std::size_t ix, Pixels width, Window& window, App& app) {
    ListState::State& s = *state_.state();
    AnyElement element = s.render_item(ix, window, app);
    Size<Pixels> size = element.layout_as_root({AvailableSpace::definite(width), AvailableSpace::max_content()}, window, app);
    s.set_height(ix, size.height);
    return size.height;
}

void List::prepaint(Bounds<Pixels> bounds, Window& window, App& app) {
    ListState::State& s = *state_.state();
    placed_.clear();
    s.rendered.clear();
    const std::size_t count = s.heights.size();
    if (bounds.size.width != s.viewport.width) {
        // Heights depend on the width.
        std::fill(s.heights.begin(), s.heights.end(), std::nullopt);
        // The sum and count must go together with the heights, or the average would still include
        // entries measured at the old width.
        s.known_sum = px(0);
        s.known_count = 0;
    }
    s.viewport = bounds.size;
    hitbox_ = window.insert_hitbox(bounds, HitboxBehavior::Normal);
    if (count == 0) {
        s.top = {};
        return;
    }
    const Pixels width = bounds.size.width, height = bounds.size.height;
    auto h = [&](std::size_t ix) { return s.heights[ix] ? *s.heights[ix] : measure(ix, width, window, app); };
    // The top that puts the end of entry `ix` at the bottom of the view (or the list's top).
    auto top_ending_at = [&](std::size_t ix) {
        // With entries of 30, 40 and 50 px and a 100 px view, ending at entry 2 adds up 50, 90,
        // 120 and returns entry 0 at 20.
        Pixels acc = h(ix);
        std::size_t j = ix;
        while (acc < height && j > 0) acc = acc + h(--j);
        return acc >= height ? ListOffset{j, acc - height} : ListOffset{0, px(0)};
    };
    auto before = [](const ListOffset& a, const ListOffset& b) {
        return a.item_ix < b.item_ix || (a.item_ix == b.item_ix && a.offset_in_item < b.offset_in_item);
    };
    if (s.top.item_ix >= count) s.top = {count - 1, px(0)};
    if (s.reveal) {
        std::size_t ix = std::min(*s.reveal, count - 1);
        s.reveal.reset();
        // An entry starting above the view is aligned to its top, one ending below it to its
        // bottom; one already fully in view leaves the position alone.
        if (ix < s.top.item_ix || (ix == s.top.item_ix && s.top.offset_in_item > px(0))) s.top = {ix, px(0)};
        else if (ListOffset end = top_ending_at(ix); before(s.top, end)) s.top = end;
    }
    // Scrolling stops when the last entry's bottom reaches the view's bottom.
    {
        // Starts negative because part of the top entry is scrolled out of view. Running out of
        // entries before the view is filled means the position is too far down.
        Pixels acc = -s.top.offset_in_item;
        std::size_t ix = s.top.item_ix;
        while (ix < count && acc < height) acc = acc + h(ix++);
        if (ix == count && acc < height) {
            ListOffset end = top_ending_at(count - 1);
            if (before(end, s.top)) s.top = end;
        }
    }
    auto place = [&](std::size_t ix, Pixels y) {
        AnyElement element = s.render_item(ix, window, app);
        Size<Pixels> size = element.layout_as_root({AvailableSpace::definite(width), AvailableSpace::max_content()}, window, app);
        s.set_height(ix, size.height);
        // The shift moves the element from where its own layout put it to its place in the list.
        // It is stored because paint must apply the same one.
        Point<Pixels> shift = Point<Pixels>{bounds.origin.x, y} - element.bounds(window).origin;
        window.with_element_offset(shift, [&] { element.prepaint(window, app); });
        placed_.push_back({std::move(element), shift});
        return size.height;
    };
    // Overdraw above the view, then the view and the overdraw below it.
    std::vector<std::pair<std::size_t, Pixels>> above;
    Pixels y = bounds.origin.y - s.top.offset_in_item;
    // Gathered upwards from the top entry, then placed in reverse, so `rendered` lists indices in
    // ascending order.
    for (std::size_t ix = s.top.item_ix; ix > 0 && y > bounds.origin.y - s.overdraw;) {
        --ix;
        y = y - h(ix);
        above.emplace_back(ix, y);
    }
    window.with_content_mask(ContentMask{bounds}, [&] {
        for (auto it = above.rbegin(); it != above.rend(); ++it) {
            place(it->first, it->second);
            s.rendered.push_back(it->first);
        }
        Pixels at = bounds.origin.y - s.top.offset_in_item;
        for (std::size_t ix = s.top.item_ix; ix < count && at < bounds.origin.y + height + s.overdraw; ++ix) {
            // Advances by the height just laid out rather than the kept one, so an entry that has
            // grown pushes the next ones down instead of overlapping them.
            at = at + place(ix, at);
            s.rendered.push_back(ix);
        }
    });
}

void List::paint(Bounds<Pixels> bounds, Window& window, App& app) {
    window.with_content_mask(ContentMask{bounds}, [&] {
        for (auto& p : placed_) window.with_element_offset(p.shift, [&] { p.element.paint(window, app); });
    });
    if (!hitbox_) return;
    window.on_mouse_event<ScrollWheelEvent>(
        [state = state_, hitbox = *hitbox_](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& a) mutable {
            if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
            // The event is consumed only if the position changed: scrolling up at the very top
            // leaves it to other handlers.
            if (state.scroll_by(e.delta.pixel_delta(w.line_height()).y)) {
                a.stop_propagation();
                w.refresh();
            }
        });
}

}  // namespace platform::ui
