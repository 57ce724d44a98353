/*
 * Checks the file editor, from its small helpers for sizes, languages and image names to a full
 * round of typing, saving, failing and reloading. The fixture builds on a workspace on disk: a
 * test writes a file there, opens it by its relative path in a window, and drives the editor with
 * clicks and keys. Results are read from three sides: the editor's state, the painted window, and
 * the file itself. The file has to be written before open() or a reload.
 */
#include "src/components/ui/file_editor.hpp"

#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/src/data/layout_workspace/workspace_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace pui = platform::ui;
using orvane::ui::FileEditor;

// `bytes` of text in lines of 64 bytes.
std::string text_of_size(std::size_t bytes) {
    std::string text(bytes, 'a');
    // The line break is the last of each 64 bytes: 130 bytes give breaks at 63 and 127 and a last
    // line of two. All of it is plain ASCII, so the text is not taken for binary.
    for (std::size_t i = 63; i < bytes; i += 64) text[i] = '\n';
    return text;
}
using orvane::ui::FileEditorEvent;

TEST(FileEditorHelpers, SizesLanguagesAndImages) {
    struct Size {
        std::uint64_t bytes;
        const char* text;
    };
    // Units step by 1024: 1023 is still bytes and 1536 becomes 1.5 KB. GB is the largest, so five
    // times 2 to the 40th reads 5120.0 GB. One byte over 16 MB rounds to the same text as 16 MB.
    for (const auto& c : {Size{0, "0 B"}, Size{512, "512 B"}, Size{1023, "1023 B"}, Size{1536, "1.5 KB"},
                          Size{16'777'216, "16.0 MB"}, Size{16'777'217, "16.0 MB"}, Size{5ull << 40, "5120.0 GB"}})
        EXPECT_EQ(orvane::ui::format_file_size(c.bytes), c.text) << c.bytes;

    struct Language {
        const char* path;
        std::optional<std::string_view> language;
    };
    // Case is ignored and the last extension decides, so main.orvane.json is json. A name without
    // an extension, an unknown one and a bare dotfile give no language.
    const Language languages[] = {
        {"README.MD", "markdown"},    {"a/b.h", "c"},         {"x.cc", "cpp"},         {"desk.ORVANE", "json"},
        {"main.orvane.json", "json"}, {"run.zsh", "bash"},    {"q.tsx", "typescript"}, {"Makefile", std::nullopt},
        {"prices.csv", std::nullopt}, {".env", std::nullopt},
    };
    for (const auto& c : languages) EXPECT_EQ(orvane::ui::file_language(c.path), c.language) << c.path;

    // The name has to end in an image extension after a dot: "svg" alone has no dot, and png.json
    // ends in another extension.
    for (const char* path : {"logo.svg", "a/shot.PNG", "x.webp"}) EXPECT_TRUE(orvane::ui::is_image_path(path)) << path;
    for (const char* path : {"svg", "notes.txt", "png.json"}) EXPECT_FALSE(orvane::ui::is_image_path(path)) << path;
}

struct Host {
    std::optional<pui::Entity<FileEditor>> editor;
    // Counts every event of the editor; the host does nothing else with them, so the editor stays
    // open after a close request.
    int close_requests = 0;
    pui::Subscription listening;
    pui::AnyElement render(pui::Window&, pui::Context<Host>&) {
        return pui::into_any_element(pui::div().size_full().child(*editor));
    }
};

class FileEditorTest : public orvane::data::testing::WorkspaceTest {
protected:
    // Can be called again in the same test; window and host then refer to the newest editor.
    void open(std::string path) {
        widgets_test::use_dark_theme(cx.app());
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {pui::px(700), pui::px(400)}};
        auto [w, h] = widgets_test::open_in_root<Host>(cx, options, [&](pui::Context<Host>& hcx) {
            Host made;
            made.editor = hcx.new_entity<FileEditor>([&](FileEditor::Cx& ecx) { return FileEditor(path, ecx); });
            made.listening = hcx.subscribe<FileEditorEvent>(*made.editor, [](Host& self, const auto&, const FileEditorEvent&,
                                                                             pui::Context<Host>&) { ++self.close_requests; });
            return made;
        });
        window = w;
        host = h;
    }
    const FileEditor& editor() { return host->read(cx.app()).editor->read(cx.app()); }
    std::string typed() { return editor().input->read(cx.app()).value(); }
    bool shows(std::string_view id) {
        for (const auto& e : cx.scene(window).elements())
            if (e.id.display_string() == id) return true;
        return false;
    }

    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<Host>> host;
};

TEST_F(FileEditorTest, TheEditingLimitAndBinaryFiles) {
    struct Case {
        const char* path;
        std::string bytes;
        const char* shown;  // none: the text is editable
    };
    // One byte at the end makes each of these invalid UTF-8: 0xff cannot occur in it, and 0xc3
    // opens a two-byte character that never gets its second byte. They bring the sizes to 10 and
    // 1536 bytes, the second shown as 1.5 KB.
    std::string ten(9, 'a'), big(1535, 'a');
    ten += "\xff";
    big += "\xc3";
    const Case cases[] = {
        {"limit.txt", text_of_size(16'777'216), nullptr},
        {"over.txt", text_of_size(16'777'217), "File is too large to edit here (16.0 MB)."},
        {"ten.bin", ten, "Binary file (10 B) — no text preview available."},
        {"big.dat", big, "Binary file (1.5 KB) — no text preview available."},
    };
    for (const auto& c : cases) {
        write(c.path, c.bytes);
        open(c.path);
        // A file that cannot be edited has no content, shows its reason and offers no save button;
        // the shortcut is pressed all the same and must leave no save error.
        if (c.shown) {
            EXPECT_FALSE(editor().content) << c.path;
            EXPECT_NE(cx.text_of(window, "file-editor").find(c.shown), std::string::npos) << c.path;
            EXPECT_FALSE(shows("file-editor-save")) << c.path;
            cx.simulate_click_on(window, "file-editor-header");
            cx.simulate_keystrokes(window, "ctrl-s");  // nothing to save
        } else {
            // The file at the limit is loaded whole, down to its last byte.
            EXPECT_EQ(editor().content->size(), c.bytes.size());
            EXPECT_TRUE(shows("file-editor-save"));
        }
        EXPECT_FALSE(editor().save_error) << c.path;
    }
    // An image is a picture whatever its bytes.
    write("logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    open("logo.svg");
    EXPECT_TRUE(editor().is_image);
    // The length of the SVG text written above, so the size is recorded for an image as well.
    EXPECT_EQ(editor().binary_size, 41u);
    EXPECT_TRUE(shows("file-editor-image"));
}

TEST_F(FileEditorTest, EditSaveFailAndReload) {
    write("notes/today.md", "# plan\n");
    open("notes/today.md");
    EXPECT_EQ(cx.text_of(window, "file-editor-header"), "today.md notes/today.md");
    cx.simulate_click_on(window, "file-editor-header");
    // Focus goes straight to the input, because the click before it landed on the header.
    editor().input->read(cx.app()).focus_handle.focus(cx.window(window));
    // The text lands in front of "# plan", so the caret of a freshly opened file is at its start.
    cx.simulate_input(window, "buy");
    EXPECT_TRUE(editor().dirty);
    EXPECT_TRUE(shows("file-editor-modified"));
    cx.simulate_keystrokes(window, "ctrl-s");
    EXPECT_EQ(read(at("notes/today.md")), "buy# plan\n");
    EXPECT_FALSE(editor().dirty);
    EXPECT_FALSE(shows("file-editor-modified"));

    // The folder is gone: the save fails, the text and the marker stay, the banner shows why.
    std::filesystem::remove_all(at("notes"));
    // Goes in right after "buy": the save has neither moved the caret nor taken the focus away.
    cx.simulate_input(window, "!");
    cx.simulate_click_on(window, "file-editor-save");
    EXPECT_TRUE(editor().dirty);
    EXPECT_EQ(typed(), "buy!# plan\n");
    // Stops the test when there is no error, since the next line dereferences it.
    ASSERT_TRUE(editor().save_error);
    EXPECT_EQ(cx.text_of(window, "file-editor-save-error"), *editor().save_error);
    // An edit hides the banner.
    cx.simulate_input(window, "?");
    EXPECT_FALSE(shows("file-editor-save-error"));

    // A reload drops the edits and shows the file as it is now.
    write("notes/today.md", "sell");
    // The editor is still dirty here, with "buy!?" in front of the old text, so this shows that a
    // reload does not wait for a save.
    host->read(cx.app()).editor->update(cx.app(), [](FileEditor& e, FileEditor::Cx& ecx) { e.reload(ecx); });
    cx.run_until_parked();
    EXPECT_EQ(typed(), "sell");
    EXPECT_FALSE(editor().dirty);

    // Closing is only a request to the host: one event arrives, and the editor keeps its text.
    cx.simulate_click_on(window, "file-editor-close");
    EXPECT_EQ(host->read(cx.app()).close_requests, 1);
    EXPECT_EQ(typed(), "sell");
}

TEST_F(FileEditorTest, AMissingFileShowsTheReadErrorWithoutSaving) {
    open("gone.txt");
    // The failed read is kept apart from save errors, and its text is what the pane must show.
    ASSERT_TRUE(editor().load_error);
    EXPECT_NE(cx.text_of(window, "file-editor").find(*editor().load_error), std::string::npos);
    EXPECT_FALSE(shows("file-editor-save"));
}

}  // namespace
