// A pool of threads for jobs that block (file and disk work, blocking library calls, waits of up
// to minutes). It grows on demand up to `max_threads` and lets a thread go after it has been idle
// for `keep_alive`, so a few long-blocked jobs never starve the rest. The runtime's two workers
// never run these jobs.
//
// Threads: `submit` may be called from any thread. The destructor runs the jobs already queued,
// then joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace platform::runtime {

class BlockingPool {
public:
    BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive, std::string thread_name);
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    ~BlockingPool();

    // Queues a job. A job that throws is logged and otherwise ignored.
    void submit(std::function<void()> job);

    std::size_t thread_count() const;

private:
    void worker_loop();

    const std::size_t max_threads_;
    const std::chrono::milliseconds keep_alive_;
    const std::string thread_name_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable work_ready_;
    std::condition_variable all_exited_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace platform::runtime
