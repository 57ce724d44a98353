/*
 * Starts the built program as a child process and checks what it writes to stdout for the switch
 * that prints the update address. The runner sets up arguments, a filtered environment and a pipe,
 * reads until the child closes its end and then collects the exit code. Each test points APPDATA
 * at a directory of its own, named after the process id so that parallel runs don't meet, and
 * removes it at the end.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

// An exit code of -1 means that the program did not start or was ended by a signal.
struct ProgramRun {
    int exit_code = -1;
    std::string out;
};

// Runs the built program with `args` and the given extra environment, collecting its stdout. It
// never sees a display, so a normal start logs and ends instead of opening a window.
ProgramRun run_orvane(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // Drops the caller's own settings, so they neither change the result nor stand beside an
        // entry of the same name from env.
        if (entry.starts_with("ORVANE_") || entry.starts_with("APPDATA=") || entry.starts_with("DISPLAY=") ||
            entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("SDL_VIDEODRIVER="))
            continue;
        env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    // The pointers lead into the strings, so they are taken only after the last insertion; a
    // growing vector would move the strings away.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_strings{ORVANE_BINARY};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = -1;
    ProgramRun run;
    int spawned = posix_spawn(&pid, ORVANE_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading, or read would never report the end and
    // the loop would hang.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        ADD_FAILURE() << "could not start " << ORVANE_BINARY;
        return run;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the output is drained, since a child facing a full pipe could not
    // finish.
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kBuiltin = "https://updates.orvane.app/alpha/version.json\n";

TEST(PrintUpdateUrl, MatchesOnlyTheExactSwitchAnywhere) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool prints;
    };
    const Case cases[] = {
        {"alone", {"--print-update-url"}, true},
        {"after other arguments", {"--verbose", "x", "--print-update-url"}, true},
        {"before other arguments", {"--print-update-url", "--other"}, true},
        {"given twice", {"--print-update-url", "--print-update-url"}, true},
        {"with a joined value", {"--print-update-url=1"}, false},
        {"in another case", {"--Print-Update-Url"}, false},
        {"a prefix of it", {"--print-update"}, false},
        {"no arguments", {}, false},
    };
    const auto root = std::filesystem::temp_directory_path() / ("orvane-cli-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        // NO_COLOR asks for plain log text, so that the search for the INFO line below isn't split
        // by colour codes.
        ProgramRun run = run_orvane(c.args, {"APPDATA=" + root.string(), "NO_COLOR=1"});
        EXPECT_EQ(run.exit_code, 0) << c.name;
        if (c.prints) {
            EXPECT_EQ(run.out, kBuiltin) << c.name;
        } else {
            EXPECT_EQ(run.out.find("updates.orvane.app"), std::string::npos) << c.name;
            EXPECT_NE(run.out.find(" INFO orvane: orvane: "), std::string::npos) << c.name << ": starts normally";
        }
    }
    std::filesystem::remove_all(root);
}

TEST(PrintUpdateUrl, PrintsTheOverrideUnadjusted) {
    const auto root = std::filesystem::temp_directory_path() / ("orvane-cli-ch-" + std::to_string(getpid()));
    // The directory has to exist first, because ofstream creates only the file. The temporary
    // stream closes at the end of its statement, so the channel is on disk before the program
    // starts.
    std::filesystem::create_directories(root / "orvane");
    std::ofstream(root / "orvane" / "update_channel") << "beta";

    ProgramRun plain = run_orvane({"--print-update-url"}, {"APPDATA=" + root.string()});
    EXPECT_EQ(plain.out, kBuiltin) << "the stored channel does not adjust it";

    ProgramRun overridden =
        run_orvane({"--print-update-url"}, {"APPDATA=" + root.string(), "ORVANE_VERSION_URL= http://127.0.0.1:9/v.json"});
    // The leading space is printed as given.
    EXPECT_EQ(overridden.out, " http://127.0.0.1:9/v.json\n");

    // An override of spaces alone counts as not set.
    ProgramRun blank = run_orvane({"--print-update-url"}, {"APPDATA=" + root.string(), "ORVANE_VERSION_URL=  "});
    EXPECT_EQ(blank.out, kBuiltin);
    std::filesystem::remove_all(root);
}

}  // namespace
