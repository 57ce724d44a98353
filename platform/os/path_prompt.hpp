// Asking the person for files or folders through the desktop: the file chooser of the desktop
// portal on the session bus, else a `zenity` or `kdialog` child (started with an argument list,
// never a shell), else an error that says neither is there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace platform::os {

struct PathPromptOptions {
    bool files = true;
    bool directories = false;
    bool multiple = false;
    std::optional<std::string> prompt;  // the chooser's title
};

// The chosen paths, none when the person cancelled, or why no answer could be had.
using PathPromptAnswer = tl::expected<std::optional<std::vector<std::filesystem::path>>, std::string>;

// Blocks until the person answers (minutes, maybe): run it off the UI thread. None when the
// prompt went away unanswered (the portal left the bus, or the chooser program was killed).
std::optional<PathPromptAnswer> prompt_for_paths(const PathPromptOptions& options);

// The two ways, for tests. The portal: none when it went away unanswered, and the error "no
// file chooser on the session bus" when there is no bus or no portal serves the request.
std::optional<PathPromptAnswer> prompt_through_portal(const PathPromptOptions& options);
// The chooser programs, `zenity` first, found in PATH: none when one was killed before answering,
// and the error "no file chooser program (zenity or kdialog) was found" when neither is there.
std::optional<PathPromptAnswer> prompt_through_chooser_program(const PathPromptOptions& options);

}  // namespace platform::os
