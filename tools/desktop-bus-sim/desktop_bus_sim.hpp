// A local double of the desktop services the program asks over the session bus, for tests of the
// light/dark query and of revealing a file.
//
// Starts a private session bus (a `dbus-daemon` child on a socket in /tmp) and serves on it:
// - the portal's settings: org.freedesktop.portal.Settings "Read" for
//   ("org.freedesktop.appearance", "color-scheme") answers the scheme it is given; any other
//   setting gets the portal's NotFound error;
// - the file manager: org.freedesktop.FileManager1 "ShowItems" records the addresses it is given.
// Each can be left off. Point DBUS_SESSION_BUS_ADDRESS at `bus_address()`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace orvane::tools {

// Which services the double serves.
struct DesktopBusServices {
    bool portal = true;
    bool file_manager = true;
};

class DesktopBusSim {
public:
    // Fails when no bus can be started (no `dbus-daemon` on PATH) or a name cannot be taken.
    static tl::expected<std::unique_ptr<DesktopBusSim>, std::string> start(std::uint32_t color_scheme,
                                                                           DesktopBusServices services = {});
    ~DesktopBusSim();
    DesktopBusSim(const DesktopBusSim&) = delete;
    DesktopBusSim& operator=(const DesktopBusSim&) = delete;

    const std::string& bus_address() const;
    // 0 no preference, 1 prefers dark, 2 prefers light.
    void set_color_scheme(std::uint32_t scheme);
    // How many colour-scheme reads were answered.
    int reads() const;
    // The addresses of every ShowItems request, in order.
    std::vector<std::string> shown_items() const;

    struct Impl;

private:
    DesktopBusSim();
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
