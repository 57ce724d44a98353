// A small JSON document tree for reading highlight themes: objects keep every key in source
// order, repeats included, so that a reader can refuse a repeated field.
//
// Until the program's own JSON layer is in place this is built on the packaged parser.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quenril::theme_json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
    std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string, Array, Object> data;

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
    const std::string* as_string() const { return std::get_if<std::string>(&data); }
    const Array* as_array() const { return std::get_if<Array>(&data); }
    const Object* as_object() const { return std::get_if<Object>(&data); }

    // How a type error names the value: "string \"x\"", "integer `5`", "map", ...
    std::string describe() const;
};

tl::expected<Value, std::string> parse(std::string_view text);

}  // namespace quenril::theme_json
