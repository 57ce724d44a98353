/*
 * Exercises the update path from download through installation to restart, and compares most
 * refusals by their exact text. Offers go into download_update or UpdateManager, which fetch from
 * a simulated server and leave a program and its checksum sidecar in updates_dir(). The install
 * tests start from such a pair, written by hand, and look at the executable, the backup and the
 * record of what was installed. Where a channel switch must hit a running check or download, a
 * second thread runs the call and the test waits for its request to reach the server. The restart
 * tests need no server: they start small shell scripts in place of the program.
 */
#include "tests/support/update_fixture.hpp"

#include "platform/log/capture.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/update_downloader.hpp"
#include "src/data/update_manager.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <thread>

namespace {

using namespace orvane::data;
using update_test::read_file;
using update_test::UpdateFixture;
using update_test::write_file;
namespace fs = std::filesystem;

using UpdateDownload = UpdateFixture;

// Fills just the Linux address and checksum, so the code under test has to pick the Linux entries
// to find them. The values go in unchecked, which lets the refusal cases below pass a bad version,
// address or checksum.
VersionInfo offer(const std::string& version, const std::string& url, const std::string& checksum) {
    VersionInfo info{.version = version};
    info.downloads.linux_ = url;
    info.checksums.linux_ = checksum;
    return info;
}

// Sorted because directory_iterator gives entries in no fixed order and the tests compare whole
// lists. The error_code overload gives an empty list for a folder that is missing or cannot be
// read, instead of throwing.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(UpdateDownload, StagesAVerifiedExecutableWithItsSidecar) {
    const std::string artifact(200'000, 'x');
    sim_.set_file("/files/new", artifact);
    std::string upper = orvane::tools::sha256_hex(artifact);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    // The offer thus carries the checksum in upper case, while the sidecar is expected below in
    // the form sha256_hex gives: the comparison must ignore case, and the offered spelling is not
    // what gets stored.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto progress = std::make_shared<SharedProgress>();

    auto staged = download_update(offer("v0.3.0", sim_.base_url() + "/files/new", upper), progress);
    ASSERT_TRUE(staged) << staged.error().to_string();
    // The offered version goes behind "orvane-v" as it stands: "v0.3.0" gives "orvane-vv0.3.0",
    // while "0.3.0" gives "orvane-v0.3.0" in the tests further down.
    EXPECT_EQ(staged->filename(), "orvane-vv0.3.0");
    EXPECT_EQ(read_file(*staged), artifact);
    EXPECT_EQ(read_file(checksum_sidecar_path(*staged)), orvane::tools::sha256_hex(artifact));
    // An HTTP body carries no file mode, so the owner's execute bit must have been set by the
    // download step.
    struct stat info {};
    ASSERT_EQ(::stat(staged->c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    // One snapshot for the four checks, taken after download_update has returned.
    const auto done = progress->read();
    EXPECT_TRUE(done.complete);
    EXPECT_EQ(done.fraction, 1.0);
    EXPECT_EQ(done.total_bytes, artifact.size());
    EXPECT_EQ(done.downloaded_bytes, artifact.size());
    EXPECT_EQ(sim_.requests("/files/new").front().header("User-Agent"), "Orvane/0.2.0");
    // The exact list also shows that no partial file is left beside the staged pair.
    EXPECT_EQ(folder_names(updates_dir()), (std::vector<std::string>{"orvane-vv0.3.0", "orvane-vv0.3.0.sha256"}));
}

TEST_F(UpdateDownload, RefusedArtifactsLeaveNothingBehind) {
    const std::string artifact = "new program";
    const std::string good = orvane::tools::sha256_hex(artifact);
    sim_.set_file("/files/new", artifact);
    sim_.set_file("/files/empty", "");
    // The body breaks off after 4 of the 11 bytes of "new program".
    sim_.set_response("/files/cut", {.body = artifact, .truncate_body_at = 4});
    const std::string base = sim_.base_url();
    struct Case {
        VersionInfo info;
        std::string error;
    };
    // 64 hex digits have the form of a SHA-256 checksum, so this one is refused only after the
    // artifact has been hashed. good.substr(1) in the table has 63 digits and is already refused
    // as metadata.
    const std::string wrong(64, '0');
    // Built by hand because offer() sets the address and the checksum together, and here the
    // address must be valid while the checksum is absent.
    VersionInfo no_checksum{.version = "0.3.0"};
    no_checksum.downloads.linux_ = base + "/files/new";
    // The expected text tells which check has to refuse the offer. Two rows also fix an order: an
    // empty artifact is reported as empty and not as a checksum mismatch, and an offer with
    // neither address nor checksum is reported for its address.
    const Case cases[] = {
        {offer("0.3.0", base + "/files/new", wrong), "Checksum verification failed: expected " + wrong + ", got " + good},
        {offer("0.3.0", base + "/files/empty", good), "Update download failed: Truncated or empty artifact"},
        {offer("0.3.0", base + "/files/missing", good), "Update download failed: HTTP 404"},
        {offer("0.3.0", "http://127.0.0.1:1/x", good), "Update download failed: Download URL must use HTTPS"},
        {offer("0.3.0", base + "/files/new", good.substr(1)), "Update download failed: Invalid SHA256 checksum metadata"},
        {offer("0.3.x", base + "/files/new", good), "Update download failed: Invalid version"},
        {VersionInfo{.version = "0.3.0"}, "Update download failed: No download URL for current platform"},
        {no_checksum, "Update download failed: Missing required SHA256 checksum"},
    };
    for (const auto& c : cases) {
        auto staged = download_update(c.info, std::make_shared<SharedProgress>());
        ASSERT_FALSE(staged) << c.error;
        EXPECT_EQ(staged.error().to_string(), c.error);
        // The cases share one folder, so this is checked after each of them; a file left by one
        // would otherwise be blamed on a later one.
        EXPECT_TRUE(folder_names(updates_dir()).empty()) << c.error;
    }
    auto cut = download_update(offer("0.3.0", base + "/files/cut", good), std::make_shared<SharedProgress>());
    ASSERT_FALSE(cut);
    // Only the kind is compared, so the wording for a broken transfer may change without breaking
    // this test.
    EXPECT_EQ(cut.error().kind, AppError::Kind::UpdateDownload);
    EXPECT_TRUE(folder_names(updates_dir()).empty());
}

TEST_F(UpdateDownload, CleanupKeepsTheNewestUpdateFiles) {
    const auto folder = updates_dir();
    const auto now = fs::file_time_type::clock::now();
    const char* names[] = {"orvane-v0.2.1", "orvane-v0.2.1.sha256", "orvane-v0.3.0.1234.part",
                           "orvane-v0.3.0", "orvane-v0.3.0.sha256", "notes.txt"};
    // The names get ages from 10 minutes for the first down to 5 for the last, so their order in
    // the table is their order in time. Setting the times explicitly matters because files written
    // in one quick loop could otherwise share a time stamp.
    int age = 10;
    for (const char* name : names) {
        write_file(folder / name, "x");
        fs::last_write_time(folder / name, now - std::chrono::minutes(age--));
    }
    // The 2 counts files, not versions: orvane-v0.3.0 (7 minutes old) and its sidecar (6 minutes)
    // use it up. The partial download (8 minutes) and both 0.2.1 files are older and go. notes.txt
    // is the newest of all, at 5 minutes, but is neither counted nor removed.
    cleanup_old_updates(2);
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"notes.txt", "orvane-v0.3.0", "orvane-v0.3.0.sha256"}));
}

using UpdateManagerTest = UpdateFixture;

TEST_F(UpdateManagerTest, CheckThenDownloadMovesTheStatus) {
    UpdateManager manager;
    serve_manifest("alpha", manifest("0.3.0", "fresh build"));
    auto offered = manager.check_for_updates(false);
    ASSERT_TRUE(offered);
    ASSERT_TRUE(manager.status().is<UpdateStatus::Available>());
    EXPECT_EQ(manager.status().get<UpdateStatus::Available>()->info, *offered);
    // The successful check has recorded its time, so another one is not due yet.
    EXPECT_FALSE(should_check());

    auto staged = manager.download(*offered);
    ASSERT_TRUE(staged);
    // Copied into a local because ready points into it and is used over the next lines.
    const auto status = manager.status();
    const auto* ready = status.get<UpdateStatus::ReadyToInstall>();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->version, "0.3.0");
    EXPECT_EQ(ready->path, staged->string());

    // Within the hour no request is sent and the status stays.
    const auto sent = sim_.requests("/alpha/version.json").size();
    // Compares the request count before and after, since a false result alone would not tell a
    // skipped check from one that was sent and failed.
    EXPECT_FALSE(manager.check_if_due());
    EXPECT_EQ(sim_.requests("/alpha/version.json").size(), sent);
    EXPECT_TRUE(manager.status().is<UpdateStatus::ReadyToInstall>());
}

TEST_F(UpdateManagerTest, FailedCheckKeepsTheThrottleOpen) {
    UpdateManager manager;
    sim_.set_response("/alpha/version.json", {.status = 500, .body = "down"});
    EXPECT_FALSE(manager.check_if_due());
    // check_if_due() also returns false when it skips the check, so the Error status is what shows
    // that the request went out and was answered with 500.
    EXPECT_EQ(manager.status(), (UpdateStatus{UpdateStatus::Error{"Update check failed: HTTP 500 Internal Server Error"}}));
    // A recorded time would hold back the next due check, so a failure must not leave one.
    EXPECT_FALSE(fs::exists(last_check_path()));
}

TEST_F(UpdateManagerTest, ChannelSwitchDropsTheRunningCheck) {
    UpdateManager manager;
    // The answer waits long enough that the switch below comes first on a busy machine too.
    sim_.set_response("/alpha/version.json", {.body = manifest("0.3.0", "x"), .delay = std::chrono::seconds(2)});
    // Starts with a value, so that finding it empty after the join proves the thread stored an
    // empty result.
    std::optional<VersionInfo> result{VersionInfo{}};
    std::thread check([&] { result = manager.check_for_updates(false); });
    // Waits for the request to arrive at the server, not merely for the thread to start. The
    // switch then falls between the request and its delayed answer, which is the case under test.
    ASSERT_TRUE(orvane::tools::InfoSim::wait_until([&] { return !sim_.requests("/alpha/version.json").empty(); }));
    EXPECT_TRUE(manager.switch_channel(UpdateChannel::Beta));
    EXPECT_TRUE(manager.status().is<UpdateStatus::Idle>());
    check.join();
    // result is written by the other thread, so it may be read only after the join. The late
    // answer must have no effect at all: no offer returned, no change from Idle and no check time
    // on disk.
    EXPECT_FALSE(result);
    EXPECT_TRUE(manager.status().is<UpdateStatus::Idle>());
    EXPECT_FALSE(fs::exists(last_check_path()));

    // The channel in force again: nothing changes, but a reset still clears the check state.
    const auto generation = manager.generation();
    // Puts a check time on disk, as the dropped check left none; without it, the file's absence
    // after the reset would prove nothing.
    record_check_time();
    EXPECT_FALSE(manager.switch_channel(UpdateChannel::Beta));
    EXPECT_EQ(manager.generation(), generation);
    manager.reset_check_state();
    // A reset raises the generation by exactly one even though the channel stays the same, whereas
    // the repeated switch above left it alone.
    EXPECT_EQ(manager.generation(), generation + 1);
    EXPECT_FALSE(fs::exists(last_check_path()));
}

TEST_F(UpdateManagerTest, ChannelSwitchDuringDownloadKeepsTheStagedFile) {
    UpdateManager manager;
    const std::string artifact = "slow build";
    sim_.set_response("/files/slow",
                      {.body = artifact, .content_type = "application/octet-stream", .delay = std::chrono::seconds(2)});
    const auto info = offer("0.3.0", sim_.base_url() + "/files/slow", orvane::tools::sha256_hex(artifact));
    // Holds a value at first, so the error seen after the join can only have come from the
    // download.
    tl::expected<fs::path, AppError> result = fs::path();
    std::thread download([&] { result = manager.download(info); });
    ASSERT_TRUE(orvane::tools::InfoSim::wait_until([&] { return !sim_.requests("/files/slow").empty(); }));
    EXPECT_TRUE(manager.status().is<UpdateStatus::Downloading>());
    manager.switch_channel(UpdateChannel::Stable);
    download.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Update channel changed during download");
    EXPECT_TRUE(manager.status().is<UpdateStatus::Idle>());
    // The transfer ran to its end although the manager reports an error and goes back to Idle. The
    // staged file is kept under its final name.
    EXPECT_TRUE(fs::exists(updates_dir() / "orvane-v0.3.0"));
}

// An "installed program" in a temporary folder, and a staged update beside it.
class Install : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        executable_ = root_ / "bin" / "orvane";
        write_file(executable_, "old program");
        staged_ = updates_dir() / "orvane-v0.3.0";
        write_file(staged_, "new program");
        // The line end is deliberate: download_update writes the bare digest, and the install must
        // accept a sidecar with trailing white space as well.
        write_file(checksum_sidecar_path(staged_), orvane::tools::sha256_hex("new program") + "\n");
    }
    // The backup is filed under the version being replaced, 0.2.0, not under the 0.3.0 being
    // installed. This builds the path and does not say whether a file is there.
    fs::path backup() const { return backup_dir() / "v0.2.0" / "orvane"; }

    fs::path executable_;
    fs::path staged_;
};

TEST_F(Install, ReplacesTheExecutableAndKeepsTheOldOne) {
    ASSERT_TRUE(install_update_at(staged_, executable_));
    EXPECT_EQ(read_file(executable_), "new program");
    EXPECT_EQ(read_file(backup()), "old program");
    // The staged file is copied, not moved, which is why the second install below can use it
    // again.
    EXPECT_TRUE(fs::exists(staged_));
    EXPECT_EQ(installed_executable(), (InstalledExecutable{executable_, orvane::tools::sha256_hex("new program")}))
        << "the record keeps what the file was verified against, without the sidecar's line end";
    struct stat info {};
    ASSERT_EQ(::stat(executable_.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);

    // A second install of the same version overwrites the same backup.
    write_file(executable_, "patched program");
    ASSERT_TRUE(install_update_at(staged_, executable_));
    // The executable was given a new text in between, so a backup kept from the first install
    // would still read "old program".
    EXPECT_EQ(read_file(backup()), "patched program");
}

TEST_F(Install, UnverifiedStagedFileTouchesNothing) {
    // The sidecar from SetUp() still holds the digest of "new program", so the two no longer
    // agree.
    write_file(staged_, "tampered program");
    auto changed = install_update_at(staged_, executable_);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().kind, AppError::Kind::ChecksumMismatch);

    // With no sidecar there is nothing to compare with, and that must count as a refusal. It is
    // reported as a download error, not as a checksum mismatch.
    fs::remove(checksum_sidecar_path(staged_));
    auto unsigned_file = install_update_at(staged_, executable_);
    ASSERT_FALSE(unsigned_file);
    EXPECT_TRUE(unsigned_file.error().to_string().starts_with("Update download failed: Missing verified checksum: "));

    // On Linux a folder can be opened for reading and fails only when it is read. Code that looked
    // at the open alone would take this for an empty checksum.
    fs::create_directories(checksum_sidecar_path(staged_));
    auto folder_sidecar = install_update_at(staged_, executable_);
    ASSERT_FALSE(folder_sidecar);
    EXPECT_EQ(folder_sidecar.error().to_string(), "Update download failed: Missing verified checksum: Is a directory");

    // Checked once after all three refusals. The missing version folder shows that verification
    // comes before the backup is begun, not just before the replacement.
    EXPECT_EQ(read_file(executable_), "old program");
    EXPECT_FALSE(fs::exists(backup_dir() / "v0.2.0"));
}

TEST_F(Install, FailedReplacementRestoresTheBackup) {
    // A folder (not empty) where the replacement writes its copy beside the executable makes the
    // copy fail, for root too.
    const auto copy_beside =
        executable_.parent_path() / ("." + executable_.filename().string() + ".new-" + std::to_string(::getpid()));
    // The name above must equal the one the installer forms from the file name and the process id,
    // such as ".orvane.new-4711" for process 4711. The install runs in this process, so getpid()
    // gives the same number. Should the installer's naming change, this folder would block nothing
    // and the install would succeed.
    fs::create_directories(copy_beside / "in-the-way");
    auto result = install_update_at(staged_, executable_);
    fs::remove_all(copy_beside);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Executable replacement failed; backup restored: "));
    EXPECT_EQ(read_file(executable_), "old program");
}

// The program file was deleted while the program runs: there is nothing to back up, so the
// verified download goes in its place without a backup; a replacement that fails then says so
// without claiming a restored backup, and the staged file stays for the next try.
TEST_F(Install, ADeletedProgramFileIsInstalledWithoutABackup) {
    fs::remove(executable_);
    const auto copy_beside =
        executable_.parent_path() / ("." + executable_.filename().string() + ".new-" + std::to_string(::getpid()));
    fs::create_directories(copy_beside / "in-the-way");
    auto blocked = install_update_at(staged_, executable_);
    // The folder has to go before the second attempt, which must succeed with the same staged
    // file.
    fs::remove_all(copy_beside);
    ASSERT_FALSE(blocked);
    // rfind with position 0 tests the start of the text. The colon directly after "failed" sets
    // this message apart from the one that goes on with "backup restored".
    EXPECT_EQ(blocked.error().message.rfind("Executable replacement failed: ", 0), 0u) << blocked.error().message;
    EXPECT_FALSE(fs::exists(executable_));
    EXPECT_TRUE(fs::exists(staged_));

    // Created after the blocked attempt, so that the line looked for below belongs to the second
    // one.
    platform::log::Capture capture;
    ASSERT_TRUE(install_update_at(staged_, executable_));
    EXPECT_EQ(read_file(executable_), "new program");
    EXPECT_FALSE(fs::exists(backup())) << "no backup of a file that is not there";
    EXPECT_TRUE(capture.contains("update_manager: no program file at " + executable_.string() +
                                 " to back up, installing without a backup"));
    // The installed program is recorded here too, although there was no old file to replace.
    EXPECT_EQ(installed_executable_path(), executable_);
}

TEST_F(Install, CrashMarkerIsReportedOnce) {
    platform::log::Capture capture;
    EXPECT_FALSE(UpdateManager::check_crash_marker());
    EXPECT_FALSE(capture.contains("crash marker"));
    write_file(crash_marker_path(), "0.3.0");
    EXPECT_EQ(UpdateManager::check_crash_marker(), "0.3.0");
    EXPECT_TRUE(capture.contains("update_manager: crash marker detected, previous update may have failed"));
    // Reading the marker also removes it, which is what makes the next call find nothing.
    EXPECT_FALSE(fs::exists(crash_marker_path()));
    EXPECT_FALSE(UpdateManager::check_crash_marker());

    // A folder in the marker's place has no text to read, and must count as no marker.
    fs::create_directories(crash_marker_path());
    EXPECT_FALSE(UpdateManager::check_crash_marker());
}

// Restart Now's check of the program it is about to start, before anything closes for it.
TEST(RestartCheck, OnlyAProgramThatStartsPassesAndOneThatFailsItsVerificationNeverRuns) {
    orvane::testing::TempFolder temp{"orvane-restart-check"};
    const fs::path dir = temp.path();
    // The scripts create this file when they run, so its presence tells whether the check really
    // started the program.
    const fs::path ran = dir / "ran";
    // A stand-in program that writes down its arguments when it runs, then does `rest`.
    auto program = [&](const std::string& name, const std::string& rest, fs::perms perms = fs::perms::owner_all) {
        const fs::path path = dir / name;
        // "$@" writes the arguments separated by spaces and echo adds a line end. The single
        // quotes keep the shell from splitting the path of the output file.
        write_file(path, "#!/bin/sh\necho \"$@\" > '" + ran.string() + "'\n" + rest + "\n");
        fs::permissions(path, perms);
        return path;
    };
    const fs::path good = program("good", "exit 0");
    const fs::path not_a_program = dir / "not-a-program";
    // The literal is in two parts because E is a hex digit: written as one, "\x7fELF" would read
    // the E into the escape. The file is executable and its checksum matches in the table, so it
    // gets past those checks and is refused only when the system tries to start it.
    write_file(not_a_program, "\x7f" "ELF but nothing more");
    fs::permissions(not_a_program, fs::perms::owner_all);
    auto sha_of = [](const fs::path& path) { return orvane::tools::sha256_hex(read_file(path)); };

    struct Case {
        const char* name;
        fs::path program;
        // Without a value there is nothing to compare; otherwise it is the SHA-256 the file must
        // have.
        std::optional<std::string> verified;
        std::string error;  // empty: it passes
        // Kept apart from error, because a program that exits with 3 has run and still fails,
        // while one with the wrong checksum must fail without having run.
        bool runs;
    };
    // The scripts named inside the table are written while it is built, so they exist before the
    // loop starts. "kill -SEGV $$" makes the shell end itself with SIGSEGV, signal 11 on Linux.
    // "exec sleep 30" replaces the shell, so the process that was started is the one that does not
    // answer.
    const Case cases[] = {
        {"the verified program starts", good, sha_of(good), "", true},
        {"the running program, nothing to verify", good, std::nullopt, "", true},
        {"missing", dir / "gone", std::nullopt, "Cannot restart: executable not found at " + (dir / "gone").string(), false},
        {"a folder", dir, std::nullopt, "Cannot restart: executable not found at " + dir.string(), false},
        {"not executable", program("plain", "exit 0", fs::perms::owner_read | fs::perms::owner_write), std::nullopt,
         "Cannot restart: no permission to run the executable at " + (dir / "plain").string(), false},
        {"changed since it was verified", good, orvane::tools::sha256_hex("the verified program"),
         "Cannot restart: executable does not match the verified update at " + good.string(), false},
        {"fails at start", program("fails", "exit 3"), std::nullopt,
         "Cannot restart: executable does not start (exit status 3) at " + (dir / "fails").string(), true},
        {"crashes at start", program("crashes", "kill -SEGV $$"), std::nullopt,
         "Cannot restart: executable does not start (ended by signal 11) at " + (dir / "crashes").string(), true},
        {"not a program", not_a_program, sha_of(not_a_program),
         "Cannot restart: could not start " + not_a_program.string() + ": Exec format error", false},
        {"never answers", program("hangs", "exec sleep 30"), std::nullopt,
         "Cannot restart: executable does not start (no answer within 0.3 s) at " + (dir / "hangs").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share this file; one left by an earlier row would make a program that must not
        // run look as if it had.
        fs::remove(ran);
        // These 300 ms are the "0.3 s" in the expected text of the row that never answers, so the
        // two have to change together.
        auto checked = check_restart_target(c.program, c.verified, std::chrono::milliseconds(300));
        EXPECT_EQ(checked ? std::string() : checked.error().message, c.error);
        EXPECT_EQ(fs::exists(ran), c.runs);
        // Started, it is only asked for its update address, which opens no window.
        if (c.runs) {
            EXPECT_EQ(read_file(ran), "--print-update-url\n");
        }
    }
}

TEST(Restart, CommandIsTheTargetWithTheSameArguments) {
    // The first argument is the old program's own path and gives way to the target. The rest stay
    // separate list entries, so "a b; rm -rf /" remains one argument with its spaces and
    // semicolon.
    const auto command = restart_command("/opt/orvane/orvane", {"/old/orvane", "--profile", "a b; rm -rf /"});
    EXPECT_EQ(command.program, "/opt/orvane/orvane");
    EXPECT_EQ(command.args, (std::vector<std::string>{"--profile", "a b; rm -rf /"}));
    // An empty list has no program path to drop and must not be read past its end.
    EXPECT_TRUE(restart_command("/x", {}).args.empty());
}

}  // namespace

namespace {

using namespace orvane::data;

using UpdateJobs = update_test::UpdateFixture;

// Waits for a job from this (non-runtime) thread; a job that could not run gives none.
template <typename T>
std::optional<T> finish(platform::runtime::JoinHandle<T> job) {
    auto joined = platform::runtime::http_runtime().block_on(job.join());
    // There are two layers around the job's own value, and an empty one at either level ends as
    // nullopt. The value may itself be empty, so callers test twice: offered says that the job
    // finished, *offered that it found a version.
    if (!joined || !*joined) return std::nullopt;
    return std::move(**joined);
}

TEST_F(UpdateJobs, RetryIsForcedWhenTheChannelIsNotTheAddresses) {
    // The address points at the alpha channel; the trader chose stable: a Retry check is forced,
    // so the older stable release is offered.
    auto manager = std::make_shared<UpdateManager>();
    ASSERT_TRUE(manager->switch_channel(UpdateChannel::Stable));
    // Served under alpha although the channel is now stable, because the switch does not change
    // the address that is asked. 0.1.0 is older than the running 0.2.0, so it is offered only if
    // the check is forced.
    serve_manifest("alpha", manifest("0.1.0", "older build"));
    auto offered = finish(check_job(manager));
    ASSERT_TRUE(offered && *offered);
    EXPECT_EQ((*offered)->version, "0.1.0");

    // A due check right after is throttled and sends nothing.
    const auto sent = sim_.requests("/alpha/version.json").size();
    auto skipped = finish(due_check_job(manager));
    ASSERT_TRUE(skipped);
    // The job itself finished, as the assertion above shows; it is the check inside it that gave
    // nothing.
    EXPECT_FALSE(*skipped);
    EXPECT_EQ(sim_.requests("/alpha/version.json").size(), sent);
}

}  // namespace
