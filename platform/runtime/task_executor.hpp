// What a task's steps run on: a strand over a worker's context, whose next steps queue as
// continuations on the worker that ran the last (runtime.hpp). Code that is handed a task's
// executor and wants to stay on that task's strand (a connection made by the task, a wake of a
// task from another thread) recognises it by this type.
#pragma once

#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/strand.hpp>

namespace platform::runtime {

using TaskExecutor = decltype(boost::asio::prefer(std::declval<boost::asio::io_context::executor_type>(),
                                                  boost::asio::execution::relationship.continuation));
using TaskStrand = boost::asio::strand<TaskExecutor>;

// The strand of a runtime's task inside `executor`, or none (a plain context's executor, a strand
// of another kind).
template <typename Executor>
const TaskStrand* task_strand_of(const Executor& executor) {
    return executor.template target<TaskStrand>();
}

}  // namespace platform::runtime
