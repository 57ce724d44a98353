/*
 * Decides from a workspace file's extension, size and bytes how to show it, and writes edited text
 * back. The constructor runs resolve() and then load(), which leaves its outcome in `content`,
 * `load_error` or `binary_size`, and header() and body() choose what to draw from those fields.
 * The text input needs a window, so the first render() that finds `content` makes it; from then on
 * the input, not `content`, holds the text that save() writes. reload() drops the input and takes
 * the same path again.
 */
#include "src/components/ui/file_editor.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/image.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;
using quenril::input::InputEvent;
using quenril::input::InputState;

namespace {

// The extension of the file name, ASCII lower-cased; empty when there is none.
std::string lowered_extension(std::string_view path) {
    // Only the last suffix counts: "a.tar.gz" gives ".gz", and a dotfile such as ".bashrc" has no
    // extension at all.
    const std::string extension = std::filesystem::path(std::string(path)).extension().native();
    // A name ending in a bare dot yields "." and is treated as having no extension, and so are
    // bytes that are not UTF-8.
    if (extension.size() < 2 || !platform::rope::utf8::is_valid(extension)) return {};
    std::string lowered = extension.substr(1);
    for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return lowered;
}

// `extension` is written without its dot and in lower case, the form lowered_extension() returns;
// a row in any other form would never match.
struct LanguageRow {
    std::string_view extension;
    std::string_view language;
};
// Searched from the top, so the first row with a matching extension wins. Several extensions may
// share one language.
constexpr std::array kLanguages{
    LanguageRow{"c", "c"},
    LanguageRow{"h", "c"},
    LanguageRow{"cc", "cpp"},
    LanguageRow{"cpp", "cpp"},
    LanguageRow{"cxx", "cpp"},
    LanguageRow{"hpp", "cpp"},
    LanguageRow{"md", "markdown"},
    LanguageRow{"markdown", "markdown"},
    LanguageRow{"rs", "rust"},
    LanguageRow{"js", "javascript"},
    LanguageRow{"jsx", "javascript"},
    LanguageRow{"mjs", "javascript"},
    LanguageRow{"cjs", "javascript"},
    LanguageRow{"ts", "typescript"},
    LanguageRow{"tsx", "typescript"},
    LanguageRow{"py", "python"},
    LanguageRow{"rb", "ruby"},
    LanguageRow{"sh", "bash"},
    LanguageRow{"zsh", "bash"},
    LanguageRow{"bash", "bash"},
    LanguageRow{"go", "go"},
    LanguageRow{"yml", "yaml"},
    LanguageRow{"yaml", "yaml"},
    LanguageRow{"htm", "html"},
    LanguageRow{"html", "html"},
    LanguageRow{"css", "css"},
    LanguageRow{"sql", "sql"},
    LanguageRow{"zig", "zig"},
    LanguageRow{"xml", "xml"},
    LanguageRow{"json", "json"},
    LanguageRow{"orvane", "json"},
    LanguageRow{"toml", "toml"},
    LanguageRow{"java", "java"},
};

// An extension listed here wins over the text check in load(), so an "svg" is shown as a picture
// although its bytes are text.
constexpr std::array<std::string_view, 8> kImageExtensions{"png", "jpg", "jpeg", "gif", "bmp", "ico", "svg", "webp"};

}  // namespace

bool is_image_path(std::string_view path) {
    const std::string extension = lowered_extension(path);
    return !extension.empty() && std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end();
}

// The returned view points into the string literals of `kLanguages`, so it stays valid after
// `path` is gone. Without a match, as for "notes.txt", render() makes a plain multi-line input.
std::optional<std::string_view> file_language(std::string_view path) {
    const std::string extension = lowered_extension(path);
    for (const auto& row : kLanguages)
        if (row.extension == extension) return row.language;
    return std::nullopt;
}

// Whole bytes are printed below 1024; from there on the size is divided by 1024 until it is under
// 1024 or the unit is GB. For 16777216 the first division gives 16384 KB and the loop one more,
// 16.0 MB.
std::string format_file_size(std::uint64_t bytes) {
    static constexpr std::array<std::string_view, 4> kUnits{"B", "KB", "MB", "GB"};
    if (bytes < 1024) return fmt::format("{} B", bytes);
    double size = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 1;
    // The second test stops at the last unit, so 2048 GB stays "2048.0 GB" and `kUnits` is never
    // read past its end.
    while (size >= 1024.0 && unit + 1 < kUnits.size()) {
        size /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", size, kUnits[unit]);
}

pui::AnyElement centered_message(std::string text, pui::Hsla color) {
    return pui::into_any_element(pui::div().flex_1().size_full().flex().items_center().justify_center().p_x(px(24)).child(
        pui::div().text_center().text_sm().text_color(color).child(std::move(text))));
}

// ---- state --------------------------------------------------------------------------------------

namespace {

// A path that ends in a separator has no file name, so the whole path is shown instead. The name
// is sanitized because file names on disk need not be valid UTF-8.
std::string file_name_of(const std::string& path) {
    const std::filesystem::path as_path(path);
    return as_path.has_filename() ? platform::rope::utf8::sanitize(as_path.filename().native()) : path;
}

// When the workspace cannot resolve the path, it is used as given, so `resolved_path` is filled
// either way.
std::filesystem::path resolved_path_of(const std::string& path) {
    auto resolved = data::workspace_resolve_path(path);
    return resolved ? *resolved : std::filesystem::path(path);
}

}  // namespace

FileEditor::FileEditor(std::string opened, Cx&) : path(std::move(opened)) {
    file_name = file_name_of(path);
    // resolve() must come before load(), which reads `is_image` to choose its branch.
    resolve();
    load();
}

void FileEditor::resolve() {
    resolved_path = resolved_path_of(path);
    is_image = is_image_path(path);
}

// The three results are cleared first, so that nothing from an earlier load survives beside the
// new one. The branches then run in order: failed read, image, over the limit, valid text, other
// bytes.
void FileEditor::load() {
    content.reset();
    load_error.reset();
    binary_size.reset();
    auto bytes = data::workspace_read_file(path);
    if (!bytes) {
        load_error = bytes.error().to_string();
        return;
    }
    const std::uint64_t size = bytes->size();
    // Images are tested before the size limit, so a large picture is still shown. Its bytes are
    // not kept, since body() draws it from `resolved_path`.
    if (is_image) {
        binary_size = size;
    } else if (size > kFileEditLimit) {
        load_error = fmt::format("File is too large to edit here ({}).", format_file_size(size));
    } else if (platform::rope::utf8::is_valid(*bytes)) {
        content = std::move(*bytes);
    } else {
        binary_size = size;
    }
}

// Reached from the header's button and from the key handler in render().
void FileEditor::save(Cx& cx) {
    // There is no input for an image, a binary file or a failed load, nor before the first render,
    // and then nothing is written.
    if (!input) return;
    const std::string text = input->read(cx).value();
    // A missing workspace root and a failed write come out as the same kind of error, so one
    // branch below handles both.
    auto written = data::workspace_root().and_then(
        [&](const std::filesystem::path& root) { return data::write_file_under_root(root, path, text, false); });
    if (written) {
        dirty = false;
        save_error.reset();
        // Emitted after `dirty` and `save_error` are cleared, so the editor's own state is already
        // settled when the event goes out.
        cx.emit(FileEditorSaved{path});
    } else {
        save_error = written.error().to_string();
    }
    cx.notify();
}

// resolve() runs again because follow_path() may have changed the extension. Dropping the input
// makes the next render() build a new one from the fresh `content`, and dropping its subscription
// with it ends the link to the old input.
void FileEditor::reload(Cx& cx) {
    resolve();
    input.reset();
    input_subscription_.reset();
    dirty = false;
    save_error.reset();
    load();
    cx.notify();
}

void FileEditor::follow_path(std::string moved, Cx& cx) {
    path = std::move(moved);
    file_name = file_name_of(path);
    // With no edits to lose, the file is simply opened anew under its new name.
    if (!dirty) {
        reload(cx);
        return;
    }
    // The edits keep the look they have (a new extension's mode waits for a reload).
    resolved_path = resolved_path_of(path);
    // `is_image` is left alone on purpose of the edits: if "notes.md" with changes becomes
    // "notes.png", the text stays on screen and the next save writes it to the new path.
    cx.notify();
}

void FileEditor::on_input_event(const InputEvent& event, Cx& cx) {
    // Other kinds of input event leave the text as it is and must not mark the file as modified.
    if (event.kind != InputEvent::Kind::Change) return;
    dirty = true;
    // The banner of a failed save goes away with the next edit, while `dirty` stays set until a
    // save succeeds or the file is reloaded.
    save_error.reset();
    cx.notify();
}

// ---- render -------------------------------------------------------------------------------------

pui::AnyElement FileEditor::render(pui::Window& window, Cx& cx) {
    // Runs once per load: later renders find the input and reuse it, so edits survive a redraw.
    // The language is picked only here, which is why a new extension takes effect on reload.
    if (!input && content) {
        const auto language = file_language(path);
        input = cx.new_entity<InputState>([&](InputState::Cx& icx) {
            InputState made(window, icx);
            if (language) std::move(made).code_editor(std::string(*language));
            else std::move(made).multi_line(true);
            return std::move(made).default_value(*content);  // NOLINT(bugprone-use-after-move): the builder works in place
        });
        // Kept in a member so that the subscription lives as long as this input; reload() resets
        // both together.
        input_subscription_ = cx.subscribe<InputEvent>(
            *input, [](FileEditor& self, const auto&, const InputEvent& event, Cx& ecx) { self.on_input_event(event, ecx); });
    }
    const auto& c = quenril::Theme::global(cx).colors;
    auto root = pui::div()
                    .id("file-editor")
                    .size_full()
                    .min_h(px(0))
                    .flex()
                    .flex_col()
                    .bg(c.background)
                    .text_color(c.foreground)
                    .track_focus(focus_handle)
                    .on_key_down(cx.listener([](FileEditor& self, const pui::KeyDownEvent& event, pui::Window&, Cx& ecx) {
                        const auto& keystroke = event.keystroke;
                        if (keystroke.key != "s" || !keystroke.modifiers.control) return;
                        self.save(ecx);
                        // Stops the keystroke here, so that handlers further out do not act on it
                        // as well.
                        ecx.stop_propagation();
                    }))
                    .child(header(cx));
    if (save_error) {
        root.child(pui::div()
                       .id("file-editor-save-error")
                       .p_x(px(10))
                       .p_y(px(4))
                       .text_size(px(11))
                       .text_color(c.danger)
                       .bg(c.danger.opacity(0.08f))
                       .child(*save_error));
    }
    // body() comes after the input was made above; for a text file it would otherwise fall through
    // to the binary notice.
    root.child(body(cx));
    return pui::into_any_element(std::move(root));
}

pui::AnyElement FileEditor::header(Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto row = pui::div()
                   .id("file-editor-header")
                   .h(px(34))
                   .flex_none()
                   .flex()
                   .flex_row()
                   .items_center()
                   .p_x(px(10))
                   .gap(px(8))
                   .border_b()
                   .border_color(c.border)
                   .bg(c.title_bar)
                   .child(quenril::Icon::from_name(quenril::IconName::File).with_text_color(c.muted_foreground))
                   .child(pui::div().flex_none().text_size(px(12)).font_weight(500).child(file_name))
                   .child(pui::div()
                              .flex_1()
                              .min_w(px(0))
                              .truncate()
                              .text_size(px(10))
                              .text_color(c.muted_foreground.opacity(0.65f))
                              .child(path));
    // Follows `dirty`, so it appears with the first change and goes after a successful save.
    if (dirty)
        row.child(pui::div()
                      .id("file-editor-modified")
                      .flex_none()
                      .text_size(px(10))
                      .text_color(c.muted_foreground)
                      .child("● modified"));
    auto button = [](const char* id, quenril::Icon icon, const char* tip) {
        return quenril::Button(id)
            .icon(std::move(icon))
            .variant(quenril::ButtonVariant::Kind::Ghost)
            .size(quenril::ComponentSize::small())
            .tooltip(tip);
    };
    // Offered for loaded text only; images, binary files and failed loads have nothing to save.
    if (content) {
        row.child(
            button("file-editor-save", quenril::Icon::blank().with_path("icons/hard-drive.svg"), "Save (Ctrl/Cmd+S)")
                .on_click(cx.listener([](FileEditor& self, const pui::ClickEvent&, pui::Window&, Cx& ecx) { self.save(ecx); })));
    }
    // The click only emits the event; the editor does not change its own state or write anything.
    row.child(button("file-editor-close", quenril::Icon::from_name(quenril::IconName::Close), "Close file")
                  .on_click(cx.listener(
                      [](FileEditor&, const pui::ClickEvent&, pui::Window&, Cx& ecx) { ecx.emit(FileEditorEvent{}); })));
    return pui::into_any_element(std::move(row));
}

pui::AnyElement FileEditor::body(Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // Comes first because `is_image` rests on the extension alone: a picture that could not be
    // read must show its error, not an empty frame.
    if (load_error) return centered_message(*load_error, c.danger);
    if (is_image) {
        return pui::into_any_element(pui::div()
                                         .id("file-editor-image")
                                         .flex_1()
                                         .size_full()
                                         .flex()
                                         .items_center()
                                         .justify_center()
                                         .bg(c.background)
                                         .child(pui::img(pui::ImageSource::file(resolved_path))
                                                    .max_w(pui::full())
                                                    .max_h(pui::full())
                                                    .object_fit(pui::ObjectFit::Contain)));
    }
    if (input) {
        return pui::into_any_element(pui::div()
                                         .flex_1()
                                         .min_h(px(0))
                                         .flex()
                                         .flex_col()
                                         .overflow_hidden()
                                         .bg(c.background)
                                         .child(pui::div().flex_1().min_h(px(0)).flex().flex_col().child(
                                             quenril::input::Input(*input).appearance(false).bordered(false).size_full())));
    }
    // Only files whose bytes are not valid UTF-8 are left here, and load() has set `binary_size`
    // for them.
    return centered_message(
        fmt::format("Binary file ({}) — no text preview available.", format_file_size(binary_size.value_or(0))),
        c.muted_foreground);
}

}  // namespace orvane::ui
