// Isolated views (element.hpp, `isolated`): what a frame records of each, and drawing one alone.
//
// Every list a frame fills (hitboxes, scene, listeners, dispatch nodes, kept ids, ...) is filled in
// tree order, within one step of the frame (layout, prepaint or paint), so an isolated view's part
// of each is one run of entries per step. When only entities that one isolated view alone read were
// notified, the next frame draws that view alone: its runs are drawn again and the rest of each
// list is moved over from the last frame around them, indices into the lists adjusted. Nothing
// else renders, lays out or paints. Anything else that makes the window dirty draws it whole.
#include <algorithm>
#include <iterator>

#include "platform/ui/drag.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

namespace {

// Moves `from[begin, end)` to the end of `into`.
template <typename T>
void move_over(std::vector<T>& into, std::vector<T>& from, std::size_t begin, std::size_t end) {
    into.insert(into.end(), std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(begin)),
                std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(end)));
}

// Moves mouse listeners `from[begin, end)` over as `move_over` does. A listener made in the last
// frame's storage moves into `storage`, this frame's: the last frame's is reused by its next
// drawing.
template <typename L>
void move_listeners_over(std::vector<L>& into, std::vector<L>& from, std::size_t begin, std::size_t end,
                         detail::FrameArena& storage) {
    const std::size_t first = into.size();
    move_over(into, from, begin, end);
    for (std::size_t i = first; i < into.size(); ++i)
        into[i].callback.replace([&](std::size_t size, std::size_t align) { return storage.allocate(size, align); });
}

}  // namespace

Window::FrameMarks Window::frame_marks() const {
    const Frame& f = next_frame_;
    FrameMarks m{};
    m[kHitboxes] = static_cast<std::uint32_t>(f.hitboxes.size());
    m[kSceneElements] = static_cast<std::uint32_t>(f.scene.elements().size());
    m[kPrimitives] = static_cast<std::uint32_t>(f.scene.size());
    m[kMouseListeners] = static_cast<std::uint32_t>(f.mouse_listeners.size());
    m[kHoverListeners] = static_cast<std::uint32_t>(f.hover_listeners.size());
    m[kCursorStyles] = static_cast<std::uint32_t>(f.cursor_styles.size());
    m[kDispatchNodes] = static_cast<std::uint32_t>(f.dispatch_nodes.size());
    m[kTooltips] = static_cast<std::uint32_t>(f.tooltips.size());
    m[kDropTargets] = static_cast<std::uint32_t>(f.drop_targets.size());
    m[kFocusableHitboxes] = static_cast<std::uint32_t>(f.focusable_hitboxes.size());
    m[kInputHandlers] = static_cast<std::uint32_t>(f.input_handlers.size());
    m[kWindowControlHitboxes] = static_cast<std::uint32_t>(f.window_control_hitboxes.size());
    m[kKeptIds] = static_cast<std::uint32_t>(f.kept_ids.size());
    return m;
}

// ---- recording ----------------------------------------------------------------------------------

std::uint32_t Window::begin_isolated_layout(const AnyView& view, const Style& layout) {
    auto& records = next_frame_.isolated;
    IsolatedRecord& r = records.emplace_back();
    r.view = view.entity_id();
    r.weak = WeakView(view);
    r.layout = layout;
    r.parent = isolated_stack_.empty() ? alone_parent_ : isolated_stack_.back();
    // Its own id (the view's) is pushed again when it is drawn.
    r.ids.assign(element_id_stack_, nullptr);
    if (!r.ids.empty()) r.ids.pop();
    r.views = view_stack_;
    r.text_style = text_style();
    r.begin[kLayoutStep] = frame_marks();
    // A view laid out out of the frame's order (in a list's prepaint, a floating layer, a deferred
    // draw) has its runs where the rest of the frame does not expect them.
    r.alone = phase_ == DrawPhase::Layout && !suppress_hitboxes_ && deferred_depth_ == 0;
    const auto index = static_cast<std::uint32_t>(records.size() - 1);
    isolated_stack_.push_back(index);
    return index;
}

void Window::end_isolated_layout(std::uint32_t record) {
    next_frame_.isolated[record].end[kLayoutStep] = frame_marks();
    isolated_stack_.pop_back();
}

void Window::begin_isolated_prepaint(std::uint32_t record, Bounds<Pixels> bounds) {
    IsolatedRecord& r = next_frame_.isolated[record];
    r.begin[kPrepaintStep] = frame_marks();
    r.bounds = bounds;
    r.content_mask = content_mask();
    r.painted_parent = painted_parent_;
    isolated_stack_.push_back(record);
}

void Window::end_isolated_prepaint(std::uint32_t record) {
    next_frame_.isolated[record].end[kPrepaintStep] = frame_marks();
    isolated_stack_.pop_back();
}

void Window::begin_isolated_paint(std::uint32_t record) {
    IsolatedRecord& r = next_frame_.isolated[record];
    r.begin[kPaintStep] = frame_marks();
    r.opacity = opacity_;
    r.groups = groups_;
    r.dispatch_parent = dispatch_stack_.back();
    isolated_stack_.push_back(record);
}

void Window::end_isolated_paint(std::uint32_t record) {
    IsolatedRecord& r = next_frame_.isolated[record];
    r.end[kPaintStep] = frame_marks();
    isolated_stack_.pop_back();
    // Hitboxes and element records come from prepaint, the rest from paint (kept ids from any).
    for (int list = 0; list < kFrameListCount; ++list) {
        if (list == kKeptIds) continue;
        const int own = list == kHitboxes || list == kSceneElements ? kPrepaintStep : kPaintStep;
        for (int step = 0; step < kDrawStepCount; ++step)
            if (step != own && r.end[step][list] != r.begin[step][list]) r.alone = false;
    }
}

void Window::isolated_not_alone(std::size_t from_node) {
    for (std::uint32_t index : isolated_stack_) {
        IsolatedRecord& r = next_frame_.isolated[index];
        if (from_node == 0 || r.begin[kPaintStep][kDispatchNodes] > from_node) r.alone = false;
    }
}

// ---- choosing -----------------------------------------------------------------------------------

bool Window::isolated_within(std::uint32_t inner, std::uint32_t outer) const {
    const auto& records = rendered_frame_.isolated;
    for (std::uint32_t i = inner; i != kNoRecord; i = records[i].parent)
        if (i == outer) return true;
    return false;
}

std::optional<std::uint32_t> Window::isolated_record(std::uint64_t view) const {
    std::optional<std::uint32_t> found;
    const auto& records = rendered_frame_.isolated;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        if (records[i].view.value != view) continue;
        if (found) return std::nullopt;  // drawn in two places
        found = i;
    }
    return found;
}

std::vector<std::uint64_t> Window::drawable_alone() const {
    if (full_redraw_ || notified_.empty() || frame_index_ == 0) return {};
    if (text_system().revision() != text_revision_drawn_) return {};
    if (const ActiveDrag* drag = app_.active_drag(); drag && drag->window == id_) return {};
    // Every entity notified was read by one isolated view alone (one each).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> owners;  // record, view
    for (std::uint64_t entity : notified_) {
        const auto it = rendered_entities_.find(entity);
        if (it == rendered_entities_.end() || it->second == 0) return {};
        if (std::any_of(owners.begin(), owners.end(), [&](const auto& o) { return o.second == it->second; })) continue;
        const std::optional<std::uint32_t> record = isolated_record(it->second);
        if (!record || !rendered_frame_.isolated[*record].alone || !rendered_frame_.isolated[*record].weak.is_alive()) return {};
        owners.emplace_back(*record, it->second);
    }
    // In tree order; a view inside another one drawn alone is drawn again with it.
    std::sort(owners.begin(), owners.end());
    std::vector<std::uint64_t> views;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const bool inside = std::any_of(owners.begin(), owners.begin() + static_cast<std::ptrdiff_t>(i),
                                        [&](const auto& o) { return isolated_within(owners[i].first, o.first); });
        if (!inside) views.push_back(owners[i].second);
    }
    return views;
}

void Window::run_next_frame_callbacks(const std::vector<std::uint64_t>& alone) {
    if (next_frame_callbacks_.empty()) return;
    // Views drawn alone run only their own (and those of the views inside them): the rest of the
    // window keeps its work for the next frame that draws it.
    std::vector<NextFrameCallback> run;
    if (alone.empty()) {
        run = std::exchange(next_frame_callbacks_, {});
    } else {
        const auto& records = rendered_frame_.isolated;
        std::vector<std::uint32_t> drawn;
        for (std::uint64_t view : alone)
            if (auto record = isolated_record(view)) drawn.push_back(*record);
        auto own = [&](std::uint64_t owner) {
            if (owner == 0) return false;
            for (std::uint32_t i = 0; i < records.size(); ++i)
                if (records[i].view.value == owner)
                    return std::any_of(drawn.begin(), drawn.end(), [&](std::uint32_t d) { return isolated_within(i, d); });
            return false;
        };
        for (auto& c : next_frame_callbacks_)
            if (own(c.owner)) run.push_back(std::move(c));
        std::erase_if(next_frame_callbacks_, [](const NextFrameCallback& c) { return !c.f; });
        if (run.empty()) return;
    }
    app_.update([&] {
        for (auto& c : run) c.f(*this, app_);
    });
}

// ---- drawing alone ------------------------------------------------------------------------------

void Window::draw_alone(std::uint32_t index) {
    Frame& last = rendered_frame_;
    Frame& next = next_frame_;
    const IsolatedRecord r = last.isolated[index];
    // The records of the views inside it, drawn again with it.
    std::uint32_t inside_end = index + 1;
    while (inside_end < last.isolated.size() && isolated_within(inside_end, index)) ++inside_end;
    for (std::uint32_t i = index; i < inside_end; ++i) redrawn_.push_back(last.isolated[i].view.value);
    std::vector<bool> around(index, false);  // the records before it that enclose it
    for (std::uint32_t i = r.parent; i != kNoRecord; i = last.isolated[i].parent) around[i] = true;
    move_over(next.isolated, last.isolated, 0, index);

    // What it was drawn in. The id stack holds the ids by address: `r` outlives the drawing.
    element_id_stack_.clear();
    for (const ElementId& id : r.ids.path()) element_id_stack_.push(id);
    view_stack_ = r.views;
    push_whole_text_style(r.text_style);
    content_masks_.push_back(r.content_mask);
    opacity_ = r.opacity;
    groups_ = r.groups;
    painted_parent_ = r.painted_parent;
    element_offset_ = r.bounds.origin;  // where its layout node, laid out alone, lands
    alone_parent_ = r.parent;

    // The last frame's lists up to its part; kept ids step by step, as they interleave with it.
    auto keep_over = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            KeptId* kept = last.kept_ids[i];
            kept->pass = kept_pass_;
            next.kept_ids.push_back(kept);
        }
    };
    auto begin_step = [&](int step, std::size_t kept_from) {
        keep_over(kept_from, r.begin[step][kKeptIds]);
        kept_cursor_ = r.begin[step][kKeptIds];
        owner_cursor_ = next.kept_ids.size();
    };
    const FrameMarks& pre = r.begin[kPrepaintStep];
    const FrameMarks& paint = r.begin[kPaintStep];
    move_over(next.hitboxes, last.hitboxes, 0, pre[kHitboxes]);
    for (std::uint32_t i = 0; i < pre[kSceneElements]; ++i) next.scene.push_element(last.scene.element(i));
    next.scene.take_primitives(last.scene, 0, paint[kPrimitives]);
    move_listeners_over(next.mouse_listeners, last.mouse_listeners, 0, paint[kMouseListeners], next.closures);
    move_over(next.hover_listeners, last.hover_listeners, 0, paint[kHoverListeners]);
    move_over(next.cursor_styles, last.cursor_styles, 0, paint[kCursorStyles]);
    move_over(next.dispatch_nodes, last.dispatch_nodes, 0, paint[kDispatchNodes]);
    move_over(next.tooltips, last.tooltips, 0, paint[kTooltips]);
    move_over(next.drop_targets, last.drop_targets, 0, paint[kDropTargets]);
    move_over(next.focusable_hitboxes, last.focusable_hitboxes, 0, paint[kFocusableHitboxes]);
    move_over(next.input_handlers, last.input_handlers, 0, paint[kInputHandlers]);
    move_over(next.window_control_hitboxes, last.window_control_hitboxes, 0, paint[kWindowControlHitboxes]);

    // The view, in the bounds it had: its node pinned to their size, laid out alone.
    std::optional<AnyView> view = r.weak.upgrade();
    Style pinned;
    pinned.size = {r.bounds.size.width, r.bounds.size.height};
    AnyElement element = AnyElement::make<ViewElement>(std::move(*view), std::move(pinned));
    begin_step(kLayoutStep, 0);
    phase_ = DrawPhase::Layout;
    const LayoutId id = element.request_layout(*this, app_);
    layout_.compute_layout(id, {AvailableSpace::definite(r.bounds.size.width), AvailableSpace::definite(r.bounds.size.height)});
    begin_step(kPrepaintStep, r.end[kLayoutStep][kKeptIds]);
    phase_ = DrawPhase::Prepaint;
    deferred_draws_.clear();
    element.prepaint(*this, app_);
    // A draw it deferred paints above it here, not above everything: the next frame is whole.
    const bool deferred = !deferred_draws_.empty();
    prepaint_deferred();
    // The rest's hitboxes before it paints: it paints what the pointer hovers.
    move_over(next.hitboxes, last.hitboxes, r.end[kPrepaintStep][kHitboxes], last.hitboxes.size());
    paint_hovered_hitboxes_ = hit_test(next_frame_);
    begin_step(kPaintStep, r.end[kPrepaintStep][kKeptIds]);
    phase_ = DrawPhase::Paint;
    dispatch_stack_ = {0, r.dispatch_parent};
    element.paint(*this, app_);
    paint_deferred();
    deferred_draws_.clear();
    keep_over(r.end[kPaintStep][kKeptIds], last.kept_ids.size());
    alone_parent_ = kNoRecord;
    element_id_stack_.clear();

    // How much longer each of its runs became: the rest's indices after them move on as much.
    const IsolatedRecord& now = next.isolated[index];
    const bool drawable_again = now.alone;
    std::array<std::array<std::int64_t, kFrameListCount>, kDrawStepCount> delta{};
    for (int step = 0; step < kDrawStepCount; ++step)
        for (int list = 0; list < kFrameListCount; ++list)
            delta[step][list] = (static_cast<std::int64_t>(now.end[step][list]) - now.begin[step][list]) -
                                (static_cast<std::int64_t>(r.end[step][list]) - r.begin[step][list]);
    // An index of the last frame past the view's runs in `list`, in this frame.
    auto moved = [&](int list, std::uint32_t i) {
        std::int64_t out = i;
        for (int step = 0; step < kDrawStepCount; ++step)
            if (i >= r.end[step][list]) out += delta[step][list];
        return static_cast<std::uint32_t>(out);
    };

    // The rest of each list after its part.
    const FrameMarks& done = r.end[kPaintStep];
    const std::uint32_t elements_end = r.end[kPrepaintStep][kSceneElements];
    for (std::uint32_t i = elements_end; i < last.scene.elements().size(); ++i) {
        PaintedElement e = last.scene.element(i);
        if (e.parent != PaintedElement::kNone && e.parent >= elements_end) e.parent = moved(kSceneElements, e.parent);
        e.primitives_begin = moved(kPrimitives, e.primitives_begin);
        e.primitives_end = moved(kPrimitives, e.primitives_end);
        next.scene.push_element(e);
    }
    // The elements around it painted its primitives too.
    for (std::uint32_t p = r.painted_parent; p != PaintedElement::kNone; p = next.scene.element(p).parent) {
        PaintedElement& e = next.scene.element(p);
        e.primitives_end =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(e.primitives_end) + delta[kPaintStep][kPrimitives]);
    }
    next.scene.take_primitives(last.scene, done[kPrimitives], last.scene.size());
    move_listeners_over(next.mouse_listeners, last.mouse_listeners, done[kMouseListeners], last.mouse_listeners.size(),
                        next.closures);
    move_over(next.hover_listeners, last.hover_listeners, done[kHoverListeners], last.hover_listeners.size());
    move_over(next.cursor_styles, last.cursor_styles, done[kCursorStyles], last.cursor_styles.size());
    const std::size_t nodes_from = next.dispatch_nodes.size();
    move_over(next.dispatch_nodes, last.dispatch_nodes, done[kDispatchNodes], last.dispatch_nodes.size());
    for (std::size_t i = nodes_from; i < next.dispatch_nodes.size(); ++i) {
        auto& parent = next.dispatch_nodes[i].parent;
        if (parent >= done[kDispatchNodes]) parent = moved(kDispatchNodes, static_cast<std::uint32_t>(parent));
    }
    move_over(next.tooltips, last.tooltips, done[kTooltips], last.tooltips.size());
    move_over(next.drop_targets, last.drop_targets, done[kDropTargets], last.drop_targets.size());
    move_over(next.focusable_hitboxes, last.focusable_hitboxes, done[kFocusableHitboxes], last.focusable_hitboxes.size());
    move_over(next.input_handlers, last.input_handlers, done[kInputHandlers], last.input_handlers.size());
    move_over(next.window_control_hitboxes, last.window_control_hitboxes, done[kWindowControlHitboxes],
              last.window_control_hitboxes.size());

    // The other records, their marks moved on past the view's runs that came before them: those
    // of an earlier step, and those of the same step for a record after it (or the end of one
    // around it).
    const auto records_now = static_cast<std::int64_t>(next.isolated.size()) - index;
    auto shift = [&](IsolatedRecord& x, bool after, bool encloses) {
        for (int at = 0; at < kDrawStepCount; ++at)
            for (int list = 0; list < kFrameListCount; ++list)
                for (int step = 0; step < kDrawStepCount; ++step) {
                    if (step > at) continue;
                    const bool same = step == at;
                    if (!same || after) x.begin[at][list] = static_cast<std::uint32_t>(x.begin[at][list] + delta[step][list]);
                    if (!same || after || encloses)
                        x.end[at][list] = static_cast<std::uint32_t>(x.end[at][list] + delta[step][list]);
                }
    };
    for (std::uint32_t i = 0; i < index; ++i) shift(next.isolated[i], false, around[i]);
    for (std::uint32_t i = inside_end; i < last.isolated.size(); ++i) {
        IsolatedRecord x = std::move(last.isolated[i]);
        shift(x, true, false);

        // The element and the dispatch node around it may lie after the view's too.
        if (x.painted_parent != PaintedElement::kNone && x.painted_parent >= elements_end)
            x.painted_parent = moved(kSceneElements, x.painted_parent);
        if (x.dispatch_parent >= done[kDispatchNodes])
            x.dispatch_parent = moved(kDispatchNodes, static_cast<std::uint32_t>(x.dispatch_parent));
        if (x.parent != kNoRecord && x.parent >= inside_end)
            x.parent = static_cast<std::uint32_t>(x.parent + records_now - (inside_end - index));
        next.isolated.push_back(std::move(x));
    }
    if (deferred || !drawable_again) refresh();
}

}  // namespace platform::ui
