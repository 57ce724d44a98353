/*
 * Checks the question a delete dialog asks and the event it sends back. The wording is tested
 * directly on the function that builds it. The dialog itself is opened in a real window of the
 * test platform, where a small owner view subscribes to it and records its answers. The
 * subscription is made before the dialog opens, so the click that follows has a listener.
 */
#include "src/components/ui/dashboard_manager/delete_dashboard_dialog.hpp"

#include "platform/ui/window.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

#include <gtest/gtest.h>

namespace {

namespace pui = platform::ui;
using orvane::ui::DeleteDashboardDialog;
using orvane::ui::DeleteDashboardDialogEvent;

TEST(DeleteDashboardDialog, AsksInOneOfThreeWordings) {
    struct Case {
        const char* name;
        std::uint64_t count;
        bool folder;
        const char* question;
    };
    // A folder's wording turns on the count: 0 makes it "empty", 1 takes the singular "layout" and
    // 3 the plural.
    const Case cases[] = {
        {"Daily", 0, false, "Delete the layout \"Daily\"?"},  // also a plain file
        {"Desk", 0, true, "Delete the empty folder \"Desk\"?"},
        {"Desk", 1, true, "Delete the folder \"Desk\" and its 1 layout?"},
        {"Desk", 3, true, "Delete the folder \"Desk\" and its 3 layouts?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvane::ui::delete_dialog_question(c.name, c.count, c.folder), c.question) << c.question;
}

// A root over an empty view; the dialog's answers are recorded.
struct Owner {
    // Both buttons answer with an event, so the number of entries shows that a click was reported
    // once.
    std::vector<DeleteDashboardDialogEvent> answers;
    std::vector<pui::Subscription> listening;
    pui::AnyElement render(pui::Window&, pui::Context<Owner>&) { return pui::into_any_element(pui::div().size_full()); }
};

TEST(DeleteDashboardDialog, OnlyDeleteConfirmsAndBothClose) {
    // Each pass builds its own app, window and owner, so an answer from the first cannot be
    // counted in the second.
    for (const bool confirm : {true, false}) {
        pui::TestAppContext cx;
        widgets_test::use_dark_theme(cx.app());
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {pui::px(800), pui::px(600)}};
        auto [window, owner] = widgets_test::open_in_root<Owner>(cx, options, [](pui::Context<Owner>&) { return Owner{}; });
        (void)cx.app().update_window(window, [&, owner = owner](pui::Window& w, pui::App& app) {
            auto view = orvane::ui::new_delete_dashboard_dialog("a", "a", 2, true, app);
            owner.update(app, [&](Owner& o, pui::Context<Owner>& ocx) {
                // The subscription is stored in the owner, so it outlives this callback and is
                // still there when the button is clicked.
                o.listening.push_back(ocx.subscribe<DeleteDashboardDialogEvent>(
                    view, [](Owner& self, const auto&, const DeleteDashboardDialogEvent& e, pui::Context<Owner>&) {
                        self.answers.push_back(e);
                    }));
            });
            orvane::ui::open_delete_dashboard_dialog(view, w, app);
        });
        cx.advance_clock(std::chrono::milliseconds(300));
        cx.run_until_parked();
        // With a count of 2 and the folder flag set, the dialog's text is the folder question in
        // the plural followed by the two warnings.
        EXPECT_EQ(cx.text_of(window, "delete-dashboard-dialog"),
                  "Delete the folder \"a\" and its 2 layouts? The folder and everything inside it will be removed from disk. "
                  "This action cannot be undone.");
        cx.simulate_click_on(window, confirm ? "ok" : "cancel");
        cx.run_until_parked();
        const auto& answers = owner.read(cx.app()).answers;
        // Stops the test on a wrong count, because the next line reads the first answer.
        ASSERT_EQ(answers.size(), 1u);
        // Cancel sends an event too: it carries no value, while the confirmed one carries "a".
        EXPECT_EQ(answers[0].confirmed, confirm ? std::optional<std::string>("a") : std::nullopt);
        EXPECT_TRUE(quenril::Root::read(cx.window(window), cx.app()).active_dialogs().empty());
    }
}

}  // namespace
