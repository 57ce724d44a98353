// Key contexts, context predicates, key bindings and the keymap.
//
// An element declares a key context ("Input", "Editor mode=full"): identifiers and key=value
// pairs. A binding applies when its context predicate holds somewhere on the focus path. The
// predicate language: identifiers, `key == value`, `key != value`, `!`, `&&`, `||`, parentheses
// and `parent > child` (child holds at a context below one where parent holds).
//
// Precedence: the binding whose predicate holds at the deepest context wins; among equals, the
// latest registered. A binding without a predicate holds at the root, below every context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/action.hpp"
#include "platform/ui/keystroke.hpp"

namespace platform::ui {

class KeyContext {
public:
    KeyContext() = default;
    // Words separated by spaces; a word "k=v" sets a value, any other word is an identifier.
    static KeyContext parse(std::string_view text);

    void add(std::string identifier);
    void set(std::string key, std::string value);
    bool contains(std::string_view identifier) const;
    std::optional<std::string_view> get(std::string_view key) const;
    bool empty() const { return entries_.empty(); }
    void extend(const KeyContext& other);

private:
    struct Entry {
        std::string key;
        std::optional<std::string> value;  // none: an identifier
    };
    std::vector<Entry> entries_;
};

class ContextPredicate {
public:
    static tl::expected<ContextPredicate, std::string> parse(std::string_view text);
    // Whether the predicate holds at the last context of `stack` (root first).
    bool eval(std::span<const KeyContext> stack) const;

    struct Node;

private:
    explicit ContextPredicate(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
    std::shared_ptr<const Node> root_;
};

struct KeyBinding {
    // Aborts when `keystroke` does not parse. A context text that does not parse makes a binding
    // that never applies (and is logged).
    KeyBinding(std::string_view keystroke, std::unique_ptr<Action> action,
               std::optional<std::string_view> context = std::nullopt);
    template <typename A>
    static KeyBinding make(std::string_view keystroke, A action, std::optional<std::string_view> context = std::nullopt) {
        return KeyBinding(keystroke, std::make_unique<A>(std::move(action)), context);
    }

    Keystroke keystroke;
    std::shared_ptr<const Action> action;
    std::optional<ContextPredicate> predicate;
    bool never = false;  // the context text did not parse
    std::string context_text;

    // The depth (1-based index into `stack`) of the deepest context where the binding holds; 0
    // for a binding without a predicate; none when it holds nowhere.
    std::optional<std::size_t> match_depth(std::span<const KeyContext> stack) const;
};

class Keymap {
public:
    void add_bindings(std::vector<KeyBinding> bindings);
    void clear() { bindings_.clear(); }
    const std::vector<KeyBinding>& bindings() const { return bindings_; }

    // Bindings of `keystroke` that hold on `contexts` (root first), highest precedence first.
    std::vector<const KeyBinding*> bindings_for_keystroke(const Keystroke& keystroke, std::span<const KeyContext> contexts) const;
    // Every binding of an action equal to `action`, in registration order.
    std::vector<const KeyBinding*> bindings_for_action(const Action& action) const;
    // The binding of `action` with the highest precedence on `contexts`; with none that holds,
    // the latest registered for the action.
    const KeyBinding* highest_precedence_binding_for_action(const Action& action, std::span<const KeyContext> contexts) const;

private:
    std::vector<KeyBinding> bindings_;
};

}  // namespace platform::ui
