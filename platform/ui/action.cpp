/*
 * Keeps registered actions in a vector, with a map from each name and deprecated alias to an index
 * in it, and builds actions by name. Entries are appended and never removed, which keeps the
 * indices valid. One mutex guards both containers.
 */
#include "platform/ui/action.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/ui/fatal.hpp"

namespace platform::ui {

ActionRegistry& ActionRegistry::global() {
    static ActionRegistry registry;
    return registry;
}

void ActionRegistry::register_action(ActionRegistration registration) {
    std::lock_guard lock(mutex_);
    auto check = [&](const std::string& name) {
        if (by_name_.contains(name)) {
            fatal("action \"{}\" is registered twice", name);
        }
    };
    check(registration.name);
    for (const auto& alias : registration.deprecated_aliases) check(alias);
    // Taken before the push_back, this is the position the new entry will get; the names must also
    // be copied before the registration is moved.
    std::size_t index = registrations_.size();
    by_name_.emplace(registration.name, index);
    for (const auto& alias : registration.deprecated_aliases) by_name_.emplace(alias, index);
    registrations_.push_back(std::move(registration));
}

bool ActionRegistry::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return by_name_.contains(std::string(name));
}

tl::expected<std::unique_ptr<Action>, std::string> ActionRegistry::build(std::string_view name, ActionJson json) const {
    ActionBuilder builder;
    {
        std::lock_guard lock(mutex_);
        auto it = by_name_.find(std::string(name));
        if (it == by_name_.end()) return tl::unexpected(fmt::format("no action named \"{}\"", name));
        builder = registrations_[it->second].build;
    }
    // Runs on a copy of the builder after the lock is released, so a builder may itself call the
    // registry without deadlock.
    return builder(json);
}

std::vector<std::string> ActionRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Lists primary names in registration order, without aliases.
    for (const auto& r : registrations_) out.push_back(r.name);
    return out;
}

}  // namespace platform::ui
