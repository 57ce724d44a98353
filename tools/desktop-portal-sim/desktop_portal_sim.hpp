// A local double of the desktop portal's settings, for tests of the light/dark query.
//
// Starts a private session bus (a `dbus-daemon` child on a socket in /tmp), takes the portal's
// name on it and answers org.freedesktop.portal.Settings "Read" for
// ("org.freedesktop.appearance", "color-scheme") with the scheme it is given; any other setting
// gets the portal's NotFound error. Point DBUS_SESSION_BUS_ADDRESS at `bus_address()`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace orvane::tools {

class DesktopPortalSim {
public:
    // Fails when no bus can be started (no `dbus-daemon` on PATH) or the name cannot be taken.
    static tl::expected<std::unique_ptr<DesktopPortalSim>, std::string> start(std::uint32_t color_scheme);
    ~DesktopPortalSim();
    DesktopPortalSim(const DesktopPortalSim&) = delete;
    DesktopPortalSim& operator=(const DesktopPortalSim&) = delete;

    const std::string& bus_address() const;
    // 0 no preference, 1 prefers dark, 2 prefers light.
    void set_color_scheme(std::uint32_t scheme);
    // How many colour-scheme reads were answered.
    int reads() const;

    struct Impl;

private:
    DesktopPortalSim();
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
