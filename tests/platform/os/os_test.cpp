#include "platform/os/environment.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/desktop-bus-sim/desktop_bus_sim.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using orvane::testing::ScopedEnv;
using orvane::testing::TempFolder;

// Stream iterators copy every byte, including white space and NUL. A file that cannot be opened
// gives an empty string rather than an error, so a missing file shows up as a content mismatch. It
// is kept apart from platform::os::read_file so that saves are checked by a second reader.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Folders, OverridesThenXdgThenHome) {
    struct Case {
        const char* name;
        // No value and an empty string are separate inputs: with "" in APPDATA the expected config
        // folder is still XDG's /xc, and with no value in HOME there would be no last resort, so
        // each row sets it.
        std::optional<std::string> appdata, xdg_config, localappdata, xdg_data, xdg_cache, home;
        std::optional<std::string> config, data, cache;
    };
    // In "overrides win" the one LOCALAPPDATA value /l decides both data and cache, beating /xd
    // and /xk, while APPDATA decides config alone. In "relative xdg ignored" the value "rel" does
    // not start at the root, so each folder falls back to its place under /h.
    const Case cases[] = {
        {"home only", {}, {}, {}, {}, {}, "/h", "/h/.config", "/h/.local/share", "/h/.cache"},
        {"xdg folders", {}, "/xc", {}, "/xd", "/xk", "/h", "/xc", "/xd", "/xk"},
        {"overrides win", "/a", "/xc", "/l", "/xd", "/xk", "/h", "/a", "/l", "/l"},
        {"empty overrides ignored", "", "/xc", "", {}, "/xk", "/h", "/xc", "/h/.local/share", "/xk"},
        {"relative xdg ignored", {}, "rel", {}, "", "rel", "/h", "/h/.config", "/h/.local/share", "/h/.cache"},
    };
    for (const auto& c : cases) {
        // All six variables are set for each row, those without a value too, so nothing in the
        // environment of whoever runs the tests can decide a result.
        ScopedEnv env;
        env.set("APPDATA", c.appdata);
        env.set("XDG_CONFIG_HOME", c.xdg_config);
        env.set("LOCALAPPDATA", c.localappdata);
        env.set("XDG_DATA_HOME", c.xdg_data);
        env.set("XDG_CACHE_HOME", c.xdg_cache);
        env.set("HOME", c.home);
        EXPECT_EQ(platform::os::config_dir(), c.config) << c.name;
        EXPECT_EQ(platform::os::data_local_dir(), c.data) << c.name;
        EXPECT_EQ(platform::os::cache_dir(), c.cache) << c.name;
    }
}

TEST(Environment, TextIsSetNonEmptyAndUtf8) {
    struct Case {
        const char* name;
        const char* value;  // null: unset
        std::optional<std::string> text;
        bool set;  // a switch that counts whatever the value
    };
    // The two functions part on the empty and the non-UTF-8 value: there is no usable text, yet
    // the switch counts as set. Nothing is trimmed, so a single blank is text and the blanks
    // around an address stay.
    const Case cases[] = {
        {"unset", nullptr, std::nullopt, false},
        {"empty", "", std::nullopt, true},
        {"not UTF-8", "http://a.example/\xFF", std::nullopt, true},
        {"blank is text", " ", " ", true},
        {"UTF-8 kept as written", " https://\xC3\xA9.example/ ", " https://\xC3\xA9.example/ ", true},
    };
    for (const Case& c : cases) {
        ScopedEnv env("ORVANE_ENV_TEXT_TEST", c.value);
        EXPECT_EQ(platform::os::env_text("ORVANE_ENV_TEXT_TEST"), c.text) << c.name;
        EXPECT_EQ(platform::os::env_is_set("ORVANE_ENV_TEXT_TEST"), c.set) << c.name;
    }
}

TEST(Files, AtomicWriteReplacesWholeFiles) {
    TempFolder dir{"orvane-os"};
    const auto target = dir.path() / "settings.json";
    // The first text is the longer one on purpose. Writing "second" over it in place without
    // cutting the file would leave "secondversion, longer".
    ASSERT_TRUE(platform::os::write_file_atomically(target, "first version, longer"));
    ASSERT_TRUE(platform::os::write_file_atomically(target, "second"));
    EXPECT_EQ(read_file(target), "second");

    const auto secret = dir.path() / "session.json";
    ASSERT_TRUE(platform::os::write_file_atomically(secret, "token", platform::os::FileMode::owner_only));
    // The word struct is needed here, because plain stat names the function called on the next
    // line.
    struct stat info {};
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode. What is left must be exactly read and write
    // for the owner, whatever the umask of the test run.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Three saves went to two targets, so two entries means that the overwritten file and the
    // temporaries are gone.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2) << "no temporary file left behind";
}

TEST(Files, FailedWriteLeavesNothingBehind) {
    TempFolder dir{"orvane-os"};
    // The save does not create the missing parent; the error is the system's text for ENOENT.
    auto missing_parent = platform::os::write_file_atomically(dir.path() / "none" / "f", "x");
    ASSERT_FALSE(missing_parent);
    EXPECT_EQ(missing_parent.error(), "No such file or directory");

    // A folder with something in it stands where the file should go. The child lets the test see
    // that the folder was neither replaced nor emptied.
    fs::create_directories(dir.path() / "taken" / "child");
    auto over_folder = platform::os::write_file_atomically(dir.path() / "taken", "x");
    ASSERT_FALSE(over_folder);
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken" / "child"));
    // One entry is "taken" itself: neither failed save left a temporary, and "none" was not
    // created.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Files, AnInterruptedSaveLeavesTheOldOrTheNewContentAndAStartRemovesItsTemporary) {
    TempFolder dir;
    const auto target = dir.path() / "session.json";
    // Each content is one repeated letter and the lengths differ, 65536 and 262144 bytes, so a cut
    // or mixed file equals neither of them.
    const std::string old_bytes(64 << 10, 'o');
    const std::string new_bytes(256 << 10, 'n');
    ASSERT_TRUE(platform::os::write_file_atomically(target, old_bytes, platform::os::FileMode::owner_only));
    // The fixed seed repeats the same series of delays in each run. Where a kill lands within a
    // save still depends on scheduling.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not leave this block: returning would carry on with the test in a second
        // process and run the destructor of the folder that the parent still uses. Even rounds
        // save the old bytes and odd rounds the new ones.
        if (child == 0) {
            // The child saves for ever; the kill lands somewhere in a write.
            for (;;)
                (void)platform::os::write_file_atomically(target, round % 2 ? new_bytes : old_bytes,
                                                          platform::os::FileMode::owner_only);
        }
        // A delay between 0.1 and 3 milliseconds spreads the kills over different points, from
        // before the first save to after several.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(100, 3000)(rng)));
        ::kill(child, SIGKILL);
        // The child has to be reaped before the folder is looked at. Until then it could still be
        // changing the target or its temporary.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = read_file(target);
        // Either content is right in any round. If the child of round 1 is killed before its first
        // save is complete, the file still holds the old bytes of round 0.
        EXPECT_TRUE(now == old_bytes || now == new_bytes) << "a torn file of " << now.size() << " bytes";

        // The clean-up gets the names of the targets, not of the temporaries. Running it in each
        // round also means that a leftover counted below comes from this round's kill.
        platform::os::remove_interrupted_saves(dir.path(), {"session.json"});
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            ++entries;
            EXPECT_EQ(entry.path(), target);
        }
        EXPECT_EQ(entries, 1);
    }
}

TEST(Files, TemporariesOfSavesAreHiddenAndRecognisedOnlyForTheirTarget) {
    const auto temp = platform::os::temporary_path_for("/cfg/api_providers.json");
    // The temporary sits beside its target because a rename cannot cross file systems.
    EXPECT_EQ(temp.parent_path(), "/cfg");
    const std::string name = temp.filename().string();
    EXPECT_TRUE(name.starts_with(".api_providers.json.tmp-")) << name;
    EXPECT_TRUE(platform::os::is_save_temporary(name, "api_providers.json"));
    // Without a target name the check is on the form alone, so a temporary of any target passes.
    EXPECT_TRUE(platform::os::is_save_temporary(name));
    EXPECT_FALSE(platform::os::is_save_temporary(name, "session.json"));
    // Two calls for the same target give different names, so two saves at once do not write into
    // the same temporary.
    EXPECT_NE(temp, platform::os::temporary_path_for("/cfg/api_providers.json"));
    // Each name misses the form in one way: no .tmp- mark, a suffix that is not hexadecimal, no
    // leading dot, and upper-case digits.
    for (const char* other : {".hidden", ".notes.tmp-draft", "session.json.tmp-0123456789abcdef", ".x.tmp-0123456789ABCDEF"}) {
        EXPECT_FALSE(platform::os::is_save_temporary(other)) << other;
    }

    TempFolder dir;
    const auto stale = platform::os::temporary_path_for(dir.path() / "session.json");
    const auto foreign = platform::os::temporary_path_for(dir.path() / "notes.txt");
    for (const auto& path : {stale, foreign, dir.path() / ".hidden"}) std::ofstream(path) << "x";
    // The result is the number of files removed. "stale" is the one match; "foreign" has the right
    // form, but its target notes.txt is not in the list, and a listed name without a temporary,
    // agent_api_key, adds nothing.
    EXPECT_EQ(platform::os::remove_interrupted_saves(dir.path(), {"session.json", "agent_api_key"}), 1u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(foreign) && fs::exists(dir.path() / ".hidden"));
}

TEST(Files, ReadReturnsTheBytesOrTheErrno) {
    TempFolder dir{"orvane-os"};
    // The length is given because the text holds a NUL: built from the pointer alone, the string
    // would end after the 5 bytes of "line\n" instead of 14.
    const std::string bytes("line\n\0\xff binary", 14);
    ASSERT_TRUE(platform::os::write_file_atomically(dir.path() / "f", bytes));
    EXPECT_EQ(platform::os::read_file(dir.path() / "f"), bytes);
    // An empty file is a successful read of no bytes, which callers can tell from a missing file
    // by the error.
    ASSERT_TRUE(platform::os::write_file_atomically(dir.path() / "empty", ""));
    EXPECT_EQ(platform::os::read_file(dir.path() / "empty"), "");

    EXPECT_EQ(platform::os::read_file(dir.path() / "missing").error(), ENOENT);
    // A folder opens for reading; it must fail rather than read as empty or throw.
    EXPECT_EQ(platform::os::read_file(dir.path()).error(), EISDIR);
}

TEST(Files, ASetAsideCopyNeverReplacesAnEarlierOne) {
    TempFolder dir{"orvane-os"};
    const fs::path file = dir.path() / "state.json";
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    // The plain names of this second and the next ones are taken, as by earlier breaks.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Thirty names are taken, from now to now + 29, so the clock may tick on during the test and
    // the plain name is still in use.
    for (auto second = now; second < now + 30; ++second)
        write(dir.path() / ("state.json.corrupt-" + std::to_string(second)), "older " + std::to_string(second));

    // A set drops duplicates, so a size of 5 at the end proves five different names.
    std::set<fs::path> kept;
    for (int i = 0; i < 5; ++i) {
        write(file, "break " + std::to_string(i));
        auto aside = platform::os::set_aside_corrupt(file);
        ASSERT_TRUE(aside) << platform::os::error_text(aside.error());
        // The file is moved, not copied, which leaves the path free for the next round to write a
        // new one.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_file(*aside), "break " + std::to_string(i));
        EXPECT_TRUE(std::regex_match(aside->filename().string(), std::regex(R"(state\.json\.corrupt-\d+-\d+)")))
            << *aside << ": the plain name is taken, so a suffix is added";
        kept.insert(*aside);
    }
    EXPECT_EQ(kept.size(), 5u) << "every break keeps a copy of its own";
    // The older copies are read again, since a rename onto a taken name would replace that file
    // without an error.
    for (auto second = now; second < now + 30; ++second)
        EXPECT_EQ(read_file(dir.path() / ("state.json.corrupt-" + std::to_string(second))), "older " + std::to_string(second));

    // A free name is the plain one.
    write(dir.path() / "other.json", "x");
    auto plain = platform::os::set_aside_corrupt(dir.path() / "other.json");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(std::regex_match(plain->filename().string(), std::regex(R"(other\.json\.corrupt-\d+)"))) << *plain;
    EXPECT_EQ(platform::os::set_aside_corrupt(dir.path() / "missing.json").error(), ENOENT);

    // Refused for a test: the file stays where it is.
    write(dir.path() / "held.json", "x");
    // The refusal holds while this object exists, so it is declared after the cases that are meant
    // to succeed.
    const platform::os::SetAsideRefusedInTests refused;
    EXPECT_EQ(platform::os::set_aside_corrupt(dir.path() / "held.json").error(), EEXIST);
    EXPECT_EQ(read_file(dir.path() / "held.json"), "x");
    // A missing file is still reported as ENOENT, so the refusal hides nothing about the file
    // itself.
    EXPECT_EQ(platform::os::set_aside_corrupt(dir.path() / "missing.json").error(), ENOENT);
}

TEST(Process, ArgumentsArriveUnchanged) {
    const std::string tricky = "a b;c $(touch /tmp/x) 'q' \"d\" *";
    // After -c and the script, "sh" becomes $0, the tricky text $1 and its second spelling $2. The
    // exit code is 7 only if both arrive equal; splitting at the semicolon or running the $(...)
    // on the way would make the comparison fail.
    const std::string args[] = {"-c", "test \"$1\" = \"$2\" && exit 7", "sh", tricky, "a b;c $(touch /tmp/x) 'q' \"d\" *"};
    auto child = platform::os::start_process("/bin/sh", args);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait(), 7);

    const std::string none[] = {"-c", "kill -TERM $$"};
    // A name without a slash is looked up in PATH. The shell then kills itself, and wait reports
    // death by a signal as 128 plus its number: 128 + 15 = 143.
    auto killed = platform::os::start_process("sh", none);
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->wait(), 128 + SIGTERM);

    // A program that cannot be started is an error of start_process itself, not an exit code seen
    // later by wait.
    auto missing = platform::os::start_process("/no/such/program", {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("could not start /no/such/program"), std::string::npos);
}

TEST(Process, ARunWithALimitEndsAProgramThatOutstaysIt) {
    struct Case {
        const char* name;
        const char* script;
        bool timed_out;
        int exit_code;
        std::string output;
    };
    // The last two rows need the limit in different places. With the output open, reading never
    // reaches its end; with the output closed, reading ends at once and the limit must cover the
    // wait for the exit. The exec makes sleep take the shell's place, so the kill hits the process
    // that holds the pipe.
    const Case cases[] = {
        {"ends in time", "echo hi; exit 3", false, 3, "hi\n"},
        {"keeps its output open", "echo hi; exec sleep 30", true, 128 + SIGKILL, "hi\n"},
        {"closes its output and stays", "exec >&-; exec sleep 30", true, 128 + SIGKILL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string args[] = {"-c", c.script};
        const auto started = std::chrono::steady_clock::now();
        auto ran = platform::os::run_for_output("/bin/sh", args, std::chrono::milliseconds(300));
        ASSERT_TRUE(ran) << ran.error();
        // Five seconds leaves room for a slow machine after the 300 ms limit and is still far
        // below the 30 seconds of sleep.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(ran->timed_out, c.timed_out);
        EXPECT_EQ(ran->killed, c.timed_out);
        EXPECT_EQ(ran->exit_code, c.exit_code);
        EXPECT_EQ(ran->output, c.output);
    }
}

// Puts a stand-in xdg-open first in PATH that records its arguments.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto script = dir_.path() / "xdg-open";
        // printf repeats its format for each argument, so two arguments a and "b c" are recorded
        // as "a|b c|". The script writes args.tmp and renames it, so that opened(), which looks
        // for args, cannot read a half-written file.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << (dir_.path() / "args.tmp").string() << "\"\nmv \""
                              << (dir_.path() / "args.tmp").string() << "\" \"" << (dir_.path() / "args").string() << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The rest of PATH is kept because the script itself needs mv. The temporary folder comes
        // first so that its xdg-open is found before an installed one.
        env_.set("PATH", dir_.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
        // No session bus unless a test starts its own: the desktop's file manager is never asked.
        env_.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // A bus client without an address may look for a socket named bus in this folder, so it
        // points to a place that has none.
        env_.set("XDG_RUNTIME_DIR", dir_.path().string());
    }

    // What the stand-in received, waiting for it to run.
    std::optional<std::string> opened() {
        // The opener may return before the script has run, so this polls 500 times at 10 ms, about
        // 5 seconds in all. No value after that fails the comparison in the test.
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(dir_.path() / "args")) return read_file(dir_.path() / "args");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Declared before env_ and so destroyed after it: the folder outlives the object that manages
    // the variables pointing into it.
    TempFolder dir_{"orvane-os"};
    ScopedEnv env_;
};

TEST_F(DesktopOpenerTest, OpensOnlyWebAddresses) {
    for (const char* refused :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/x", "", "-h", "httpx://h", "http:/h", " https://h"}) {
        auto result = platform::os::open_url(refused);
        ASSERT_FALSE(result) << refused;
        EXPECT_EQ(result.error(), "only http and https addresses can be opened");
    }
    // The scheme is matched without regard to case, but the address is passed on as written. The
    // single bar at the end of the record shows that it was one argument despite the blank, and
    // $(x) was not expanded.
    ASSERT_TRUE(platform::os::open_url("HTTPS://example.test/a b?c=$(x)"));
    EXPECT_EQ(opened(), "HTTPS://example.test/a b?c=$(x)|");
}

TEST_F(DesktopOpenerTest, RevealOpensTheFolderOfAFile) {
    const auto file = dir_.path() / "layout.json";
    std::ofstream(file) << "{}";
    ASSERT_TRUE(platform::os::reveal_in_file_manager(file));
    // With no bus there is nobody to select the file, so the folder that holds it is opened
    // instead.
    EXPECT_EQ(opened(), dir_.path().string() + "|");
    EXPECT_FALSE(platform::os::reveal_in_file_manager(dir_.path() / "missing"));
}

TEST_F(DesktopOpenerTest, RevealAsksTheFileManagerOnTheBusToSelectTheEntry) {
    // The blank in the name makes the file URI differ from the path: it must reach the bus as %20.
    const auto file = dir_.path() / "layout one.json";
    std::ofstream(file) << "{}";
    auto bus = orvane::tools::DesktopBusSim::start(0, {.portal = false, .file_manager = true});
    if (!bus) GTEST_SKIP() << "no private session bus: " << bus.error();
    env_.set("DBUS_SESSION_BUS_ADDRESS", (*bus)->bus_address());

    ASSERT_TRUE(platform::os::reveal_in_file_manager(file));
    ASSERT_TRUE(platform::os::reveal_in_file_manager(dir_.path()));
    EXPECT_EQ((*bus)->shown_items(), (std::vector<std::string>{"file://" + dir_.path().string() + "/layout%20one.json",
                                                               "file://" + dir_.path().string()}));
    EXPECT_FALSE(fs::exists(dir_.path() / "args")) << "the folder was opened as well";
}

TEST_F(DesktopOpenerTest, RevealOpensTheFolderWhenNoFileManagerIsOnTheBus) {
    const auto file = dir_.path() / "layout.json";
    std::ofstream(file) << "{}";
    // Here the bus answers but has no file manager on it, so reaching a bus is not enough to skip
    // xdg-open.
    auto bus = orvane::tools::DesktopBusSim::start(0, {.portal = true, .file_manager = false});
    if (!bus) GTEST_SKIP() << "no private session bus: " << bus.error();
    env_.set("DBUS_SESSION_BUS_ADDRESS", (*bus)->bus_address());

    ASSERT_TRUE(platform::os::reveal_in_file_manager(file));
    EXPECT_EQ(opened(), dir_.path().string() + "|");
}

TEST(Process, TerminationSignalIsWaitedFor) {
    // Blocked first, the signal stays pending for this thread until the wait takes it.
    platform::os::block_termination_signals();
    // Aimed at this thread, so no other thread can take it. Without the block above, the default
    // action of SIGTERM would end the whole test program.
    pthread_kill(pthread_self(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread): blocked, it only waits
    EXPECT_EQ(platform::os::wait_for_termination_signal(), SIGTERM);
}

TEST(Executable, KnowsItsOwnPath) {
    auto path = platform::os::current_executable_path();
    ASSERT_TRUE(path);
    // The name is that of the test program as built, so renaming the build target means changing
    // it here.
    EXPECT_EQ(path->filename(), "platform_os_tests");
}

TEST(Executable, APathReplacedWhileTheProgramRunsIsStillItsPath) {
    // What an installed update does to the running program: another file renamed over it.
    TempFolder dir{"orvane-os"};
    const fs::path program = dir.path() / "program";
    fs::copy_file("/bin/sleep", program);
    const std::string args[] = {"30"};
    auto child = platform::os::start_process(program.string(), args);
    ASSERT_TRUE(child) << child.error();
    // The new file is copied beside the program and then renamed over it, because Linux refuses to
    // write to a file that is being executed. The rename changes the folder entry while the child
    // keeps running the old file.
    fs::copy_file("/bin/sleep", dir.path() / "new");
    fs::rename(dir.path() / "new", program);
    // Linux marks the link to a replaced program with " (deleted)"; the expected value is the
    // plain path without it. The empty fallback turns a failed lookup into a mismatch instead of
    // an exception.
    EXPECT_EQ(platform::os::executable_path_of(child->pid()).value_or(fs::path()).string(), program.string());
    ::kill(child->pid(), SIGKILL);
    EXPECT_EQ(child->wait(), 128 + SIGKILL);
}

}  // namespace
