// Starting the program again once its event loop has ended: `App::restart(path)` records the wish
// and quits; the program's entry, after the App is gone, replaces the process with the program to
// start.
//
//   std::optional<std::filesystem::path> again = app.restart_requested();  // after app.run
//   ...                                                                     // the App destroyed
//   if (again) return restart_process(*again, args);                        // returns only on failure
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace platform::ui {

struct RestartPlan {
    std::filesystem::path program;
    std::vector<std::string> args;  // the program's own path first
    bool operator==(const RestartPlan&) const = default;
};

// What to start: `requested` when given, else `running` (the current program); with the running
// program's arguments after the first. Errors: "Cannot find executable to restart" when neither
// path is known, "Cannot restart: executable not found at {path}" when nothing is there.
tl::expected<RestartPlan, std::string> plan_restart(const std::filesystem::path& requested, const std::filesystem::path& running,
                                                    std::span<const std::string> args);

// The running program's path (empty when the system does not say).
std::filesystem::path running_executable();

// Plans the restart and replaces this process with it. Returns only when that failed, with why
// ("Failed to restart application from {path}: {reason}" when the start itself failed).
std::string restart_process(const std::filesystem::path& requested, std::span<const std::string> args);

}  // namespace platform::ui
