/*
 * Works out which program to start and with which arguments, then replaces the current process
 * with it. Planning is kept apart from the replacement, so a bad path comes back as an error
 * before anything is started.
 */
#include "platform/ui/restart.hpp"

#include "platform/os/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace platform::ui {

tl::expected<RestartPlan, std::string> plan_restart(const std::filesystem::path& requested, const std::filesystem::path& running,
                                                    std::span<const std::string> args) {
    std::filesystem::path program = requested.empty() ? running : requested;
    if (program.empty()) return tl::unexpected(std::string("Cannot find executable to restart"));
    std::error_code ec;
    // Passing the error code makes a failed lookup count as not found instead of throwing.
    if (!std::filesystem::is_regular_file(program, ec))
        return tl::unexpected(fmt::format("Cannot restart: executable not found at {}", program.string()));
    RestartPlan plan{program, {program.string()}};
    // The first old argument gives way to the new program path: {"old", "-v"} becomes {program,
    // "-v"}. The size check keeps begin() + 1 valid for an empty span.
    if (args.size() > 1) plan.args.insert(plan.args.end(), args.begin() + 1, args.end());
    return plan;
}

std::filesystem::path running_executable() { return platform::os::current_executable_path().value_or(std::filesystem::path()); }

std::string restart_process(const std::filesystem::path& requested, std::span<const std::string> args) {
    auto plan = plan_restart(requested, running_executable(), args);
    if (!plan) return plan.error();
    std::vector<char*> argv;
    argv.reserve(plan->args.size() + 1);
    // These pointers refer to the plan's own strings, so the plan must stay alive and unchanged
    // until execv, which also needs the closing null.
    for (std::string& arg : plan->args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(plan->program.c_str(), argv.data());
    return fmt::format("Failed to restart application from {}: {}", plan->program.string(), std::strerror(errno));
}

}  // namespace platform::ui
