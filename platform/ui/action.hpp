// Actions: typed command values with a registered, namespaced name ("ui::Confirm").
//
// A type derives from `ActionBase<Self>` and declares `static constexpr std::string_view kName`,
// plus `bool operator==` when it carries a payload. The registry maps names to types and builds a
// value from a JSON text. Registration happens at process start, before the first window; a name
// registered twice is a programming error and aborts.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "platform/expected/try.hpp"

namespace platform::ui {

class Action {
public:
    virtual ~Action() = default;
    virtual std::type_index type() const = 0;
    virtual std::unique_ptr<Action> boxed_clone() const = 0;
    // True only for a value of the same type with the same payload.
    virtual bool partial_eq(const Action& other) const = 0;
    virtual std::string_view name() const = 0;

    template <typename A>
    const A* downcast() const {
        return type() == std::type_index(typeid(A)) ? static_cast<const A*>(this) : nullptr;
    }
};

template <typename Self>
class ActionBase : public Action {
public:
    std::type_index type() const override { return typeid(Self); }
    std::unique_ptr<Action> boxed_clone() const override { return std::make_unique<Self>(static_cast<const Self&>(*this)); }
    bool partial_eq(const Action& other) const override {
        const Self* o = other.downcast<Self>();
        if (!o) return false;
        if constexpr (requires(const Self& a, const Self& b) { a == b; }) return static_cast<const Self&>(*this) == *o;
        else return true;
    }
    std::string_view name() const override { return Self::kName; }
    // Lets a payload type default its own operator==.
    friend constexpr bool operator==(const ActionBase&, const ActionBase&) { return true; }
};

// The JSON text of an action's argument ("null" when there is none).
using ActionJson = std::string_view;
using ActionBuilder = std::function<tl::expected<std::unique_ptr<Action>, std::string>(ActionJson)>;

struct ActionRegistration {
    std::string name;
    std::type_index type;
    ActionBuilder build;
    std::vector<std::string> deprecated_aliases;
    std::string deprecation_message;  // empty: none
    std::string documentation;        // empty: none
};

// Process-wide; thread-safe.
class ActionRegistry {
public:
    static ActionRegistry& global();

    // Aborts when the name is already registered.
    void register_action(ActionRegistration registration);

    template <typename A>
    void register_action() {
        register_action(ActionRegistration{
            std::string(A::kName), typeid(A),
            [](ActionJson) -> tl::expected<std::unique_ptr<Action>, std::string> { return std::make_unique<A>(); }});
    }
    // For a type that builds itself: `static tl::expected<A, std::string> from_json(ActionJson)`.
    template <typename A>
    void register_action_with_builder() {
        register_action(ActionRegistration{std::string(A::kName), typeid(A),
                                           [](ActionJson json) -> tl::expected<std::unique_ptr<Action>, std::string> {
                                               ORVANE_TRY_BIND(A built, A::from_json(json));
                                               return std::make_unique<A>(std::move(built));
                                           }});
    }

    bool contains(std::string_view name) const;
    // Builds the action registered under `name` (or a deprecated alias of it).
    tl::expected<std::unique_ptr<Action>, std::string> build(std::string_view name, ActionJson json = "null") const;
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::vector<ActionRegistration> registrations_;
    std::unordered_map<std::string, std::size_t> by_name_;
};

}  // namespace platform::ui
