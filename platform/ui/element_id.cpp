#include "platform/ui/element_id.hpp"

#include <algorithm>
#include <cstring>

namespace platform::ui {

ElementId ElementId::entity(std::uint64_t entity_id) {
    ElementId id(entity_id);
    id.kind_ = Kind::EntityId;
    id.rehash();
    return id;
}

ElementId ElementId::code_location(std::source_location where) {
    ElementId id(std::string(where.file_name()), (static_cast<std::uint64_t>(where.line()) << 32) | where.column());
    id.kind_ = Kind::CodeLocation;
    id.rehash();
    return id;
}

namespace {

// The name's bytes eight at a time, each word mixed in by a multiply, the last one to seven read as
// two overlapping halves (or three single bytes): ids are short, and every id made hashes its name.
[[gnu::always_inline]] inline std::uint64_t hash_name(std::string_view name) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
    const auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    };
    const char* p = name.data();
    std::size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        mix((static_cast<std::uint64_t>(head) << 32) | tail);
    } else if (n > 0) {
        const auto byte = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
        mix((byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1));
    }
    return h;
}

// A call site's name is the path of its source file: long, and mostly the same leading directories
// for every site. Its length and last sixteen bytes tell files apart well enough (the line and
// column are in the value), and equal ids still hash equal, so a lookup finds the same entry.
[[gnu::always_inline]] inline std::uint64_t hash_file_name(std::string_view name) {
    constexpr std::size_t kTail = 16;
    if (name.size() <= kTail) return hash_name(name);
    std::uint64_t words[2];
    std::memcpy(words, name.data() + name.size() - kTail, kTail);
    std::uint64_t h = (0x9e3779b97f4a7c15ULL ^ name.size()) * 0xff51afd7ed558ccdULL;
    h = (h ^ words[0]) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
    h = (h ^ words[1]) * 0xff51afd7ed558ccdULL;
    return h ^ (h >> 32);
}

inline std::size_t hash_of(std::string_view name, std::uint64_t value, ElementId::Kind kind) {
    // Integers and entities have no name: the same start as an empty name's, without reading it.
    constexpr std::size_t kNoName = 0x9e3779b97f4a7c15ULL;
    std::size_t h = name.empty() ? kNoName : kind == ElementId::Kind::CodeLocation ? hash_file_name(name) : hash_name(name);
    h ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ static_cast<std::size_t>(kind);
}

}  // namespace

void ElementId::rehash() { hash_ = hash_of(name_, value_, kind_); }

std::string ElementId::debug_string() const {
    switch (kind_) {
        case Kind::Name: return fmt::format("Name(\"{}\")", name_);
        case Kind::Integer: return fmt::format("Integer({})", value_);
        case Kind::NamedInteger: return fmt::format("NamedInteger(\"{}\", {})", name_, value_);
        case Kind::CodeLocation: return fmt::format("CodeLocation({}:{}:{})", name_, value_ >> 32, value_ & 0xFFFFFFFFu);
        case Kind::EntityId: return fmt::format("EntityId({})", value_);
    }
    return {};
}

std::string ElementId::display_string() const {
    switch (kind_) {
        case Kind::Name: return name_;
        case Kind::NamedInteger: return fmt::format("{}-{}", name_, value_);
        case Kind::CodeLocation: return fmt::format("{}:{}:{}", name_, value_ >> 32, value_ & 0xFFFFFFFFu);
        case Kind::Integer:
        case Kind::EntityId: return fmt::format("{}", value_);
    }
    return {};
}

void ElementIdStack::grow() {
    const std::size_t capacity = capacity_ == 0 ? 32 : 2 * capacity_;
    auto grown = std::make_unique<Entry[]>(capacity);
    std::copy(entries_.get(), entries_.get() + size_, grown.get());
    entries_ = std::move(grown);
    capacity_ = capacity;
}

std::string GlobalElementId::debug_string() const {
    std::string out;
    for (const auto& id : path_) {
        if (!out.empty()) out += " > ";
        out += id.debug_string();
    }
    return out;
}

}  // namespace platform::ui

fmt::format_context::iterator fmt::formatter<platform::ui::ElementId>::format(const platform::ui::ElementId& id,
                                                                              format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", debug ? id.debug_string() : id.display_string());
}
