// A strand that several tasks share, held by name only (no Boost.Asio in this header).
//
//   auto strand = rt.make_shared_strand();
//   rt.spawn_on(strand, [] { return produce(); }).detach();
//   rt.spawn_on(strand, [] { return consume(); }).detach();   // never beside `produce`
//
// Tasks spawned on one shared strand never run at the same time, so a value one of them sends
// wakes the other on the thread that sent it, after the sender's step: no other worker is woken
// for it, and the value, its allocation and the locks it took stay in one thread's cache. A
// producer and the consumers that only take what it sends belong on one; work that must run
// beside them (a long computation, a wait on something else) does not.
//
// An empty handle names no strand: a task spawned on it gets a strand of its own, as `spawn` gives.
// Threads: copy, hand on and drop on any thread; the strand lives while a handle or a task on it does.
#pragma once

#include <memory>

namespace platform::runtime {

class Runtime;

class SharedStrand {
public:
    SharedStrand() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    friend bool operator==(const SharedStrand&, const SharedStrand&) = default;

private:
    friend class Runtime;
    struct Impl;  // defined in runtime.hpp
    explicit SharedStrand(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::runtime
