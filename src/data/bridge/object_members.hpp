// Walking the members of a JSON object straight from its text, for readers that keep only a few.
#pragma once

#include "platform/json/reader.hpp"

#include <string_view>

namespace orvane::data {

// Calls `member(reader, key)` for every member of the object in `text`; the call reads or skips
// the member's value and returns false to stop. True when every call returned true and the text is
// one whole JSON object, nothing before or after it.
template <typename Member>
bool read_object_members(std::string_view text, Member&& member) {
    platform::json::Reader reader(text);
    if (!reader.begin_object()) return false;
    std::string_view key;
    for (;;) {
        auto more = reader.next_key(key);
        if (!more) return false;
        if (!*more) break;
        if (!member(reader, key)) return false;
    }
    return reader.finish().has_value();
}

}  // namespace orvane::data
