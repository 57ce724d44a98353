// A move-only type-erased callable: like std::function, but it can hold a Task, a Subscription or
// any other move-only capture, and small callables live inline without a heap allocation.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace platform::ui {

template <typename Sig>
class UniqueFunction;

template <typename R, typename... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() noexcept = default;
    UniqueFunction(std::nullptr_t) noexcept {}

    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, UniqueFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    UniqueFunction(F&& f) {  // NOLINT: implicit on purpose, like std::function
        using Fn = std::decay_t<F>;
        if constexpr (holds_inline<Fn>()) {
            ::new (static_cast<void*>(storage_)) Fn(std::forward<F>(f));
            ops_ = &inline_ops<Fn>;
        } else {
            *reinterpret_cast<Fn**>(storage_) = new Fn(std::forward<F>(f));
            ops_ = &heap_ops<Fn>;
        }
    }

    // Whether a callable of type F lives inside the function, without a heap allocation.
    template <typename F>
    static constexpr bool holds_inline() {
        return sizeof(F) <= kInline && alignof(F) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<F>;
    }
    // `f` made in `memory` (room for an F, aligned for it), which the caller keeps until this
    // function and every function it is moved into are gone: they destroy `f` and free nothing.
    // For the closures of one frame, kept in that frame's own storage.
    template <typename F>
    static UniqueFunction placed(void* memory, F&& f) {
        using Fn = std::decay_t<F>;
        UniqueFunction out;
        *reinterpret_cast<Fn**>(out.storage_) = ::new (memory) Fn(std::forward<F>(f));
        out.ops_ = &placed_ops<Fn>;
        return out;
    }

    // Moves a callable made by `placed` into `memory(size, align)`, which the caller keeps as it
    // kept the first (a frame taking over another's listeners); other callables stay as they are.
    template <typename Memory>
    void replace(Memory&& memory) {
        if (ops_ && ops_->place) ops_->place(storage_, memory(ops_->size, ops_->align));
    }

    UniqueFunction(UniqueFunction&& other) noexcept { take(other); }
    UniqueFunction& operator=(UniqueFunction&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    UniqueFunction& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;
    ~UniqueFunction() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    R operator()(Args... args) const {
        return ops_->call(const_cast<void*>(static_cast<const void*>(storage_)), std::forward<Args>(args)...);
    }

    void reset() noexcept {
        if (ops_) {
            ops_->destroy(storage_);
            ops_ = nullptr;
        }
    }

private:
    static constexpr std::size_t kInline = 3 * sizeof(void*);

    struct Ops {
        R (*call)(void*, Args&&...);
        void (*move)(void* from, void* to) noexcept;
        void (*destroy)(void*) noexcept;
        // For placed callables only: their size, alignment and a move into new memory.
        void (*place)(void* s, void* memory) = nullptr;
        std::size_t size = 0;
        std::size_t align = 0;
    };

    template <typename Fn>
    static constexpr Ops inline_ops{
        [](void* s, Args&&... args) -> R { return (*static_cast<Fn*>(s))(std::forward<Args>(args)...); },
        [](void* from, void* to) noexcept {
            ::new (to) Fn(std::move(*static_cast<Fn*>(from)));
            static_cast<Fn*>(from)->~Fn();
        },
        [](void* s) noexcept { static_cast<Fn*>(s)->~Fn(); },
    };

    template <typename Fn>
    static constexpr Ops heap_ops{
        [](void* s, Args&&... args) -> R { return (**static_cast<Fn**>(s))(std::forward<Args>(args)...); },
        [](void* from, void* to) noexcept { *static_cast<Fn**>(to) = *static_cast<Fn**>(from); },
        [](void* s) noexcept { delete *static_cast<Fn**>(s); },
    };

    template <typename Fn>
    static constexpr Ops placed_ops{
        [](void* s, Args&&... args) -> R { return (**static_cast<Fn**>(s))(std::forward<Args>(args)...); },
        [](void* from, void* to) noexcept { *static_cast<Fn**>(to) = *static_cast<Fn**>(from); },
        [](void* s) noexcept { (*static_cast<Fn**>(s))->~Fn(); },
        [](void* s, void* memory) {
            Fn*& at = *static_cast<Fn**>(s);
            Fn* moved = ::new (memory) Fn(std::move(*at));
            at->~Fn();
            at = moved;
        },
        sizeof(Fn),
        alignof(Fn),
    };

    void take(UniqueFunction& other) noexcept {
        if (other.ops_) {
            other.ops_->move(other.storage_, storage_);
            ops_ = other.ops_;
            other.ops_ = nullptr;
        }
    }

    alignas(std::max_align_t) mutable unsigned char storage_[kInline];
    const Ops* ops_ = nullptr;
};

}  // namespace platform::ui
