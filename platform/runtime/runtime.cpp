#include "platform/runtime/runtime.hpp"

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/runtime/wait_list_await.hpp"

#include <openssl/ssl.h>
#include <pthread.h>
#include <sched.h>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstdlib>


namespace platform::runtime {

namespace {

constexpr std::string_view kRuntimeLog = "platform::runtime";

thread_local const Runtime* current_worker_runtime = nullptr;

std::size_t usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

JoinError join_error_from(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        if (e.code() == asio::error::operation_aborted) return {JoinError::Kind::cancelled, "task was cancelled"};
        return {JoinError::Kind::panicked, std::string("task panicked: ") + e.what()};
    } catch (const std::exception& e) {
        return {JoinError::Kind::panicked, std::string("task panicked: ") + e.what()};
    } catch (...) {
        return {JoinError::Kind::panicked, "task panicked: unknown error"};
    }
}

void log_detached_failure(const JoinError& error) { platform::log::error(kRuntimeLog, "runtime: detached {}", error.message); }

Runtime::Runtime(RuntimeOptions options)
    : blocking_(options.max_blocking_threads, options.blocking_keep_alive, options.name + "-blk") {
    const std::size_t count = std::clamp<std::size_t>(options.worker_threads, 1, usable_cpus());
    workers_.reserve(count);
    // Each context is run by its worker alone (a concurrency hint of one): what a worker's step
    // queues stays in that worker's queue, and no handler wakes another thread for it. Other
    // threads may still queue work there; the context locks for them.
    for (std::size_t i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>(1));
    for (std::size_t i = 0; i < count; ++i) {
        Worker& worker = *workers_[i];
        worker.thread = std::thread([this, &worker, name = options.name + "-" + std::to_string(i)] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            current_worker_runtime = this;
            for (;;) {
                try {
                    worker.io.run();
                    return;
                } catch (const std::exception& e) {
                    // A handler that throws is a bug in its task; keep the worker alive.
                    platform::log::error(kRuntimeLog, "runtime: handler failed: {}", e.what());
                }
            }
        });
    }
}

Runtime::~Runtime() {
    stop();
    // A thread outside the runtime that woke a task may still be returning from handing the wake
    // over; blocking jobs that wake one later are joined before the contexts go.
    for (auto& worker : workers_) asio::use_service<detail::ForeignWakes>(worker->io).wait_until_none();
    // What a context still holds (a task's frame, a handler) may hold a strand or a socket of
    // another worker's: every context lets go of its work before any of them is destroyed.
    for (auto& worker : workers_) worker->io.shut_down();
    workers_.clear();
}

void Runtime::stop() {
    for (auto& worker : workers_) {
        worker->work.reset();
        worker->io.stop();
    }
    if (is_worker_thread()) return;
    std::lock_guard lock(stop_mutex_);
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

Runtime::Worker& Runtime::place() {
    const std::size_t count = workers_.size();
    const std::size_t first = next_.fetch_add(1, std::memory_order_relaxed);
    Worker* best = workers_[first % count].get();
    for (std::size_t i = 1; i < count; ++i) {
        Worker* other = workers_[(first + i) % count].get();
        if (other->tasks.load(std::memory_order_relaxed) < best->tasks.load(std::memory_order_relaxed)) best = other;
    }
    return *best;
}

Runtime::Worker& Runtime::worker_of(const TaskStrand& strand) {
    const asio::io_context* context = &strand.get_inner_executor().context();
    for (auto& worker : workers_) {
        if (static_cast<const asio::io_context*>(&worker->io) == context) return *worker;
    }
    platform::panic::raise("a strand of another runtime was given to this one");
}

bool Runtime::is_worker_thread() const { return current_worker_runtime == this; }

void Runtime::assert_not_worker() const {
    if (is_worker_thread()) platform::panic::raise("block_on called on a worker thread of the runtime");
}

Runtime& http_runtime() {
    static Runtime* const runtime = [] {
        Runtime* built = nullptr;
        try {
            built = new Runtime();  // never destroyed: tasks may run until the process ends
        } catch (const std::exception& e) {
            platform::panic::raise("failed to create the asynchronous runtime for HTTP: {}", e.what());
        }
        // The TLS library registers its own exit cleanup when first used. Start it now, so that
        // cleanup runs after the workers below have been joined: a worker still running TLS code
        // after it would touch freed state, and each worker's per-thread TLS state is freed only
        // while the library is alive.
        OPENSSL_init_ssl(0, nullptr);
        // Registered after the statics that exist now, so it runs before they are destroyed.
        std::atexit([] { http_runtime().stop(); });
        return built;
    }();
    return *runtime;
}

}  // namespace platform::runtime
