// Entities: state owned by the App, reached through handles.
//
// - `Entity<T>` is a strong, copyable handle; `WeakEntity<T>` upgrades or fails once the entity is
//   gone. Handles compare by entity id. Entity ids are 64-bit and never reused.
// - An entity whose last strong handle is dropped is released at the next flush of the effect
//   queue, never inside its own update. Its destructor gets no App; `cx.on_release` is for work
//   that needs one.
// - Handles live on the UI thread: their counts are not atomic.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/fwd.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

struct EntityId {
    std::uint64_t value = 0;
    constexpr auto operator<=>(const EntityId&) const = default;
    explicit constexpr operator bool() const { return value != 0; }
};

// What a call through a weak value reports when its target is gone.
enum class UiError : std::uint8_t { AppReleased, EntityReleased, WindowNotFound };
std::string_view to_string(UiError error);

// The demangled name of a type, for messages.
std::string type_name_of(const std::type_info& type);

// An entity type declares one `EventEmitter<Ev>` base for each event type it emits.
template <typename Ev>
struct EventEmitter {};

namespace detail {

struct EntitySlot {
    std::uint64_t id = 0;
    const std::type_info* type = nullptr;
    void* value = nullptr;  // null while reserved and after release
    void (*destroy)(void*) = nullptr;
    App* app = nullptr;          // null once the App is gone
    std::uint32_t strong = 0;
    std::uint32_t weak = 0;
    bool owned_by_app = true;    // the App's table still holds the slot
    bool leased = false;
    bool release_queued = false;
    std::vector<UniqueFunction<void(void*, App&)>> on_release;
};

void strong_dropped(EntitySlot* slot);
void weak_dropped(EntitySlot* slot);
// Handles live on the UI thread (their counts are not atomic): aborts elsewhere.
void assert_ui_thread();

}  // namespace detail

// A strong handle of any type.
class AnyEntity {
public:
    AnyEntity() = default;
    explicit AnyEntity(detail::EntitySlot* slot) : slot_(slot) {
        if (slot_) {
            detail::assert_ui_thread();
            ++slot_->strong;
        }
    }
    AnyEntity(const AnyEntity& o) : AnyEntity(o.slot_) {}
    AnyEntity(AnyEntity&& o) noexcept : slot_(std::exchange(o.slot_, nullptr)) {}
    AnyEntity& operator=(AnyEntity o) noexcept {
        std::swap(slot_, o.slot_);
        return *this;
    }
    ~AnyEntity() {
        if (slot_) detail::strong_dropped(slot_);
    }

    EntityId entity_id() const { return EntityId{slot_ ? slot_->id : 0}; }
    const std::type_info& entity_type() const { return *slot_->type; }
    bool operator==(const AnyEntity& o) const { return entity_id() == o.entity_id(); }
    explicit operator bool() const { return slot_ != nullptr; }
    detail::EntitySlot* slot() const { return slot_; }

private:
    detail::EntitySlot* slot_ = nullptr;
};

template <typename T>
class Entity : public AnyEntity {
public:
    Entity() = default;
    explicit Entity(detail::EntitySlot* slot) : AnyEntity(slot) {}

    const T& read(const App& app) const;
    // Runs `f(T&, Context<T>&)` as an update of this entity and returns its result.
    template <typename F>
    decltype(auto) update(App& app, F&& f) const;
    WeakEntity<T> downgrade() const { return WeakEntity<T>(slot()); }
};

class AnyWeakEntity {
public:
    AnyWeakEntity() = default;
    explicit AnyWeakEntity(detail::EntitySlot* slot) : slot_(slot) {
        if (slot_) {
            detail::assert_ui_thread();
            ++slot_->weak;
        }
    }
    AnyWeakEntity(const AnyWeakEntity& o) : AnyWeakEntity(o.slot_) {}
    AnyWeakEntity(AnyWeakEntity&& o) noexcept : slot_(std::exchange(o.slot_, nullptr)) {}
    AnyWeakEntity& operator=(AnyWeakEntity o) noexcept {
        std::swap(slot_, o.slot_);
        return *this;
    }
    ~AnyWeakEntity() {
        if (slot_) detail::weak_dropped(slot_);
    }
    EntityId entity_id() const { return EntityId{slot_ ? slot_->id : 0}; }
    bool operator==(const AnyWeakEntity& o) const { return entity_id() == o.entity_id(); }
    // Alive: the value exists and a strong handle still holds it.
    bool is_alive() const { return slot_ && slot_->value && slot_->strong > 0 && slot_->app; }
    detail::EntitySlot* slot() const { return slot_; }

private:
    detail::EntitySlot* slot_ = nullptr;
};

template <typename T>
class WeakEntity : public AnyWeakEntity {
public:
    WeakEntity() = default;
    explicit WeakEntity(detail::EntitySlot* slot) : AnyWeakEntity(slot) {}

    std::optional<Entity<T>> upgrade() const {
        if (!is_alive()) return std::nullopt;
        return Entity<T>(slot());
    }
    // Runs `f(T&, Context<T>&)` as an update; EntityReleased when the entity is gone.
    template <typename F>
    auto update(App& app, F&& f) const;
    // The same through an AsyncApp; AppReleased when the App is gone.
    template <typename F>
    auto update(AsyncApp& cx, F&& f) const;
    template <typename F>
    auto read_with(const App& app, F&& f) const;
};

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::EntityId> {
    std::size_t operator()(platform::ui::EntityId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
