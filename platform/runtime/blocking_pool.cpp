/*
 * Runs queued jobs on detached threads, starting one when the idle threads cannot cover the queue.
 * Submitters and workers share the queue and the counters under one mutex, released while a job
 * runs. On shutdown, workers drain the queue before they leave.
 */
#include "platform/runtime/blocking_pool.hpp"

#include "platform/log/log.hpp"

#include <pthread.h>

#include <exception>
#include <thread>

namespace platform::runtime {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive, std::string thread_name)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive), thread_name_(std::move(thread_name)) {}

BlockingPool::~BlockingPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    all_exited_.wait(lock, [this] { return threads_ == 0; });
}

void BlockingPool::submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    // A notified worker counts as idle until it holds the mutex again, so idle threads are weighed
    // against the queue length. With one idle, a second job queued before it wakes gives 1 >= 2,
    // false, and starts a thread.
    if (idle_ >= queue_.size() || threads_ >= max_threads_) {
        work_ready_.notify_one();
        return;
    }
    // Counted before the thread exists, so the limit holds and the destructor waits for it.
    ++threads_;
    lock.unlock();
    // Threads are detached; the destructor waits for each to leave through `threads_`.
    std::thread([this] { worker_loop(); }).detach();
}

std::size_t BlockingPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void BlockingPool::worker_loop() {
    // Linux rejects names over 15 characters.
    pthread_setname_np(pthread_self(), thread_name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            // The predicate is checked again at timeout, so false means no job is left waiting.
            const bool woken = work_ready_.wait_for(lock, keep_alive_, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woken) break;  // idle for keep_alive: let this thread go
            continue;
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            platform::log::error("platform::runtime", "runtime: blocking job failed: {}", e.what());
        } catch (...) {
            platform::log::error("platform::runtime", "runtime: blocking job failed with an unknown error");
        }
        job = nullptr;  // destroy captures before taking the lock again
        lock.lock();
    }
    --threads_;
    // Notified under the lock, so the destructor cannot destroy the condition variable during the
    // call.
    all_exited_.notify_all();
}

}  // namespace platform::runtime
