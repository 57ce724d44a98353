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

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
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

    static Number from_unsigned(std::uint64_t v) { Number n; n.kind = Kind::unsigned_integer; n.u = v; return n; }
    static Number from_signed(std::int64_t v) {
        if (v >= 0) return from_unsigned(static_cast<std::uint64_t>(v));
        Number n; n.kind = Kind::negative_integer; n.i = v; return n;
    }
    static Number from_double(double v) { Number n; n.kind = Kind::floating; n.f = v; return n; }

    bool is_integer() const { return kind != Kind::floating; }
    double as_double() const;
    // The account of the number in error texts: "integer `5`" or "floating point `1.5`".
    std::string describe() const;
    bool operator==(const Number& other) const;
};

class Value;
class Reader;
struct Member;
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
    Members members_;
};

class Value {
public:
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(Number n) : data_(n) {}
    Value(int v) : data_(Number::from_signed(v)) {}
    Value(long v) : data_(Number::from_signed(v)) {}
    Value(long long v) : data_(Number::from_signed(v)) {}
    Value(unsigned v) : data_(Number::from_unsigned(v)) {}
    Value(unsigned long v) : data_(Number::from_unsigned(v)) {}
    Value(unsigned long long v) : data_(Number::from_unsigned(v)) {}
    Value(double v) : data_(Number::from_double(v)) {}
    Value(float v) : data_(Number::from_double(static_cast<double>(v))) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::null; }
    bool is_bool() const { return kind() == Kind::boolean; }
    bool is_number() const { return kind() == Kind::number; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }

    // Each returns nullptr when the value is of another kind.
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const Number* as_number() const { return std::get_if<Number>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    std::string* as_string() { return std::get_if<std::string>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // The member `key` of an object; nullptr for a missing key or a value that is no object.
    const Value* find(std::string_view key) const;

    // The account of the value in error texts ("null", "boolean `true`", "integer `5`",
    // "floating point `1.5`", "string \"x\"", "sequence", "map").
    std::string describe() const;

    bool operator==(const Value& other) const { return data_ == other.data_; }

private:
    friend class Reader;  // builds containers in place
    std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

struct Member {
    std::string key;
    Value value;
    bool operator==(const Member&) const = default;
};

inline Value& Object::emplace_back(std::string_view key) {
    Member& member = members_.emplace_back();
    member.key.assign(key.data(), key.size());
    return member.value;
}

// A copy in which every object holds each key once (first position, last value).
Value merge_duplicate_keys(Value value);
// The same for one object's own members (its values are left as they are).
void merge_duplicate_members(Object& object);

}  // namespace platform::json
