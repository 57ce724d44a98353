/*
 * Turns keymap text into key contexts and predicates, and picks which bindings apply to a stack of
 * contexts ordered from outermost to innermost. A binding parses its predicate once, when
 * constructed, into an immutable tree; lookups then only evaluate that tree. Evaluation looks at
 * the last context of the span it is given, so trying shorter and shorter prefixes of the stack is
 * how both the `>` operator and match_depth reach outer contexts. The depth found that way ranks
 * the matches, with registration order breaking ties.
 */
#include "platform/ui/keymap.hpp"

#include <algorithm>
#include <cctype>

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/fatal.hpp"

namespace platform::ui {

// ---- KeyContext --------------------------------------------------------------------------------

KeyContext KeyContext::parse(std::string_view text) {
    // Words are split on whitespace: "Editor mode=normal" becomes the identifier `Editor` and the
    // pair `mode` -> `normal`.
    KeyContext context;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        // Only trailing whitespace was left; going on would add an empty identifier.
        if (start == i) break;
        std::string_view word = text.substr(start, i - start);
        // The first '=' splits the word, so "a=b=c" gives key `a` the value "b=c".
        if (auto eq = word.find('='); eq != std::string_view::npos)
            context.set(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
        else context.add(std::string(word));
    }
    return context;
}

// Adding an identifier twice keeps one entry. A pair with the same key does not count as a
// duplicate, so `mode` and `mode=normal` can stand side by side.
void KeyContext::add(std::string identifier) {
    if (!contains(identifier)) entries_.push_back({std::move(identifier), std::nullopt});
}

// Replaces the value of an existing pair, which keeps each key to at most one value and lets get()
// stop at its first hit.
void KeyContext::set(std::string key, std::string value) {
    for (auto& e : entries_)
        if (e.value && e.key == key) {
            e.value = std::move(value);
            return;
        }
    entries_.push_back({std::move(key), std::move(value)});
}

bool KeyContext::contains(std::string_view identifier) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return !e.value && e.key == identifier; });
}

// The returned view points into the entry, so it must not be used after the context is changed or
// destroyed.
std::optional<std::string_view> KeyContext::get(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.value && e.key == key) return std::string_view(*e.value);
    return std::nullopt;
}

// On a key both contexts have, the value from `other` wins.
void KeyContext::extend(const KeyContext& other) {
    for (const auto& e : other.entries_) {
        if (e.value) set(e.key, *e.value);
        else add(e.key);
    }
}

// ---- ContextPredicate --------------------------------------------------------------------------

struct ContextPredicate::Node {
    // Identifier uses `a` alone; Equal and NotEqual use `a` as key and `b` as value; Not has only
    // `left`; And, Or and Child have both children.
    enum class Kind : std::uint8_t { Identifier, Equal, NotEqual, Not, And, Or, Child } kind;
    std::string a, b;
    std::shared_ptr<const Node> left, right;
};

namespace {

using NodePtr = std::shared_ptr<const ContextPredicate::Node>;
using Kind = ContextPredicate::Node::Kind;

// Recursive descent with precedence climbing over a view of the text, which must outlive the
// parser. `pos_` never passes the end of the text, which the substr calls rely on.
class PredicateParser {
public:
    explicit PredicateParser(std::string_view text) : text_(text) {}

    tl::expected<NodePtr, std::string> parse() {
        auto node = parse_binary(0);
        if (!node) return node;
        skip_space();
        // An expression can end before the text does: "a b" parses `a` and is then rejected for
        // the leftover "b".
        if (pos_ != text_.size())
            return tl::unexpected(fmt::format("unexpected '{}' in key context '{}'", text_.substr(pos_), text_));
        return node;
    }

private:
    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Skips leading whitespace even when the token does not match; the token itself is consumed
    // only on a match.
    bool eat(std::string_view token) {
        skip_space();
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    static bool is_ident_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
    }
    std::optional<std::string> identifier() {
        skip_space();
        std::size_t start = pos_;
        while (pos_ < text_.size() && is_ident_char(text_[pos_])) ++pos_;
        if (start == pos_) return std::nullopt;
        return std::string(text_.substr(start, pos_ - start));
    }
    // Precedence, loosest first: ||, &&, >.
    static int precedence(Kind k) { return k == Kind::Or ? 1 : k == Kind::And ? 2 : 3; }
    // Leaves the operator unconsumed, so that a nested parse_binary that finds it too loose can
    // return and let its caller take it.
    std::optional<Kind> peek_operator() {
        skip_space();
        std::string_view rest = text_.substr(pos_);
        if (rest.starts_with("||")) return Kind::Or;
        if (rest.starts_with("&&")) return Kind::And;
        if (rest.starts_with(">")) return Kind::Child;
        return std::nullopt;
    }
    // Takes only operators binding tighter than `min_precedence`. In "a || b && c" the right side
    // of || is parsed with minimum 1, so && (2) is taken there, giving a || (b && c). An equal
    // precedence stops the nested call, so "a > b > c" groups as (a > b) > c.
    tl::expected<NodePtr, std::string> parse_binary(int min_precedence) {
        auto left = parse_unary();
        if (!left) return left;
        while (true) {
            auto op = peek_operator();
            if (!op || precedence(*op) <= min_precedence) return left;
            pos_ += *op == Kind::Child ? 1 : 2;
            auto right = parse_binary(precedence(*op));
            if (!right) return right;
            left = std::make_shared<const ContextPredicate::Node>(ContextPredicate::Node{*op, {}, {}, *left, *right});
        }
    }
    // `!` applies to the next operand including its comparison: "!a == b" is !(a == b), while "!a
    // && b" is (!a) && b.
    tl::expected<NodePtr, std::string> parse_unary() {
        if (eat("!")) {
            auto inner = parse_unary();
            if (!inner) return inner;
            return std::make_shared<const ContextPredicate::Node>(ContextPredicate::Node{Kind::Not, {}, {}, *inner, nullptr});
        }
        if (eat("(")) {
            auto inner = parse_binary(0);
            if (!inner) return inner;
            if (!eat(")")) return tl::unexpected(fmt::format("missing ')' in key context '{}'", text_));
            return inner;
        }
        auto name = identifier();
        if (!name) return tl::unexpected(fmt::format("expected an identifier in key context '{}'", text_));
        for (auto [token, kind] : {std::pair{"==", Kind::Equal}, std::pair{"!=", Kind::NotEqual}}) {
            if (eat(token)) {
                auto value = identifier();
                if (!value) return tl::unexpected(fmt::format("expected a value after '{}' in key context '{}'", token, text_));
                return std::make_shared<const ContextPredicate::Node>(
                    ContextPredicate::Node{kind, *name, *value, nullptr, nullptr});
            }
        }
        return std::make_shared<const ContextPredicate::Node>(
            ContextPredicate::Node{Kind::Identifier, *name, {}, nullptr, nullptr});
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool eval_node(const ContextPredicate::Node& n, std::span<const KeyContext> stack) {
    // No predicate holds on an empty stack, not even a negated one; back() below needs an element.
    if (stack.empty()) return false;
    const KeyContext& here = stack.back();
    switch (n.kind) {
        case Kind::Identifier: return here.contains(n.a);
        case Kind::Equal: return here.get(n.a) == std::optional<std::string_view>(n.b);
        // Also true when the key is absent, as an empty optional differs from any value.
        case Kind::NotEqual: return here.get(n.a) != std::optional<std::string_view>(n.b);
        case Kind::Not: return !eval_node(*n.left, stack);
        case Kind::And: return eval_node(*n.left, stack) && eval_node(*n.right, stack);
        case Kind::Or: return eval_node(*n.left, stack) || eval_node(*n.right, stack);
        case Kind::Child:
            // The right side must hold at the innermost context, the left at some strictly shorter
            // prefix. With three contexts the left is tried on the first two, then on the first
            // one, so the ancestor need not be the direct parent.
            if (!eval_node(*n.right, stack)) return false;
            for (std::size_t len = stack.size() - 1; len > 0; --len)
                if (eval_node(*n.left, stack.first(len))) return true;
            return false;
    }
    return false;
}

}  // namespace

tl::expected<ContextPredicate, std::string> ContextPredicate::parse(std::string_view text) {
    ORVANE_TRY_BIND(auto root, PredicateParser(text).parse());
    return ContextPredicate(std::move(root));
}

bool ContextPredicate::eval(std::span<const KeyContext> stack) const { return eval_node(*root_, stack); }

// ---- KeyBinding --------------------------------------------------------------------------------

KeyBinding::KeyBinding(std::string_view keystroke_text, std::unique_ptr<Action> boxed, std::optional<std::string_view> context)
    : action(std::move(boxed)) {
    auto parsed = Keystroke::parse(keystroke_text);
    // Uses `action`, since `boxed` has already been moved from.
    if (!parsed) fatal("invalid keystroke '{}' bound to {}: {}", keystroke_text, action->name(), parsed.error());
    keystroke = std::move(*parsed);
    // An absent or empty context leaves `predicate` unset, which match_depth treats as matching
    // everywhere.
    if (context && !context->empty()) {
        context_text = std::string(*context);
        auto predicate_or = ContextPredicate::parse(*context);
        if (predicate_or) {
            predicate = std::move(*predicate_or);
        } else {
            // Without this flag the unset predicate would make a binding with a malformed context
            // apply everywhere.
            never = true;
            log::warn("platform::ui::keymap", "keymap: ignoring the binding of '{}' to {}: {}", keystroke_text, action->name(),
                      predicate_or.error());
        }
    }
}

// Returns the length of the longest prefix on which the predicate holds. For the contexts
// `Workspace`, `Editor`, the predicate "Editor" gives 2 and "Workspace" gives 1. A binding without
// a predicate gives 0, so it ranks below every contextual match.
std::optional<std::size_t> KeyBinding::match_depth(std::span<const KeyContext> stack) const {
    if (never) return std::nullopt;
    if (!predicate) return 0;
    for (std::size_t depth = stack.size(); depth > 0; --depth)
        if (predicate->eval(stack.first(depth))) return depth;
    return std::nullopt;
}

// ---- Keymap ------------------------------------------------------------------------------------

void Keymap::add_bindings(std::vector<KeyBinding> bindings) {
    // The position here is the registration index that breaks ties. Growing the vector can
    // invalidate binding pointers returned by earlier lookups.
    for (auto& b : bindings) bindings_.push_back(std::move(b));
}

namespace {
// Highest precedence first: deepest context, then latest registered.
std::vector<const KeyBinding*> by_precedence(std::vector<std::pair<std::size_t, std::size_t>>& matches,
                                             const std::vector<KeyBinding>& bindings) {
    // Pairs are (depth, index): (1,0), (2,1), (2,4), (0,5) sort to (2,4), (2,1), (1,0), (0,5).
    // Indices are unique, so no two pairs tie.
    std::sort(matches.begin(), matches.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first > y.first;
        return x.second > y.second;
    });
    std::vector<const KeyBinding*> out;
    out.reserve(matches.size());
    for (auto [depth, index] : matches) out.push_back(&bindings[index]);
    return out;
}
}  // namespace

// The result is ordered best match first, and its pointers refer into `bindings_`.
std::vector<const KeyBinding*> Keymap::bindings_for_keystroke(const Keystroke& keystroke,
                                                              std::span<const KeyContext> contexts) const {
    std::vector<std::pair<std::size_t, std::size_t>> matches;  // (depth, registration index)
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!bindings_[i].keystroke.matches(keystroke)) continue;
        if (auto depth = bindings_[i].match_depth(contexts)) matches.emplace_back(*depth, i);
    }
    return by_precedence(matches, bindings_);
}

// Ignores contexts, so bindings that could not fire right now are listed too, in registration
// order.
std::vector<const KeyBinding*> Keymap::bindings_for_action(const Action& action) const {
    std::vector<const KeyBinding*> out;
    for (const auto& b : bindings_)
        if (b.action->partial_eq(action)) out.push_back(&b);
    return out;
}

// Prefers a binding active in `contexts`, but falls back to the latest registered one for the
// action when none is. Null means the action has no binding at all.
const KeyBinding* Keymap::highest_precedence_binding_for_action(const Action& action,
                                                                std::span<const KeyContext> contexts) const {
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    const KeyBinding* latest = nullptr;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!bindings_[i].action->partial_eq(action)) continue;
        latest = &bindings_[i];
        if (auto depth = bindings_[i].match_depth(contexts)) matches.emplace_back(*depth, i);
    }
    if (matches.empty()) return latest;
    return by_precedence(matches, bindings_).front();
}

}  // namespace platform::ui
