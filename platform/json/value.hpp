// The JSON value tree: null, boolean, number, text, array and object.
//
// Objects keep their members in the order they were read or inserted and are written in that
// order. `Object::insert` keeps one member per key (a repeated key keeps its first position
// and takes the last value); `Object::push_back` keeps every member, which is how a record
// reader holds members whose meaning is not known yet (duplicates must still be detectable).
//
// Numbers keep the reader's classification: a number without fraction or exponent is an
// unsigned integer (0 to 2^64-1) or a negative integer (-2^63 to -1); anything else, and
// integers outside those ranges, is a floating number.
#pragma once

#include "platform/json/tree_storage.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

struct Number {
    enum class Kind : std::uint8_t { unsigned_integer, negative_integer, floating };

    Kind kind = Kind::unsigned_integer;
    union {
        std::uint64_t u = 0;
        std::int64_t i;
        double f;
    };

    static Number from_unsigned(std::uint64_t v) {
        Number n;
        n.kind = Kind::unsigned_integer;
        n.u = v;
        return n;
    }
    static Number from_signed(std::int64_t v) {
        if (v >= 0) return from_unsigned(static_cast<std::uint64_t>(v));
        Number n;
        n.kind = Kind::negative_integer;
        n.i = v;
        return n;
    }
    static Number from_double(double v) {
        Number n;
        n.kind = Kind::floating;
        n.f = v;
        return n;
    }

    bool is_integer() const { return kind != Kind::floating; }
    double as_double() const {
        switch (kind) {
            case Kind::unsigned_integer: return static_cast<double>(u);
            case Kind::negative_integer: return static_cast<double>(i);
            case Kind::floating: break;
        }
        return f;
    }
    // The number as a floating-point field of type N holds it; none where it is finite but
    // beyond N's range (a double's 1e300 as a float), which no conversion may be asked to hold.
    template <std::floating_point N>
    std::optional<N> as_floating() const {
        const double d = as_double();
        if constexpr (sizeof(N) < sizeof(double)) {
            if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<N>::max())) return std::nullopt;
        }
        return static_cast<N>(d);
    }
    // The account of the number in error texts: "integer `5`" or "floating point `1.5`".
    std::string describe() const;
    bool operator==(const Number& other) const;
};

class Value;
class Reader;
struct Member;

namespace detail {
// Unseals `value` and every container inside it, so that their content may be taken apart.
void unseal(Value& value) noexcept;

// What a seal may cover (see `Value::sealed_`). A string holds a text of up to 15 bytes in place,
// with no block of its own (the standard libraries' strings hold 15 to 22).
inline constexpr std::size_t text_in_place = 15;
// Whether a container's content lies in a block cut from a slab, not one of the heap's.
template <typename Vector>
bool block_in_slab(const Vector& content) {
    return rounded_block(content.capacity() * sizeof(typename Vector::value_type)) <= largest_slab_block;
}
}  // namespace detail
using Array = std::vector<Value, detail::TreeAllocator<Value>>;

class Object {
public:
    using Members = std::vector<Member, detail::TreeAllocator<Member>>;
    using iterator = Members::iterator;
    using const_iterator = Members::const_iterator;

    // Declared here, defined where Member is complete.
    Object() noexcept;
    ~Object();
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;

    // Sets `key`: a present key keeps its position and takes the new value.
    Value& insert(std::string key, Value value);
    // Appends without looking for the key (duplicates are kept).
    Value& push_back(std::string key, Value value);
    // Appends `key` with a null value, for the caller to fill in place.
    Value& emplace_back(std::string_view key);
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    void reserve(std::size_t n);
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();
    const Member& operator[](std::size_t index) const;

    bool operator==(const Object& other) const;

private:
    friend class Reader;  // seals the objects it reads
    friend class Value;   // gives a sealed object's blocks back
    Members members_;
};

class Value {
public:
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : boolean_(b), kind_(Kind::boolean) {}
    Value(Number n) noexcept : number_(n), kind_(Kind::number) {}
    Value(int v) noexcept : Value(Number::from_signed(v)) {}
    Value(long v) noexcept : Value(Number::from_signed(v)) {}
    Value(long long v) noexcept : Value(Number::from_signed(v)) {}
    Value(unsigned v) noexcept : Value(Number::from_unsigned(v)) {}
    Value(unsigned long v) noexcept : Value(Number::from_unsigned(v)) {}
    Value(unsigned long long v) noexcept : Value(Number::from_unsigned(v)) {}
    Value(double v) noexcept : Value(Number::from_double(v)) {}
    Value(float v) noexcept : Value(Number::from_double(static_cast<double>(v))) {}
    Value(std::string s) noexcept : string_(std::move(s)), kind_(Kind::string) {}
    Value(std::string_view s) : string_(s), kind_(Kind::string) {}
    Value(const char* s) : string_(s), kind_(Kind::string) {}
    Value(Array a) noexcept : array_(std::move(a)), kind_(Kind::array) {}
    Value(Object o) noexcept : object_(std::move(o)), kind_(Kind::object) {}

    Value(const Value& other);
    Value(Value&& other) noexcept { take(other); }
    // Both assignments first take the other value whole, so a value may be given one of its
    // own members or elements.
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept {
        Value taken(std::move(other));
        release();
        take(taken);
        return *this;
    }
    // Scalars own nothing: only texts and containers are released out of line.
    ~Value() { release(); }

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::null; }
    bool is_bool() const { return kind_ == Kind::boolean; }
    bool is_number() const { return kind_ == Kind::number; }
    bool is_string() const { return kind_ == Kind::string; }
    bool is_array() const { return kind_ == Kind::array; }
    bool is_object() const { return kind_ == Kind::object; }

    // Each returns nullptr when the value is of another kind.
    const bool* as_bool() const { return kind_ == Kind::boolean ? &boolean_ : nullptr; }
    const Number* as_number() const { return kind_ == Kind::number ? &number_ : nullptr; }
    const std::string* as_string() const { return kind_ == Kind::string ? &string_ : nullptr; }
    const Array* as_array() const { return kind_ == Kind::array ? &array_ : nullptr; }
    const Object* as_object() const { return kind_ == Kind::object ? &object_ : nullptr; }
    std::string* as_string() { return kind_ == Kind::string ? &string_ : nullptr; }
    // A container handed out to be changed is no longer sealed (see `sealed_`).
    Array* as_array() {
        if (kind_ != Kind::array) return nullptr;
        sealed_ = 0;
        return &array_;
    }
    Object* as_object() {
        if (kind_ != Kind::object) return nullptr;
        sealed_ = 0;
        return &object_;
    }

    // The member `key` of an object; nullptr for a missing key or a value that is no object.
    const Value* find(std::string_view key) const;

    // The account of the value in error texts ("null", "boolean `true`", "integer `5`",
    // "floating point `1.5`", "string \"x\"", "sequence", "map").
    std::string describe() const;

    bool operator==(const Value& other) const;

private:
    friend class Reader;  // builds values in place, each on a null value, and seals them

    Array& become_array() {
        kind_ = Kind::array;
        return *new (&array_) Array();
    }
    // An array of `size` nulls, made at its size.
    Array& become_array(std::size_t size) {
        kind_ = Kind::array;
        return *new (&array_) Array(size);
    }
    Object& become_object() {
        kind_ = Kind::object;
        return *new (&object_) Object();
    }
    void become_string(std::string_view text) {
        new (&string_) std::string(text);
        kind_ = Kind::string;
    }
    // The number is then read straight into its place: a number built aside and copied in
    // would be read back whole right after being written in parts, which stalls the copy.
    Number& become_number() {
        kind_ = Kind::number;
        return *new (&number_) Number;
    }
    void become_boolean(bool b) {
        boolean_ = b;
        kind_ = Kind::boolean;
    }

    // Moves `other` into this value, which holds nothing.
    void take(Value& other) noexcept {
        switch (other.kind_) {
            case Kind::null: break;
            case Kind::boolean: boolean_ = other.boolean_; break;
            case Kind::number: number_ = other.number_; break;
            case Kind::string: new (&string_) std::string(std::move(other.string_)); break;
            case Kind::array: new (&array_) Array(std::move(other.array_)); break;
            case Kind::object: new (&object_) Object(std::move(other.object_)); break;
        }
        kind_ = other.kind_;
        // The blocks go with the container: the value left behind holds none.
        sealed_ = other.sealed_;
        other.sealed_ = 0;
    }
    void release() noexcept {
        if (kind_ >= Kind::string) release_owned();
    }
    void release_owned() noexcept;
    // The blocks of `value`'s content, all in `slab`, or -1 where something in it could not be
    // sealed: what a seal is checked against where blocks are given back one by one.
    static std::int64_t blocks_under_seal(const Value& value, const void* slab) noexcept;

    union {
        bool boolean_;
        Number number_;
        std::string string_;
        Array array_;
        Object object_;
    };
    Kind kind_ = Kind::null;
    // A container read from text whose whole content is scalars, texts held in place and sealed
    // containers, every block of it cut from the slab of its own block: the number of those
    // blocks plus one. It is torn down by giving the blocks back to that slab, without reading
    // the content again (a large tree's teardown is otherwise bound by reading it back from
    // memory). 0 for every other value, which is torn down member by member. Handing the
    // container out to be changed, or moving content out of it, unseals it first.
    std::uint32_t sealed_ = 0;
};

// The seal lives in the room after the kind: a value is no larger for it.
static_assert(sizeof(Value) == sizeof(std::string) + sizeof(void*));

struct Member {
    std::string key;
    Value value;

    Member() = default;
    Member(std::string k, Value v) noexcept : key(std::move(k)), value(std::move(v)) {}
    // A member whose key is made in its place and whose value is null, for the reader to fill.
    [[gnu::flatten]] explicit Member(std::string_view k) : key(k) {}

    bool operator==(const Member&) const = default;
};

inline Value& Object::emplace_back(std::string_view key) {
    // The key is made in its place: building a string and moving it in would copy it twice, and
    // making an empty one first would have it torn down again.
    return members_.emplace_back(key).value;
}
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }
inline const Member& Object::operator[](std::size_t index) const { return members_[index]; }

// A copy in which every object holds each key once (first position, last value).
Value merge_duplicate_keys(Value value);
// The same for one object's own members (its values are left as they are).
void merge_duplicate_members(Object& object);
// Whether the arrays and objects of `value` nest at most `levels` deep (a scalar nests none,
// `[]` one level): walks no deeper than that, so any value, built anywhere, is checked in a room
// of the stack that `levels` fixes.
bool nests_within(const Value& value, std::size_t levels);

namespace detail {

// The key's length and first bytes in one word: equal keys give equal words. `head` holds the
// eight bytes from the key's start, read whole; those past the key are masked off.
inline std::uint64_t key_print(std::uint64_t head, std::size_t size) {
    if (size < 8) head &= (std::uint64_t{1} << (8 * size)) - 1;
    return head ^ (static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15u);
}
// A string's buffer always holds at least 16 bytes (in place or on the heap).
inline std::uint64_t key_print(const std::string& key) {
    std::uint64_t head;
    std::memcpy(&head, key.data(), sizeof head);
    return key_print(head, key.size());
}

}  // namespace detail

}  // namespace platform::json
