// Owning handles over the tree-sitter runtime, and the one grammar compiled into the program.
//
// The handles only free what they own; callers use the tree-sitter C functions on `.get()`.
// A parser, tree or cursor belongs to one thread at a time; a query may be shared read-only.
#pragma once

#include <tree_sitter/api.h>

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::markup {

// The JSON grammar generated from the pinned grammar package.
const TSLanguage* json_language();

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct QueryDeleter {
    void operator()(TSQuery* query) const { ts_query_delete(query); }
};
struct QueryCursorDeleter {
    void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};

using ParserHandle = std::unique_ptr<TSParser, ParserDeleter>;
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;
using QueryHandle = std::unique_ptr<TSQuery, QueryDeleter>;
using QueryCursorHandle = std::unique_ptr<TSQueryCursor, QueryCursorDeleter>;

// Why a query source did not compile, with the byte offset where the compiler stopped.
struct QueryError {
    TSQueryError kind = TSQueryErrorNone;
    uint32_t offset = 0;

    std::string message() const;
};

// A parser set to `language`; an error text when the runtime refuses the grammar's version.
tl::expected<ParserHandle, std::string> new_parser(const TSLanguage* language);

tl::expected<QueryHandle, QueryError> new_query(const TSLanguage* language, std::string_view source);

QueryCursorHandle new_query_cursor();

// The name of capture `index` of `query`.
std::string_view capture_name(const TSQuery* query, uint32_t index);

// The string value with id `index` of `query` (predicate arguments).
std::string_view query_string(const TSQuery* query, uint32_t index);

}  // namespace platform::markup
