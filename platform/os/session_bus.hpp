// The desktop's session bus, for the few desktop services the program asks over it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <tl/expected.hpp>

// GIO's connection type, named here without its headers.
struct _GDBusConnection;

namespace platform::os {

// The session bus's address, only when a bus is already running: DBUS_SESSION_BUS_ADDRESS, else
// the bus socket in XDG_RUNTIME_DIR. A bus is never started for the program.
std::optional<std::string> session_bus_address();

// A connection of our own to the running session bus, closed when dropped.
class SessionBusConnection {
public:
    // Fails with "no session bus is running" or the bus's own reason.
    static tl::expected<SessionBusConnection, std::string> open();
    SessionBusConnection(SessionBusConnection&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)) {}
    SessionBusConnection& operator=(SessionBusConnection&&) = delete;
    ~SessionBusConnection();

    // The GDBusConnection.
    _GDBusConnection* get() const { return bus_; }

private:
    explicit SessionBusConnection(_GDBusConnection* bus) : bus_(bus) {}
    _GDBusConnection* bus_;
};

// How asking the desktop's file manager to show an entry went.
enum class ShowItemsOutcome {
    shown,         // the file manager took the request
    no_bus,        // no session bus is running
    not_answered,  // no file manager serves the request on the bus, or it refused it
};

// Asks the file manager on the session bus to open the folder of `absolute_path` with that entry
// selected (org.freedesktop.FileManager1 ShowItems). Waits at most `timeout` for its answer; a
// request still unanswered then counts as shown, since it was delivered.
ShowItemsOutcome show_item_over_session_bus(const std::filesystem::path& absolute_path, std::chrono::milliseconds timeout);

}  // namespace platform::os
