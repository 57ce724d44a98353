// The awaiting side of a cancellation token: `CancellationToken::run_until_cancelled`.
#pragma once

#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/select.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::runtime {

// Races the task against the token's `cancelled()` wait and turns the winner's position into the
// result. A token that is already cancelled gives false or none before the task's body has
// started.
template <typename T>
auto CancellationToken::run_until_cancelled(boost::asio::awaitable<T> task) const
    -> boost::asio::awaitable<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> {
    if (is_cancelled()) {
        if constexpr (std::is_void_v<T>) co_return false;
        else co_return std::nullopt;
    }
    auto outcome = co_await select(std::move(task), cancelled());
    if constexpr (std::is_void_v<T>) {
        // The task is the first argument of `select`, so index 0 means it ended first and index 1
        // means the token did.
        co_return outcome.index() == 0;
    } else {
        if (outcome.index() == 0) co_return std::optional<T>(std::move(std::get<0>(outcome)));
        co_return std::nullopt;
    }
}

}  // namespace platform::runtime
