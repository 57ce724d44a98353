// Element ids: what an element is called from frame to frame. Clicks, hover and active styles,
// keyed state, scroll offsets and animations are all keyed by the global element id: the ids of
// the enclosing identified elements (and views), then the element's own.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace platform::ui {

class ElementId {
public:
    enum class Kind : std::uint8_t { Name, Integer, NamedInteger, CodeLocation, EntityId };

    ElementId() = default;  // Integer(0)
    ElementId(std::string name) : kind_(Kind::Name), name_(std::move(name)) {}          // NOLINT
    ElementId(std::string_view name) : kind_(Kind::Name), name_(name) {}                 // NOLINT
    ElementId(const char* name) : kind_(Kind::Name), name_(name) {}                      // NOLINT
    ElementId(int value) : kind_(Kind::Integer), value_(static_cast<std::uint64_t>(value)) {}  // NOLINT
    ElementId(std::uint64_t value) : kind_(Kind::Integer), value_(value) {}              // NOLINT
    ElementId(std::string name, std::uint64_t value)
        : kind_(Kind::NamedInteger), name_(std::move(name)), value_(value) {}

    static ElementId integer(std::uint64_t v) { return ElementId(v); }
    static ElementId named_integer(std::string name, std::uint64_t v) { return ElementId(std::move(name), v); }
    static ElementId entity(std::uint64_t entity_id);
    // An id from the place in the program that calls.
    static ElementId code_location(std::source_location where = std::source_location::current());

    Kind kind() const { return kind_; }
    std::string_view name() const { return name_; }
    std::uint64_t value() const { return value_; }

    bool operator==(const ElementId& o) const {
        return kind_ == o.kind_ && value_ == o.value_ && name_ == o.name_;
    }
    std::size_t hash() const;

    // The kind, then the value in parentheses; texts in double quotes: Name("more"), Integer(0).
    std::string debug_string() const;
    // The bare value: more, 0, toggle-1.
    std::string display_string() const;

private:
    Kind kind_ = Kind::Integer;
    std::string name_;
    std::uint64_t value_ = 0;
};

// The ids of the enclosing identified elements, outermost first, then the element's own.
struct GlobalElementId {
    std::vector<ElementId> path;

    bool operator==(const GlobalElementId&) const = default;
    std::size_t hash() const;
    std::string debug_string() const;
};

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
    auto format(const platform::ui::ElementId& id, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "{}", debug ? id.debug_string() : id.display_string());
    }
};
