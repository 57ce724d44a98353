// The definition link of a code editor: asked with the control key held over a word, followed
// with a control press or go-to-definition; web targets open in the browser, others select.
#include "tests/quenril/src/editor_popovers/editor_host.hpp"
#include "tools/editor-providers/providers.hpp"

namespace {

using namespace editor_test;
using editor_providers::FixedDefinitions;
using editor_providers::link_to;
namespace lsp = quenril::input::lsp;

const pui::Modifiers kControl{.control = true};
const lsp::Range kGamma{{0, 11}, {0, 16}};

struct Linking : Editor {
    explicit Linking(std::string uri = "https://docs.example/beta")
        : Editor("alpha beta gamma", [p = std::make_shared<FixedDefinitions>()](qi::InputState s) {
              s.lsp.definition_provider = p;
              return s;
          }) {
        provider = std::static_pointer_cast<FixedDefinitions>(read().lsp.definition_provider);
        provider->links = {link_to(std::move(uri), kGamma)};
    }
    const qi::HoverDefinition& link() { return read().hover_definition; }
    std::vector<std::string> opened() { return cx.platform().opened_urls(); }
    void go_to_definition_at(std::size_t cursor) {
        select(cursor, cursor);
        update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& cx) { s.go_to_definition(w, cx); });
    }
    std::shared_ptr<FixedDefinitions> provider;
};

TEST(DefinitionLink, ControlMovesAskOncePerWordAndAnEmptyAnswerClears) {
    Linking f;
    f.move_to_offset(7, kControl);
    ASSERT_TRUE(f.link().shown());
    EXPECT_EQ(f.link().current_range, (quenril::Range{6, 10}));
    f.move_to_offset(9, kControl);
    EXPECT_EQ(f.provider->asked.size(), 1u);
    f.provider->links.clear();
    f.move_to_offset(1, kControl);
    EXPECT_EQ(f.provider->asked.size(), 2u);
    EXPECT_FALSE(f.link().shown());
}

TEST(DefinitionLink, IsDrawnOverTheAnswersOriginRange) {
    Linking f;
    f.provider->links = {link_to("https://docs.example", kGamma, lsp::Range{{0, 0}, {0, 5}})};
    f.move_to_offset(7, kControl);
    EXPECT_EQ(f.link().current_range, (quenril::Range{0, 5}));
}

TEST(DefinitionLink, GoToDefinitionFollowsTheLastLinkFromEitherEnd) {
    Linking f;
    f.go_to_definition_at(7);  // no link was ever shown
    EXPECT_TRUE(f.opened().empty());
    f.move_to_offset(7, kControl);
    f.move_to_offset(1);  // moving on without the key clears the link, which is kept as the last one
    EXPECT_FALSE(f.link().shown());
    for (const auto& [cursor, opens] : {std::pair{6u, true}, std::pair{10u, true}, std::pair{11u, false}}) {
        SCOPED_TRACE(cursor);
        const auto before = f.opened().size();
        f.go_to_definition_at(cursor);
        EXPECT_EQ(f.opened().size(), before + (opens ? 1 : 0));
    }
}

TEST(DefinitionLink, AControlPressOpensWebAddressesAndSelectsTheRest) {
    struct Case {
        const char* uri;
        bool browser;
    };
    for (const auto& c :
         {Case{"https://docs.example/beta", true}, Case{"HTTP://docs.example/beta", false}, Case{"ftp://docs.example", false}}) {
        SCOPED_TRACE(c.uri);
        Linking f(c.uri);
        f.move_to_offset(7, kControl);
        f.cx.simulate_click(f.window, f.point_of(8), pui::MouseButton::Left, kControl);
        EXPECT_EQ(f.opened(), c.browser ? std::vector<std::string>{c.uri} : std::vector<std::string>{});
        EXPECT_EQ(f.selection(), (c.browser ? quenril::Range{0, 0} : quenril::Range{11, 16}));
    }
    // Outside the link a control press is an ordinary one (the link keeps to "beta" wherever asked).
    Linking f;
    f.provider->links = {link_to("https://docs.example/beta", kGamma, lsp::Range{{0, 6}, {0, 10}})};
    f.move_to_offset(7, kControl);
    f.cx.simulate_click(f.window, f.point_of(13), pui::MouseButton::Left, kControl);
    EXPECT_EQ(f.selection(), (quenril::Range{13, 13}));
    EXPECT_TRUE(f.opened().empty());
}

}  // namespace
