/*
 * Carries out the work on JSON trees that goes beyond simple access: copying, comparing, finding,
 * describing, merging repeated keys and tearing down. A value is a tagged union, so copying and
 * releasing switch on the kind to build or destroy the one alternative that is live, and
 * containers carry the work on into their children. Teardown has two paths: a sealed container
 * gives back a known number of blocks unread, any other runs its destructor. Changing access
 * clears the seal first, so a stale count is not used after an edit.
 */
#include "platform/json/value.hpp"

#include "platform/json/writer.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace platform::json {

std::string Number::describe() const {
    switch (kind) {
        case Kind::unsigned_integer: return fmt::format("integer `{}`", u);
        case Kind::negative_integer: return fmt::format("integer `{}`", i);
        case Kind::floating: break;
    }
    std::string digits;
    // The JSON writer's own formatting keeps the text recognisably floating: 2.0 reads `2.0`, not
    // `2`.
    write_double(digits, f);
    return fmt::format("floating point `{}`", digits);
}

bool Number::operator==(const Number& other) const {
    // Integer 1 and floating 1.0 are therefore unequal. The check also ensures that both unions
    // are read through the same member below.
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::unsigned_integer: return u == other.u;
        case Kind::negative_integer: return i == other.i;
        // `f != f` holds only for NaN, so two NaNs count as equal here and a tree holding one
        // equals its copy.
        case Kind::floating: return f == other.f || (f != f && other.f != other.f);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

Object::Object() noexcept = default;
Object::~Object() = default;
Object::Object(const Object& other) = default;
Object::Object(Object&& other) noexcept = default;
Object& Object::operator=(const Object& other) = default;
Object& Object::operator=(Object&& other) noexcept = default;

// The returned reference points into the member vector, so a later insertion that makes it grow
// invalidates it.
Value& Object::insert(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    return members_.emplace_back(Member{std::move(key), std::move(value)}).value;
}

Value& Object::push_back(std::string key, Value value) {
    return members_.emplace_back(Member{std::move(key), std::move(value)}).value;
}

// Scans from the front, so the first of several equal keys is found. With a=1, a=2 appended by
// `push_back` this gives 1, while merging the duplicates would keep 2.
const Value* Object::find(std::string_view key) const {
    for (const Member& m : members_) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

Value* Object::find(std::string_view key) {
    for (Member& m : members_) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

// Removes the first match only; a duplicate further back stays, and the later members move up in
// order.
bool Object::erase(std::string_view key) {
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (it->key == key) {
            members_.erase(it);
            return true;
        }
    }
    return false;
}

// Members are compared position by position, so the same keys and values in another order are
// unequal.
bool Object::operator==(const Object& other) const { return members_ == other.members_; }

// ---------------------------------------------------------------------------------------------

Value::Value(const Value& other) : kind_(other.kind_) {
    // The union's storage is raw at this point, so texts and containers need placement new. The
    // seal is not copied: it stays 0, since its count describes the other value's blocks.
    switch (other.kind_) {
        case Kind::null: break;
        case Kind::boolean: boolean_ = other.boolean_; break;
        case Kind::number: number_ = other.number_; break;
        case Kind::string: new (&string_) std::string(other.string_); break;
        case Kind::array: new (&array_) Array(other.array_); break;
        case Kind::object: new (&object_) Object(other.object_); break;
    }
}

Value& Value::operator=(const Value& other) {
    // If copying throws, this value is still untouched; only the non-throwing move follows.
    Value copy(other);
    return *this = std::move(copy);
}

namespace {

// The blocks of a sealed container, given back to the slab of its first: what owns them needs no
// other release, so none of them is read.
[[maybe_unused]] void give_sealed_blocks(void* first, std::uint32_t blocks) noexcept {
    // A seal of 1 means zero blocks, as for an empty container that allocated nothing, and then
    // there is no first block to find a slab by.
    if (blocks != 0) detail::give_blocks(first, blocks);
}

}  // namespace

std::int64_t Value::blocks_under_seal(const Value& value, const void* slab) noexcept {
    const auto in_place = [](const std::string& text) { return text.size() <= detail::text_in_place; };
    const auto block = [&](const auto& content) -> std::int64_t {
        // Capacity decides, not size: an empty vector may still hold a block.
        if (content.capacity() == 0) return 0;
        const bool in_slab = detail::block_in_slab(content) &&
                             detail::slab_of(const_cast<void*>(static_cast<const void*>(content.data()))) == slab;
        return in_slab ? 1 : -1;
    };
    std::int64_t blocks = 0;
    // Once negative, the total stays -1. Plain addition would turn 2 and -1 into 1 and hide the
    // failure. For `[[1]]` with both blocks in the slab the sum is 2, which matches a seal of 3.
    const auto add = [&](std::int64_t more) { blocks = blocks < 0 || more < 0 ? -1 : blocks + more; };
    switch (value.kind_) {
        case Kind::string: return in_place(value.string_) ? 0 : -1;
        case Kind::array:
            add(block(value.array_));
            for (const Value& element : value.array_) add(blocks_under_seal(element, slab));
            break;
        case Kind::object:
            add(block(value.object_.members_));
            for (const Member& m : value.object_.members_) {
                if (!in_place(m.key)) return -1;
                add(blocks_under_seal(m.value, slab));
            }
            break;
        default: break;
    }
    return blocks;
}

void Value::release_owned() noexcept {
#if defined(ORVANE_JSON_POISON_KEPT_BLOCKS)
    // The address checker poisons each block as it is given back, which wants the blocks one by
    // one: a sealed container is torn down member by member here, its seal checked against what
    // it holds first, so that the checked builds and the fuzzers test every seal the reader sets.
    if (sealed_ != 0) {
        const void* own = kind_ == Kind::array ? static_cast<const void*>(array_.data()) : object_.members_.data();
        if (blocks_under_seal(*this, detail::slab_of(const_cast<void*>(own))) != std::int64_t{sealed_} - 1) std::abort();
        // Clearing the seal sends the switch below to the ordinary destructors, whose nested
        // containers reach this same check in turn.
        sealed_ = 0;
    }
#endif
    switch (kind_) {
        case Kind::string: string_.~basic_string(); break;
        case Kind::array:
            // The destructor is skipped because the vector's own block is among those counted;
            // running it as well would give that block back twice. A seal of 4 returns 3 blocks.
            if (sealed_ != 0) give_sealed_blocks(array_.data(), sealed_ - 1);
            else array_.~Array();
            break;
        case Kind::object:
            if (sealed_ != 0) give_sealed_blocks(object_.members_.data(), sealed_ - 1);
            else object_.~Object();
            break;
        default: break;
    }
    // As a null, the value owns nothing: a later `release` passes over it and `take` may build in
    // its storage.
    kind_ = Kind::null;
    sealed_ = 0;
}

// The clearing is a side effect of the non-const `as_array` and `as_object`, so this must keep
// calling those overloads.
void detail::unseal(Value& value) noexcept {
    if (Array* array = value.as_array()) {
        for (Value& element : *array) unseal(element);
    } else if (Object* object = value.as_object()) {
        for (Member& m : *object) unseal(m.value);
    }
}

bool Value::operator==(const Value& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::null: return true;
        case Kind::boolean: return boolean_ == other.boolean_;
        case Kind::number: return number_ == other.number_;
        case Kind::string: return string_ == other.string_;
        case Kind::array: return array_ == other.array_;
        case Kind::object: return object_ == other.object_;
    }
    return false;
}

// Uses the const `as_object`, so a lookup leaves the seal in place.
const Value* Value::find(std::string_view key) const {
    const Object* object = as_object();
    return object ? object->find(key) : nullptr;
}

std::string Value::describe() const {
    switch (kind()) {
        case Kind::null: return "null";
        case Kind::boolean: return fmt::format("boolean `{}`", *as_bool());
        case Kind::number: return as_number()->describe();
        case Kind::string: {
            std::string quoted;
            // Quoting through the writer escapes line breaks and quotes, so a text stays on one
            // line in a message.
            write_string(quoted, *as_string());
            return "string " + quoted;
        }
        case Kind::array: return "sequence";
        case Kind::object: return "map";
    }
    return "value";
}

// `[[1]]` passes with 2 levels: the arrays use them up and the scalar is accepted at 0. With 1
// level the inner array arrives at 0 and fails.
bool nests_within(const Value& value, std::size_t levels) {
    if (const Array* array = value.as_array()) {
        if (levels == 0) return false;
        for (const Value& element : *array) {
            if (!nests_within(element, levels - 1)) return false;
        }
    } else if (const Object* object = value.as_object()) {
        if (levels == 0) return false;
        for (const Member& member : *object) {
            if (!nests_within(member.value, levels - 1)) return false;
        }
    }
    return true;
}

void merge_duplicate_members(Object& object) {
    if (object.size() < 2) return;
    bool repeated = false;
    // Small objects need at most 496 pair checks and no allocation; larger ones use a hash set to
    // avoid quadratic work.
    if (object.size() <= 32) {
        // Keys are told apart by their lengths and first bytes, and compared whole only when
        // those agree.
        std::uint64_t prints[32];
        for (std::size_t a = 0; a < object.size(); ++a) prints[a] = detail::key_print(object[a].key);
        for (std::size_t a = 1; a < object.size() && !repeated; ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                // Equal prints do not prove equal keys: "customer_id" and "customer_no" share
                // their length and first eight bytes, so the whole comparison must decide.
                if (prints[a] == prints[b] && object[a].key == object[b].key) {
                    repeated = true;
                    break;
                }
            }
        }
    } else {
        // The views point at the object's own keys, which stay unmoved during this scan.
        std::unordered_set<std::string_view> seen;
        seen.reserve(object.size());
        for (const Member& m : object) {
            if (!seen.insert(m.key).second) {
                repeated = true;
                break;
            }
        }
    }
    if (!repeated) return;
    // This map owns copies of the keys, because the originals are moved away while it is still in
    // use.
    std::unordered_map<std::string, std::size_t> index;
    Object::Members members;
    for (Member& m : object) {
        // The current size is the position a new member will take; a repeated key yields its first
        // position instead. So a=1, b=2, a=3 becomes a=3, b=2.
        auto [it, inserted] = index.try_emplace(m.key, members.size());
        if (inserted) members.push_back(Member{std::move(m.key), std::move(m.value)});
        else members[it->second].value = std::move(m.value);
    }
    Object merged;
    merged.reserve(members.size());
    // Keys are unique by now, so `push_back` can skip the search that `insert` would make.
    for (Member& m : members) merged.push_back(std::move(m.key), std::move(m.value));
    object = std::move(merged);
}

Value merge_duplicate_keys(Value value) {
    if (Array* array = value.as_array()) {
        for (Value& element : *array) element = merge_duplicate_keys(std::move(element));
    } else if (Object* object = value.as_object()) {
        // Children are merged before this object's own members, so whichever value survives has
        // already been merged.
        for (Member& m : *object) m.value = merge_duplicate_keys(std::move(m.value));
        merge_duplicate_members(*object);
    }
    return value;
}

}  // namespace platform::json
