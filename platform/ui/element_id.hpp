// Element ids: what an element is called from frame to frame. Clicks, hover and active styles,
// keyed state, scroll offsets and animations are all keyed by the global element id: the ids of
// the enclosing identified elements (and views), then the element's own.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/ui/fwd.hpp"

namespace platform::ui {

class ElementId {
public:
    enum class Kind : std::uint8_t { Name, Integer, NamedInteger, CodeLocation, EntityId };

    ElementId() : ElementId(std::uint64_t{0}) {}  // Integer(0)
    ElementId(std::string name) : kind_(Kind::Name), name_(std::move(name)) { rehash(); }          // NOLINT
    ElementId(std::string_view name) : kind_(Kind::Name), name_(name) { rehash(); }                 // NOLINT
    ElementId(const char* name) : kind_(Kind::Name), name_(name) { rehash(); }                      // NOLINT
    ElementId(int value) : kind_(Kind::Integer), value_(static_cast<std::uint64_t>(value)) { rehash(); }  // NOLINT
    ElementId(std::uint64_t value) : kind_(Kind::Integer), value_(value) { rehash(); }              // NOLINT
    ElementId(std::string name, std::uint64_t value) : kind_(Kind::NamedInteger), name_(std::move(name)), value_(value) {
        rehash();
    }

    static ElementId integer(std::uint64_t v) { return ElementId(v); }
    static ElementId named_integer(std::string name, std::uint64_t v) { return ElementId(std::move(name), v); }
    static ElementId entity(std::uint64_t entity_id);
    // An id from the place in the program that calls.
    static ElementId code_location(std::source_location where = std::source_location::current());

    Kind kind() const { return kind_; }
    std::string_view name() const { return name_; }
    std::uint64_t value() const { return value_; }

    // The hash first: ids that differ mostly differ there. Equal ids still compare their names,
    // short ones inline.
    bool operator==(const ElementId& o) const {
        return hash_ == o.hash_ && kind_ == o.kind_ && value_ == o.value_ && same_name(name_, o.name_);
    }
    // Worked out once, when the id is made: a global id combines its parts' hashes on every
    // lookup of keyed state, and copies carry it.
    std::size_t hash() const { return hash_; }

    // The kind, then the value in parentheses; texts in double quotes: Name("more"), Integer(0).
    std::string debug_string() const;
    // The bare value: more, 0, toggle-1.
    std::string display_string() const;

private:
    void rehash();
    // Two equal-length names of up to 16 bytes as two overlapping loads each (or three bytes), the
    // rest through memcmp: ids are short, and equal ones are compared whole.
    static bool same_name(const std::string& a, const std::string& b) {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        auto load8 = [](const char* at) {
            std::uint64_t w;
            std::memcpy(&w, at, 8);
            return w;
        };
        auto load4 = [](const char* at) {
            std::uint32_t w;
            std::memcpy(&w, at, 4);
            return w;
        };
        if (n >= 8 && n <= 16) return load8(p) == load8(q) && load8(p + n - 8) == load8(q + n - 8);
        if (n >= 4 && n < 8) return load4(p) == load4(q) && load4(p + n - 4) == load4(q + n - 4);
        if (n < 4) return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
        return std::memcmp(p, q, n) == 0;
    }

    Kind kind_ = Kind::Integer;
    std::string name_;
    std::uint64_t value_ = 0;
    std::size_t hash_ = 0;
};

// The ids of the enclosing identified elements, outermost first, then the element's own. Its
// hash is kept as ids are pushed and popped (the window's id stack is one), so that looking up
// state under it, or comparing it, never walks the path for a hash.
class GlobalElementId {
public:
    GlobalElementId() = default;
    explicit GlobalElementId(const std::vector<ElementId>& path) {
        for (const auto& id : path) push(id);
    }

    const std::vector<ElementId>& path() const { return path_; }
    std::size_t size() const { return path_.size(); }
    bool empty() const { return path_.empty(); }
    std::size_t hash() const { return hash_; }
    // The hash this id would have with `id` pushed.
    std::size_t hash_with(const ElementId& id) const { return combine(hash_, id.hash()); }

    void push(const ElementId& id) {
        before_.push_back(hash_);
        hash_ = combine(hash_, id.hash());
        path_.push_back(id);
    }
    void pop() {
        path_.pop_back();
        hash_ = before_.back();
        before_.pop_back();
    }
    void clear() {
        path_.clear();
        before_.clear();
        hash_ = kEmpty;
    }
    // Becomes `prefix` followed by `extra` (if any), reusing its storage.
    void assign(const GlobalElementId& prefix, const ElementId* extra) {
        path_.assign(prefix.path_.begin(), prefix.path_.end());
        before_.assign(prefix.before_.begin(), prefix.before_.end());
        hash_ = prefix.hash_;
        if (extra) push(*extra);
    }
    void assign(const class ElementIdStack& prefix, const ElementId* extra);

    bool operator==(const GlobalElementId& o) const { return hash_ == o.hash_ && path_ == o.path_; }
    std::string debug_string() const;

    // How a global id's hash grows by one id, from that of no ids.
    static constexpr std::size_t kEmpty = 0x2545F4914F6CDD1DULL;
    static constexpr std::size_t combine(std::size_t h, std::size_t id) {
        return h ^ (id + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }

private:
    std::vector<ElementId> path_;
    std::vector<std::size_t> before_;  // the hash before each id of the path
    std::size_t hash_ = kEmpty;
};

// The global id of the element being drawn, held by the addresses of the ids of the elements
// around it (which live through the frame): the window pushes an element's id as it enters it
// and pops it as it leaves, copying nothing. Its hash is a global id's.
class ElementIdStack {
public:
    ElementIdStack() = default;
    // A stack of the one id `root`, which must outlive it.
    explicit ElementIdStack(const ElementId& root) { push(root); }
    ElementIdStack(const ElementIdStack& o) { *this = o; }
    ElementIdStack& operator=(const ElementIdStack& o) {
        if (this != &o) {
            clear();
            for (std::size_t i = 0; i < o.size_; ++i) push(*o.entries_[i].id);
        }
        return *this;
    }
    ElementIdStack(ElementIdStack&& o) noexcept { swap(o); }
    ElementIdStack& operator=(ElementIdStack&& o) noexcept {
        swap(o);
        return *this;
    }

    // Inline and call-free but for growing: every element with an id pushes and pops in each
    // phase of every frame.
    void push(const ElementId& id) {
        if (size_ == capacity_) [[unlikely]]
            grow();
        entries_[size_++] = {&id, hash_};
        hash_ = GlobalElementId::combine(hash_, id.hash());
    }
    void pop() { hash_ = entries_[--size_].hash_before; }
    void clear() {
        size_ = 0;
        hash_ = GlobalElementId::kEmpty;
    }
    std::size_t size() const { return size_; }
    const ElementId& operator[](std::size_t i) const { return *entries_[i].id; }
    std::size_t hash() const { return hash_; }
    std::size_t hash_with(const ElementId& id) const { return GlobalElementId::combine(hash_, id.hash()); }

    // Whether `gid` holds these ids, by hash first.
    bool same_as(const GlobalElementId& gid) const {
        if (gid.hash() != hash_ || gid.size() != size_) return false;
        for (std::size_t i = size_; i-- > 0;)
            if (!(gid.path()[i] == *entries_[i].id)) return false;
        return true;
    }
    GlobalElementId to_global() const {
        GlobalElementId out;
        out.assign(*this, nullptr);
        return out;
    }

private:
    // One push, one entry: the id, and the hash before it (what a pop goes back to).
    struct Entry {
        const ElementId* id;
        std::size_t hash_before;
    };
    void grow();
    void swap(ElementIdStack& o) noexcept {
        std::swap(entries_, o.entries_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        std::swap(hash_, o.hash_);
    }
    std::unique_ptr<Entry[]> entries_;
    std::size_t size_ = 0, capacity_ = 0;
    std::size_t hash_ = GlobalElementId::kEmpty;
};

inline void GlobalElementId::assign(const ElementIdStack& prefix, const ElementId* extra) {
    clear();
    for (std::size_t i = 0; i < prefix.size(); ++i) push(prefix[i]);
    if (extra) push(*extra);
}

}  // namespace platform::ui

template <>
struct std::hash<platform::ui::ElementId> {
    std::size_t operator()(const platform::ui::ElementId& id) const noexcept { return id.hash(); }
};
template <>
struct std::hash<platform::ui::GlobalElementId> {
    std::size_t operator()(const platform::ui::GlobalElementId& id) const noexcept { return id.hash(); }
};

template <>
struct fmt::formatter<platform::ui::ElementId> : fmt::formatter<std::string_view> {
    bool debug = false;
    constexpr auto parse(format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') {
            debug = true;
            ++it;
        }
        return it;
    }
    format_context::iterator format(const platform::ui::ElementId& id, format_context& ctx) const;
};
