// Task<T>: the coroutine type of the UI layer.
//
// - A task is lazy: its body starts when an executor spawns it or when another task awaits it.
// - Dropping the handle cancels: a suspended frame is destroyed at once; a running one (it dropped
//   its own handle, for example by replacing it in an entity field) is destroyed at its next
//   suspension. A finished task is an idle handle its owner may replace.
// - `detach()` lets the task run to its end with nobody holding it. A task an executor spawned
//   is then kept in that executor's registry, which destroys its frame if it is still waiting
//   when the App goes.
// - Awaiting a task gives its result. One awaiter per task.
// - One co_await per statement, alone or as `auto x = co_await y;`: g++ 12 mishandles temporaries
//   around co_await. It copies temporaries of the awaited expression bitwise, which corrupts any
//   that point into themselves (a lambda capturing a std::string, a std::string itself). Build such
//   a value first, then await it:
//       auto job = cx.background_executor().spawn([query] { return find_matches(query); });
//       auto found = co_await job;
// - Never keep a Context, Window& or T& across co_await; get them again through the weak values
//   (WeakEntity, AsyncApp) after each suspension.
// - An exception escaping a task body is a programming error and aborts.
#pragma once

#include <coroutine>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace platform::ui {

template <typename T = void>
class Task;

namespace detail {

class TaskRegistry;

struct PromiseBase {
    std::coroutine_handle<> self;
    std::coroutine_handle<> continuation;
    // The chain of tasks awaiting one another: `awaiting` is the task this one waits for,
    // `parent` the task waiting for this one. A chain runs as long as any task in it runs.
    PromiseBase* awaiting = nullptr;
    PromiseBase* parent = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    TaskRegistry* registry = nullptr;  // set while detached
    TaskRegistry* spawned_by = nullptr;  // the registry of the executor that spawned the task
    bool suspended = true;
    bool started = false;
    bool done = false;
    bool detached = false;
    bool orphaned = false;  // dropped while running: destroy at the next suspension

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    ~PromiseBase();

    struct InitialAwaiter {
        PromiseBase* promise;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {
            promise->suspended = false;
            promise->started = true;
        }
    };
    InitialAwaiter initial_suspend() noexcept { return {this}; }
    [[noreturn]] void unhandled_exception() noexcept;

    // Wraps every awaitable so that a task dropped while running stops at its next suspension.
    template <typename A>
    auto await_transform(A&& awaitable) noexcept;

    // Whether this task, or a task it is waiting for, is executing right now.
    bool chain_running() const {
        for (const PromiseBase* p = this; p; p = p->awaiting)
            if (!p->suspended) return true;
        return false;
    }
    // The outermost task above (or at) this one that was dropped while running.
    PromiseBase* doomed_ancestor() {
        PromiseBase* doomed = nullptr;
        for (PromiseBase* p = this; p; p = p->parent)
            if (p->orphaned) doomed = p;
        return doomed;
    }
};

// Detached frames, destroyed at shutdown if still suspended.
class TaskRegistry {
public:
    TaskRegistry() = default;
    TaskRegistry(const TaskRegistry&) = delete;
    ~TaskRegistry() { destroy_all(); }
    void insert(std::coroutine_handle<> h);
    void erase(std::coroutine_handle<> h);
    void destroy_all();
    std::size_t size() const;

private:
    std::unordered_set<void*> frames_;
};

inline PromiseBase::~PromiseBase() {
    *alive = false;
    if (registry) registry->erase(self);
}

template <typename Awaiter>
decltype(auto) get_awaiter(Awaiter&& a) {
    if constexpr (requires { std::forward<Awaiter>(a).operator co_await(); }) return std::forward<Awaiter>(a).operator co_await();
    else return std::forward<Awaiter>(a);
}

template <typename Inner>
struct Guarded {
    Inner inner;
    PromiseBase* promise;

    bool await_ready() { return inner.await_ready(); }

    std::coroutine_handle<> await_suspend(std::coroutine_handle<> h) {
        promise->suspended = true;
        if (PromiseBase* doomed = promise->doomed_ancestor()) {
            (void)h;
            doomed->self.destroy();  // nothing of this frame may be touched after this line
            return std::noop_coroutine();
        }
        if constexpr (requires { inner.awaited_promise(); }) {
            if (PromiseBase* awaited = inner.awaited_promise(); awaited && !awaited->done) {
                promise->awaiting = awaited;
                awaited->parent = promise;
            }
        }
        using R = decltype(inner.await_suspend(h));
        if constexpr (std::is_void_v<R>) {
            inner.await_suspend(h);
            return std::noop_coroutine();
        } else if constexpr (std::is_same_v<R, bool>) {
            if (inner.await_suspend(h)) return std::noop_coroutine();
            promise->suspended = false;
            return h;
        } else {
            return inner.await_suspend(h);
        }
    }

    decltype(auto) await_resume() {
        promise->suspended = false;
        promise->awaiting = nullptr;
        return inner.await_resume();
    }
};

template <typename A>
auto PromiseBase::await_transform(A&& awaitable) noexcept {
    using Inner = std::remove_cvref_t<decltype(get_awaiter(std::forward<A>(awaitable)))>;
    if constexpr (std::is_lvalue_reference_v<decltype(get_awaiter(std::forward<A>(awaitable)))>)
        return Guarded<Inner&>{get_awaiter(std::forward<A>(awaitable)), this};
    else return Guarded<Inner>{get_awaiter(std::forward<A>(awaitable)), this};
}

template <typename Promise>
struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
        PromiseBase& p = h.promise();
        p.done = true;
        p.suspended = true;
        if (p.parent && !p.orphaned) {
            if (PromiseBase* doomed = p.parent->doomed_ancestor()) {
                // The task waiting for this one was dropped: the chain ends here.
                p.parent->awaiting = nullptr;
                p.parent = nullptr;
                p.continuation = nullptr;
                doomed->self.destroy();
                return std::noop_coroutine();
            }
        }
        if (p.detached || p.orphaned) {
            h.destroy();  // leaves the registry of a detached task
            return std::noop_coroutine();
        }
        if (p.continuation) return std::exchange(p.continuation, nullptr);
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> result;
    Task<T> get_return_object() noexcept;
    FinalAwaiter<Promise> final_suspend() noexcept { return {}; }
    template <typename U>
    void return_value(U&& value) {
        result.emplace(std::forward<U>(value));
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    FinalAwaiter<Promise> final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() noexcept = default;  // an idle handle
    explicit Task(Handle h) noexcept : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Task old(std::move(*this));  // dropped after the new value is in place
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    // True for a handle that holds no frame (default-built, moved from or detached).
    bool is_idle() const { return !handle_; }
    bool is_ready() const { return handle_ && handle_.promise().done; }

    // Lets the task run to its end with nobody holding it. `registry` (by default that of the
    // executor that spawned the task, if one did) destroys the frame at shutdown if it never
    // finishes.
    void detach(detail::TaskRegistry* registry = nullptr) && {
        Handle h = std::exchange(handle_, nullptr);
        if (!h) return;
        auto& p = h.promise();
        if (p.done) {
            h.destroy();
            return;
        }
        p.detached = true;
        p.registry = registry ? registry : p.spawned_by;
        if (p.registry) p.registry->insert(h);
    }

    Handle handle() const { return handle_; }
    Handle release() { return std::exchange(handle_, nullptr); }

    // The result of a finished task. Only valid once `is_ready()`.
    decltype(auto) take_result() {
        if constexpr (!std::is_void_v<T>) return std::move(*handle_.promise().result);
    }

    struct Awaiter {
        Task* task;        // the awaited task
        Task owned;        // set when awaiting a temporary
        bool await_ready() const noexcept { return !task->handle_ || task->handle_.promise().done; }
        detail::PromiseBase* awaited_promise() const noexcept { return task->handle_ ? &task->handle_.promise() : nullptr; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            auto& p = task->handle_.promise();
            p.continuation = awaiting;
            if (!p.started) {
                p.started = true;
                return task->handle_;
            }
            return std::noop_coroutine();
        }
        T await_resume() {
            if constexpr (!std::is_void_v<T>) return std::move(*task->handle_.promise().result);
        }
        Awaiter(Task* t) : task(t) {}
        Awaiter(Task&& t) : task(&owned), owned(std::move(t)) {}
        Awaiter(Awaiter&& o) noexcept : task(o.task == &o.owned ? &owned : o.task), owned(std::move(o.owned)) {}
        ~Awaiter() {
            // The awaiting frame was destroyed before the task finished: forget it.
            if (task && task->handle_ && !task->handle_.promise().done) {
                task->handle_.promise().continuation = nullptr;
                task->handle_.promise().parent = nullptr;
            }
        }
    };
    Awaiter operator co_await() & noexcept { return Awaiter(this); }
    Awaiter operator co_await() && noexcept { return Awaiter(std::move(*this)); }

private:
    void cancel() noexcept {
        Handle h = std::exchange(handle_, nullptr);
        if (!h) return;
        auto& p = h.promise();
        if (!p.chain_running()) h.destroy();
        else p.orphaned = true;
    }

    Handle handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    auto h = std::coroutine_handle<Promise<T>>::from_promise(*this);
    self = h;
    return Task<T>(h);
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    auto h = std::coroutine_handle<Promise<void>>::from_promise(*this);
    self = h;
    return Task<void>(h);
}
}  // namespace detail

}  // namespace platform::ui
