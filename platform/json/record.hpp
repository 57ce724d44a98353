// Describing a record once, and reading and writing it from that description.
//
// A record is a plain struct; a function `json_schema(platform::json::tag<T>)`, found by
// argument-dependent lookup in the record's namespace, returns its description:
//
//   - `record<T>(name, fields...)`: a plain record, read from an object (keys, aliases) or from
//     an array of its fields in declared order, written as an object in declared order.
//   - `variant_record<T>(...)`: the same, described as one variant of a tagged record.
//   - `tagged<T>(name, tag_key, &T::value, "tag0", "tag1", ...)`: an internally tagged record
//     whose `value` is a std::variant of variant records, one tag per alternative, in order.
//   - `names<E>(name, {{"a", E::a}, ...})`: an enumeration written as its name.
//
// Fields: `required`, `optional` (absent or null gives an empty std::optional, or the member's
// default), `defaulted` (absent gives the default), each taking `.alias(k)`, `.omit_if_absent()`
// (the writer leaves an empty optional out instead of writing null), `.required_in_array()`
// (the array form may not leave it off) and `.with(codec)` (a reader/writer of its own for the
// member). `rest(&T::extra)` collects the keys no field names into a json::Object, written back
// in that place.
//
// Member types read by default: std::string, bool, every arithmetic type (integers are range
// checked, a number with fraction or exponent is no integer), std::optional, std::vector,
// std::map<std::string, T> (a map, kept sorted), json::Value (a free value), std::unique_ptr,
// and every described type.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/error.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::json {

template <typename T>
struct tag {
    using type = T;
};

template <typename T>
concept Described = requires { json_schema(tag<T>{}); };

// The description of T, built once.
template <Described T>
const auto& schema_of() {
    static const auto schema = json_schema(tag<T>{});
    return schema;
}

namespace detail {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct is_string_map : std::false_type {};
template <typename T, typename C, typename A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};
template <typename T>
struct is_unique_ptr : std::false_type {};
template <typename T>
struct is_unique_ptr<std::unique_ptr<T>> : std::true_type {};
template <typename>
inline constexpr bool always_false = false;

// Keys and tags are a few bytes long: compared in place, without a library call per key.
inline bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

template <typename N>
constexpr std::string_view number_name() {
    if constexpr (std::is_floating_point_v<N>) return sizeof(N) == 4 ? "f32" : "f64";
    else if constexpr (std::is_signed_v<N>) {
        if constexpr (sizeof(N) == 1) return "i8";
        else if constexpr (sizeof(N) == 2) return "i16";
        else if constexpr (sizeof(N) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(N) == 1) return "u8";
        else if constexpr (sizeof(N) == 2) return "u16";
        else if constexpr (sizeof(N) == 4) return "u32";
        else return "u64";
    }
}

}  // namespace detail

// "invalid type: <the next value>, expected <expected>", positioned at that value.
template <typename Src>
tl::unexpected<Error> type_error(Src& src, std::string_view expected) {
    ORVANE_TRY_BIND(auto found, src.describe_next());
    return src.error(text::invalid_type(found, expected));
}

// Converts a number read into N, with the range and kind checks of integer fields.
template <typename N, typename Src>
Result<void> convert_number(Src& src, const Number& n, N& out) {
    constexpr std::string_view name = detail::number_name<N>();
    if constexpr (std::is_floating_point_v<N>) {
        const std::optional<N> held = n.template as_floating<N>();
        if (!held) return src.error(text::invalid_value(n.describe(), name));
        out = *held;
        return {};
    } else {
        if (n.kind == Number::Kind::floating) return src.error(text::invalid_type(n.describe(), name));
        if (n.kind == Number::Kind::unsigned_integer) {
            if (n.u > static_cast<std::uint64_t>(std::numeric_limits<N>::max()))
                return src.error(text::invalid_value(n.describe(), name));
            out = static_cast<N>(n.u);
            return {};
        }
        if constexpr (std::is_unsigned_v<N>) {
            return src.error(text::invalid_value(n.describe(), name));
        } else {
            if (n.i < static_cast<std::int64_t>(std::numeric_limits<N>::min()))
                return src.error(text::invalid_value(n.describe(), name));
            out = static_cast<N>(n.i);
            return {};
        }
    }
}

template <typename Src, typename M>
Result<void> read_value(Src& src, M& out);
template <typename M>
void write_value(Writer& w, const M& v);

// The codec every field uses unless given another: it reads and writes by the member's type.
struct Auto {
    template <typename Src, typename M>
    Result<void> read(Src& src, M& out) const {
        return read_value(src, out);
    }
    template <typename M>
    void write(Writer& w, const M& v) const {
        write_value(w, v);
    }
};

// A 32-bit float written in its own shortest form (0.72f as 0.72).
struct F32Shortest {
    template <typename Src>
    Result<void> read(Src& src, float& out) const {
        return read_value(src, out);
    }
    void write(Writer& w, float v) const { w.f32(v); }
};

// ---------------------------------------------------------------------------------------------
// Fields

enum class Presence : std::uint8_t { required, optional, defaulted };

template <typename Owner, typename M, typename C = Auto>
struct Field {
    using owner_type = Owner;
    using member_type = M;
    static constexpr bool is_rest = false;

    std::array<std::string_view, 6> keys{};
    std::uint8_t key_count = 1;
    M Owner::*member = nullptr;
    Presence presence = Presence::required;
    bool omit_when_absent = false;
    bool array_required = false;
    M default_value{};
    C codec{};

    Field alias(std::string_view key) const {
        Field f = *this;
        f.keys.at(f.key_count++) = key;
        return f;
    }
    Field omit_if_absent() const {
        Field f = *this;
        f.omit_when_absent = true;
        return f;
    }
    Field required_in_array() const {
        Field f = *this;
        f.array_required = true;
        return f;
    }
    template <typename C2>
    Field<Owner, M, C2> with(C2 codec2) const {
        Field<Owner, M, C2> f;
        f.keys = keys;
        f.key_count = key_count;
        f.member = member;
        f.presence = presence;
        f.omit_when_absent = omit_when_absent;
        f.array_required = array_required;
        f.default_value = default_value;
        f.codec = std::move(codec2);
        return f;
    }

    std::string_view key() const { return keys[0]; }
    bool matches(std::string_view k) const {
        for (std::uint8_t i = 0; i < key_count; ++i) {
            const std::string_view key = keys[i];
            if (detail::same_text(key, k)) return true;
        }
        return false;
    }
    bool may_be_left_off() const { return presence != Presence::required && !array_required; }
    bool is_absent(const Owner& owner) const {
        if constexpr (detail::is_optional<M>::value) return !(owner.*member).has_value();
        else return false;
    }
};

template <typename Owner, typename M>
Field<Owner, M> required(std::string_view key, M Owner::*member) {
    Field<Owner, M> f;
    f.keys[0] = key;
    f.member = member;
    return f;
}

template <typename Owner, typename M>
Field<Owner, M> optional(std::string_view key, M Owner::*member) {
    Field<Owner, M> f = required(key, member);
    f.presence = Presence::optional;
    return f;
}

template <typename Owner, typename M>
Field<Owner, M> defaulted(std::string_view key, M Owner::*member, std::type_identity_t<M> value = {}) {
    Field<Owner, M> f = required(key, member);
    f.presence = Presence::defaulted;
    f.default_value = std::move(value);
    return f;
}

template <typename Owner>
struct RestField {
    using owner_type = Owner;
    static constexpr bool is_rest = true;
    Object Owner::*member = nullptr;
    bool matches(std::string_view) const { return false; }
};

template <typename Owner>
RestField<Owner> rest(Object Owner::*member) {
    return RestField<Owner>{member};
}

// ---------------------------------------------------------------------------------------------
// Schemas

template <typename T, typename... Fs>
struct RecordSchema {
    std::string name;
    std::string description;        // "struct T" / "struct variant U::V"
    std::string array_description;  // "... with N elements"
    bool array_form = true;
    std::tuple<Fs...> fields;

    static constexpr std::size_t field_count = ((Fs::is_rest ? 0 : 1) + ... + 0);
    static constexpr bool has_rest = (Fs::is_rest || ...);
    static_assert(sizeof...(Fs) <= 64, "a record holds at most 64 fields");

    RecordSchema without_array_form() const {
        RecordSchema s = *this;
        s.array_form = false;
        return s;
    }
};

template <typename T, typename... Fs>
RecordSchema<T, Fs...> record(std::string_view name, Fs... fields) {
    RecordSchema<T, Fs...> s{std::string(name), "struct " + std::string(name), {}, true, {std::move(fields)...}};
    s.array_description = text::with_elements(s.description, RecordSchema<T, Fs...>::field_count);
    return s;
}

template <typename T, typename... Fs>
RecordSchema<T, Fs...> variant_record(std::string_view name, Fs... fields) {
    RecordSchema<T, Fs...> s{std::string(name), "struct variant " + std::string(name), {}, true, {std::move(fields)...}};
    s.array_description = text::with_elements(s.description, RecordSchema<T, Fs...>::field_count);
    return s;
}

template <typename T, typename V, std::size_t N>
struct TaggedSchema {
    std::string name;
    std::string description;  // "internally tagged enum T"
    std::string_view tag_key;
    V T::*member;
    std::array<std::string_view, N> tags;
};

template <typename T, typename V, typename... Tags>
TaggedSchema<T, V, sizeof...(Tags)> tagged(std::string_view name, std::string_view tag_key, V T::*member, Tags... tags) {
    static_assert(std::variant_size_v<V> == sizeof...(Tags), "one tag per alternative");
    return {std::string(name), "internally tagged enum " + std::string(name), tag_key, member, {std::string_view(tags)...}};
}

template <typename E, std::size_t N>
struct NamesSchema {
    std::string name;
    std::array<std::pair<std::string_view, E>, N> entries;

    std::array<std::string_view, N> list() const {
        std::array<std::string_view, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = entries[i].first;
        return out;
    }
    std::string_view name_of(E e) const {
        for (const auto& [n, v] : entries) {
            if (v == e) return n;
        }
        return {};
    }
};

template <typename E, std::size_t N>
NamesSchema<E, N> names(std::string_view name, const std::pair<std::string_view, E> (&entries)[N]) {
    NamesSchema<E, N> s{std::string(name), {}};
    for (std::size_t i = 0; i < N; ++i) s.entries[i] = entries[i];
    return s;
}

// ---------------------------------------------------------------------------------------------
// Reading records

namespace detail {

template <typename Tuple, typename F>
bool for_each_until(const Tuple& tuple, F&& f) {
    return std::apply(
        [&](const auto&... field) {
            std::size_t index = 0;
            return (f(field, index++) || ...);
        },
        tuple);
}

template <typename Src, typename T, typename F>
Result<void> read_field(Src& src, const F& field, T& out) {
    return field.codec.read(src, out.*field.member);
}

template <typename T, typename F>
void set_default(const F& field, T& out) {
    using M = typename F::member_type;
    if constexpr (std::is_copy_assignable_v<M>) out.*field.member = field.default_value;
    else out.*field.member = M{};
}

// The members of an object already opened, then the fields not given. `tag_key`, when set, is
// a key that may not occur (a tagged record's tag, already read).
template <typename Src, typename T, typename... Fs>
Result<void> read_members(Src& src, const RecordSchema<T, Fs...>& schema, T& out, std::string_view tag_key = {}) {
    std::uint64_t seen = 0;
    std::string_view key;
    for (;;) {
        ORVANE_TRY_BIND(auto more, src.next_key(key));
        if (!more) break;
        if (!tag_key.empty() && same_text(key, tag_key)) return src.error(text::duplicate_field(tag_key));
        std::size_t found = sizeof...(Fs);
        for_each_until(schema.fields, [&](const auto& field, std::size_t index) {
            if (!field.matches(key)) return false;
            found = index;
            return true;
        });
        if (found == sizeof...(Fs)) {
            if constexpr (RecordSchema<T, Fs...>::has_rest) {
                std::string owned(key);
                ORVANE_TRY_BIND(auto value, src.value(Duplicates::merge));
                for_each_until(schema.fields, [&](const auto& field, std::size_t) {
                    if constexpr (std::decay_t<decltype(field)>::is_rest) {
                        (out.*field.member).insert(std::move(owned), std::move(value));
                        return true;
                    }
                    return false;
                });
            } else {
                ORVANE_TRY(src.skip());
            }
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << found;
        Result<void> result;
        for_each_until(schema.fields, [&](const auto& field, std::size_t index) {
            if (index != found) return false;
            if constexpr (!std::decay_t<decltype(field)>::is_rest) {
                if (seen & bit) result = src.error(text::duplicate_field(field.key()));
                else if (auto read = read_field(src, field, out); !read) result = std::move(read);
            }
            return true;
        });
        if (!result) return result;
        seen |= bit;
    }
    Result<void> result;
    for_each_until(schema.fields, [&](const auto& field, std::size_t index) {
        if constexpr (!std::decay_t<decltype(field)>::is_rest) {
            if (seen & (std::uint64_t{1} << index)) return false;
            if (field.presence == Presence::required) {
                result = src.error(text::missing_field(field.key()));
                return true;
            }
            set_default(field, out);
        }
        return false;
    });
    return result;
}

template <typename Src, typename T, typename... Fs>
Result<void> read_object(Src& src, const RecordSchema<T, Fs...>& schema, T& out) {
    ORVANE_TRY(src.begin_object());
    return read_members(src, schema, out);
}

template <typename Src, typename T, typename... Fs>
Result<void> read_array(Src& src, const RecordSchema<T, Fs...>& schema, T& out) {
    ORVANE_TRY(src.begin_array());
    bool ended = false;
    std::size_t position = 0;
    Result<void> result;
    for_each_until(schema.fields, [&](const auto& field, std::size_t) {
        if constexpr (std::decay_t<decltype(field)>::is_rest) {
            return false;
        } else {
            const std::size_t at = position++;
            if (!ended) {
                // The walk's step answers whether to stop, so a failure is kept in `result` for
                // after the walk instead of returned through the macro.
                auto more = src.next_element();
                if (!more) {
                    result = tl::unexpected(std::move(more).error());
                    return true;
                }
                ended = !*more;
            }
            if (ended) {
                if (!field.may_be_left_off()) {
                    result = src.error(text::invalid_length(at, schema.array_description));
                    return true;
                }
                set_default(field, out);
                return false;
            }
            result = read_field(src, field, out);
            return !result;
        }
    });
    if (!result) return result;
    if (!ended) {
        ORVANE_TRY_BIND(auto more, src.next_element());
        if (more) return src.extra_elements(RecordSchema<T, Fs...>::field_count);
    }
    return {};
}

template <typename Src, typename T, typename... Fs>
Result<void> read_described(Src& src, const RecordSchema<T, Fs...>& schema, T& out) {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == Kind::object) return read_object(src, schema, out);
    if (kind == Kind::array && schema.array_form) return read_array(src, schema, out);
    return type_error(src, schema.description);
}

// The tag's value: a variant name, or, in buffered content, a variant's position.
template <typename Src, std::size_t N>
Result<std::size_t> read_tag(Src& src, const std::array<std::string_view, N>& tags) {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == Kind::string) {
        ORVANE_TRY_BIND(auto name, src.string());
        for (std::size_t i = 0; i < N; ++i) {
            if (same_text(tags[i], name)) return i;
        }
        return src.error(text::unknown_variant(name, tags));
    }
    if (kind == Kind::number && src.is_buffered()) {
        ORVANE_TRY_BIND(auto n, src.number());
        if (n.kind == Number::Kind::unsigned_integer) {
            if (n.u < N) return static_cast<std::size_t>(n.u);
            return src.error(text::invalid_value(n.describe(), "variant index 0 <= i < " + std::to_string(N)));
        }
        return src.error(text::invalid_type(n.describe(), "variant identifier"));
    }
    return type_error(src, "variant identifier");
}

template <typename V, std::size_t I = 0>
Result<void> read_alternative(std::size_t chosen, ValueReader& buffer, V& out) {
    if constexpr (I < std::variant_size_v<V>) {
        if (chosen != I) return read_alternative<V, I + 1>(chosen, buffer, out);
        using Alt = std::variant_alternative_t<I, V>;
        Alt alt{};
        ORVANE_TRY(read_value(buffer, alt));
        out = std::move(alt);
        return {};
    } else {
        return {};
    }
}

template <typename V, std::size_t I = 0>
Result<void> read_alternative_members(std::size_t chosen, Reader& src, V& out, std::string_view tag_key) {
    if constexpr (I < std::variant_size_v<V>) {
        if (chosen != I) return read_alternative_members<V, I + 1>(chosen, src, out, tag_key);
        // Read where it is kept: on a failure the outermost reading starts the record over.
        using Alt = std::variant_alternative_t<I, V>;
        return read_members(src, schema_of<Alt>(), out.template emplace<I>(Alt{}), tag_key);
    } else {
        return {};
    }
}

// The common case of a tagged record in text, its tag first: the fields are read straight from
// the text. Any failure (or another shape) sends the outermost such reading back to the
// buffered reading, which alone decides what is reported; success here means it would succeed
// there with the same record.
template <typename T, typename V, std::size_t N>
Result<void> read_tagged_direct(Reader& src, const TaggedSchema<T, V, N>& schema, T& out) {
    ORVANE_TRY(src.begin_object());
    std::string_view key;
    ORVANE_TRY_BIND(auto more, src.next_key(key));
    if (!more || !same_text(key, schema.tag_key)) return fail("tag not first");
    ORVANE_TRY_BIND(auto name, src.string());
    for (std::size_t i = 0; i < N; ++i) {
        if (same_text(schema.tags[i], name)) return read_alternative_members(i, src, out.*schema.member, schema.tag_key);
    }
    return fail("unknown tag");
}

// A tagged record read whole before its variant is known, `kind` its kind (peeked): an object's
// members, or an array's elements, are held, then read as the variant its tag names. This is
// the reading that decides what is reported of a tagged record.
template <typename Src, typename T, typename V, std::size_t N>
Result<void> read_tagged_buffered(Src& src, const TaggedSchema<T, V, N>& schema, T& out, Kind kind) {
    std::size_t chosen = N;
    Value buffer;
    if constexpr (std::is_same_v<Src, ValueReader>) {
        // Already parsed: take the object whole and lift the tag out of it.
        if (kind == Kind::object) {
            ORVANE_TRY_BIND(auto taken, src.value(Duplicates::keep));
            Object& members = *taken.as_object();
            Object rest;
            rest.reserve(members.size());
            for (Member& m : members) {
                if (m.key != schema.tag_key) {
                    rest.push_back(std::move(m.key), std::move(m.value));
                    continue;
                }
                if (chosen != N) return src.error(text::duplicate_field(schema.tag_key));
                ValueReader tag_reader(m.value, src.is_buffered());
                ORVANE_TRY_BIND(auto tag_index, read_tag(tag_reader, schema.tags));
                chosen = tag_index;
            }
            if (chosen == N) return src.error(text::missing_field(schema.tag_key));
            buffer = Value(std::move(rest));
            ValueReader reader(buffer, /*buffered=*/true);
            return read_alternative(chosen, reader, out.*schema.member);
        }
    }
    if (kind == Kind::object) {
        ORVANE_TRY(src.begin_object());
        Object members;
        std::string_view key;
        for (;;) {
            ORVANE_TRY_BIND(auto more, src.next_key(key));
            if (!more) break;
            if (key == schema.tag_key) {
                if (chosen != N) return src.error(text::duplicate_field(schema.tag_key));
                ORVANE_TRY_BIND(auto tag_index, read_tag(src, schema.tags));
                chosen = tag_index;
                continue;
            }
            std::string owned(key);
            ORVANE_TRY_BIND(auto value, src.value(Duplicates::keep));
            members.push_back(std::move(owned), std::move(value));
        }
        if (chosen == N) return src.error(text::missing_field(schema.tag_key));
        buffer = Value(std::move(members));
    } else if (kind == Kind::array) {
        ORVANE_TRY(src.begin_array());
        ORVANE_TRY_BIND(const bool has_tag, src.next_element());
        if (!has_tag) return src.error(text::missing_field(schema.tag_key));
        ORVANE_TRY_BIND(auto tag_index, read_tag(src, schema.tags));
        chosen = tag_index;
        Array elements;
        for (;;) {
            ORVANE_TRY_BIND(const bool more, src.next_element());
            if (!more) break;
            ORVANE_TRY_BIND(auto value, src.value(Duplicates::keep));
            elements.push_back(std::move(value));
        }
        buffer = Value(std::move(elements));
    } else {
        return type_error(src, schema.description);
    }
    ValueReader reader(buffer, /*buffered=*/true);  // owned: its members are moved into the record
    return read_alternative(chosen, reader, out.*schema.member);
}

template <typename Src, typename T, typename V, std::size_t N>
Result<void> read_described(Src& src, const TaggedSchema<T, V, N>& schema, T& out) {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if constexpr (std::is_same_v<Src, Reader>) {
        if (kind == Kind::object) {
            const Reader::State start = src.state();
            const bool outermost = !src.reading_directly();
            src.set_reading_directly(true);
            auto direct = read_tagged_direct(src, schema, out);
            if (outermost) src.set_reading_directly(false);
            if (direct || !outermost) return direct;
            src.restore(start);
        }
    }
    return read_tagged_buffered(src, schema, out, kind);
}

template <typename Src, typename E, std::size_t N>
Result<void> read_described(Src& src, const NamesSchema<E, N>& schema, E& out) {
    const auto list = schema.list();
    auto pick = [&](std::string_view name) -> Result<void> {
        for (const auto& [n, v] : schema.entries) {
            if (n == name) {
                out = v;
                return {};
            }
        }
        return src.error(text::unknown_variant(name, list));
    };
    ORVANE_TRY_BIND(auto kind, src.peek());
    switch (kind) {
        case Kind::string: {
            ORVANE_TRY_BIND(auto name, src.string());
            return pick(name);
        }
        case Kind::number: {
            if (!src.is_buffered()) break;
            ORVANE_TRY_BIND(auto n, src.number());
            if (n.kind == Number::Kind::unsigned_integer && n.u < N) {
                out = schema.entries[n.u].second;
                return {};
            }
            if (n.kind == Number::Kind::unsigned_integer)
                return src.error(text::invalid_value(n.describe(), "variant index 0 <= i < " + std::to_string(N)));
            return src.error(text::invalid_type(n.describe(), "string or map"));
        }
        case Kind::object: {
            const auto single = [&] { return src.error(text::invalid_value("map", "map with a single key")); };
            ORVANE_TRY(src.begin_object());
            std::string_view key;
            ORVANE_TRY_BIND(const bool has_key, src.next_key(key));
            if (!has_key) return single();
            std::string name(key);
            ORVANE_TRY_BIND(auto value_kind, src.peek());
            if (value_kind == Kind::null) {
                ORVANE_TRY(src.null());
            } else {
                bool empty_object = false;
                if (value_kind == Kind::object && src.is_buffered()) {
                    ORVANE_TRY_BIND(auto inner, src.value(Duplicates::keep));
                    empty_object = inner.as_object()->empty();
                }
                if (!empty_object) return type_error(src, "unit");
            }
            ORVANE_TRY_BIND(const bool another_key, src.next_key(key));
            if (another_key) return single();
            return pick(name);
        }
        default: break;
    }
    return type_error(src, "string or map");
}

// ---------------------------------------------------------------------------------------------
// Writing records

template <typename T, typename... Fs>
void write_fields(Writer& w, const RecordSchema<T, Fs...>& schema, const T& v) {
    for_each_until(schema.fields, [&](const auto& field, std::size_t) {
        if constexpr (std::decay_t<decltype(field)>::is_rest) {
            for (const Member& m : v.*field.member) {
                w.key(m.key);
                w.value(m.value);
            }
        } else {
            if (field.omit_when_absent && field.is_absent(v)) return false;
            w.key(field.key());
            field.codec.write(w, v.*field.member);
        }
        return false;
    });
}

template <typename T, typename... Fs>
void write_described(Writer& w, const RecordSchema<T, Fs...>& schema, const T& v) {
    w.begin_object();
    write_fields(w, schema, v);
    w.end_object();
}

template <typename T, typename V, std::size_t N>
void write_described(Writer& w, const TaggedSchema<T, V, N>& schema, const T& v) {
    const V& variant = v.*schema.member;
    w.begin_object();
    w.key(schema.tag_key);
    w.string(schema.tags[variant.index()]);
    std::visit([&](const auto& alt) { write_fields(w, schema_of<std::decay_t<decltype(alt)>>(), alt); }, variant);
    w.end_object();
}

template <typename E, std::size_t N>
void write_described(Writer& w, const NamesSchema<E, N>& schema, const E& v) {
    w.string(schema.name_of(v));
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Values by type

template <typename Src, typename M>
Result<void> read_value(Src& src, M& out) {
    if constexpr (Described<M>) {
        return detail::read_described(src, schema_of<M>(), out);
    } else if constexpr (std::is_same_v<M, std::string>) {
        ORVANE_TRY_BIND(auto kind, src.peek());
        if (kind != Kind::string) return type_error(src, "a string");
        ORVANE_TRY_BIND(auto s, src.string());
        out.assign(s.data(), s.size());
        return {};
    } else if constexpr (std::is_same_v<M, bool>) {
        ORVANE_TRY_BIND(auto kind, src.peek());
        if (kind != Kind::boolean) return type_error(src, "a boolean");
        ORVANE_TRY_BIND(auto b, src.boolean());
        out = b;
        return {};
    } else if constexpr (std::is_arithmetic_v<M>) {
        ORVANE_TRY_BIND(auto kind, src.peek());
        if (kind != Kind::number) return type_error(src, detail::number_name<M>());
        ORVANE_TRY_BIND(auto n, src.number());
        return convert_number(src, n, out);
    } else if constexpr (detail::is_optional<M>::value) {
        ORVANE_TRY_BIND(auto kind, src.peek());
        if (kind == Kind::null) {
            out.reset();
            return src.null();
        }
        return read_value(src, out.emplace());
    } else if constexpr (detail::is_vector<M>::value) {
        ORVANE_TRY_BIND(auto kind, src.peek());
        if (kind != Kind::array) return type_error(src, "a sequence");
        ORVANE_TRY(src.begin_array());
        out.clear();
        if (out.capacity() == 0) out.reserve(4);  // most lists of a frame are short
        for (;;) {
            ORVANE_TRY_BIND(auto more, src.next_element());
            if (!more) return {};
            ORVANE_TRY(read_value(src, out.emplace_back()));
        }
    } else if constexpr (detail::is_string_map<M>::value) {
        ORVANE_TRY_BIND(auto kind, src.peek());
        if (kind != Kind::object) return type_error(src, "a map");
        ORVANE_TRY(src.begin_object());
        out.clear();
        std::string_view key;
        for (;;) {
            ORVANE_TRY_BIND(auto more, src.next_key(key));
            if (!more) return {};
            std::string owned(key);
            typename M::mapped_type value{};
            ORVANE_TRY(read_value(src, value));
            out.insert_or_assign(std::move(owned), std::move(value));
        }
    } else if constexpr (std::is_same_v<M, Value>) {
        ORVANE_TRY_BIND(auto value, src.value(Duplicates::merge));
        out = std::move(value);
        return {};
    } else if constexpr (detail::is_unique_ptr<M>::value) {
        out = std::make_unique<typename M::element_type>();
        return read_value(src, *out);
    } else {
        static_assert(detail::always_false<M>, "no JSON reader for this type");
    }
}

template <typename M>
void write_value(Writer& w, const M& v) {
    if constexpr (Described<M>) {
        detail::write_described(w, schema_of<M>(), v);
    } else if constexpr (std::is_same_v<M, std::string>) {
        w.string(v);
    } else if constexpr (std::is_same_v<M, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_floating_point_v<M>) {
        w.number(static_cast<double>(v));
    } else if constexpr (std::is_integral_v<M> && std::is_signed_v<M>) {
        w.integer(v);
    } else if constexpr (std::is_integral_v<M>) {
        w.unsigned_integer(v);
    } else if constexpr (detail::is_optional<M>::value) {
        if (v) write_value(w, *v);
        else w.null();
    } else if constexpr (detail::is_vector<M>::value) {
        w.begin_array();
        for (const auto& element : v) write_value(w, element);
        w.end_array();
    } else if constexpr (detail::is_string_map<M>::value) {
        w.begin_object();
        for (const auto& [key, value] : v) {
            w.key(key);
            write_value(w, value);
        }
        w.end_object();
    } else if constexpr (std::is_same_v<M, Value>) {
        w.value(v);
    } else if constexpr (detail::is_unique_ptr<M>::value) {
        if (v) write_value(w, *v);
        else w.null();
    } else {
        static_assert(detail::always_false<M>, "no JSON writer for this type");
    }
}

// ---------------------------------------------------------------------------------------------
// Entry points

// Reads one whole document; only whitespace may follow the value. Strings must be valid
// UTF-8, so text and raw bytes are read alike.
template <typename T>
Result<T> from_text(std::string_view text) {
    Reader reader(text);
    T out{};
    ORVANE_TRY(read_value(reader, out));
    ORVANE_TRY(reader.finish());
    return out;
}

// As `from_text`, for a tagged record whose text a reader of its own has found not to read
// straight from the text, for a fault that reading would meet too: only the buffered reading,
// which reports, is asked, without the straight reading tried first.
template <typename T>
Result<T> from_text_buffered(std::string_view text) {
    Reader reader(text);
    T out{};
    ORVANE_TRY_BIND(auto kind, reader.peek());
    ORVANE_TRY(detail::read_tagged_buffered(reader, schema_of<T>(), out, kind));
    ORVANE_TRY(reader.finish());
    return out;
}

template <typename T>
Result<T> from_bytes(std::string_view bytes) {
    return from_text<T>(bytes);
}

// Reads from an already parsed value; errors carry no position.
template <typename T>
Result<T> from_value(const Value& value) {
    ValueReader reader(value);
    T out{};
    ORVANE_TRY(read_value(reader, out));
    return out;
}

template <typename T>
std::string to_text(const T& v, Style style = Style::compact) {
    std::string out;
    Writer writer(out, style);
    write_value(writer, v);
    return out;
}

template <typename T>
std::string to_pretty(const T& v) {
    return to_text(v, Style::pretty);
}

// The record as a value tree (what its text would parse to).
template <typename T>
Value to_value(const T& v) {
    auto value = parse(to_text(v));
    return value ? std::move(*value) : Value();
}

}  // namespace platform::json
