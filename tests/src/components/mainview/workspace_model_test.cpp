// The workspace model alone, without a window: each change from one small workspace, and what
// must hold after it.
#include "src/components/mainview/workspace_model.hpp"
#include "tests/src/components/mainview/tab_shorthands.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvane::ui {
namespace {

using test::d;
using test::f;

// Gives each dashboard a name equal to its id, so an id is all a case needs to state.
data::DashboardModule dashboard(std::string id) {
    data::DashboardModule module;
    // The name is copied before the id is moved out; in the other order it would be taken from a
    // moved-from string.
    module.name = id;
    module.id = std::move(id);
    return module;
}

// Dashboards a, Desk/b, c (in that scan order); tabs a, n.md, Desk/b in one group, c closed.
WorkspaceModel sample() {
    WorkspaceModel model;
    model.replace_scan({}, {dashboard("a"), dashboard("Desk/b"), dashboard("c")});
    // c is in the scan and in the closed list but has no tab, so every case starts with an open
    // dashboard, one in a folder, a file and a closed dashboard.
    model.restore_tabs({d("a"), f("n.md"), d("Desk/b")}, {"c"});
    return model;
}

// The tabs as text: group 0, " |" and group 1 while split; the focused group's active tab marked.
std::string tabs_of(const WorkspaceModel& model) {
    const TabGroups& groups = model.tabs();
    std::string out;
    for (std::size_t i = 0; i < groups.tabs.size(); ++i) {
        // The bar is written before the tab that starts group 1: tabs a, Desk/b, n.md with a split
        // index of 2 read "a Desk/b | n.md*".
        if (groups.split_index == i) out += " |";
        // An empty active tab equals no tab, so a group without one gets no star. With group 1
        // focused, group 0's active tab stays unmarked.
        const bool shown = groups.active_tabs[groups.focused_group] == groups.tabs[i];
        out += (out.empty() ? "" : " ") + groups.tabs[i].text() + (shown ? "*" : "");
    }
    return out;
}

std::string ids_of(const WorkspaceModel& model) {
    std::string out;
    // The ids keep the model's order, so the expected text checks the order of the dashboards as
    // well as which are there.
    for (const auto& module : model.dashboards()) out += (out.empty() ? "" : " ") + module.id.value_or("?");
    return out;
}

std::string closed_of(const WorkspaceModel& model) {
    std::string out;
    // The cases expect "a c" when a is closed after c, so the text does not follow the order of
    // closing.
    for (const auto& id : model.closed_dashboards()) out += (out.empty() ? "" : " ") + id;
    return out;
}

// What holds after every change, whatever it was.
void expect_invariants(const WorkspaceModel& model) {
    const TabGroups& groups = model.tabs();
    // The model's own list is compared with one built afresh from the tabs, which catches a change
    // that edits the tabs and forgets the paths.
    EXPECT_EQ(model.open_file_paths(), collect_open_file_paths(groups.tabs)) << "the file paths follow the tabs";
    EXPECT_TRUE(!groups.split_index || groups.split_valid()) << "a split only while both groups hold a tab";
    if (!groups.split_valid()) {
        EXPECT_EQ(groups.focused_group, 0u);
        EXPECT_FALSE(groups.active_tabs[1]) << "no group 1 state without a split";
    }
    auto [group0, group1] = groups.split_tab_groups();
    // An empty active tab passes, as after signing out or on a cleared model; testing it first
    // also keeps the dereference from touching an empty optional.
    auto inside = [](const std::vector<OpenTab>& list, const std::optional<OpenTab>& tab) {
        return !tab || std::find(list.begin(), list.end(), *tab) != list.end();
    };
    EXPECT_TRUE(inside(group0, groups.active_tabs[0])) << "group 0's active tab is one of its tabs";
    if (group1) {
        EXPECT_TRUE(inside(*group1, groups.active_tabs[1])) << "group 1's active tab is one of its tabs";
    }
}

// Each case is one edit of a fresh sample, so its expected texts read as a difference from "a*
// n.md Desk/b", "a Desk/b c" and "c". The invariants are checked after each edit too, whatever the
// texts say.
TEST(WorkspaceModel, EachChangeKeepsTheInvariants) {
    struct Case {
        const char* name;
        // It returns nothing because ASSERT_TRUE needs a void function. A failed one leaves only
        // the lambda, and the checks after the change still run.
        std::function<void(WorkspaceModel&)> change;
        // Written in the formats of tabs_of, ids_of and closed_of.
        std::string tabs, dashboards, closed;
    };
    const Case cases[] = {
        {"restoring: one group, the first tab active, dashboards in tab order", [](WorkspaceModel&) {}, "a* n.md Desk/b",
         "a Desk/b c", "c"},
        // Added.
        {"showing a new file tab appends it to the focused group",
         [](WorkspaceModel& m) { m.show_tab(m.place_tab(f("x.txt")), f("x.txt")); }, "a n.md Desk/b x.txt*", "a Desk/b c", "c"},
        {"showing a tab already there adds nothing", [](WorkspaceModel& m) { m.show_tab(m.place_tab(d("Desk/b")), d("Desk/b")); },
         "a n.md Desk/b*", "a Desk/b c", "c"},
        {"a reopened dashboard gets its tab at the sync, at the end",
         [](WorkspaceModel& m) {
             m.reopen("c");
             m.sync_dashboard_tabs();
         },
         "a* n.md Desk/b c", "a Desk/b c", ""},
        {"a new tab goes to the focused group 1",
         [](WorkspaceModel& m) {
             m.set_groups({d("a")}, std::vector<OpenTab>{f("n.md"), d("Desk/b")});
             // Splitting alone is not enough for this case: the new tab follows the focus, so
             // group 1 has to be focused before the tab is placed.
             ASSERT_TRUE(m.focus_group(1));
             m.show_tab(m.place_tab(f("x.txt")), f("x.txt"));
         },
         "a | n.md Desk/b x.txt*", "a Desk/b c", "c"},
        // Removed.
        {"closing the active dashboard: the next tab is active, it is closed", [](WorkspaceModel& m) { m.close_dashboard("a"); },
         "n.md* Desk/b", "Desk/b a c", "a c"},
        {"removing group 1's last tab ends the split; its active tab was that one",
         [](WorkspaceModel& m) {
             // Group 1 gets a single tab, so removing it empties the group. The split has to go
             // with it, and the focus falls back to group 0, where a is still active.
             m.set_groups({d("a"), f("n.md")}, std::vector<OpenTab>{d("Desk/b")});
             ASSERT_TRUE(m.focus_group(1));
             m.remove_tab(d("Desk/b"));
         },
         "a* n.md", "a Desk/b c", "c"},
        {"removing a file tab", [](WorkspaceModel& m) { m.remove_tab(f("n.md")); }, "a* Desk/b", "a Desk/b c", "c"},
        {"a scan without Desk/b drops its tab at the sync",
         [](WorkspaceModel& m) {
             m.replace_scan({}, {dashboard("a"), dashboard("c")});
             m.sync_dashboard_tabs();
         },
         "a* n.md", "a c", "c"},
        {"deleting Desk: nothing under it stays closed or detached",
         [](WorkspaceModel& m) {
             m.detach("Desk/b");
             m.close_dashboard("Desk/b");
             // Takes the folder, not a dashboard's id, and has to reach Desk/b below it in both
             // sets. Only c stays closed, while the dashboard list keeps Desk/b because no new
             // scan has come.
             m.forget_under("Desk");
             EXPECT_TRUE(m.detached_dashboards().empty());
         },
         "a* n.md", "a Desk/b c", "c"},
        {"reopening a dashboard in a window of its own leaves it closed; c opens",
         [](WorkspaceModel& m) {
             m.detach("a");
             m.close_dashboard("a");
             // Changes nothing while a is detached, so a is still in the closed text; the next
             // case makes the same call after the window is forgotten.
             m.reopen("a");
             m.reopen("c");
             m.sync_dashboard_tabs();
         },
         "n.md* Desk/b c", "Desk/b a c", "a"},
        {"once its window is gone it reopens",
         [](WorkspaceModel& m) {
             m.detach("a");
             m.close_dashboard("a");
             // Has to come before the reopen, which would otherwise leave a closed as in the case
             // above.
             m.forget_detached("a");
             m.reopen("a");
             m.sync_dashboard_tabs();
         },
         "n.md* Desk/b a", "Desk/b a c", "c"},
        // Reordered.
        {"a drop that moves a dashboard orders the dashboards by the tabs",
         [](WorkspaceModel& m) {
             // The model hands its groups to the function, then brings the rest in line with the
             // result: Desk/b lands before a, and the dashboards turn from "a Desk/b c" to "Desk/b
             // a c". The active tab stays a.
             auto outcome = m.drop([](TabGroups& g) { return drop_tab_on_tab(g, d("Desk/b"), d("a"), 0); });
             EXPECT_TRUE(outcome.changed);
         },
         "Desk/b a* n.md", "Desk/b a c", "c"},
        {"a drop to the split edge makes group 1 and shows the tab there",
         [](WorkspaceModel& m) {
             // n.md leaves its place between a and Desk/b and becomes the whole of group 1, so the
             // split index is 2.
             auto outcome = m.drop([](TabGroups& g) { return drop_tab_to_split(g, f("n.md"), 0, false); });
             EXPECT_TRUE(outcome.activate);
         },
         "a Desk/b | n.md*", "a Desk/b c", "c"},
        {"a drop that changes nothing leaves everything",
         [](WorkspaceModel& m) {
             // No tab is called "gone", so the drop finds nothing to move and the expected texts
             // are those of the untouched sample.
             EXPECT_FALSE(m.drop([](TabGroups& g) { return drop_tab_to_split(g, d("gone"), 0, true); }).changed);
         },
         "a* n.md Desk/b", "a Desk/b c", "c"},
        {"a rename of Desk moves its tabs, closed and detached ids; the scan is the view's",
         [](WorkspaceModel& m) {
             m.detach("Desk/b");
             // Makes Desk/b active before the rename, so the star on Ops/b shows that the active
             // tab is renamed along with the list. One left as Desk/b would no longer be among its
             // group's tabs.
             m.show_tab(m.place_tab(d("Desk/b")), d("Desk/b"));
             m.remap("Desk", "Ops");
             EXPECT_TRUE(m.detached_dashboards().contains("Ops/b"));
         },
         "a n.md Ops/b*", "a Desk/b c", "c"},
        // Made active.
        {"merging keeps the focused group's active tab",
         [](WorkspaceModel& m) {
             m.set_groups({d("a")}, std::vector<OpenTab>{f("n.md"), d("Desk/b")});
             ASSERT_TRUE(m.focus_group(1));
             // Gives group 1 an active tab other than group 0's a, so the star after the merge
             // tells which of the two was kept.
             m.show_tab(1, d("Desk/b"));
             ASSERT_TRUE(m.merge_groups());
         },
         "a n.md Desk/b*", "a Desk/b c", "c"},
        {"group 1 cannot be focused without a split", [](WorkspaceModel& m) { EXPECT_FALSE(m.focus_group(1)); }, "a* n.md Desk/b",
         "a Desk/b c", "c"},
        {"signing out: nothing closed, one unfocused group without an active tab",
         [](WorkspaceModel& m) {
             // Splits first, so that signing out has a second group to fold back. The tabs
             // themselves stay, and c is no longer closed.
             m.set_groups({d("a")}, std::vector<OpenTab>{f("n.md"), d("Desk/b")});
             m.forget_session();
         },
         "a n.md Desk/b", "a Desk/b c", ""},
        {"another folder: nothing stays, its dashboards neither until the next scan",
         [](WorkspaceModel& m) {
             // Puts something in the detached set, so that finding it empty after the clear means
             // something.
             m.detach("a");
             m.clear();
             EXPECT_TRUE(m.entries().empty());
             EXPECT_TRUE(m.detached_dashboards().empty());
         },
         "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so no case depends on the ones before it.
        WorkspaceModel model = sample();
        c.change(model);
        expect_invariants(model);
        EXPECT_EQ(tabs_of(model), c.tabs);
        EXPECT_EQ(ids_of(model), c.dashboards);
        EXPECT_EQ(closed_of(model), c.closed);
    }
}

TEST(WorkspaceModel, LayoutsAndDetachedCopies) {
    WorkspaceModel model = sample();
    model.detach("a");
    model.detach("gone");
    EXPECT_EQ(model.detached_dashboards().size(), 1u) << "only a listed dashboard is detached";
    // Any value that differs from a new dashboard's layout will do; here it is a plain string.
    const platform::json::Value layout = platform::json::Value(std::string("tree"));
    model.record_layout("a", layout, /*detached=*/false);
    EXPECT_EQ(model.find_dashboard("a")->layout, layout);
    EXPECT_NE(model.detached_dashboards().at("a").layout, layout) << "the window's copy is its own";
    model.record_layout("a", layout, /*detached=*/true);
    EXPECT_EQ(model.detached_dashboards().at("a").layout, layout);
    // Closes a while it is detached, so the attach has to undo both: a is no longer closed, and
    // its detached copy is gone.
    model.close_dashboard("a");
    model.attach("a");
    EXPECT_FALSE(model.is_closed("a"));
    EXPECT_TRUE(model.detached_dashboards().empty());
    EXPECT_EQ(model.find_dashboard("missing"), nullptr);
    EXPECT_FALSE(model.set_split_ratio(0.5005f)) << "within 0.001 of the ratio held";

    // Its folder renamed while it is away, a detached dashboard still comes back to its place.
    model.detach("Desk/b");
    model.close_dashboard("Desk/b");  // its tab leaves with it
    // The scan already names Room/b while the detached copy is still under Desk/b. The remap
    // brings the two together, and only then can the attach find Room/b by its new id.
    model.replace_scan({}, {dashboard("a"), dashboard("Room/b"), dashboard("c")});
    model.remap("Desk", "Room");
    model.attach("Room/b");
    // Both returned to their places, a before n.md and Room/b after it. Neither took the active
    // mark from n.md, which got it when a closed.
    EXPECT_EQ(tabs_of(model), "a n.md* Room/b");

    // Well over 0.001 away from the ratio held, so unlike 0.5005 it is taken and reported as a
    // change.
    EXPECT_TRUE(model.set_split_ratio(0.6f));
}

}  // namespace
}  // namespace orvane::ui
