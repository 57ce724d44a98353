// Code actions on a code editor's selection, asked with Ctrl+. of listed providers.
#include "quenril/src/input/popovers/code_action_menu.hpp"

#include "tests/quenril/src/editor_popovers/editor_host.hpp"
#include "tools/editor-providers/providers.hpp"

namespace {

using namespace editor_test;
using editor_providers::ListedCodeActions;
using editor_providers::WordCompletionProvider;

using Providers = std::vector<std::shared_ptr<ListedCodeActions>>;

// An editor with the given code action providers and a completion provider, so that both menus can
// compete for the same slot. The lambda copies the list while the base is being built, before the
// member initialiser moves from it; the test and the editor therefore share the same provider
// objects, and what they record can be read here.
struct Actions : Editor {
    explicit Actions(Providers list, std::string_view text = "alpha\nbeta")
        : Editor(text,
                 [list](qi::InputState s) {
                     for (const auto& p : list) s.lsp.code_action_providers.push_back(p);
                     s.lsp.completion_provider = std::make_shared<WordCompletionProvider>();
                     return s;
                 }),
          providers(std::move(list)) {}
    // The menu may not exist yet; that counts as closed.
    bool open() { return read().code_action_menu && read().code_action_menu->read(cx.app()).open; }
    // Has to match the element id the list builds for its rows, in which the row number appears
    // twice.
    static std::string row_id(int ix) {
        const std::string n = std::to_string(ix);
        return "list-item-IndexPath(section: 0, row: " + n + ", column: 0)/" + n;
    }
    std::string row(int ix) { return cx.text_of(window, row_id(ix)); }
    Providers providers;
};

TEST(CodeActionMenu, AsksEveryProviderInOrderForTheSelection) {
    // The last argument makes this provider fail when asked.
    Actions f({std::make_shared<ListedCodeActions>("broken", std::vector<std::string>{"never"}, true),
               std::make_shared<ListedCodeActions>("fmt", std::vector<std::string>{"Format", "Sort keys"}),
               std::make_shared<ListedCodeActions>("fix", std::vector<std::string>{"Quote"})});
    // Offsets 2 to 8, end exclusive, cover "pha", the line break and "be".
    f.select(2, 8);  // over the line break
    f.keys("ctrl-.");
    ASSERT_TRUE(f.open());
    // One entry each: the failing provider is asked too, and its failure does not stop those after
    // it.
    for (const auto& p : f.providers) EXPECT_EQ(p->asked, (std::vector<quenril::Range>{{2, 8}}));
    // The failing provider's actions are missing; the others keep their order.
    EXPECT_EQ(f.row(0), "Format");
    EXPECT_EQ(f.row(1), "Sort keys");
    EXPECT_EQ(f.row(2), "Quote");

    f.keys("up");  // wraps to the last
    f.keys("enter");
    EXPECT_FALSE(f.open());
    // Row 2 of the merged list is the first action of the third provider, so the choice has to
    // find its way back to its source.
    EXPECT_EQ(f.providers[2]->performed, std::vector<std::string>{"Quote"});

    // A bare caret is asked about as well, as an empty range.
    f.select(3, 3);
    f.keys("ctrl-.");
    EXPECT_EQ(f.providers[1]->asked.back(), (quenril::Range{3, 3}));
    f.keys("escape");
    EXPECT_FALSE(f.open());
    // The first escape was used up by closing the menu; with nothing open this one reaches the
    // host, which has therefore seen exactly one.
    f.keys("escape");
    EXPECT_EQ(f.host().passed_on, std::vector<std::string>{"escape"});
}

TEST(CodeActionMenu, EqualIdsRunOnTheFirstProvider) {
    Actions f({std::make_shared<ListedCodeActions>("same", std::vector<std::string>{"First"}),
               std::make_shared<ListedCodeActions>("same", std::vector<std::string>{"Second"})});
    f.keys("ctrl-.");
    // Row 1 came from the second provider, but the provider is looked up by id and the first match
    // performs it. Ids must be distinct for an action to run where it came from.
    f.cx.simulate_click_on(f.window, Actions::row_id(1));
    EXPECT_EQ(f.providers[0]->performed, std::vector<std::string>{"Second"});
    EXPECT_TRUE(f.providers[1]->performed.empty());
    EXPECT_TRUE(f.focused(f.state()));
}

TEST(CodeActionMenu, TakesTheSlotFromAnOpenCompletionMenu) {
    Actions f({std::make_shared<ListedCodeActions>("fmt", std::vector<std::string>{"Format"})}, "");
    // The cast holds because Actions installs a WordCompletionProvider itself.
    auto words = std::static_pointer_cast<WordCompletionProvider>(f.read().lsp.completion_provider);
    words->items = {quenril::input::lsp::CompletionItem{.label = "alpha"}};
    f.type("a");  // the proposals are still on their way
    ASSERT_TRUE(f.read().completion_menu);
    f.keys("ctrl-.");
    EXPECT_FALSE(f.read().completion_menu);
    // Lets the time of the pending completion answer pass: arriving late, it must not take the
    // slot back.
    f.cx.advance_clock(words->delay);
    EXPECT_TRUE(f.open());
    EXPECT_EQ(f.read().active_menu, qi::ActiveMenu::CodeAction);
}

TEST(CodeActionMenu, WithoutProvidersItNeverOpens) {
    Actions f({});
    // With an empty provider list the key leaves no open menu behind.
    f.keys("ctrl-.");
    EXPECT_FALSE(f.open());
}

}  // namespace
