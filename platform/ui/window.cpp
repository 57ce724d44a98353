#include "platform/ui/window.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/log/log.hpp"
#include "platform/ui/drag.hpp"

namespace platform::ui {

WindowId window_id(const Window& window) { return window.id(); }

bool Hitbox::is_hovered(const Window& window) const { return window.is_hitbox_hovered(id); }

namespace {

const ElementId& id_at(const GlobalElementId& gid, std::size_t i) { return gid.path()[i]; }
const ElementId& id_at(const ElementIdStack& ids, std::size_t i) { return ids[i]; }

// Whether `gid` is `prefix` followed by `extra` (if any), whose hash is `hash`. Compared by hash,
// then from the innermost id out: ids that differ mostly differ there.
template <typename Prefix>
bool is_path(const GlobalElementId& gid, std::size_t hash, const Prefix& prefix, const ElementId* extra) {
    const std::size_t n = prefix.size();
    if (gid.hash() != hash || gid.size() != n + (extra ? 1 : 0)) return false;
    const auto& path = gid.path();
    if (extra && !(path[n] == *extra)) return false;
    for (std::size_t i = n; i-- > 0;)
        if (!(path[i] == id_at(prefix, i))) return false;
    return true;
}

}  // namespace

void Window::Frame::clear() {
    isolated.clear();
    hitboxes.clear();
    mouse_listeners.clear();
    hover_listeners.clear();
    cursor_styles.clear();
    dispatch_nodes.clear();
    tooltips.clear();
    drop_targets.clear();
    focusable_hitboxes.clear();
    input_handlers.clear();
    window_control_hitboxes.clear();
    scene.clear();
    // After the lists: their listeners were the closures' last holders.
    closures.reset();
}

void Window::clear_next_frame() {
    // The rendered frame's ids stay: they are stamped with its pass.
    for (KeptId* kept : next_frame_.kept_ids) {
        if (kept->in_use && kept->pass < kept_pass_) {
            kept->in_use = false;
            free_kept_ids_.push_back(kept);
        }
    }
    next_frame_.kept_ids.clear();
    next_frame_.clear();
    kept_cursor_ = 0;
    owner_cursor_ = 0;
}

template <typename Prefix>
const GlobalElementId& Window::keep_path(const Prefix& prefix, const ElementId* extra) {
    // Shared with the rendered frame's equal id when it is where the order of last frame puts it, or
    // a few ids on (elements added or removed before it).
    constexpr std::size_t kLookAhead = 8;
    const auto& last = rendered_frame_.kept_ids;
    const std::size_t hash = extra ? prefix.hash_with(*extra) : prefix.hash();
    for (std::size_t slot = kept_cursor_; slot < last.size() && slot < kept_cursor_ + kLookAhead; ++slot) {
        KeptId* kept = last[slot];
        if (is_path(kept->gid, hash, prefix, extra)) {
            kept_cursor_ = slot + 1;
            kept->pass = kept_pass_;
            next_frame_.kept_ids.push_back(kept);
            return kept->gid;
        }
    }
    // A new id: assigned over a released one, whose vector and strings are reused.
    KeptId* kept;
    if (free_kept_ids_.empty()) {
        kept = kept_pool_.emplace_back(std::make_unique<KeptId>()).get();
    } else {
        kept = free_kept_ids_.back();
        free_kept_ids_.pop_back();
    }
    kept->gid.assign(prefix, extra);
    kept->pass = kept_pass_;
    kept->in_use = true;
    next_frame_.kept_ids.push_back(kept);
    return kept->gid;
}

const GlobalElementId& Window::keep_global_id(const ElementId* extra) { return keep_path(element_id_stack_, extra); }

bool Window::kept_by_next_frame(const GlobalElementId* owner) {
    constexpr std::size_t kLookAhead = 64;
    const auto& kept = next_frame_.kept_ids;
    for (std::size_t slot = owner_cursor_; slot < kept.size() && slot < owner_cursor_ + kLookAhead; ++slot) {
        if (&kept[slot]->gid == owner) {
            owner_cursor_ = slot + 1;
            return true;
        }
    }
    return false;
}

Window::Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> platform_window, const WindowOptions& options)
    : app_(app), id_(id), platform_window_(std::move(platform_window)), decorations_(options.decorations) {
    text_styles_.push_back({0, TextStyle{}});
    content_masks_.push_back({bounds()});
    if (options.titlebar && options.titlebar->title) platform_window_->set_title(*options.titlebar->title);
}

Window::~Window() = default;

Decorations Window::window_decorations() const {
    if (decorations_ == WindowDecorations::Server) return {WindowDecorations::Server, {}};
    return {WindowDecorations::Client, platform_window_->tiling()};
}

void Window::set_root(AnyView root) {
    root_ = std::move(root);
    refresh();
}

void Window::refresh() {
    full_redraw_ = true;
    mark_dirty();
}

void Window::set_shown(bool shown) {
    shown_ = shown;
    if (wants_frame()) platform_window_->request_frame();
}

void Window::mark_dirty() {
    if (dirty_ || closing_) return;
    dirty_ = true;
    if (!is_drawing()) platform_window_->request_frame();
}

std::optional<EntityId> Window::current_view() const {
    if (view_stack_.empty()) return std::nullopt;
    return view_stack_.back();
}

TextSystem& Window::text_system() const { return app_.text_system(); }

float Window::line_width(std::string_view text, const Font& font, Pixels font_size) {
    if (text.empty()) return 0;
    TextRun run;
    run.len = text.size();
    run.font = font;
    return line_measures_.measure(text_system(), text, font_size, run).width.value;
}

std::pair<Pixels, Pixels> Window::line_metrics(Pixels font_size, std::span<const TextRun> runs) {
    const bool one_font = runs.size() == 1;
    if (one_font) {
        for (std::size_t i = 0; i < line_metrics_count_; ++i) {
            const LineMetricsMemo& m = line_metrics_[i];
            if (m.font_size == font_size && m.font == runs.front().font) return {m.ascent, m.descent};
        }
    }
    const ShapedLine probe = text_system().shape_line("", font_size, runs);
    if (one_font) {
        std::size_t slot = line_metrics_count_;
        if (slot < kLineMetricsKept) ++line_metrics_count_;
        else slot = std::exchange(line_metrics_next_, (line_metrics_next_ + 1) % kLineMetricsKept);
        line_metrics_[slot] = {font_size, runs.front().font, probe.ascent, probe.descent};
    }
    return {probe.ascent, probe.descent};
}

void Window::push_whole_text_style(const TextStyle& style) {
    text_refinements_.push_back(nullptr);
    text_styles_.push_back({text_refinements_.size(), style});
}

void Window::resolve_text_style() const {
    const std::size_t from = text_styles_.back().depth, to = text_refinements_.size();
    // A vector may push a copy of its own element.
    text_styles_.push_back(text_styles_.back());
    ResolvedTextStyle& next = text_styles_.back();
    next.depth = to;
    for (std::size_t i = from; i < to; ++i) text_refinements_[i]->apply_to(next.style);
}

// ---- drawing ----------------------------------------------------------------------------------

void Window::draw() {
    if (closing_) return;
    // Cleared before the next-frame work too: its update is flushed before the frame, and a
    // window still dirty then would ask the platform for one more frame, which would draw nothing.
    dirty_ = false;
    std::vector<std::uint64_t> alone = drawable_alone();
    run_stages([&] { run_next_frame_callbacks(alone); },
               [&] {
                   // What that work notified may need the whole window, or more views drawn alone.
                   if (alone.empty()) return;
                   std::vector<std::uint64_t> now = drawable_alone();
                   // All the rest, or what the views added have: the others' work has run.
                   if (now != alone) run_next_frame_callbacks(now);
                   alone = std::move(now);
               },
               [&] { draw_frame(alone); }, [&] { count_frames_caused_by_paint(); });
}

void Window::draw_frame(const std::vector<std::uint64_t>& alone) {
    dirty_ = false;
    full_redraw_ = false;
    notified_.clear();
    ++frame_index_;
    ++kept_pass_;
    notified_during_paint_ = false;
    notified_during_paint_ids_.clear();
    app_.set_drawing_window(this);
    drawing_entities_.clear();
    clear_next_frame();
    layout_.clear();
    text_styles_.resize(1);
    text_refinements_.clear();
    // Fonts may have been added since the last frame.
    if (text_system().revision() != line_metrics_revision_) {
        line_metrics_revision_ = text_system().revision();
        line_metrics_count_ = 0;
        line_metrics_next_ = 0;
    }
    line_measures_.begin_frame(text_system().revision());
    text_revision_drawn_ = text_system().revision();
    content_masks_.assign(1, ContentMask{bounds()});
    opacity_ = 1.0f;
    element_offset_ = {};
    element_id_stack_.clear();
    painted_parent_ = PaintedElement::kNone;
    view_stack_.clear();
    groups_.clear();
    isolated_stack_.clear();

    {
        // Every element of this frame comes from the arena; all are gone when the scope ends,
        // after the elements that hold them.
        struct ArenaScope {
            detail::FrameArena* outer;
            detail::FrameArena& arena;
            std::size_t& used;
            ~ArenaScope() {
                detail::current_frame_arena() = outer;
                used = arena.used();
                arena.reset();
            }
        } arena_scope{std::exchange(detail::current_frame_arena(), &arena_), arena_, frame_arena_bytes_};
        if (!alone.empty()) {
            redrawn_.clear();
            // One view after another, each into a frame of its own made from the one before.
            for (std::size_t k = 0; k < alone.size(); ++k) {
                if (k > 0) {
                    std::swap(rendered_frame_, next_frame_);
                    keep_leaving_hover_listeners(next_frame_);
                    clear_next_frame();
                    ++kept_pass_;
                    layout_.clear();
                    text_styles_.resize(1);
                    text_refinements_.clear();
                    content_masks_.assign(1, ContentMask{bounds()});
                    view_stack_.clear();
                    groups_.clear();
                    isolated_stack_.clear();
                }
                draw_alone(*isolated_record(alone[k]));  // found by drawable_alone; it moves with the frames
            }
            ++frames_drawn_alone_;
        } else {
            draw_whole();
        }
    }
    phase_ = DrawPhase::None;
    app_.set_drawing_window(nullptr);
    // Keyed state the frame did not touch is dropped (entities through the release path); a
    // view drawn alone drops only what it and the views inside it used before.
    std::erase_if(element_state_, [&](const auto& kv) {
        if (kv.second.last_frame == frame_index_) return false;
        return alone.empty() || std::find(redrawn_.begin(), redrawn_.end(), kv.second.owner) != redrawn_.end();
    });

    next_frame_.scene.drop_unused();
    std::swap(rendered_frame_, next_frame_);
    keep_leaving_hover_listeners(next_frame_);
    clear_next_frame();
    if (ActiveDrag* drag = app_.active_drag(); drag && drag->window == id_) drag->painted = true;
    if (!alone.empty()) {
        // The rest of the window read what it read in the frame it was drawn in.
        for (const auto& [entity, owner] : drawing_entities_) {
            auto [it, added] = rendered_entities_.try_emplace(entity, owner);
            if (!added && it->second != owner) it->second = 0;
        }
    } else {
        // Swapped, so that both sets keep their buckets.
        std::swap(rendered_entities_, drawing_entities_);
    }
    drawing_entities_.clear();
    // Content may have moved under a still pointer.
    update_hover(app_);
    fire_focus_events();
    update_text_input_area();
}

void Window::count_frames_caused_by_paint() {
    if (notified_during_paint_ && dirty_) {
        // Which entities asked for the next frame from inside this one.
        const auto noted = [&] {
            std::string out;
            for (std::uint64_t id : notified_during_paint_ids_) {
                if (!out.empty()) out += ", ";
                out += app_.describe_entity(id);
            }
            return out;
        };
        if (log::enabled("platform::ui", log::Level::debug))
            log::debug("platform::ui", "window {} frame {} notified during paint: {}", id_.value, frame_index_, noted());
        if (++frames_caused_by_paint_ == 60)
            log::warn("platform::ui", "window {} redrew 60 frames in a row only because of notifies during paint (by {})",
                      id_.value, noted());
    } else {
        frames_caused_by_paint_ = 0;
    }
}

void Window::draw_whole() {
    begin_dispatch_tree();
    if (!root_) return;
    AnyElement root = into_any_element(root_);
    phase_ = DrawPhase::Layout;
    LayoutId id = root.request_layout(*this, app_);
    Size<Pixels> size = viewport_size();
    layout_.compute_layout(id, {AvailableSpace::definite(size.width), AvailableSpace::definite(size.height)});
    phase_ = DrawPhase::Prepaint;
    deferred_draws_.clear();
    root.prepaint(*this, app_);
    prepaint_deferred();
    paint_hovered_hitboxes_ = hit_test(next_frame_);
    phase_ = DrawPhase::Paint;
    root.paint(*this, app_);
    paint_deferred();
    deferred_draws_.clear();
    paint_tooltip();
    paint_drag_preview();
}

void Window::record_entity(std::uint64_t entity_id) {
    // An entity read in two places is drawn again only with the whole window.
    const std::uint64_t owner = isolated_owner();
    auto [it, added] = drawing_entities_.try_emplace(entity_id, owner);
    if (!added && it->second != owner) it->second = 0;
}

void Window::note_notify_during_draw(std::uint64_t entity_id) {
    notified_during_paint_ = true;
    if (std::find(notified_during_paint_ids_.begin(), notified_during_paint_ids_.end(), entity_id) ==
        notified_during_paint_ids_.end())
        notified_during_paint_ids_.push_back(entity_id);
}

void Window::on_entity_notified(std::uint64_t entity_id) {
    if (root_.entity_id().value == entity_id) return refresh();
    if (!rendered_entities_.contains(entity_id)) return;
    notified_.push_back(entity_id);
    mark_dirty();
}

// ---- layout -----------------------------------------------------------------------------------

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
    return layout_.request_layout(style, rem_size_, children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFunction measure, std::optional<Pixels> first_baseline) {
    return layout_.request_measured_layout(style, rem_size_, std::move(measure), first_baseline);
}

void Window::compute_layout(LayoutId root, Size<AvailableSpace> available) { layout_.compute_layout(root, available); }

// ---- hitboxes and hover -----------------------------------------------------------------------

Hitbox Window::insert_hitbox(Bounds<Pixels> bounds, HitboxBehavior behavior, const std::optional<GlobalElementId>& owner) {
    return insert_hitbox_owned_by(bounds, behavior, owner ? &*owner : nullptr);
}

Hitbox Window::insert_hitbox(Bounds<Pixels> bounds, HitboxBehavior behavior, const GlobalElementId& owner) {
    return insert_hitbox_owned_by(bounds, behavior, &owner);
}

Hitbox Window::insert_hitbox_owned_by(Bounds<Pixels> bounds, HitboxBehavior behavior, const GlobalElementId* owner) {
    // Floating layers (tooltip, drag preview) take no part in hit testing: id 0 is never hovered.
    if (suppress_hitboxes_) return Hitbox{0, bounds, content_mask(), behavior};
    Hitbox h{next_hitbox_id_++, bounds, content_mask(), behavior};
    if (owner && !kept_by_next_frame(owner)) owner = &keep_path(*owner, nullptr);
    next_frame_.hitboxes.push_back({h, owner});
    return h;
}

std::vector<HitboxId> Window::hit_test(const Frame& frame) const {
    std::vector<HitboxId> hovered;
    for (auto it = frame.hitboxes.rbegin(); it != frame.hitboxes.rend(); ++it) {
        const Hitbox& h = it->hitbox;
        if (h.bounds.intersect(h.content_mask.bounds).contains(mouse_position_)) {
            hovered.push_back(h.id);
            if (h.behavior == HitboxBehavior::BlockMouse) break;
        }
    }
    return hovered;
}

bool Window::is_hitbox_hovered(HitboxId id) const {
    const auto& list = phase_ == DrawPhase::Paint ? paint_hovered_hitboxes_ : hovered_hitboxes_;
    return std::find(list.begin(), list.end(), id) != list.end();
}

bool Window::is_group_hovered(const std::string& name) const {
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if (it->first == name) return hovered_elements_.contains(it->second);
    return false;
}

void Window::set_element_active(const GlobalElementId& gid) {
    if (active_elements_.insert(gid).second) refresh();
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& hitbox) {
    next_frame_.cursor_styles.emplace_back(hitbox.id, style);
}

void Window::on_hover_change(const Hitbox& hitbox, const GlobalElementId& gid, UniqueFunction<void(bool, Window&, App&)> f) {
    next_frame_.hover_listeners.push_back({hitbox.id, gid, std::move(f)});
}

void Window::keep_leaving_hover_listeners(Frame& frame) {
    if (hovered_elements_.empty()) return;
    // Those moved over into the next frame (views drawn alone) are empty here.
    for (auto& l : frame.hover_listeners)
        if (l.callback && hovered_elements_.contains(l.gid)) leaving_hover_listeners_.push_back(std::move(l));
}

void Window::update_hover(App& app) {
    hovered_hitboxes_ = hit_test(rendered_frame_);
    std::unordered_set<GlobalElementId> now;
    for (const auto& rec : rendered_frame_.hitboxes)
        if (rec.owner && std::find(hovered_hitboxes_.begin(), hovered_hitboxes_.end(), rec.hitbox.id) != hovered_hitboxes_.end())
            now.insert(*rec.owner);
    if (now != hovered_elements_) {
        std::unordered_set<GlobalElementId> before = std::move(hovered_elements_);
        hovered_elements_ = std::move(now);
        // First the elements this frame no longer listens for under their id (gone, or moved under
        // a new one): the listener of the frame that last drew them tells them the pointer left.
        for (std::size_t i = 0; i < leaving_hover_listeners_.size(); ++i) {
            HoverListener& l = leaving_hover_listeners_[i];
            if (hovered_elements_.contains(l.gid)) continue;
            const auto& listeners = rendered_frame_.hover_listeners;
            if (std::none_of(listeners.begin(), listeners.end(), [&](const HoverListener& r) { return r.gid == l.gid; }))
                l.callback(false, *this, app);
        }
        for (auto& l : rendered_frame_.hover_listeners) {
            bool was = before.contains(l.gid), is = hovered_elements_.contains(l.gid);
            if (was != is) l.callback(is, *this, app);
        }
        // Hover that changed inside one isolated view alone draws that view alone; anything else
        // (an element gone, one outside every isolated view, two views) the whole window.
        const auto& records = rendered_frame_.isolated;
        std::optional<std::uint32_t> owner;
        bool alone = !records.empty();
        auto place = [&](const GlobalElementId& gid) {
            bool found = false;
            for (std::uint32_t i = 0; alone && i < rendered_frame_.hitboxes.size(); ++i) {
                const GlobalElementId* o = rendered_frame_.hitboxes[i].owner;
                if (!o || *o != gid) continue;
                found = true;
                std::optional<std::uint32_t> inner;  // the innermost record holding the hitbox
                for (std::uint32_t r = 0; r < records.size(); ++r)
                    if (records[r].begin[kPrepaintStep][kHitboxes] <= i && i < records[r].end[kPrepaintStep][kHitboxes])
                        inner = r;
                if (!inner || (owner && *owner != *inner)) alone = false;
                owner = inner;
            }
            alone = alone && found;
        };
        for (const auto& gid : before)
            if (!hovered_elements_.contains(gid)) place(gid);
        for (const auto& gid : hovered_elements_)
            if (!before.contains(gid)) place(gid);
        if (alone && owner) {
            notified_.push_back(records[*owner].view.value);
            mark_dirty();
        } else {
            refresh();
        }
    }
    // Told at most once: what a frame no longer draws is gone for the next ones too.
    leaving_hover_listeners_.clear();
    update_cursor();
}

void Window::update_cursor() {
    CursorStyle style = CursorStyle::Arrow;
    // The top-most hovered hitbox that asks for a cursor.
    for (HitboxId id : hovered_hitboxes_) {
        auto it = std::find_if(rendered_frame_.cursor_styles.rbegin(), rendered_frame_.cursor_styles.rend(),
                               [id](const auto& c) { return c.first == id; });
        if (it != rendered_frame_.cursor_styles.rend()) {
            style = it->second;
            break;
        }
    }
    if (style != cursor_style_) {
        cursor_style_ = style;
        platform_window_->set_cursor_style(style);
    }
}

// ---- paint ------------------------------------------------------------------------------------

namespace {
Hsla faded(Hsla c, float opacity) {
    c.a *= opacity;
    return c;
}
}  // namespace

template <typename P>
void Window::paint_primitive(P& primitive) {
    primitive.content_mask = content_mask();
    if constexpr (std::is_same_v<P, Quad>) {
        primitive.background = faded(primitive.background, opacity_);
        primitive.border_color = faded(primitive.border_color, opacity_);
    } else {
        primitive.color = faded(primitive.color, opacity_);
    }
    next_frame_.scene.insert(std::move(primitive));
}

void Window::paint_quad(Quad quad) { paint_primitive(quad); }

void Window::paint_shadows(Bounds<Pixels> bounds, Corners<Pixels> radii, const BoxShadows& shadows) {
    for (const auto& s : shadows) {
        Bounds<Pixels> b = bounds.offset(s.offset).dilate(s.spread);
        next_frame_.scene.insert(Shadow{b, content_mask(), radii, faded(s.color, opacity_), s.blur});
    }
}

void Window::paint_glyph_run(GlyphRun run) { paint_primitive(run); }
void Window::paint_underline(Underline underline) { paint_primitive(underline); }
void Window::paint_path(PathPrimitive path) { paint_primitive(path); }
void Window::paint_svg(SvgPrimitive svg) { paint_primitive(svg); }

// ---- dispatch ---------------------------------------------------------------------------------

template <typename E>
void Window::run_mouse_listeners(const E& event, bool bubble) {
    default_prevented_ = false;
    app_.propagate();
    // Listeners of the frame last drawn; a listener may not add to this list (it registers for the
    // next frame), so iterating by index is safe.
    auto& listeners = rendered_frame_.mouse_listeners;
    const std::type_index type = typeid(E);
    for (std::size_t i = 0; i < listeners.size() && app_.propagating(); ++i)
        if (listeners[i].type == type) listeners[i].callback(&event, DispatchPhase::Capture, *this, app_);
    for (std::size_t i = listeners.size(); bubble && i-- > 0 && app_.propagating();)
        if (listeners[i].type == type) listeners[i].callback(&event, DispatchPhase::Bubble, *this, app_);
    app_.propagate();
}

template <typename E>
void Window::dispatch_mouse(const E& event, Point<Pixels> position) {
    mouse_position_ = position;
    modifiers_ = event.modifiers;
    update_hover(app_);
    run_mouse_listeners(event, true);
}

void Window::dispatch_mouse_down(const MouseDownEvent& e) {
    release_taken_by_system_ = false;
    run_stages([&] { hide_tooltip(); }, [&] { dispatch_mouse(e, e.position); }, [&] { focus_on_press(e); },
               [&] { control_area_press(e); });
}

void Window::dispatch_mouse_up(const MouseUpEvent& e) {
    if (std::exchange(release_taken_by_system_, false)) {
        control_press_.reset();
        if (!active_elements_.empty()) {
            active_elements_.clear();
            refresh();
        }
        return;
    }
    run_stages([&] { dispatch_mouse(e, e.position); }, [&] { drop_dragged(e); },
               [&] {
                           // Any release ends "active".
                   if (!active_elements_.empty()) {
                       active_elements_.clear();
                       refresh();
                   }
                           // Last: a close button's release closes this window.
                   control_area_release(e);
               });
}

void Window::dispatch_mouse_move(const MouseMoveEvent& e) {
    run_stages([&] { dispatch_mouse(e, e.position); },
               [&] {
                           // The preview follows the pointer.
                   if (const ActiveDrag* drag = app_.active_drag(); drag && drag->window == id_) refresh();
                   control_area_move(e);
               },
               [&] { update_tooltip(); });
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& e) {
    run_stages([&] { hide_tooltip(); }, [&] { dispatch_mouse(e, e.position); });
}

void Window::dispatch_mouse_exit(const MouseExitEvent& e) {
    run_stages([&] { hide_tooltip(); },
               [&] {
                   mouse_position_ = {px(-1e9f), px(-1e9f)};  // nothing is hovered once the pointer has left
                   update_hover(app_);
                   run_mouse_listeners(e, false);
               });
}

void Window::defer(UniqueFunction<void(Window&, App&)> f) {
    app_.defer([id = id_, f = std::move(f)](App& app) mutable {
        if (Window* w = app.window(id)) f(*w, app);
    });
}

void Window::frame_presented() {
    for (auto& f : std::exchange(presented_callbacks_, {})) f(*this);
}

WindowAppearance Window::appearance() const { return platform_window_->appearance().value_or(app_.window_appearance()); }

}  // namespace platform::ui
