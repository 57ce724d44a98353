// The view of a workspace file tab: the file's text in the library's text input (in code-editor
// mode, with its search, when the extension names a language), a picture for an image, or a
// notice for a binary file, a file over the editing limit or a failed read. A header shows the
// name and path, "● modified", a save button and a close button; a failed save keeps the text
// and `dirty` and shows its banner. Reading and writing go through the layout workspace,
// synchronously on the UI thread (files are small, at most 16 MiB are read as text).
//
// UI thread only; lives as an entity. Emits `FileEditorEvent` (close the tab) and
// `FileEditorSaved` (the text is on disk).
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ui {

inline constexpr std::uint64_t kFileEditLimit = 16'777'216;

// The trader asked to close the editor's tab.
struct FileEditorEvent {};

// A save wrote the editor's text to the workspace-relative `path`.
struct FileEditorSaved {
    std::string path;
};

struct FileEditor : platform::ui::EventEmitter<FileEditorEvent>, platform::ui::EventEmitter<FileEditorSaved> {
    using Cx = platform::ui::Context<FileEditor>;

    // Opens the workspace-relative `path` and loads it.
    FileEditor(std::string path, Cx& cx);

    std::optional<std::uint64_t> binary_size;
    std::string path;
    std::filesystem::path resolved_path;
    std::string file_name;
    std::optional<std::string> content;
    std::optional<std::string> load_error;
    std::optional<std::string> save_error;
    platform::ui::FocusHandle focus_handle;
    std::optional<platform::ui::Entity<quenril::input::InputState>> input;
    bool is_image = false;
    bool dirty = false;

    // Exactly one of `content`, `load_error` and `binary_size` is set afterwards.
    void load();
    void save(Cx& cx);
    // Drops the input and its edits and reads the file again.
    void reload(Cx& cx);
    // The file was renamed or moved to the workspace-relative `moved`: unsaved edits stay, as
    // they are shown, for the next save to write there; an editor without any reads the file again.
    void follow_path(std::string moved, Cx& cx);

    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

private:
    void resolve();
    void on_input_event(const quenril::input::InputEvent& event, Cx& cx);
    platform::ui::AnyElement header(Cx& cx);
    platform::ui::AnyElement body(Cx& cx);

    std::optional<platform::ui::Subscription> input_subscription_;
};

bool is_image_path(std::string_view path);
// The code-editor language of a file by its extension ("markdown" for ".MD"); none for others.
std::optional<std::string_view> file_language(std::string_view path);
// "512 B", "1.5 KB", "16.0 MB".
std::string format_file_size(std::uint64_t bytes);
// A notice centred in the remaining space.
platform::ui::AnyElement centered_message(std::string text, platform::ui::Hsla color);

}  // namespace orvane::ui
