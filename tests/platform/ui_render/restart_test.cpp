// Restarting: the App quits and remembers where to start again; the plan picks the program and
// keeps the arguments. Nothing is started here.
#include "platform/ui/restart.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace platform::ui {
namespace {

// Covers a restart from the request to the command line it would run. App::restart stores a path
// and asks the platform to quit; plan_restart then turns a requested path, the running program's
// path and the argument list into a RestartPlan or an error text. The cases use real files in the
// test's temporary folder, since the outcome depends on what is on disk.
TEST(Restart, TheAppQuitsAndRemembersThePath) {
    TestAppContext cx;
    EXPECT_FALSE(cx.app().restart_requested());
    cx.app().restart("/opt/orvane/orvane.new");
    EXPECT_TRUE(cx.platform().quit_requested());
    EXPECT_EQ(cx.app().restart_requested(), std::filesystem::path("/opt/orvane/orvane.new"));
    // No path: the running program.
    cx.app().restart();
    // An empty path is still a request, unlike the empty result before the first call; it has also
    // replaced the earlier path.
    EXPECT_EQ(cx.app().restart_requested(), std::filesystem::path());
}

TEST(Restart, PlanPicksTheProgramAndKeepsTheArguments) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "restart_plan";
    std::filesystem::create_directories(dir);
    const std::filesystem::path running = dir / "orvane";
    const std::filesystem::path installed = dir / "orvane-2";
    for (const auto& p : {running, installed}) std::ofstream(p) << "#!/bin/sh\n";
    // The first argument is stale on purpose: a successful plan puts the chosen program there and
    // keeps the rest, so "desk 2" stays one argument despite its space.
    const std::vector<std::string> args{"/old/path/orvane", "--profile", "desk 2"};

    struct Case {
        const char* name;
        std::filesystem::path requested;
        std::filesystem::path running;
        tl::expected<RestartPlan, std::string> expected;
    };
    const Case cases[] = {
        {"the installed program", installed, running, RestartPlan{installed, {installed.string(), "--profile", "desk 2"}}},
        {"no path: the running one", {}, running, RestartPlan{running, {running.string(), "--profile", "desk 2"}}},
        {"nothing known", {}, {}, tl::unexpected(std::string("Cannot find executable to restart"))},
        {"nothing there", dir / "gone", running,
         tl::unexpected("Cannot restart: executable not found at " + (dir / "gone").string())},
        {"a folder", dir, running, tl::unexpected("Cannot restart: executable not found at " + dir.string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_restart(c.requested, c.running, args), c.expected);
    }
    // The running program, without arguments of its own.
    EXPECT_EQ(plan_restart(installed, running, {})->args, std::vector<std::string>{installed.string()});
}

TEST(Restart, TheRunningProgramIsFound) {
    std::filesystem::path self = running_executable();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(self)) << self;
}

}  // namespace
}  // namespace platform::ui
