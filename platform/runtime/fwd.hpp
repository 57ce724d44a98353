// The runtime's types by name only, for headers that declare coroutines or take a runtime
// without running anything on it: such a declaration costs nothing to parse, and a task handle or
// a channel end can be held without Boost.Asio's headers.
//
//   platform::runtime::Awaitable<std::string> fetch_page(std::string url);   // in a header
//   JoinHandle<Page> spawn_fetch_page(platform::runtime::Runtime& runtime);   // the same
//
// The code that awaits one, or defines it, includes <boost/asio/awaitable.hpp> (through
// runtime.hpp or a module's `*_await.hpp`); the type is Asio's own, so a definition may spell it
// either way. Awaiting one where only this header is seen fails to compile (an incomplete type).
#pragma once

namespace boost::asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace boost::asio

namespace platform::runtime {

class Runtime;

// The process-wide runtime, built on the first call from any thread (concurrent first callers
// wait for the one that builds it). If it cannot be built the program stops.
Runtime& http_runtime();

template <typename T = void>
using Awaitable = boost::asio::awaitable<T, boost::asio::any_io_executor>;

}  // namespace platform::runtime
