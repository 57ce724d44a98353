// APP_ICON: the PNG bytes of "app-icon-256.png", set once at start-up before any other thread
// runs and read-only afterwards. Every window the program opens takes its icon from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace orvane {

// A slot that can be filled once and then only read; safe to read from any thread.
template <typename T>
class OnceSlot {
public:
    OnceSlot() = default;
    OnceSlot(const OnceSlot&) = delete;
    OnceSlot& operator=(const OnceSlot&) = delete;

    // Stores `value` if the slot is empty; returns false and drops `value` otherwise.
    bool set(T value) {
        auto* fresh = new T(std::move(value));
        const T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
        delete fresh;
        return false;
    }

    // Null while empty. The value lives for the rest of the process.
    const T* get() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<const T*> value_{nullptr};
};

extern OnceSlot<std::vector<std::byte>> APP_ICON;

// Fills APP_ICON if it is still empty; a later call leaves it as it was.
void store_app_icon(std::vector<std::byte> bytes);

// The icon bytes, empty while unset.
std::span<const std::byte> app_icon();

}  // namespace orvane
