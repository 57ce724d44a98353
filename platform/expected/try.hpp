// Early return of a failed `tl::expected`, the one way errors propagate up a call chain.
//
//   ORVANE_TRY(write_header(out));                  // a failure returns its error; a value is dropped
//   ORVANE_TRY_BIND(auto size, read_size(in));      // a success binds its value to `size`
//
// The error is moved into the caller's `tl::unexpected`, so it converts to the caller's error type
// where that type can be built from it. Not for coroutines (they `co_return`), and the binding form
// declares a name, so it cannot be the lone statement of an `if`.
#pragma once

#include <tl/expected.hpp>

#include <utility>

#define ORVANE_TRY(expr)                                                                                                         \
    do {                                                                                                                         \
        if (auto orvane_try_result_ = (expr); !orvane_try_result_) return tl::unexpected(std::move(orvane_try_result_).error()); \
    } while (false)

#define ORVANE_TRY_CONCAT_INNER_(a, b) a##b
#define ORVANE_TRY_CONCAT_(a, b) ORVANE_TRY_CONCAT_INNER_(a, b)
#define ORVANE_TRY_BIND(declaration, expr) \
    ORVANE_TRY_BIND_WITH_(ORVANE_TRY_CONCAT_(orvane_try_bound_, __LINE__), declaration, expr)
#define ORVANE_TRY_BIND_WITH_(result, declaration, expr)           \
    auto result = (expr);                                          \
    if (!result) return tl::unexpected(std::move(result).error()); \
    declaration = std::move(*result)
