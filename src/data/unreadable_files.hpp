// Stored files that do not read. Every store that finds one of its files unreadable (a parse
// error, the reader's depth limit, wrong types, a truncated or empty file) hands it to
// `set_aside_unreadable` before anything may replace it: the file is renamed beside itself
// ("<name>.corrupt-<unix time>", never over an earlier copy), one log line names the copy, and
// the file joins the list that the main window turns into one notification per file.
//
//   if (!record) {
//       (void)set_aside_unreadable(path, record.error().to_string(), kLogTarget);
//       return {};  // as on a first start
//   }
//
// The list is process-wide and outlives every window: files read before the main window exists
// wait in it until the window takes them. Any thread may set a file aside; the wake-up runs on
// the thread that set it aside (or at once, on the caller's, when files already wait).
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

struct UnreadableFile {
    std::filesystem::path path;                 // where the file was
    std::optional<std::filesystem::path> kept;  // its new name; none when it could not be moved
    std::string not_moved;                      // then the system's text of why
    bool operator==(const UnreadableFile&) const = default;
};

// Who tells the trader of a file that could not be moved: the list, or the caller, which then
// refuses to write over the file and says so in its own notice (when `tell_unkept_once` lets it).
enum class UnkeptFile : std::uint8_t { listed, told_by_caller };

// Moves `path` aside, logs "<path> could not be read (<reason>) and was kept as <copy>" at WARN
// level under `log_target` (ERROR, with the system's text, when it cannot be moved: once per file
// and cause, as the trader is told, and at DEBUG level each time after, until the file is moved
// aside or written anew) and adds the file to the list (one that cannot be moved only when
// `unkept` says so, and only when `tell_unkept_once` lets it). A file already gone (another
// reader moved it first) is neither logged as a failure nor listed. Returns the copy's path, or
// the system's text.
tl::expected<std::filesystem::path, std::string> set_aside_unreadable(const std::filesystem::path& path, std::string_view reason,
                                                                      std::string_view log_target,
                                                                      UnkeptFile unkept = UnkeptFile::listed);

// The rule for every store that writes a file it also reads: a file there that does not read and
// could not be kept aside is never replaced. Before replacing its file a store asks here; while the
// file stays, the store writes nothing and fails with the file (`not_moved` says why), and the
// trader is told once per file and cause (by the list, or by a caller told so by `unkept`). After
// writing, the store calls `forget_unkept_file`.
//
//   if (auto kept = may_replace(path, problem, kLogTarget); !kept) return tl::unexpected(not_kept_aside_text(kept.error()));
//   ... write ...
//   forget_unkept_file(path);
//
// For a store that replaces its file without reading it back: the file stays when a reading found
// it unreadable and could not keep it aside, it still does not read (`problem`, the store's reading
// of its text, says why; none when it reads), and keeping it aside fails again now. A file mended
// by hand meanwhile, or gone, is written over as any other: nothing is kept and nobody is told.
using ReadProblem = std::function<std::optional<std::string>(std::string_view text)>;
tl::expected<void, UnreadableFile> may_replace(const std::filesystem::path& path, const ReadProblem& problem,
                                               std::string_view log_target, UnkeptFile unkept = UnkeptFile::listed);
// For a store that read its file back before this save and found it unreadable (`reason`): keeps
// it aside first; the file stays when that fails. A file gone meanwhile leaves nothing to keep.
tl::expected<void, UnreadableFile> keep_aside_before_replacing(const std::filesystem::path& path, std::string_view reason,
                                                               std::string_view log_target,
                                                               UnkeptFile unkept = UnkeptFile::listed);
// The failure of such a save: "keep aside {path}: {why}".
std::string not_kept_aside_text(const UnreadableFile& file);

// Whether the trader is yet to be told that `file` could not be moved: true the first time for
// each file and cause (its `not_moved`), until the file is moved aside or written anew
// (`forget_unkept_file`). Every reading and every save finds such a file so again; the list and a
// caller that tells the file in its own words both ask here, so the trader hears of it once.
bool tell_unkept_once(const UnreadableFile& file);
// `path` was moved aside or written anew: nothing holds it any more, and a later failure to move it
// is told again.
void forget_unkept_file(const std::filesystem::path& path);

// What the trader is told: "<path> could not be read and was kept as <copy's file name>", or,
// when it could not be moved, "<path> could not be read and could not be kept aside (<why>)". A path
// under `folder` (the configuration folder) is written relative to it ("dashboards/Main.json"),
// short enough to read in a notification; any other path is written whole.
std::string unreadable_file_message(const UnreadableFile& file, const std::optional<std::filesystem::path>& folder = {});

// The files set aside since the last call, oldest first; the list is empty afterwards.
std::vector<UnreadableFile> take_unreadable_files();

// Calls `wake` once, as soon as the list holds a file: at once when it already does, else from
// the thread that adds the next one. Several callers may wait at the same time.
void when_unreadable_file(std::function<void()> wake);

}  // namespace orvane::data
