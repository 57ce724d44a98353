/*
 * Reads one JSON value as an optional colour: the kind is peeked at first, then the null or string
 * is consumed and the string goes through parse_color_text. A failing step ends the read with its
 * error.
 */
#include "quenril/src/theme/color_reader.hpp"

#include "platform/expected/try.hpp"
#include "quenril/src/theme/theme_color.hpp"

namespace quenril {

namespace json = platform::json;

template <typename Src>
json::Result<std::optional<Hsla>> deserialize_optional_color(Src& src) {
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::null) {
        ORVANE_TRY(src.null());
        return std::optional<Hsla>();
    }
    if (kind != json::Kind::string) return json::type_error(src, "a string in the format #rrggbb or #rrggbbaa");
    ORVANE_TRY_BIND(auto text, src.string());
    auto color = parse_color_text(text);
    if (!color) return src.error(std::move(color).error());
    return std::optional<Hsla>(*color);
}

// The template's body is in this source file, so another source type needs its own instantiation
// here to link.
template json::Result<std::optional<Hsla>> deserialize_optional_color<json::Reader>(json::Reader&);
template json::Result<std::optional<Hsla>> deserialize_optional_color<json::ValueReader>(json::ValueReader&);

}  // namespace quenril
