// The file editor pane for tools/render-view: a code file being edited, and a binary file.
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/file_editor.hpp"

namespace {

using namespace platform::ui;
using orvane::ui::FileEditor;

// The text starts right after the opening parenthesis of the raw string, so the sample has no
// blank first line; its quotes and brackets need no escaping.
constexpr std::string_view kSampleScript = R"(# Rebalance the scalping desk every session open.
import json

def weights(book):
    total = sum(level["size"] for level in book)
    return {level["price"]: level["size"] / total for level in book}

with open("Scalping/btc-1m.orvane.json") as f:
    layout = json.load(f)
print(len(layout["panes"]), "panes")
)";

// Root content for the sample window: the editor is an entity of its own, and the full-size div
// makes it fill whatever window size the view was registered with.
struct EditorSample {
    Entity<FileEditor> editor;
    AnyElement render(Window&, Context<EditorSample>&) { return into_any_element(div().size_full().child(editor)); }
};

// The editor as it shows a file already read: the sample replaces what the path gave on disk.
WindowId open_file_editor(TestAppContext& cx, Size<Pixels> size, std::string path, bool binary) {
    auto window = cx.app().open_window(WindowOptions{.bounds = Bounds<Pixels>{{}, size}}, [&](Window& w, App& app) {
        auto sample = app.new_entity<EditorSample>([&](Context<EditorSample>& scx) {
            return EditorSample{scx.new_entity<FileEditor>([&](FileEditor::Cx& ecx) {
                FileEditor made(path, ecx);
                // Drops any error left from constructing the editor with the path, so the pane
                // shows the sample instead of a failure.
                made.load_error.reset();
                if (binary) {
                    // Only the size is set for a binary file; the content and the dirty flag keep
                    // what the constructor gave them.
                    made.binary_size = 1536;
                } else {
                    made.content = std::string(kSampleScript);
                    // Marks the sample as having unsaved edits, so the view shows that state too.
                    made.dirty = true;
                }
                return made;
            })};
        });
        return AnyView(quenril::Root::make(AnyView(sample), w, app));
    });
    // Lets the queued work run out before the window id is handed back to the caller.
    cx.run_until_parked();
    return *window;
}

// The value itself is not read here; initialising this constant is what runs the registration,
// before any test code asks for a view by name.
const bool ui_views = quenril::register_views({
    {"file-editor-code",
     {px(720), px(360)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_file_editor(cx, size, "scripts/rebalance.py", false); }},
    {"file-editor-binary",
     {px(720), px(300)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_file_editor(cx, size, "exports/fills.parquet", true); }},
});

}  // namespace
