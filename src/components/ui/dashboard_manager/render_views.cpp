// The layout explorer and the delete confirmation for tools/render-view, over a sample workspace.
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"
#include "src/components/ui/dashboard_manager/delete_dashboard_dialog.hpp"

namespace {

using namespace platform::ui;
using orvane::data::WorkspaceEntry;
using orvane::data::WorkspaceEntryKind;
using orvane::ui::DashboardManager;

// Derives the count as the tree needs it: a layout counts as 1, a file or folder as 0, plus the
// counts of the children. "Scalping" with two layouts and a text file comes to 1 + 1 + 0 = 2.
// Since children are built before their parent, nested folders add up too.
WorkspaceEntry entry(std::string path, std::string name, WorkspaceEntryKind kind, std::vector<WorkspaceEntry> children = {}) {
    std::uint64_t count = kind == WorkspaceEntryKind::Layout ? 1 : 0;
    for (const auto& child : children) count += child.layout_count;
    // The count must be complete before this point, because the children are moved away here.
    return {
        .path = std::move(path), .name = std::move(name), .children = std::move(children), .layout_count = count, .kind = kind};
}

std::vector<WorkspaceEntry> sample_workspace() {
    using enum WorkspaceEntryKind;
    // Mixes folders, layouts and plain files at the top level, with a file beside layouts inside
    // "Scalping", so that every entry kind shows up in the picture.
    return {entry("Scalping", "Scalping", Folder,
                  {entry("Scalping/btc-1m.orvane.json", "BTC 1m", Layout), entry("Scalping/eth-1m.orvane.json", "ETH 1m", Layout),
                   entry("Scalping/notes.txt", "notes", File)}),
            entry("Swing", "Swing", Folder, {entry("Swing/weekly.orvane.json", "Weekly", Layout)}),
            entry("main.orvane.json", "Main", Layout),
            entry("Daily report.orvane.json", "Daily report", Layout),
            entry("watchlist.csv", "watchlist", File),
            entry(".env", ".env", File)};
}

// Gives the explorer the whole window, as a plain root view around it.
struct ExplorerSample {
    Entity<DashboardManager> explorer;
    AnyElement render(Window&, Context<ExplorerSample>&) { return into_any_element(div().size_full().child(explorer)); }
};

WindowId open_explorer(TestAppContext& cx, Size<Pixels> size, bool renaming) {
    auto window = cx.app().open_window(WindowOptions{.bounds = Bounds<Pixels>{{}, size}}, [&](Window& w, App& app) {
        auto sample = app.new_entity<ExplorerSample>([&](Context<ExplorerSample>& scx) {
            auto explorer = scx.new_entity<DashboardManager>([](DashboardManager::Cx& ecx) {
                DashboardManager made(ecx);
                // Clears the expanded folders and the active layout that the constructor may have
                // set, so that the picture depends on the sample alone.
                made.expanded.clear();
                made.active.reset();
                return made;
            });
            explorer.update(scx, [&](DashboardManager& m, DashboardManager::Cx& ecx) {
                // The entries go in first, since the open, active, selected and renamed paths set
                // after them all refer to this tree.
                m.set_workspace_entries(sample_workspace(), "Local Workspace", ecx);
                m.open_layouts = {"main.orvane.json", "Scalping/btc-1m.orvane.json"};
                m.set_active("Scalping/btc-1m.orvane.json", ecx);
                m.select("Scalping/notes.txt", ecx);
                // The two views differ only here: one shows a row being renamed, the other an
                // error message.
                if (renaming) m.begin_rename("Daily report.orvane.json", ecx);
                else m.error = "cannot open the file manager: no such program";
            });
            return ExplorerSample{explorer};
        });
        return AnyView(quenril::Root::make(AnyView(sample), w, app));
    });
    // Lets the work queued by opening the window finish before its id is handed out.
    cx.run_until_parked();
    return *window;
}

// An empty page to stand behind the dialog, which needs a window whose root view is a `Root`.
struct Blank {
    AnyElement render(Window&, Context<Blank>&) { return into_any_element(div().size_full()); }
};

// The views are registered while this constant is initialised, so nothing has to call a setup
// function. Each gives a name, a window size and a function that opens the window; the dialog adds
// a step to run afterwards.
const bool dashboard_manager_views = quenril::register_views({
    {"layout-explorer", {px(300), px(420)}, [](TestAppContext& cx, Size<Pixels> size) { return open_explorer(cx, size, false); }},
    {"layout-explorer-renaming",
     {px(300), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_explorer(cx, size, true); }},
    {"delete-dialog",
     {px(720), px(360)},
     [](TestAppContext& cx, Size<Pixels> size) {
         auto window = cx.app().open_window(WindowOptions{.bounds = Bounds<Pixels>{{}, size}}, [](Window& w, App& app) {
             return AnyView(quenril::Root::make(AnyView(app.new_entity<Blank>([](Context<Blank>&) { return Blank{}; })), w, app));
         });
         (void)cx.app().update_window(*window, [](Window& w, App& app) {
             // The arguments match the sample's "Scalping" folder, so the body asks "Delete the
             // folder "Scalping" and its 2 layouts?".
             auto view = orvane::ui::new_delete_dashboard_dialog("Scalping", "Scalping", 2, true, app);
             orvane::ui::open_delete_dashboard_dialog(view, w, app);
         });
         cx.run_until_parked();
         return *window;
     },
     // The dialog at rest, after its slide.
     [](TestAppContext& cx, WindowId) {
         // The clock must move before the second run: work that waits on the time becomes due with
         // the first call and is carried out by the next.
         cx.advance_clock(std::chrono::milliseconds(300));
         cx.run_until_parked();
     }},
});

}  // namespace
