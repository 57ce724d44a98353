/*
 * Runs the App's core: entity slots and their leases, one queue of effects, handler lists and
 * windows. Handles, notifies, emits and deferred calls do not act at once; they push an effect
 * stamped from the counter that also stamps new handlers. When the outermost update ends, the
 * flush takes effects from the front until none are left, then requests frames for windows that
 * want one. Slots are raw pointers with strong and weak counts, and are deleted only after the App
 * has let go of them and both counts are zero. Handle drops are checked against the thread that
 * made the App.
 */
#include "platform/ui/app.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/keymap.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

std::string_view to_string(UiError error) {
    switch (error) {
        case UiError::AppReleased: return "app released";
        case UiError::EntityReleased: return "entity released";
        case UiError::WindowNotFound: return "window not found";
    }
    return "unknown";
}

std::string type_name_of(const std::type_info& type) {
    int status = 0;
    // With a null buffer the call allocates its result with malloc, so it must be freed with
    // `std::free`; freeing null after a failure is harmless. A name that cannot be demangled is
    // returned as the compiler spells it.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return out;
}

namespace detail {

namespace {
// The thread that made the latest App. The default id means that no App was made yet, and then the
// check below passes on any thread.
std::atomic<std::thread::id> g_ui_thread{};
}

void assert_ui_thread() {
    std::thread::id ui = g_ui_thread.load(std::memory_order_relaxed);
    if (ui != std::thread::id{} && ui != std::this_thread::get_id())
        fatal("an entity handle was copied or dropped off the UI thread");
}

// The last strong handle does not destroy the value while the App lives: it queues a release, so a
// drop in the middle of an update leaves the value intact until the flush. Without an App only the
// slot is left to delete, once no weak handle needs it either.
void strong_dropped(EntitySlot* slot) {
    assert_ui_thread();
    --slot->strong;
    if (slot->strong > 0) return;
    if (slot->app) {
        slot->app->queue_release(slot);
    } else if (!slot->owned_by_app && slot->weak == 0) {
        delete slot;
    }
}

// A slot that still has its value needs nothing here, since the drop of its last strong handle
// queued the release.
void weak_dropped(EntitySlot* slot) {
    assert_ui_thread();
    --slot->weak;
    if (slot->weak > 0 || slot->strong > 0) return;
    if (slot->app) {
        // A reservation dropped without an insert: nothing will ever hold it.
        if (!slot->value) slot->app->queue_release(slot);
    } else if (!slot->owned_by_app) {
        delete slot;
    }
}

void no_global(const std::type_info& type) { fatal("no state of type {} exists", type_name_of(type)); }

void global_in_update(const GlobalSlot& slot) { fatal("global {} is already being updated", slot.type_name); }

}  // namespace detail

App::App(std::unique_ptr<Platform> platform, std::shared_ptr<AssetSource> assets, std::shared_ptr<HttpClientInterface> http)
    : platform_(std::move(platform)),
      keymap_(std::make_unique<Keymap>()),
      assets_(assets ? std::move(assets) : std::make_shared<EmptyAssetSource>()),
      http_(http ? std::move(http) : std::make_shared<NullHttpClient>()),
      cell_(std::make_shared<detail::AppCell>()),
      executor_state_(std::make_shared<detail::ExecutorState>()) {
    static std::atomic<std::uint64_t> next_serial{1};
    // Serials start at 1, because 0 marks an App that is tearing down and an empty lookup cache.
    serial_ = next_serial.fetch_add(1, std::memory_order_relaxed);
    cell_->app = this;
    detail::g_ui_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    executor_state_->dispatcher = &platform_->dispatcher();
    // Each task step runs as an update, so the effects it raises are flushed when the step
    // returns. The closures capture `this`, which is why the destructor resets them.
    executor_state_->run_step = [this](UniqueFunction<void()>& work) { update([&] { work(); }); };
    executor_state_->wall_clock = [this] { return platform_->wall_clock(); };
}

App::~App() {
    // Set first: from here on dropped handles queue no release and pushed effects start no flush,
    // so the teardown below keeps its own order.
    tearing_down_ = true;
    // Tasks that hold an AsyncApp now get AppReleased instead of a dangling pointer.
    cell_->app = nullptr;
    // Pending work first: queued resumptions and timers, then tasks nobody holds.
    executor_state_->shut_down_now();
    executor_state_->run_step = nullptr;
    executor_state_->wall_clock = nullptr;
    executor_state_->detached.destroy_all();
    effects_.clear();
    active_drag_.reset();
    windows_.clear();
    window_order_.clear();

    auto leaks = live_entities();
    if (!leaks.empty()) {
        log::warn("platform::ui", "{} entities still held at shutdown: {}", leaks.size(), fmt::join(leaks, ", "));
    }
    // Destroy every value; handles that outlive the App keep only the empty slots.
    std::vector<detail::EntitySlot*> slots;
    slots.reserve(entities_.size());
    for (auto& [id, slot] : entities_) slots.push_back(slot);
    // Newest first: ids 1, 2, 3 are destroyed as 3, 2, 1, so an entity goes before those made
    // earlier, which it may refer to.
    std::sort(slots.begin(), slots.end(), [](auto* a, auto* b) { return a->id > b->id; });
    for (auto* slot : slots) {
        if (slot->value) {
            // The slot is emptied before the destructor runs, so code reached from it sees the
            // entity as released.
            void* value = std::exchange(slot->value, nullptr);
            slot->destroy(value);
        }
    }
    serial_ = 0;  // no slot found before is looked up again
    globals_.clear();
    event_handlers_.clear();
    observers_.clear();
    global_observers_.clear();
    // Slots are detached only after values, globals and handlers have dropped their handles; until
    // then those drops find an App and delete nothing. Release callbacks are discarded here
    // without being run.
    for (auto* slot : slots) {
        slot->app = nullptr;
        slot->owned_by_app = false;
        slot->on_release.clear();
        if (slot->strong == 0 && slot->weak == 0) delete slot;
    }
    entities_.clear();
    // The platform (and its dispatcher) goes last; queued runnables die with it.
    platform_.reset();
}

void App::run(UniqueFunction<void(App&)> on_launched) {
    // The launch callback runs as an update, so what it raises is flushed once it returns.
    platform_->run([this, on_launched = std::move(on_launched)]() mutable { update([&] { on_launched(*this); }); });
}

void App::quit() { platform_->quit(); }

void App::restart(std::filesystem::path path) {
    // Even an empty path counts as a request, since the optional then holds a value.
    restart_path_ = std::move(path);
    quit();
}

// ---- entities -------------------------------------------------------------------------------

detail::EntitySlot* App::new_slot(const std::type_info& type) {
    // The slot starts without a value: it is only a reservation until `insert` fills it. Ids count
    // up from 1 and are not reused.
    auto* slot = new detail::EntitySlot;
    slot->id = next_entity_id_++;
    slot->type = &type;
    slot->app = this;
    entities_.emplace(slot->id, slot);
    return slot;
}

// Gives one update sole access to an entity. Each lease must be paired with `end_lease`; the stack
// exists so that the message can name the innermost update in progress.
detail::EntitySlot* App::lease(detail::EntitySlot* slot) {
    if (!slot->value) fatal("cannot update {} #{}: it was released", type_name_of(*slot->type), slot->id);
    if (slot->leased) {
        const detail::EntitySlot* holder = lease_stack_.empty() ? slot : lease_stack_.back();
        fatal("cannot update {} #{} while it is already being updated (inside an update of {} #{})", type_name_of(*slot->type),
              slot->id, type_name_of(*holder->type), holder->id);
    }
    slot->leased = true;
    lease_stack_.push_back(slot);
    // Updating an entity while a window is drawn counts as reading it.
    record_access(slot->id);
    return slot;
}

void App::end_lease(detail::EntitySlot* slot) {
    slot->leased = false;
    auto it = std::find(lease_stack_.rbegin(), lease_stack_.rend(), slot);
    // A reverse iterator's `base()` points one past its element, so it is advanced first. With the
    // stack A, B, C and C found, `std::next(it).base()` points at C itself.
    if (it != lease_stack_.rend()) lease_stack_.erase(std::next(it).base());
}

// A leased entity has a mutable reference out, so a read now could see it half changed.
void App::check_readable(const detail::EntitySlot* slot) const {
    if (!slot->value) fatal("cannot read {} #{}: it was released", type_name_of(*slot->type), slot->id);
    if (slot->leased) {
        const detail::EntitySlot* holder = lease_stack_.empty() ? slot : lease_stack_.back();
        fatal("cannot read {} #{} while it is being updated (inside an update of {} #{})", type_name_of(*slot->type), slot->id,
              type_name_of(*holder->type), holder->id);
    }
}

void App::queue_release(detail::EntitySlot* slot) {
    // One release per slot is enough: a handle taken and dropped again before the flush adds no
    // second effect.
    if (tearing_down_ || slot->release_queued) return;
    slot->release_queued = true;
    push_effect({.kind = detail::Effect::Kind::Release, .slot = slot});
}

void App::release_slot(detail::EntitySlot* slot) {
    // Cleared before the early returns, so that an entity held again can queue a release at its
    // next last drop.
    slot->release_queued = false;
    if (slot->strong > 0) return;  // held again meanwhile
    if (slot->value && slot->weak > 0 && slot->leased) return;
    // The list is moved out, so a callback that registers another one does not disturb the loop.
    // Callbacks run while the value is still whole and the slot still belongs to the App.
    auto callbacks = std::move(slot->on_release);
    if (slot->value) {
        for (auto& cb : callbacks) cb(slot->value, *this);
    }
    observers_.erase(slot->id);
    // Handlers are keyed by entity and event type together, so all keys must be scanned to find
    // those of this entity.
    std::erase_if(event_handlers_, [&](const auto& kv) { return kv.first.entity == slot->id; });
    // Detach the slot before destroying the value: its destructor may drop handles of this very
    // entity (a task frame holding a WeakEntity), which must not queue a second release. The App
    // keeps owning the slot until the value is gone, so such a drop cannot delete it either.
    entities_.erase(slot->id);
    slot->app = nullptr;
    if (void* value = std::exchange(slot->value, nullptr)) slot->destroy(value);
    // Only now may a dropped handle delete the slot; if none is left, it is deleted here.
    slot->owned_by_app = false;
    if (slot->strong == 0 && slot->weak == 0) delete slot;
}

// Reserved slots without a value are not counted.
std::size_t App::live_entity_count() const {
    std::size_t n = 0;
    for (const auto& [id, slot] : entities_)
        if (slot->value) ++n;
    return n;
}

std::vector<std::string> App::live_entities() const {
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (const auto& [id, slot] : entities_)
        if (slot->value) found.emplace_back(id, fmt::format("{} #{}", type_name_of(*slot->type), id));
    // Sorted by the number, not the text, so #2 comes before #10.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::string App::describe_entity(std::uint64_t id) const {
    auto it = entities_.find(id);
    if (it == entities_.end() || !it->second->value) return fmt::format("#{}", id);
    return fmt::format("{} #{}", type_name_of(*it->second->type), id);
}

void App::record_access(std::uint64_t entity_id) {
    // Recorded only during a draw and outside `untracked`, so that a window depends just on what
    // its frame read.
    if (drawing_window_ && untracked_depth_ == 0) drawing_window_->record_entity(entity_id);
}

// ---- effects --------------------------------------------------------------------------------

void App::push_effect(detail::Effect effect) {
    // Effects and handlers share this counter, which makes "added before the effect was raised" a
    // plain comparison.
    effect.seq = next_seq_++;
    effects_.push_back(std::move(effect));
    // Raised outside any update (a test, a platform callback): flush now.
    if (pending_updates_ == 0 && !flushing_ && !tearing_down_) flush_effects();
}

void App::notify_slot(std::uint64_t id) {
    // Comes before the merge check, so the window hears of every notify made while it draws, even
    // a merged one.
    if (drawing_window_) drawing_window_->note_notify_during_draw(id);
    if (!pending_notifies_.insert(id).second) return;  // merged with the one already queued
    push_effect({.kind = detail::Effect::Kind::Notify, .entity = id});
}

void App::notify(EntityId id) {
    update([&] { notify_slot(id.value); });
}

// Unlike notifies, events are not merged: two emits are delivered twice, each with its own
// payload.
void App::emit_event(std::uint64_t emitter, std::type_index type, std::shared_ptr<void> event) {
    push_effect({.kind = detail::Effect::Kind::Emit, .entity = emitter, .type = type, .payload = std::move(event)});
}

void App::mark_global_changed(std::type_index type) {
    if (!pending_global_changes_.insert(type).second) return;
    push_effect({.kind = detail::Effect::Kind::GlobalChanged, .type = type});
}

void App::defer(UniqueFunction<void(App&)> f) {
    // Wrapped in an update so that, outside any other, the callback runs before `defer` returns;
    // inside one it waits for the flush.
    update([&] { push_effect({.kind = detail::Effect::Kind::Callback, .callback = std::move(f)}); });
}

Subscription App::add_subscriber(std::uint64_t emitter, std::type_index type, UniqueFunction<bool(const void*, App&)> handler) {
    auto state = std::make_shared<detail::SubscriptionState>();
    // The state is shared with the returned Subscription, which is how a handler in the list can
    // be switched off from outside. A handler stamped 7 sees an effect stamped 8 but not one
    // stamped 6.
    event_handlers_[detail::EmitKey{emitter, type}].push_back(detail::Subscriber{next_seq_++, state, std::move(handler)});
    return Subscription(std::move(state));
}

Subscription App::add_observer(std::uint64_t entity, UniqueFunction<bool(const void*, App&)> handler) {
    auto state = std::make_shared<detail::SubscriptionState>();
    observers_[entity].push_back(detail::Subscriber{next_seq_++, state, std::move(handler)});
    return Subscription(std::move(state));
}

Subscription App::observe_window_closed(UniqueFunction<void(App&, WindowId)> f) {
    auto state = std::make_shared<detail::SubscriptionState>();
    window_closed_observers_.push_back(
        detail::Subscriber{next_seq_++, state, [f = std::move(f)](const void* id, App& app) mutable {
                               // The cast relies on `close_window_now` passing a WindowId. The
                               // handler returns true, so only its Subscription ends it.
                               f(app, *static_cast<const WindowId*>(id));
                               return true;
                           }});
    return Subscription(std::move(state));
}

void App::end_step() {
    // Only the outermost step flushes: with two nested updates the count goes from 2 to 1 without
    // a flush, then from 1 to 0 with one.
    if (--pending_updates_ == 0 && !flushing_) flush_effects();
}

namespace {

// Delivering an effect to a list of handlers: the list is taken out while the handlers run (they
// may add to it), then the survivors and the newcomers are put back. Handlers added since the effect
// was raised (`seq`) do not see it.
std::vector<detail::Subscriber> run_handlers(App& app, std::vector<detail::Subscriber>& subscribers, const void* payload,
                                             std::uint64_t seq) {
    std::vector<detail::Subscriber> list = std::move(subscribers);
    // A moved-from vector has no guaranteed content, so it is cleared before handlers may add to
    // it.
    subscribers.clear();
    for (auto& s : list) {
        // Checked just before each call, so a handler switched off by an earlier one in the same
        // delivery is skipped.
        if (!s.state->active || s.added_at >= seq) continue;
        if (!s.handler(payload, app)) s.state->active = false;
    }
    std::erase_if(list, [](const detail::Subscriber& s) { return !s.state->active; });
    return list;
}

void put_back(std::vector<detail::Subscriber> survivors, std::vector<detail::Subscriber>& now) {
    // Newcomers go behind the survivors, which keeps handlers in the order they were added.
    for (auto& s : now)
        if (s.state->active) survivors.push_back(std::move(s));
    now = std::move(survivors);
}

void deliver_to(App& app, std::vector<detail::Subscriber>& subscribers, const void* payload, std::uint64_t seq) {
    put_back(run_handlers(app, subscribers, payload, seq), subscribers);
}

// The list of `key` is looked up again after the handlers ran: they may have added lists.
template <typename Map, typename Key>
void deliver_to(App& app, Map& map, const Key& key, const void* payload, std::uint64_t seq) {
    auto it = map.find(key);
    if (it == map.end()) return;
    std::vector<detail::Subscriber> survivors = run_handlers(app, it->second, payload, seq);
    // `it` is not used again, as a rehash would have invalidated it. An empty list is erased, so
    // keys without handlers do not pile up.
    auto& now = map[key];
    put_back(std::move(survivors), now);
    if (now.empty()) map.erase(key);
}

}  // namespace

void App::flush_effects() {
    flushing_ = true;
    // Holding the count above zero keeps updates made by handlers from starting a flush of their
    // own; their effects join this loop.
    ++pending_updates_;
    while (!effects_.empty()) {
        // Moved out before it runs, because running it may push to the queue.
        detail::Effect effect = std::move(effects_.front());
        effects_.pop_front();
        // Each effect starts with propagation on, so a stop in one does not carry over to the
        // next.
        propagate_event_ = true;
        run_effect(effect);
    }
    --pending_updates_;
    flushing_ = false;
    if (has_dirty_windows()) {
        for (auto id : window_order_)
            if (auto it = windows_.find(id); it != windows_.end() && it->second->wants_frame()) it->second->request_frame();
    }
}

void App::run_effect(detail::Effect& effect) {
    using Kind = detail::Effect::Kind;
    switch (effect.kind) {
        case Kind::Notify: {
            // Erased before delivery, so an observer that notifies the same entity queues a new
            // effect instead of being merged into this one.
            pending_notifies_.erase(effect.entity);
            for (auto& [id, window] : windows_) window->on_entity_notified(effect.entity);
            deliver_to(*this, observers_, effect.entity, nullptr, effect.seq);
            break;
        }
        case Kind::Emit:
            deliver_to(*this, event_handlers_, detail::EmitKey{effect.entity, effect.type}, effect.payload.get(), effect.seq);
            break;
        case Kind::GlobalChanged:
            pending_global_changes_.erase(effect.type);
            deliver_to(*this, global_observers_, effect.type, nullptr, effect.seq);
            break;
        case Kind::Callback:
            if (effect.callback) effect.callback(*this);
            break;
        case Kind::Release: release_slot(effect.slot); break;
    }
}

// ---- windows --------------------------------------------------------------------------------

tl::expected<WindowId, std::string> App::open_window(const WindowOptions& options,
                                                     UniqueFunction<AnyView(Window&, App&)> build_root) {
    ORVANE_TRY_BIND(auto platform_window, platform_->open_window(options));
    WindowId id{next_window_id_++};
    auto window = std::make_unique<Window>(*this, id, std::move(platform_window), options);
    // The reference stays good after the move into the map, since the Window itself lives on the
    // heap.
    Window& w = *window;
    windows_.emplace(id.value, std::move(window));
    window_order_.push_back(id.value);
    // The window is registered first, so `build_root` can already find it by its id. Effects
    // raised while building run after the root is set.
    update([&] { w.set_root(build_root(w, *this)); });
    return id;
}

std::vector<WindowId> App::windows() const {
    std::vector<WindowId> out;
    for (auto id : window_order_) out.push_back(WindowId{id});
    return out;
}

// A window marked as closing is reported as gone, although `windows` lists it until it is really
// closed.
Window* App::window(WindowId id) {
    auto it = windows_.find(id.value);
    return it == windows_.end() || it->second->is_closing() ? nullptr : it->second.get();
}

void App::remove_window(WindowId id) {
    Window* w = window(id);
    if (!w) return;
    // Marking makes a second call return early. The destruction is deferred, so code now running
    // in an update of this window can finish with it alive.
    w->mark_closing();
    defer([id](App& app) { app.close_window_now(id); });
}

void App::close_window_now(WindowId id) {
    auto it = windows_.find(id.value);
    if (it == windows_.end()) return;
    end_drag_in(id);
    // Taken out of the map and the order before it is destroyed, so nothing reached from its
    // destructor can look it up.
    std::unique_ptr<Window> closing = std::move(it->second);
    windows_.erase(it);
    std::erase(window_order_, id.value);
    closing.reset();
    // Every observer there is now hears of it.
    deliver_to(*this, window_closed_observers_, &id, next_seq_);
}

void App::refresh_windows() {
    for (auto& [id, window] : windows_) window->refresh();
}

bool App::has_dirty_windows() const {
    for (const auto& [id, window] : windows_)
        if (window->wants_frame()) return true;
    return false;
}

void App::draw_windows() {
    // Loops over a copy and looks each window up again, since drawing one may open or close
    // others.
    for (auto id : std::vector<std::uint64_t>(window_order_)) {
        auto it = windows_.find(id);
        if (it != windows_.end() && it->second->wants_frame()) it->second->draw();
    }
}

}  // namespace platform::ui
