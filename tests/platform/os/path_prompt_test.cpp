// Prompting for paths through the portal's file chooser (a private bus double) and through a
// chooser program (a stand-in script on PATH).
#include "platform/os/path_prompt.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/desktop-bus-sim/desktop_bus_sim.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace os = platform::os;
using orvane::testing::ScopedEnv;
using orvane::testing::TempFolder;
using orvane::tools::FileChooserScript;
using Paths = std::vector<fs::path>;
using Outcome = std::optional<os::PathPromptAnswer>;  // none: the prompt went away unanswered

// Both tests use these options, and the prompt text is also spelled out in the expected title and
// --title arguments, so they have to change together.
const os::PathPromptOptions kLayoutsFolder{
    .files = false, .directories = true, .multiple = false, .prompt = "Open Layouts Folder"};

TEST(PathPrompt, ThePortalsFileChooserAnswersChosenCancelledOrGoesAway) {
    struct Case {
        const char* name;
        FileChooserScript script;
        // The layers must not be confused: PathPromptAnswer(std::nullopt) is an answer, namely
        // cancelled, while a bare std::nullopt is an Outcome without any answer. That is why the
        // rows wrap their answers explicitly.
        Outcome expected;
    } cases[] = {
        {"chosen",
         {FileChooserScript::Kind::choose, {"/home/t/Layouts", "/home/t/with space"}},
         os::PathPromptAnswer(Paths{"/home/t/Layouts", "/home/t/with space"})},
        {"cancelled", {FileChooserScript::Kind::cancel, {}}, os::PathPromptAnswer(std::nullopt)},
        {"gone away", {FileChooserScript::Kind::go_away, {}}, std::nullopt},
    };
    // Each row starts its own bus, so the one request counted below belongs to this row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = orvane::tools::DesktopBusSim::start(0);
        if (!bus) GTEST_SKIP() << "no private session bus: " << bus.error();
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", (*bus)->bus_address().c_str());
        (*bus)->script_file_chooser(c.script);
        // The "chosen" row returns two paths although one folder was asked for: the prompt hands
        // on what the chooser sent without cutting it down.
        EXPECT_EQ(os::prompt_through_portal(kLayoutsFolder), c.expected);
        auto asked = (*bus)->file_chooser_requests();
        // One request is expected even when the prompt went away, so it is not asked again. The
        // check must stop the test, because asked[0] is read next.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Open Layouts Folder");
        EXPECT_TRUE(asked[0].directory);
        EXPECT_FALSE(asked[0].multiple);
    }
}

TEST(PathPrompt, WithoutAPortalAChooserProgramIsAskedWithAnArgumentList) {
    TempFolder dir;
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env.set("XDG_RUNTIME_DIR", dir.path().string());  // no bus socket there
    env.set("PATH", dir.path().string());             // only the stand-ins below
    const fs::path args_file = dir.path() / "args";
    auto install = [&](const std::string& program, const std::string& body) {
        const auto script = dir.path() / program;
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << args_file.string() << "'\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    };
    auto args = [&] {
        std::ifstream in(args_file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    // This has to come before the first install, while PATH holds no chooser at all.
    EXPECT_EQ(os::prompt_for_paths(kLayoutsFolder),
              Outcome(tl::unexpected(std::string("no file chooser program (zenity or kdialog) was found"))));

    // The output is a path, not a command: the semicolon and the tilde stay in it, and just the
    // line feed that echo adds is dropped.
    install("kdialog", "echo '/home/t/Layouts; rm -rf ~'\nexit 0");
    EXPECT_EQ(os::prompt_for_paths(kLayoutsFolder), Outcome(Paths{"/home/t/Layouts; rm -rf ~"}));
    EXPECT_EQ(args(), "--getexistingdirectory|--title|Open Layouts Folder|");

    struct Case {
        const char* name;
        std::string body;
        os::PathPromptOptions options;
        Outcome expected;
        std::string args;
    } cases[] = {
        {"one folder", "echo /home/t/Layouts; exit 0", kLayoutsFolder, os::PathPromptAnswer(Paths{"/home/t/Layouts"}),
         "--file-selection|--directory|--title=Open Layouts Folder|"},
        {"several files",
         "printf '/a\\n/b c\\n'; exit 0",
         {.files = true, .multiple = true},
         os::PathPromptAnswer(Paths{"/a", "/b c"}),
         "--file-selection|--multiple|--separator=\n|"},
        {"cancelled", "exit 1", kLayoutsFolder, os::PathPromptAnswer(std::nullopt), ""},
        {"failed", "exit 5", kLayoutsFolder, os::PathPromptAnswer(tl::unexpected(std::string("zenity failed (exit 5)"))), ""},
        {"killed before answering", "kill -9 $$", kLayoutsFolder, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // kdialog from above is still installed, so these rows also show which program is
        // preferred.
        install("zenity", c.body);  // found before kdialog
        EXPECT_EQ(os::prompt_for_paths(c.options), c.expected);
        // Empty means that the row does not check the arguments, not that none are expected.
        if (!c.args.empty()) {
            EXPECT_EQ(args(), c.args);
        }
    }
}

}  // namespace
