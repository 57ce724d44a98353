// A local double of the desktop services the program asks over the session bus, for tests of the
// light/dark query and of revealing a file.
//
// Starts a private session bus (a `dbus-daemon` child on a socket in /tmp) and serves on it:
// - the portal's settings: org.freedesktop.portal.Settings "Read" for
//   ("org.freedesktop.appearance", "color-scheme") answers the scheme it is given; any other
//   setting gets the portal's NotFound error;
// - the file manager: org.freedesktop.FileManager1 "ShowItems" records the addresses it is given;
// - the portal's file chooser: org.freedesktop.portal.FileChooser "OpenFile" records the request
//   and answers as scripted: paths chosen, cancelled, or the portal leaving the bus unanswered.
// Each can be left off. Point DBUS_SESSION_BUS_ADDRESS at `bus_address()`.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace orvane::tools {

// Which services the double serves.
struct DesktopBusServices {
    bool portal = true;
    bool file_manager = true;
    bool file_chooser = true;
};

// How the file chooser answers the next OpenFile request.
struct FileChooserScript {
    enum class Kind { choose, cancel, go_away } kind = Kind::cancel;
    std::vector<std::filesystem::path> paths;  // for `choose`
};

// An OpenFile request as the file chooser received it.
struct FileChooserRequest {
    std::string title;
    bool directory = false;
    bool multiple = false;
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
    void script_file_chooser(FileChooserScript script);
    std::vector<FileChooserRequest> file_chooser_requests() const;

    struct Impl;

private:
    DesktopBusSim();
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
