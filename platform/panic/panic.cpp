/*
 * Reports a panic through the installed hook, or the default one on stderr, and then aborts the
 * process.
 */
#include "platform/panic/panic.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::panic {

namespace {

std::mutex g_hook_mutex;
std::shared_ptr<const Hook> g_hook;  // empty: the default hook
thread_local bool t_panicking = false;

}  // namespace

void default_hook(const PanicInfo& info) {
    char name[32] = "<unnamed>";
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::string report =
        fmt::format("thread '{}' panicked at {}:{}:{}:\n{}\n", name, info.file, info.line, info.column, info.message);
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

Hook take_hook() {
    std::lock_guard lock(g_hook_mutex);
    auto previous = std::move(g_hook);
    g_hook.reset();
    if (!previous) return default_hook;
    return *previous;
}

void set_hook(Hook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
}

void raise_with(const PanicInfo& info) {
    // A panic raised by the hook itself lands here on the same thread and aborts at once instead
    // of recursing.
    if (t_panicking) std::abort();
    t_panicking = true;
    std::shared_ptr<const Hook> hook;
    {
        std::lock_guard lock(g_hook_mutex);
        // The hook is copied under the lock and run outside it, so it may call set_hook or
        // take_hook without deadlock and stays alive if another thread replaces it.
        hook = g_hook;
    }
    if (hook) {
        (*hook)(info);
    } else {
        default_hook(info);
    }
    std::abort();
}

}  // namespace platform::panic
