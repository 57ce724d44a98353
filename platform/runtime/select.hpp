// Waits for the first of several awaitables to finish and cancels the rest.
//
//   auto event = co_await runtime::select(socket.read(), heartbeat.tick(), token.cancelled());
//   switch (event.index()) { case 0: ...; case 1: ...; case 2: ... }
//
// The result holds the winner's value at the winner's position (std::monostate for a wait
// without a value). The others are cancelled at their current wait, and select returns once
// they have unwound. If the winner failed, its exception is rethrown. When several are ready at
// once the winner is picked at random, so a busy one (a flood of messages) cannot starve the
// others (a cancellation).
//
// Receives and sends of the runtime's channels, and everything built on them, are safe to race
// here: one that loses has taken or queued nothing. Use this rather than nesting `||`, where an
// inner winner is only reported once its own rivals have unwound and can still be outrun.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::runtime {

namespace detail {

template <typename T>
using select_value_t = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Gives each branch a default-constructible result, as the group requires.
//
// It also yields before starting the branch. After a suspension a branch's result is handed to
// the group at once, on the task's strand, so a branch that takes a value is the winner before
// any rival can be; without the yield a branch that finishes without suspending would hand its
// result on later, leaving a window in which a rival could win and the taken value be dropped.
// The branches yield different numbers of times, in a random order per select: among branches
// that are ready, the one with the fewest yields resumes first and wins.
template <typename T>
boost::asio::awaitable<std::optional<select_value_t<T>>> select_branch(boost::asio::awaitable<T> task, std::size_t yields) {
    for (std::size_t i = 0; i < yields; ++i) co_await boost::asio::post(boost::asio::use_awaitable);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        co_return std::monostate{};
    } else {
        auto value = co_await std::move(task);
        co_return std::optional<T>(std::move(value));
    }
}

std::size_t select_rotation(std::size_t branches);

template <typename Variant, typename Results, std::size_t... I>
Variant select_winner(std::size_t winner, Results& results, std::index_sequence<I...>) {
    std::optional<Variant> out;
    (
        [&] {
            if (winner != I) return;
            if (auto& error = std::get<1 + 2 * I>(results)) std::rethrow_exception(error);
            out.emplace(std::in_place_index<I>, std::move(*std::get<2 + 2 * I>(results)));
        }(),
        ...);
    return std::move(*out);
}

}  // namespace detail

template <typename... T>
boost::asio::awaitable<std::variant<detail::select_value_t<T>...>> select(boost::asio::awaitable<T>... tasks) {
    static_assert(sizeof...(T) >= 2, "select needs at least two awaitables");
    constexpr std::size_t kBranches = sizeof...(T);
    auto executor = co_await boost::asio::this_coro::executor;
    const std::size_t rotation = detail::select_rotation(kBranches);
    std::size_t index = 0;
    auto yields = [&] { return 1 + (index++ + rotation) % kBranches; };
    auto results =
        co_await boost::asio::experimental::make_parallel_group(
            boost::asio::co_spawn(executor, detail::select_branch(std::move(tasks), yields()), boost::asio::deferred)...)
            .async_wait(boost::asio::experimental::wait_for_one(), boost::asio::use_awaitable);
    const std::size_t winner = std::get<0>(results)[0];
    co_return detail::select_winner<std::variant<detail::select_value_t<T>...>>(winner, results, std::index_sequence_for<T...>{});
}

}  // namespace platform::runtime
