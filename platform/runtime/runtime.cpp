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
    : worker_count_(std::clamp<std::size_t>(options.worker_threads, 1, usable_cpus())),
      io_(static_cast<int>(worker_count_)),
      work_(asio::make_work_guard(io_)),
      blocking_(options.max_blocking_threads, options.blocking_keep_alive, options.name + "-blk") {
    workers_.reserve(worker_count_);
    for (std::size_t i = 0; i < worker_count_; ++i) {
        workers_.emplace_back([this, name = options.name + "-" + std::to_string(i)] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            current_worker_runtime = this;
            for (;;) {
                try {
                    io_.run();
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
    // over; blocking jobs that wake one later are joined before the context goes.
    asio::use_service<detail::ForeignWakes>(io_).wait_until_none();
}

void Runtime::stop() {
    work_.reset();
    io_.stop();
    if (is_worker_thread()) return;
    std::lock_guard lock(stop_mutex_);
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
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
