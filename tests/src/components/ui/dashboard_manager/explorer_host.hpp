// A window with a library root over a host view that shows one layout explorer on a temporary
// configuration folder and records every request the explorer sends.
#pragma once

#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/support/temp_folder.hpp"

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace explorer_test {

namespace pui = platform::ui;
using orvane::data::WorkspaceEntry;
using orvane::data::WorkspaceEntryKind;
using orvane::ui::DashboardManager;
using orvane::ui::DashboardManagerEvent;
using Kind = DashboardManagerEvent::Kind;

// Counts as one layout, which is what a folder built around it adds up.
inline WorkspaceEntry layout(std::string path, std::string name) {
    return {.path = std::move(path), .name = std::move(name), .layout_count = 1, .kind = WorkspaceEntryKind::Layout};
}
// Leaves layout_count at its default, unlike a layout, which sets it to 1.
inline WorkspaceEntry file(std::string path, std::string name) {
    return {.path = std::move(path), .name = std::move(name), .kind = WorkspaceEntryKind::File};
}
// Takes its count from its direct children, whose own totals already cover what lies below them:
// two layouts beside a folder of three give 5.
inline WorkspaceEntry folder(std::string path, std::string name, std::vector<WorkspaceEntry> children = {}) {
    std::uint64_t count = 0;
    // Summed before the return statement, because the children are moved into the entry there.
    for (const auto& child : children) count += child.layout_count;
    return {.path = std::move(path),
            .name = std::move(name),
            .children = std::move(children),
            .layout_count = count,
            .kind = WorkspaceEntryKind::Folder};
}

}  // namespace explorer_test

namespace orvane::ui {
// Stands in the event's own namespace, where GoogleTest finds it by argument-dependent lookup and
// prints the fields of an event in a failed comparison.
inline void PrintTo(const DashboardManagerEvent& e, std::ostream* os) {
    *os << "{" << static_cast<int>(e.kind) << " '" << e.path << "' '" << e.new_name << "' '" << e.target << "' '" << e.name
        << "' " << e.layout_count << (e.is_folder ? " folder}" : "}");
}
}  // namespace orvane::ui

namespace explorer_test {

// Root view of the test window. The explorer is optional only because a Host is made first and
// filled afterwards; render dereferences it, so it must be set before the first draw.
struct Host {
    std::optional<pui::Entity<DashboardManager>> explorer;
    std::vector<DashboardManagerEvent> events;
    pui::Subscription listening;
    pui::AnyElement render(pui::Window&, pui::Context<Host>&) {
        return pui::into_any_element(pui::div().size_full().child(*explorer));
    }
};

// The configuration folder lives in a temporary folder for the fixture's lifetime.
class ExplorerTest : public ::testing::Test {
protected:
    // Runs before open() creates the explorer, so the explorer starts with APPDATA already
    // pointing at the temporary folder.
    void SetUp() override {
        // Copied into a string, since the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* old = std::getenv("APPDATA")) saved_appdata_ = old;
        ::setenv("APPDATA", temp_.path().c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left as an empty string.
    void TearDown() override {
        if (saved_appdata_) ::setenv("APPDATA", saved_appdata_->c_str(), 1);
        else ::unsetenv("APPDATA");
    }

    // Opens the explorer over `entries` (the first scan), 320 × 600.
    void open(std::vector<WorkspaceEntry> entries) {
        widgets_test::use_dark_theme(cx.app());
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {pui::px(320), pui::px(600)}};
        // Explorer and subscription are made together inside the host's own context, so events are
        // recorded from the explorer's first moment on.
        auto [w, h] = widgets_test::open_in_root<Host>(cx, options, [&](pui::Context<Host>& hcx) {
            Host made;
            made.explorer = hcx.new_entity<DashboardManager>([](DashboardManager::Cx& ecx) { return DashboardManager(ecx); });
            made.listening = hcx.subscribe<DashboardManagerEvent>(
                *made.explorer, [](Host& self, const auto&, const DashboardManagerEvent& event, pui::Context<Host>&) {
                    self.events.push_back(event);
                });
            return made;
        });
        window = w;
        host = h;
        // The entries go in only once host is set, because update() reaches the explorer through
        // it.
        update(
            [&](DashboardManager& m, DashboardManager::Cx& ecx) { m.set_workspace_entries(std::move(entries), "Layouts", ecx); });
    }

    // Runs f on the explorer and then lets all pending work finish, so a test can look at the
    // state or the recorded events straight afterwards.
    template <typename F>
    void update(F&& f) {
        explorer().update(cx.app(), std::forward<F>(f));
        cx.run_until_parked();
    }
    // Needs open() to have run: both optionals are dereferenced unchecked.
    pui::Entity<DashboardManager> explorer() { return *host->read(cx.app()).explorer; }
    const DashboardManager& state() { return explorer().read(cx.app()); }
    // Empties the record as it returns it, so a second call gives just the events sent since the
    // first.
    std::vector<DashboardManagerEvent> take_events() {
        return host->update(cx.app(), [](Host& h, pui::Context<Host>&) { return std::exchange(h.events, {}); });
    }
    std::vector<std::string> row_paths() {
        std::vector<std::string> paths;
        for (const auto& row : state().visible_rows()) paths.push_back(row.path);
        return paths;
    }
    // Row ids hold "/"-separated paths, which the by-id lookups of the test platform would read as
    // nested ids: rows are found by the end of their full id instead.
    const pui::PaintedElement* element(std::string_view id) {
        // The whole display string has to match, and the first painted element that does is taken.
        for (const auto& e : cx.scene(window).elements())
            if (e.id.display_string() == id) return &e;
        return nullptr;
    }
    bool shows(std::string_view id) { return element(id) != nullptr; }
    // Clicks the middle of the element's visible box: one starting at x 20 and 100 wide is hit at
    // x 70. A missing element fails the test, but the assertion returns from this helper alone and
    // the caller goes on.
    void click(std::string_view id, pui::MouseButton button = pui::MouseButton::Left) {
        const auto* found = element(id);
        ASSERT_TRUE(found) << id;
        const auto& b = found->visible;
        cx.simulate_click(window, {b.origin.x + b.size.width * 0.5f, b.origin.y + b.size.height * 0.5f}, button);
    }

    // Declared first and so destroyed last: the folder is still there while the host and the app
    // context are torn down.
    orvane::testing::TempFolder temp_{"orvane-explorer"};
    std::optional<std::string> saved_appdata_;
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<Host>> host;
};

}  // namespace explorer_test
