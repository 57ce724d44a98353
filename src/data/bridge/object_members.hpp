// Walking the members of a JSON object straight from its text, for readers that keep only a few.
#pragma once

#include "platform/json/reader.hpp"

#include <string_view>

namespace orvane::data {

// Calls `member(reader, key)` for every member of the object where `reader` stands; the call
// reads or skips the member's value and returns false to stop. True when every call returned true
// and the value was an object.
template <typename Member>
bool read_object_members(platform::json::Reader& reader, Member&& member) {
    if (!reader.begin_object()) return false;
    std::string_view key;
    for (;;) {
        auto more = reader.next_key(key);
        if (!more) return false;
        if (!*more) return true;
        if (!member(reader, key)) return false;
    }
}

// The same over the object in `text`, which must be one whole JSON object, nothing before or after it.
template <typename Member>
bool read_object_members(std::string_view text, Member&& member) {
    platform::json::Reader reader(text);
    return read_object_members(reader, member) && reader.finish().has_value();
}

}  // namespace orvane::data
