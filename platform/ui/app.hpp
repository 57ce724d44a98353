// The App: owner of every entity, the globals, the windows and the executors.
//
// THE EFFECT QUEUE. Notify, emit, global change, defer, window defer, dispatch_action, focus
// change, entity release and window removal all go onto one FIFO queue. It is flushed when the
// outermost update, listener or task step returns; nested updates only add to it, and the whole
// dispatch of one input event counts as one step, so every listener sees an event before any
// effect it raised runs. Each effect runs as a new top-level update; effects raised meanwhile go
// to the end. A handler added during a flush sees only effects raised after it was added; one
// dropped during a flush stops at once. Frames are drawn only while the queue is empty.
//
// Leases: an update leases its entity. Reading or updating a leased entity is a programming error
// and aborts, naming the entity. Updating another entity inside an update is fine.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/asset_source.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/http_client_interface.hpp"
#include "platform/ui/platform.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

class Keymap;
struct WindowOptions;
struct ActiveDrag;

struct WindowId {
    std::uint64_t value = 0;
    constexpr auto operator<=>(const WindowId&) const = default;
};

namespace detail {

// The App behind weak values; `app` is null once the App is gone.
struct AppCell {
    App* app = nullptr;
};

struct Subscriber {
    std::uint64_t added_at = 0;  // effects raised before this are not delivered
    std::shared_ptr<SubscriptionState> state;
    // Returns false to unsubscribe (the subscriber is gone).
    UniqueFunction<bool(const void* payload, App&)> handler;
};

struct Effect {
    enum class Kind : std::uint8_t { Notify, Emit, GlobalChanged, Callback, Release };
    Kind kind = Kind::Callback;
    std::uint64_t seq = 0;
    std::uint64_t entity = 0;
    std::type_index type = typeid(void);
    std::shared_ptr<void> payload;  // the event of an Emit
    UniqueFunction<void(App&)> callback;
    EntitySlot* slot = nullptr;  // Release
};

struct EmitKey {
    std::uint64_t entity;
    std::type_index type;
    bool operator==(const EmitKey&) const = default;
};
struct EmitKeyHash {
    std::size_t operator()(const EmitKey& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.entity) * 31 + k.type.hash_code();
    }
};

struct GlobalSlot {
    std::shared_ptr<void> value;  // null while leased by update_global
    std::string type_name;
};

// The two ways a global's lookup fails, out of line so that its callers do not each check the
// messages' formats.
[[noreturn]] void no_global(const std::type_info& type);
[[noreturn]] void global_in_update(const GlobalSlot& slot);

}  // namespace detail

// A reserved entity id: `App::insert` completes it.
template <typename T>
class Reservation {
public:
    EntityId entity_id() const { return EntityId{slot_->id}; }
    WeakEntity<T> weak_entity() const { return WeakEntity<T>(slot_); }

private:
    friend class App;
    explicit Reservation(detail::EntitySlot* slot) : slot_(slot), keep_(slot) {}
    detail::EntitySlot* slot_;
    AnyWeakEntity keep_;
};

class App {
public:
    App(std::unique_ptr<Platform> platform, std::shared_ptr<AssetSource> assets, std::shared_ptr<HttpClientInterface> http);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Runs the event loop, calling `on_launched` first, until `quit`.
    void run(UniqueFunction<void(App&)> on_launched);
    void quit();
    // Quits; once the loop has ended the program starts again from `path` (empty: the running
    // program). The program's entry carries it out (see platform/ui/restart.hpp).
    void restart(std::filesystem::path path = {});
    // The path given to the last `restart` (empty: the running program); none without one.
    const std::optional<std::filesystem::path>& restart_requested() const { return restart_path_; }

    // ---- entities ----------------------------------------------------------------------------
    // `build(Context<T>&) -> T`; `weak_entity()` and `entity_id()` work inside it.
    template <typename T, typename F>
    Entity<T> new_entity(F&& build);
    template <typename T>
    Reservation<T> reserve();
    template <typename T>
    Entity<T> insert(Reservation<T> reservation, T value);
    // Notifies an entity known only by its id.
    void notify(EntityId id);
    std::size_t live_entity_count() const;
    // "TypeName #id" for every entity still alive: the leak report of tests.
    std::vector<std::string> live_entities() const;
    // "Type #id" of a live entity, "#id" of one released.
    std::string describe_entity(std::uint64_t id) const;

    // ---- globals -----------------------------------------------------------------------------
    template <typename G>
    bool has_global() const;
    // Aborts with "no state of type {} exists" when absent.
    template <typename G>
    const G& global() const;
    // Marks the global changed.
    template <typename G>
    G& global_mut();
    template <typename G>
    void set_global(G value);
    // `f(G&, App&)` with the value taken out for the call; a nested access to it aborts.
    template <typename G, typename F>
    decltype(auto) update_global(F&& f);
    // `f(App&)` runs when a change of G is flushed.
    template <typename G, typename F>
    Subscription observe_global(F&& f);

    // ---- effects and steps -------------------------------------------------------------------
    // Runs `f()` as an update: effects are flushed when the outermost one returns.
    template <typename F>
    decltype(auto) update(F&& f);
    // Runs `f(App&)` after the current effects, before the next frame.
    void defer(UniqueFunction<void(App&)> f);
    bool is_flushing() const { return flushing_; }

    // Event propagation of the dispatch in progress.
    void stop_propagation() { propagate_event_ = false; }
    void propagate() { propagate_event_ = true; }
    bool propagating() const { return propagate_event_; }

    // ---- executors ---------------------------------------------------------------------------
    ForegroundExecutor foreground_executor() const { return ForegroundExecutor(executor_state_); }
    BackgroundExecutor background_executor() const { return BackgroundExecutor(executor_state_); }
    AsyncApp to_async() const;

    // ---- windows -----------------------------------------------------------------------------
    // `build_root(Window&, App&)` makes the root view.
    tl::expected<WindowId, std::string> open_window(const WindowOptions& options,
                                                    UniqueFunction<AnyView(Window&, App&)> build_root);
    std::vector<WindowId> windows() const;
    Window* window(WindowId id);
    // Runs `f(Window&, App&)` as an update; WindowNotFound when the window is closed.
    template <typename F>
    auto update_window(WindowId id, F&& f) -> tl::expected<std::invoke_result_t<F&, Window&, App&>, UiError>;
    // Closes the window when the current update ends.
    void remove_window(WindowId id);
    // Marks every window for redrawing.
    void refresh_windows();

    // ---- drag and drop (drag.hpp) ------------------------------------------------------------
    // The drag in progress, if any; one at a time, inside the app.
    bool has_active_drag() const { return active_drag_ != nullptr; }
    const ActiveDrag* active_drag() const { return active_drag_.get(); }
    ActiveDrag* active_drag() { return active_drag_.get(); }
    // The dragged value when it is a T, else null.
    template <typename T>
    const T* active_drag_value() const {
        return static_cast<const T*>(active_drag_value(typeid(T)));
    }
    const void* active_drag_value(std::type_index type) const;
    void start_drag(ActiveDrag drag);
    // Ends the drag in progress: its preview is released and its window redraws.
    void end_drag();
    void end_drag_in(WindowId window);
    // Counts the drags started so far: a click needs none to start between its press and release.
    std::uint64_t drags_started() const { return drags_started_; }
    // `f(App&, WindowId)` after a window closed.
    Subscription observe_window_closed(UniqueFunction<void(App&, WindowId)> f);
    // Draws every window that needs it (the platform calls this when it is time for a frame).
    void draw_windows();
    bool has_dirty_windows() const;

    // ---- key bindings ------------------------------------------------------------------------
    Keymap& keymap() { return *keymap_; }
    const Keymap& keymap() const { return *keymap_; }

    // ---- services ----------------------------------------------------------------------------
    Platform& platform() { return *platform_; }
    TextSystem& text_system() { return platform_->text_system(); }
    AssetSource& asset_source() { return *assets_; }
    HttpClientInterface& http_client() { return *http_; }
    void write_to_clipboard(std::string text) { platform_->write_to_clipboard(std::move(text)); }
    // What the clipboard holds (none: empty; an item may lack text).
    std::optional<ClipboardItem> read_from_clipboard() { return platform_->read_from_clipboard(); }
    bool clipboard_has_text() { return platform_->clipboard_has_text(); }
    // The application's appearance: light or dark as the desktop asks.
    WindowAppearance window_appearance() const { return platform_->appearance(); }
    bool should_auto_hide_scrollbars() const { return platform_->should_auto_hide_scrollbars(); }
    // Opens an address in the browser: http and https only, any other scheme is refused.
    tl::expected<void, std::string> open_url(std::string_view url);
    // Asks the person for files or folders. The answer: the chosen paths, none when cancelled, or
    // an error ("oneshot canceled" when the prompt went away unanswered).
    Task<os::PathPromptAnswer> prompt_for_paths(os::PathPromptOptions options);
    // Now, in Unix milliseconds: the system's clock, the virtual one in tests (see TestPlatform).
    std::int64_t wall_clock_ms() const { return platform_->wall_clock_ms(); }

    // ---- internals used by handles and contexts ----------------------------------------------
    detail::EntitySlot* lease(detail::EntitySlot* slot);
    void end_lease(detail::EntitySlot* slot);
    void check_readable(const detail::EntitySlot* slot) const;
    void queue_release(detail::EntitySlot* slot);
    void push_effect(detail::Effect effect);
    void notify_slot(std::uint64_t id);
    void emit_event(std::uint64_t emitter, std::type_index type, std::shared_ptr<void> event);
    Subscription add_subscriber(std::uint64_t emitter, std::type_index type, UniqueFunction<bool(const void*, App&)> handler);
    Subscription add_observer(std::uint64_t entity, UniqueFunction<bool(const void*, App&)> handler);
    const std::shared_ptr<detail::AppCell>& cell() const { return cell_; }
    // The window being drawn (null outside a frame): its entity accesses are recorded.
    Window* drawing_window() const { return drawing_window_; }
    void set_drawing_window(Window* w) { drawing_window_ = w; }
    void record_access(std::uint64_t entity_id);

    // Runs `f()` with the entities it reads and updates not counted as read by the frame being
    // drawn. For a parent that hands its settings down to a child view it draws nothing from: the
    // child reads them itself when it renders, so a change of the child's data alone still draws
    // the child alone (element.hpp, `isolated`). Returns what `f` returns.
    template <typename F>
    decltype(auto) untracked(F&& f) {
        struct Depth {
            int& depth;
            ~Depth() { --depth; }
        } scope{++untracked_depth_};
        return std::forward<F>(f)();
    }

private:
    template <typename T>
    friend class Context;

    detail::EntitySlot* new_slot(const std::type_info& type);
    void begin_step() { ++pending_updates_; }
    void end_step();
    void flush_effects();
    void run_effect(detail::Effect& effect);
    void release_slot(detail::EntitySlot* slot);
    template <typename G>
    detail::GlobalSlot& global_slot() const;
    void mark_global_changed(std::type_index type);
    void close_window_now(WindowId id);

    std::unique_ptr<Platform> platform_;
    std::optional<std::filesystem::path> restart_path_;
    std::unique_ptr<Keymap> keymap_;
    std::shared_ptr<AssetSource> assets_;
    std::shared_ptr<HttpClientInterface> http_;
    std::shared_ptr<detail::AppCell> cell_;
    std::shared_ptr<detail::ExecutorState> executor_state_;

    std::unordered_map<std::uint64_t, detail::EntitySlot*> entities_;
    std::uint64_t next_entity_id_ = 1;
    std::vector<detail::EntitySlot*> lease_stack_;

    mutable std::unordered_map<std::type_index, detail::GlobalSlot> globals_;
    // This app among all made in the process (0 once it tears down): what a type's last looked-up
    // slot is kept under (global_slot). Globals are never removed while an app lives, so a slot
    // stays where it is.
    std::uint64_t serial_;

    std::deque<detail::Effect> effects_;
    std::uint64_t next_seq_ = 1;
    std::unordered_set<std::uint64_t> pending_notifies_;
    std::unordered_set<std::type_index> pending_global_changes_;
    int pending_updates_ = 0;
    bool flushing_ = false;
    bool tearing_down_ = false;
    bool propagate_event_ = true;

    std::unordered_map<detail::EmitKey, std::vector<detail::Subscriber>, detail::EmitKeyHash> event_handlers_;
    std::unordered_map<std::uint64_t, std::vector<detail::Subscriber>> observers_;
    std::unordered_map<std::type_index, std::vector<detail::Subscriber>> global_observers_;
    std::vector<detail::Subscriber> window_closed_observers_;

    std::unordered_map<std::uint64_t, std::unique_ptr<Window>> windows_;
    std::vector<std::uint64_t> window_order_;
    std::uint64_t next_window_id_ = 1;
    Window* drawing_window_ = nullptr;
    int untracked_depth_ = 0;
    std::shared_ptr<ActiveDrag> active_drag_;
    std::uint64_t drags_started_ = 0;

    friend void detail::strong_dropped(detail::EntitySlot*);
    template <typename>
    friend class Entity;
};

// ---------------------------------------------------------------------------------------------
// Context<T>: what an update of T gets.
// ---------------------------------------------------------------------------------------------

class AsyncWindowContext;

template <typename T>
class Context {
public:
    Context(App& app, detail::EntitySlot* slot) : app_(app), slot_(slot) {}
    Context(const Context&) = delete;

    App& app() { return app_; }
    operator App&() { return app_; }  // NOLINT: a context is usable wherever an App is
    operator const App&() const { return app_; }  // NOLINT

    EntityId entity_id() const { return EntityId{slot_->id}; }
    WeakEntity<T> weak_entity() const { return WeakEntity<T>(slot_); }
    // A strong handle of this entity (none while it is still being built).
    std::optional<Entity<T>> entity() const { return weak_entity().upgrade(); }

    // Asks for a redraw of every window that drew this entity, and runs its observers.
    void notify() { app_.notify_slot(slot_->id); }

    template <typename Ev>
    void emit(Ev event) {
        static_assert(std::is_base_of_v<EventEmitter<Ev>, T>, "the entity type must derive from EventEmitter<Ev>");
        app_.emit_event(slot_->id, typeid(Ev), std::make_shared<Ev>(std::move(event)));
    }

    // `handler(T&, const Entity<E>&, const Ev&, Context<T>&)` for each Ev that `emitter` emits.
    template <typename Ev, typename E, typename F>
    Subscription subscribe(const Entity<E>& emitter, F handler) {
        static_assert(std::is_base_of_v<EventEmitter<Ev>, E>, "the emitter type must derive from EventEmitter<Ev>");
        return app_.add_subscriber(
            emitter.entity_id().value, typeid(Ev),
            [self = weak_entity(), from = emitter.downgrade(), handler = std::move(handler)](const void* ev, App& app) mutable {
                auto source = from.upgrade();
                if (!source) return false;
                return self.update(app, [&](T& t, Context<T>& cx) { handler(t, *source, *static_cast<const Ev*>(ev), cx); })
                    .has_value();
            });
    }

    // `handler(T&, const Entity<E>&, Context<T>&)` whenever `other` notifies.
    template <typename E, typename F>
    Subscription observe(const Entity<E>& other, F handler) {
        return app_.add_observer(other.entity_id().value, [self = weak_entity(), from = other.downgrade(),
                                                           handler = std::move(handler)](const void*, App& app) mutable {
            auto source = from.upgrade();
            if (!source) return false;
            return self.update(app, [&](T& t, Context<T>& cx) { handler(t, *source, cx); }).has_value();
        });
    }

    // `handler(T&, Context<T>&)` when global G changes.
    template <typename G, typename F>
    Subscription observe_global(F handler) {
        return app_.observe_global<G>([self = weak_entity(), handler = std::move(handler)](App& app) mutable {
            return self.update(app, [&](T& t, Context<T>& cx) { handler(t, cx); }).has_value();
        });
    }

    // Window-scoped: delivered only while the window exists too. Defined in window.hpp.
    template <typename Ev, typename E, typename F>
    Subscription subscribe_in(Window& window, const Entity<E>& emitter, F handler);
    template <typename E, typename F>
    Subscription observe_in(Window& window, const Entity<E>& other, F handler);

    // `f(WeakEntity<T>, AsyncApp) -> Task<R>`, run on the UI thread. `f` lives in the frame.
    template <typename F>
    auto spawn(F f);
    // `f(WeakEntity<T>, AsyncWindowContext) -> Task<R>`. Defined in window.hpp.
    template <typename F>
    auto spawn_in(Window& window, F f);

    // Wraps `f(T&, const E&, Window&, Context<T>&)` (or a member function of T) into a listener
    // `(const E&, Window&, App&)` that runs as an update of T, and does nothing once T is gone.
    template <typename F>
    auto listener(F f) const;

    // `f(T&, Context<T>&)` after the current effects (nothing when T is gone by then).
    template <typename F>
    void defer(F f) {
        app_.defer([self = weak_entity(), f = std::move(f)](App& app) mutable {
            (void)self.update(app, [&](T& t, Context<T>& cx) { f(t, cx); });
        });
    }

    // `f(T&, App&)` when this entity is released.
    template <typename F>
    void on_release(F f) {
        slot_->on_release.push_back([f = std::move(f)](void* value, App& app) mutable { f(*static_cast<T*>(value), app); });
    }

    // Forwarded App operations.
    template <typename U, typename F>
    Entity<U> new_entity(F&& build) {
        return app_.template new_entity<U>(std::forward<F>(build));
    }
    template <typename G>
    bool has_global() const {
        return app_.template has_global<G>();
    }
    template <typename G>
    const G& global() const {
        return app_.template global<G>();
    }
    template <typename G>
    G& global_mut() {
        return app_.template global_mut<G>();
    }
    template <typename G>
    void set_global(G value) {
        app_.set_global(std::move(value));
    }
    template <typename G, typename F>
    decltype(auto) update_global(F&& f) {
        return app_.template update_global<G>(std::forward<F>(f));
    }
    void stop_propagation() { app_.stop_propagation(); }
    void propagate() { app_.propagate(); }
    void refresh_windows() { app_.refresh_windows(); }
    ForegroundExecutor foreground_executor() const { return app_.foreground_executor(); }
    BackgroundExecutor background_executor() const { return app_.background_executor(); }

private:
    App& app_;
    detail::EntitySlot* slot_;
};

// A member function of T used as a listener: void (T::*)(const E&, Window&, Context<T>&).
template <typename T, typename F>
struct EntityListener {
    WeakEntity<T> self;
    F f;
    template <typename E>
    void operator()(const E& event, Window& window, App& app) {
        (void)self.update(app, [&](T& t, Context<T>& cx) {
            if constexpr (std::is_member_function_pointer_v<F>) (t.*f)(event, window, cx);
            else f(t, event, window, cx);
        });
    }
};

template <typename T>
template <typename F>
auto Context<T>::listener(F f) const {
    return EntityListener<T, F>{weak_entity(), std::move(f)};
}

// ---------------------------------------------------------------------------------------------
// AsyncApp: the App as a task holds it, across suspensions.
// ---------------------------------------------------------------------------------------------

class AsyncApp {
public:
    AsyncApp() = default;
    explicit AsyncApp(std::shared_ptr<detail::AppCell> cell, std::shared_ptr<detail::ExecutorState> state)
        : cell_(std::move(cell)), executors_(std::move(state)) {}

    App* app() const { return cell_ ? cell_->app : nullptr; }
    // `f(App&)` as an update; AppReleased when the App is gone.
    template <typename F>
    auto update(F&& f) -> tl::expected<std::invoke_result_t<F&, App&>, UiError> {
        using R = std::invoke_result_t<F&, App&>;
        App* a = app();
        if (!a) return tl::unexpected(UiError::AppReleased);
        if constexpr (std::is_void_v<R>) {
            a->update([&] { f(*a); });
            return {};
        } else {
            return a->update([&] { return f(*a); });
        }
    }
    template <typename F>
    auto update_window(WindowId id, F&& f) -> tl::expected<std::invoke_result_t<F&, Window&, App&>, UiError> {
        App* a = app();
        if (!a) return tl::unexpected(UiError::AppReleased);
        return a->update_window(id, std::forward<F>(f));
    }
    ForegroundExecutor foreground_executor() const { return ForegroundExecutor(executors_); }
    BackgroundExecutor background_executor() const { return BackgroundExecutor(executors_); }

private:
    std::shared_ptr<detail::AppCell> cell_;
    std::shared_ptr<detail::ExecutorState> executors_;
};

inline AsyncApp App::to_async() const { return AsyncApp(cell_, executor_state_); }

// ---------------------------------------------------------------------------------------------
// Template definitions
// ---------------------------------------------------------------------------------------------

template <typename F>
decltype(auto) App::update(F&& f) {
    struct Step {
        App& app;
        ~Step() { app.end_step(); }
    };
    begin_step();
    Step step{*this};
    return f();
}

template <typename T, typename F>
Entity<T> App::new_entity(F&& build) {
    auto reservation = reserve<T>();
    detail::EntitySlot* slot = reservation.slot_;
    return update([&] {
        Context<T> cx(*this, slot);
        return insert(std::move(reservation), build(cx));
    });
}

template <typename T>
Reservation<T> App::reserve() {
    return Reservation<T>(new_slot(typeid(T)));
}

template <typename T>
Entity<T> App::insert(Reservation<T> reservation, T value) {
    detail::EntitySlot* slot = reservation.slot_;
    slot->value = new T(std::move(value));
    slot->destroy = [](void* p) { delete static_cast<T*>(p); };
    return Entity<T>(slot);
}

template <typename T>
const T& Entity<T>::read(const App& app) const {
    app.check_readable(slot());
    const_cast<App&>(app).record_access(slot()->id);
    return *static_cast<const T*>(slot()->value);
}

template <typename T>
template <typename F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
    detail::EntitySlot* s = app.lease(slot());
    struct Lease {
        App& app;
        detail::EntitySlot* slot;
        ~Lease() { app.end_lease(slot); }
    };
    return app.update([&]() -> decltype(auto) {
        Lease lease{app, s};
        Context<T> cx(app, s);
        return f(*static_cast<T*>(s->value), cx);
    });
}

template <typename T>
template <typename F>
auto WeakEntity<T>::update(App& app, F&& f) const {
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    using Result = tl::expected<R, UiError>;
    auto strong = upgrade();
    if (!strong) return Result(tl::unexpected(UiError::EntityReleased));
    if constexpr (std::is_void_v<R>) {
        strong->update(app, std::forward<F>(f));
        return Result();
    } else {
        return Result(strong->update(app, std::forward<F>(f)));
    }
}

template <typename T>
template <typename F>
auto WeakEntity<T>::update(AsyncApp& cx, F&& f) const {
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    using Result = tl::expected<R, UiError>;
    App* app = cx.app();
    if (!app) return Result(tl::unexpected(UiError::AppReleased));
    return update(*app, std::forward<F>(f));
}

template <typename T>
template <typename F>
auto WeakEntity<T>::read_with(const App& app, F&& f) const {
    using R = std::invoke_result_t<F&, const T&, const App&>;
    using Result = tl::expected<R, UiError>;
    auto strong = upgrade();
    if (!strong) return Result(tl::unexpected(UiError::EntityReleased));
    if constexpr (std::is_void_v<R>) {
        f(strong->read(app), app);
        return Result();
    } else {
        return Result(f(strong->read(app), app));
    }
}

template <typename T>
template <typename F>
auto Context<T>::spawn(F f) {
    return app_.foreground_executor().spawn(ForegroundExecutor::own_and_call(std::move(f), weak_entity(), app_.to_async()));
}

template <typename G>
detail::GlobalSlot& App::global_slot() const {
    // The map hashes a type by its name, and widgets read the theme in every frame, so the slot
    // last found for G is kept, with the app it belongs to.
    thread_local std::pair<std::uint64_t, detail::GlobalSlot*> last{0, nullptr};
    detail::GlobalSlot* slot = last.first == serial_ && serial_ != 0 ? last.second : nullptr;
    if (!slot) {
        auto it = globals_.find(typeid(G));
        if (it == globals_.end()) detail::no_global(typeid(G));
        slot = &it->second;
        last = {serial_, slot};
    }
    if (!slot->value) detail::global_in_update(*slot);
    return *slot;
}

template <typename G>
bool App::has_global() const {
    auto it = globals_.find(typeid(G));
    return it != globals_.end() && it->second.value;
}

template <typename G>
const G& App::global() const {
    return *static_cast<const G*>(global_slot<G>().value.get());
}

template <typename G>
G& App::global_mut() {
    G& g = *static_cast<G*>(global_slot<G>().value.get());
    mark_global_changed(typeid(G));
    return g;
}

template <typename G>
void App::set_global(G value) {
    auto& slot = globals_[typeid(G)];
    if (slot.type_name.empty()) slot.type_name = type_name_of(typeid(G));
    slot.value = std::make_shared<G>(std::move(value));
    mark_global_changed(typeid(G));
}

template <typename G, typename F>
decltype(auto) App::update_global(F&& f) {
    std::shared_ptr<void> taken = std::move(global_slot<G>().value);
    struct PutBack {
        App& app;
        std::shared_ptr<void>& value;
        ~PutBack() {
            app.globals_[typeid(G)].value = std::move(value);
            app.mark_global_changed(typeid(G));
        }
    };
    return update([&]() -> decltype(auto) {
        PutBack put_back{*this, taken};
        return f(*static_cast<G*>(taken.get()), *this);
    });
}

template <typename G, typename F>
Subscription App::observe_global(F&& f) {
    auto state = std::make_shared<detail::SubscriptionState>();
    detail::Subscriber s;
    s.added_at = next_seq_++;
    s.state = state;
    s.handler = [f = std::forward<F>(f)](const void*, App& app) mutable -> bool {
        if constexpr (std::is_same_v<std::invoke_result_t<decltype(f)&, App&>, bool>) return f(app);
        else {
            f(app);
            return true;
        }
    };
    global_observers_[typeid(G)].push_back(std::move(s));
    return Subscription(std::move(state));
}

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::WindowId> {
    std::size_t operator()(platform::ui::WindowId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
