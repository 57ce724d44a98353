/*
 * Wraps tree-sitter calls so that failures come back as values and owned objects as handles that
 * free themselves. A caller makes a parser or compiles a query for a grammar, then reads a query's
 * names and strings as views. Those views point into the query's own memory, so the query handle
 * must outlive them.
 */
#include "platform/markup/tree_sitter.hpp"

#include <fmt/format.h>

extern "C" const TSLanguage* tree_sitter_json(void);

namespace platform::markup {

const TSLanguage* json_language() { return tree_sitter_json(); }

// The offset counts bytes into the query source, so a bad node type at byte 12 gives "query error
// at byte 12: invalid node type".
std::string QueryError::message() const {
    std::string_view what = "unknown error";
    switch (kind) {
        case TSQueryErrorNone: what = "no error"; break;
        case TSQueryErrorSyntax: what = "invalid syntax"; break;
        case TSQueryErrorNodeType: what = "invalid node type"; break;
        case TSQueryErrorField: what = "invalid field name"; break;
        case TSQueryErrorCapture: what = "invalid capture name"; break;
        case TSQueryErrorStructure: what = "impossible pattern"; break;
        case TSQueryErrorLanguage: what = "incompatible language"; break;
    }
    return fmt::format("query error at byte {}: {}", offset, what);
}

tl::expected<ParserHandle, std::string> new_parser(const TSLanguage* language) {
    ParserHandle parser(ts_parser_new());
    // The null test comes first, and the message then reports version 0; on either failure the
    // handle frees the new parser.
    if (language == nullptr || !ts_parser_set_language(parser.get(), language)) {
        return tl::unexpected(fmt::format("incompatible language version {}, expected {} to {}",
                                          language ? ts_language_version(language) : 0u,
                                          TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION, TREE_SITTER_LANGUAGE_VERSION));
    }
    return parser;
}

tl::expected<QueryHandle, QueryError> new_query(const TSLanguage* language, std::string_view source) {
    // tree-sitter writes offset and kind straight into this object, which is returned only when no
    // query was made.
    QueryError error;
    TSQuery* query = ts_query_new(language, source.data(), static_cast<uint32_t>(source.size()), &error.offset, &error.kind);
    if (query == nullptr) return tl::unexpected(error);
    return QueryHandle(query);
}

QueryCursorHandle new_query_cursor() { return QueryCursorHandle(ts_query_cursor_new()); }

// The length comes from tree-sitter, so no scan for a terminator is needed; `index` must be a
// capture id of this query.
std::string_view capture_name(const TSQuery* query, uint32_t index) {
    uint32_t length = 0;
    const char* name = ts_query_capture_name_for_id(query, index, &length);
    return {name, length};
}

std::string_view query_string(const TSQuery* query, uint32_t index) {
    uint32_t length = 0;
    const char* value = ts_query_string_value_for_id(query, index, &length);
    return {value, length};
}

}  // namespace platform::markup
