#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/ui/window.hpp"
#include "quenril/src/text/render.hpp"
#include "quenril/src/text/text_view.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/support/scene_checker.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::TextView;
using quenril::TextViewState;

// A view showing `text` in a text view `width` wide, `left` from the window's edge.
struct Page {
    std::string text;
    bool selectable = true;
    float width = 400;
    float left = 0;
    bool twice = false;  // a second view with the same id beside the first
    std::optional<quenril::TextViewStyle> style;
    std::shared_ptr<const quenril::CodeBlockActions> actions;
    bool scrollable = false;
    std::optional<std::pair<float, float>> near;  // builds only the blocks near this band
    std::optional<pui::Entity<TextViewState>> state;
    std::optional<pui::Entity<TextViewState>> second_state;

    pui::AnyElement render(pui::Window& window, pui::Context<Page>& cx) {
        auto view = TextView::markdown("doc", text, window, cx).selectable(selectable).scrollable(scrollable);
        if (style) view = TextView(std::move(view).style(*style));
        if (actions) view = TextView(std::move(view).code_block_actions(actions));
        state = view.state();
        if (near) view = TextView(std::move(view).build_near(near));
        auto box =
            pui::div().id("box").pl(px(left)).child(pui::div().w(px(width)).h(px(300)).child(std::move(view).render(window, cx)));
        if (twice) {
            auto other = TextView::markdown("doc", text, window, cx);
            second_state = other.state();
            box.child(std::move(other).render(window, cx));
        }
        return pui::into_any_element(std::move(box));
    }
};

struct Shown {
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<Page> page;

    explicit Shown(Page p) {
        use_dark_theme(cx.app());
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {px(800), px(600)}};
        std::tie(window, page) = open_in_root<Page>(cx, options, [&](pui::Context<Page>&) { return std::move(p); });
    }
    const TextViewState& state() { return page.read(cx.app()).state->read(cx.app()); }
    const quenril::ParsedContent* doc() { return state().parsed(); }
    void change(std::function<void(Page&)> f) {
        page.update(cx.app(), [&](Page& p, pui::Context<Page>& pcx) {
            f(p);
            pcx.notify();
        });
        cx.run_until_parked();
    }
    std::string clipboard() {
        auto item = cx.platform().read_from_clipboard();
        return item && item->text ? *item->text : "<none>";
    }
};

TEST(TextView, ParsesOncePerQuietPeriodAfterTheLastRealChange) {
    Shown s(Page{"first"});
    const auto* first = s.doc();
    ASSERT_NE(first, nullptr);
    s.change([](Page&) {});  // the same text again
    s.cx.advance_clock(std::chrono::milliseconds(500));
    EXPECT_EQ(s.doc(), first) << "a repeated text is not parsed again";

    s.change([](Page& p) { p.text = "second"; });
    s.cx.advance_clock(std::chrono::milliseconds(150));
    s.change([](Page& p) { p.text = "third"; });
    s.cx.advance_clock(std::chrono::milliseconds(150));
    EXPECT_EQ(s.doc(), first) << "a change within 200 ms postpones the parse";
    s.cx.advance_clock(std::chrono::milliseconds(60));
    s.cx.run_until_parked();
    ASSERT_NE(s.doc(), first);
    EXPECT_EQ(s.doc()->root.plain_text().substr(0, 6), "third\n");

    const auto* third = s.doc();
    s.change([](Page& p) {
        quenril::TextViewStyle same;
        same.code_block = pui::StyleRefinement{}.bg(pui::Hsla{0.5f, 0.5f, 0.5f, 1});  // not compared
        p.style = same;
    });
    s.cx.advance_clock(std::chrono::milliseconds(300));
    s.cx.run_until_parked();
    EXPECT_EQ(s.doc(), third) << "an equal style is not parsed again";
}

// A long text is not parsed on the first render: the document comes from the background, and the
// code's colours follow, equal to those a parse at once gives.
TEST(TextView, ALongTextIsParsedOffTheFirstRenderAndColouredAfterwards) {
    std::string text = "Intro\n\n```json\n[\n";
    while (text.size() <= TextViewState::kParseAtOnceBytes) text += "  {\"price\": 1.5, \"open\": true},\n";
    text += "  null\n]\n```\n";
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    quenril::init_component_library(cx.app());
    pui::WindowOptions options;
    options.bounds = pui::Bounds<pui::Pixels>{{}, {px(800), px(600)}};
    std::optional<pui::Entity<Page>> page;
    const auto window = cx.app().open_window(options, [&](pui::Window& w, pui::App& app) {
        page = app.new_entity<Page>([&](pui::Context<Page>&) { return Page{text, true, 400, 0, false, {}, {}, true}; });
        return pui::AnyView(quenril::Root::make(pui::AnyView(*page), w, app));
    });
    cx.window(*window).draw();
    const auto state = [&]() -> const TextViewState& { return page->read(cx.app()).state->read(cx.app()); };
    const auto code = [&]() -> const quenril::CodeBlock& {
        return *state().parsed()->root.get_if<quenril::TextNode::Root>()->children[1].get_if<quenril::CodeBlock>();
    };
    EXPECT_EQ(state().parsed(), nullptr) << "parsed on the first render";
    cx.run_until_parked();
    ASSERT_NE(state().parsed(), nullptr);

    const auto at_once =
        quenril::parse_source(quenril::TextViewFormat::Markdown, text, {}, quenril::Theme::global(cx.app()).highlight_theme);
    const auto& expected = *at_once->root.get_if<quenril::TextNode::Root>()->children[1].get_if<quenril::CodeBlock>();
    EXPECT_FALSE(code().awaiting_styles);
    EXPECT_FALSE(code().styles.empty());
    EXPECT_EQ(code().styles, expected.styles);
    EXPECT_EQ(*code().highlights, *expected.highlights);
}

TEST(TextView, AScrollingViewLaysOutOnlyThePiecesOfALongCodeInViewAndSelectsAcrossThem) {
    std::vector<std::string> lines;
    std::string code;
    for (std::size_t i = 0; code.size() <= TextViewState::kParseAtOnceBytes; ++i) {
        lines.push_back("{\"id\": " + std::to_string(i) + ", \"open\": true},");
        code += lines.back() + "\n";
    }
    Page page{"```json\n" + code + "```\n"};
    page.scrollable = true;
    Shown s(std::move(page));
    s.cx.run_until_parked();
    ASSERT_NE(s.doc(), nullptr);
    const auto& shown = *s.doc()->root.get_if<quenril::TextNode::Root>()->children[0].get_if<quenril::CodeBlock>();
    ASSERT_GT(shown.pieces.size(), 8u);
    ASSERT_EQ(s.doc()->entries.size(), shown.pieces.size());
    const auto& rendered = s.state().list_state->rendered_items();
    EXPECT_LT(rendered.size(), 5u);
    EXPECT_EQ(rendered.front(), 0u);

    // Coloured afterwards, the pieces show what a parse that highlights at once shows.
    const auto at_once = quenril::parse_source(quenril::TextViewFormat::Markdown, s.page.read(s.cx.app()).text, {},
                                               quenril::Theme::global(s.cx.app()).highlight_theme);
    const auto& expected = *at_once->root.get_if<quenril::TextNode::Root>()->children[0].get_if<quenril::CodeBlock>();
    ASSERT_EQ(expected.pieces.size(), shown.pieces.size());
    EXPECT_EQ(at_once->entries, s.doc()->entries);
    for (std::size_t k = 0; k < shown.pieces.size(); ++k) {
        EXPECT_EQ(shown.pieces[k].state->text(), expected.pieces[k].state->text()) << k;
        EXPECT_EQ(*shown.pieces[k].highlights, *expected.pieces[k].highlights) << k;
    }
    EXPECT_FALSE(shown.pieces[1].highlights->empty());

    // Scrolled to the end of the first piece, a drag from its last row to the second row of the
    // next copies those rows with the line feeds between them.
    const auto first = s.cx.bounds_of(s.window, "block-0/codeblock/code-0");
    const pui::Pixels row = first.size.height / static_cast<float>(quenril::CodePieces::kLines);
    s.cx.simulate_scroll_wheel(s.window, {px(100), px(100)},
                               pui::ScrollDelta{pui::ScrollDelta::Unit::Pixels, {0.0f, -(first.size.height.value - 100.0f)}});
    const auto top = s.cx.bounds_of(s.window, "block-0/codeblock/code-0");
    const auto next = s.cx.bounds_of(s.window, "block-0/codeblock/code-1");
    ASSERT_LT(top.origin.y, first.origin.y);
    const pui::Point<pui::Pixels> from{top.origin.x + px(1), top.origin.y + top.size.height - row / 2.0f};
    const pui::Point<pui::Pixels> to{next.origin.x + px(390), next.origin.y + row * 1.5f};
    s.cx.simulate_mouse_down(s.window, from);
    s.cx.simulate_mouse_move(s.window, to, pui::MouseButton::Left);
    s.cx.simulate_mouse_up(s.window, to);
    s.cx.simulate_keystrokes(s.window, "ctrl-c");
    constexpr std::size_t kLast = quenril::CodePieces::kLines - 1;
    EXPECT_EQ(s.clipboard(), lines[kLast] + "\n" + lines[kLast + 1] + "\n" + lines[kLast + 2]);
}

// A long code's colouring in the order it is shown: plain, then the pieces near the view, then
// all of it as a parse that highlights at once gives it; a newer text drops what remains of the
// old one's. The codes hold a block comment over a piece's edge and over the edge of the pieces
// coloured first, and a key whose member runs past it.
TEST(TextView, ALongCodeIsColouredInViewFirstThenWholeAsAtOnce) {
    using quenril::CodeBlock;
    using quenril::ParsedContent;
    constexpr std::size_t kLines = quenril::CodePieces::kLines;
    const std::size_t first_end = TextViewState::kColourFirstPieces * kLines;  // lines coloured first
    auto rows = [](std::size_t count, auto&& line) {
        std::string code = "{\"rows\": [\n";
        for (std::size_t i = 1; i < count; ++i) code += line(i);
        return "```json\n" + code + "  {}\n]}\n```\n";
    };
    const std::string objects = rows(40 * kLines, [](std::size_t i) { return "  {\"id\": " + std::to_string(i) + ", \"s\": \"a\\\"b, ]\"},\n"; });
    const std::string comments = rows(40 * kLines, [&](std::size_t i) {
        if (i == kLines - 3 || i == first_end - 3) return std::string("  /* a comment, [ \"\n");
        if (i == kLines + 2 || i == first_end + 2) return std::string("     ] over pieces */ true,\n");
        return "  [" + std::to_string(i) + ", null, false],\n";
    });
    const std::string numbers = rows(30 * kLines, [](std::size_t i) { return "  " + std::to_string(i) + ".5e3,\n"; });

    // The style of every byte of a piece's text, and whether they agree but for spaces.
    auto by_byte = [](const quenril::InlineHighlights& highlights, std::size_t size) {
        std::vector<std::optional<pui::HighlightStyle>> out(size);
        for (const auto& [range, style] : highlights)
            for (std::size_t i = range.start; i < range.end && i < size; ++i) out[i] = style;
        return out;
    };
    auto code_of = [](const ParsedContent& doc) -> const CodeBlock& {
        return *doc.root.get_if<quenril::TextNode::Root>()->children[0].get_if<CodeBlock>();
    };
    auto coloured = [](const quenril::CodePiece& piece) { return piece.highlights && !piece.highlights->empty(); };

    for (const std::string* text : {&objects, &comments}) {
        pui::TestAppContext cx;
        use_dark_theme(cx.app());
        quenril::init_component_library(cx.app());
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {px(800), px(600)}};
        std::optional<pui::Entity<Page>> opened;
        const auto window = cx.app().open_window(options, [&](pui::Window& w, pui::App& app) {
            opened = app.new_entity<Page>([&](pui::Context<Page>&) { return Page{*text, true, 400, 0, false, {}, {}, true}; });
            return pui::AnyView(quenril::Root::make(pui::AnyView(*opened), w, app));
        });
        cx.window(*window).draw();
        std::vector<std::shared_ptr<const ParsedContent>> shown;
        const std::string newer = numbers;
        bool changed = false;
        const auto state = *opened->read(cx.app()).state;
        const pui::Subscription watching = opened->update(cx.app(), [&](Page&, pui::Context<Page>& pcx) {
            return pcx.observe(state, [&](Page& p, const pui::Entity<TextViewState>& e, pui::Context<Page>& ocx) {
                const auto* doc = std::get_if<std::shared_ptr<const ParsedContent>>(&e.read(ocx).parse());
                if (!doc || (!shown.empty() && shown.back() == *doc)) return;
                shown.push_back(*doc);
                // The text changes while its code is coloured: after the pieces in view of the
                // second code show.
                const CodeBlock& code = code_of(**doc);
                if (text == &comments && !changed && code.awaiting_styles && coloured(code.pieces[0])) {
                    changed = true;
                    p.text = newer;
                    e.update(ocx, [&](TextViewState& st, pui::Context<TextViewState>& scx) {
                        st.update_text(std::make_shared<const std::string>(newer), scx);
                    });
                }
            });
        });
        cx.run_until_parked();
        cx.advance_clock(std::chrono::milliseconds(300));
        cx.run_until_parked();

        const std::string& last_text = text == &comments ? newer : *text;
        const auto at_once = quenril::parse_source(quenril::TextViewFormat::Markdown, last_text, {},
                                                   quenril::Theme::global(cx.app()).highlight_theme);
        ASSERT_TRUE(at_once);
        const CodeBlock& expected = code_of(*at_once);
        ASSERT_GE(shown.size(), 3u);
        // The first document of each text shows the code plain; the next colours the pieces near
        // the top of the view alike to the whole code's colours, and no other.
        for (std::size_t d = 0; d < shown.size(); ++d) {
            const CodeBlock& code = code_of(*shown[d]);
            const bool old = code.state->text() != expected.state->text();
            SCOPED_TRACE(testing::Message() << "document " << d << (old ? " of the old text" : ""));
            if (old) {
                EXPECT_TRUE(code.awaiting_styles) << "the old text's whole colouring was applied after the change";
                continue;
            }
            if (!code.awaiting_styles) {
                EXPECT_EQ(d + 1, shown.size()) << "coloured whole before the last document";
                continue;
            }
            ASSERT_EQ(code.pieces.size(), expected.pieces.size());
            const bool first = coloured(code.pieces[0]);
            for (std::size_t k = 0; k < code.pieces.size(); ++k) {
                const auto& highlights = code.pieces[k].highlights;
                if (!first || k >= TextViewState::kColourFirstPieces) {
                    EXPECT_FALSE(coloured(code.pieces[k])) << "piece " << k;
                    continue;
                }
                ASSERT_TRUE(coloured(code.pieces[k])) << "piece " << k;
                const std::string piece = code.pieces[k].state->text();
                const auto got = by_byte(*highlights, piece.size());
                const auto want = by_byte(*expected.pieces[k].highlights, piece.size());
                for (std::size_t i = 0; i < piece.size(); ++i) {
                    if (piece[i] == ' ') continue;
                    ASSERT_EQ(got[i], want[i]) << "piece " << k << " byte " << i;
                }
            }
        }
        // The last is coloured whole, as a parse at once colours it.
        const CodeBlock& last = code_of(*shown.back());
        EXPECT_FALSE(last.awaiting_styles);
        EXPECT_EQ(last.styles, expected.styles);
        ASSERT_EQ(last.pieces.size(), expected.pieces.size());
        for (std::size_t k = 0; k < last.pieces.size(); ++k) EXPECT_EQ(*last.pieces[k].highlights, *expected.pieces[k].highlights) << k;
        EXPECT_EQ(changed, text == &comments);
    }
}

// Scrolled into a long code, a new text colours first the pieces at the top of the view.
TEST(TextView, ANewTextIsColouredFirstWhereTheViewIsScrolled) {
    auto code = [](int base) {
        std::string out = "```json\n[\n";
        for (int i = 0; i < 40 * static_cast<int>(quenril::CodePieces::kLines); ++i) out += "  [" + std::to_string(base + i) + ", true],\n";
        return out + "  null\n]\n```\n";
    };
    Page page{code(0)};
    page.scrollable = true;
    Shown s(std::move(page));
    const auto state = *s.page.read(s.cx.app()).state;
    for (int i = 0; i < 60 && s.state().list_state->logical_scroll_top().item_ix < 12; ++i)
        s.cx.simulate_scroll_wheel(s.window, {px(100), px(100)}, pui::ScrollDelta{pui::ScrollDelta::Unit::Pixels, {0.0f, -400.0f}});
    const std::size_t top = s.state().list_state->logical_scroll_top().item_ix;
    ASSERT_GE(top, 12u);

    std::vector<std::shared_ptr<const quenril::ParsedContent>> shown;
    const pui::Subscription watching = s.page.update(s.cx.app(), [&](Page&, pui::Context<Page>& pcx) {
        return pcx.observe(state, [&](Page&, const pui::Entity<TextViewState>& e, pui::Context<Page>& ocx) {
            const auto* doc = std::get_if<std::shared_ptr<const quenril::ParsedContent>>(&e.read(ocx).parse());
            if (doc && (shown.empty() || shown.back() != *doc)) shown.push_back(*doc);
        });
    });
    s.change([&](Page& p) { p.text = code(7); });
    s.cx.advance_clock(std::chrono::milliseconds(300));
    ASSERT_EQ(shown.size(), 3u) << "plain, coloured near the view, coloured whole";
    const auto& first = *shown[1]->root.get_if<quenril::TextNode::Root>()->children[0].get_if<quenril::CodeBlock>();
    ASSERT_TRUE(first.awaiting_styles);
    const std::size_t top_now = s.state().list_state->logical_scroll_top().item_ix;
    for (std::size_t k = 0; k < first.pieces.size(); ++k) {
        const bool near = k + TextViewState::kColourFirstAbove >= top_now && k < top_now + TextViewState::kColourFirstPieces;
        EXPECT_EQ(first.pieces[k].highlights && !first.pieces[k].highlights->empty(), near) << "piece " << k << ", top " << top_now;
    }
}

TEST(TextView, DragSelectsAcrossParagraphsAndCtrlCCopiesThemInOrder) {
    Shown s(Page{"alpha beta\n\ngamma delta\n\nlast"});
    const auto first = s.cx.bounds_of(s.window, "md-0:10");
    const auto second = s.cx.bounds_of(s.window, "md-12:23");
    // From inside "alpha " (characters are 8 px wide) to the far end of the second paragraph.
    const pui::Point<pui::Pixels> from{first.origin.x + px(47), first.origin.y + px(5)};
    const pui::Point<pui::Pixels> to{second.origin.x + px(300), second.origin.y + px(10)};
    s.cx.simulate_mouse_down(s.window, from);
    s.cx.simulate_mouse_move(s.window, to, pui::MouseButton::Left);
    s.cx.simulate_mouse_up(s.window, to);
    s.cx.simulate_keystrokes(s.window, "ctrl-c");
    EXPECT_EQ(s.clipboard(), "beta\ngamma delta");
}

TEST(TextView, CtrlCWithoutASelectionCopiesTheWholeDocument) {
    Shown s(Page{"# Title\n\nbody text"});
    s.cx.platform().set_clipboard(pui::ClipboardItem{"before"});
    s.cx.simulate_click_on(s.window, "p");
    s.cx.simulate_keystrokes(s.window, "ctrl-c");
    EXPECT_EQ(s.clipboard(), "Title\nbody text");

    Shown empty(Page{""});
    empty.cx.platform().set_clipboard(pui::ClipboardItem{"before"});
    (void)empty.cx.app().update_window(empty.window, [&](pui::Window& w, pui::App&) { w.focus(empty.state().focus_handle); });
    empty.cx.run_until_parked();
    empty.cx.simulate_keystrokes(empty.window, "ctrl-c");
    EXPECT_EQ(empty.clipboard(), "before") << "nothing to copy leaves the clipboard alone";
}

TEST(TextView, SelectionIsClearedByANewParseAndAResizeButNotAMove) {
    Shown s(Page{"alpha beta gamma"});
    auto select = [&] {
        const auto b = s.cx.bounds_of(s.window, "md-0:16");
        s.cx.simulate_drag_on(s.window, "md-0:16", {b.origin.x + px(30), b.origin.y + px(4)});
        return s.state().selection_start.has_value();
    };
    ASSERT_TRUE(select());
    s.change([](Page& p) { p.left = 20; });
    EXPECT_TRUE(s.state().selection_start.has_value()) << "a move keeps it";
    s.change([](Page& p) { p.width = 300; });
    EXPECT_FALSE(s.state().selection_start.has_value()) << "a resize clears it";
    ASSERT_TRUE(select());
    s.change([](Page& p) { p.text = "alpha beta gamma!"; });
    s.cx.advance_clock(std::chrono::milliseconds(200));
    s.cx.run_until_parked();
    EXPECT_FALSE(s.state().selection_start.has_value()) << "a new parse clears it";
}

TEST(TextView, ANotSelectableViewIgnoresDragsAndIdlesWhenDrawn) {
    Shown s(Page{"alpha beta", false});
    s.cx.simulate_drag_on(s.window, "md-0:10", {px(60), px(5)});
    EXPECT_FALSE(s.state().selection_start.has_value());
    // Redrawing an unchanged view asks for no further frame.
    s.cx.run_until_parked();
    EXPECT_FALSE(s.cx.window(s.window).is_dirty());
}

TEST(TextView, TwoViewsWithOneIdShareOneState) {
    Shown s(Page{"shared", true, 400, 0, true});
    const Page& p = s.page.read(s.cx.app());
    ASSERT_TRUE(p.second_state.has_value());
    EXPECT_EQ(p.state->entity_id(), p.second_state->entity_id());
}

TEST(TextView, LinksOpenOnReleaseUnlessASelectionIsShown) {
    Shown s(Page{"see [site](https://example.com/a) now"});
    const auto b = s.cx.bounds_of(s.window, "p");
    const pui::Point<pui::Pixels> on_link{b.origin.x + px(50), b.origin.y + px(5)};
    s.cx.simulate_click(s.window, on_link);
    ASSERT_EQ(s.cx.platform().opened_urls(), (std::vector<std::string>{"https://example.com/a"}));
    s.cx.simulate_drag_on(s.window, "p", {b.origin.x + px(60), b.origin.y + px(5)});
    s.cx.simulate_mouse_up(s.window, on_link);
    EXPECT_EQ(s.cx.platform().opened_urls().size(), 1u);
}

TEST(TextViewRendering, HeadingSizesAndWeightsByLevel) {
    struct Case {
        std::uint8_t level;
        float size;
        std::uint16_t weight;
    };
    const Case cases[] = {{1, 28, 700}, {2, 21, 600}, {3, 17.5f, 600}, {4, 15.75f, 600},
                          {5, 14, 600}, {6, 14, 500}, {7, 14, 400},    {0, 14, 400}};
    for (const auto& c : cases) {
        const auto look = quenril::heading_look(c.level, quenril::TextViewStyle{});
        EXPECT_FLOAT_EQ(look.size, c.size) << int(c.level);
        EXPECT_EQ(look.weight, c.weight) << int(c.level);
    }
}

TEST(TextViewRendering, ListsTablesAndCodeBlocks) {
    Shown s(Page{"1. one\n\n   more of one\n2. two\n\n| a | b |\n|---|---|\n| x | " + std::string(400, 'y') +
                 " |\n\n```\ncode\n```\n"});
    const std::string list = s.cx.text_of(s.window, "ol");
    EXPECT_EQ(list, "1. one more of one 2. two");
    // A second paragraph joins its item's row, after the first rather than under a new marker.
    const auto first = s.cx.bounds_of(s.window, "md-3:6");
    const auto second = s.cx.bounds_of(s.window, "md-11:22");
    EXPECT_EQ(first.origin.y, second.origin.y);
    EXPECT_GT(second.origin.x, first.origin.x);

    // The short column keeps its text whole and the long one beside it is cut, in both rows.
    EXPECT_EQ(s.cx.text_of(s.window, "row-1/cell-0"), "x");
    EXPECT_THAT(s.cx.text_of(s.window, "row-1/cell-1"), ::testing::EndsWith("\xE2\x80\xA6"));
    for (const char* cell : {"cell-0", "cell-1"})
        EXPECT_EQ(s.cx.bounds_of(s.window, fmt::format("row-0/{}", cell)).size.width,
                  s.cx.bounds_of(s.window, fmt::format("row-1/{}", cell)).size.width)
            << cell;
    EXPECT_EQ(s.cx.text_of(s.window, "codeblock/code"), "code");
}

// Two code blocks of one document, the first taller than the second: each shows its own code,
// after the first frame as in it.
TEST(TextViewRendering, EachCodeBlockShowsItsOwnCode) {
    Shown s(Page{"A script:\n\n```python\ndef ema(v):\n    return v\n\n# end\n```\n\nAnd JSON:\n\n```json\n{\"k\": 1}\n```\n"});
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const std::string shown = s.cx.text_of(s.window, "box");
        EXPECT_THAT(shown, ::testing::HasSubstr("def ema(v):"));
        EXPECT_EQ(shown.find("\"k\""), shown.rfind("\"k\"")) << shown;
        s.change([](Page& p) { p.width = 390; });
    }
}

TEST(TextViewRendering, ATableCellKeepsItsTextOnOneRowAndCutsWhatDoesNotFit) {
    const std::string table = "| Target | Price |\n|:--|--:|\n| T1 | 65 400.00 |\n";
    for (const float width : {400.0f, 130.0f}) {
        SCOPED_TRACE(width);
        Page page{table};
        page.width = width;
        Shown s(std::move(page));
        const auto price = s.cx.bounds_of(s.window, "row-1/cell-1");
        const auto name_text = s.cx.bounds_of(s.window, "cell-0/md-31:33");
        EXPECT_EQ(s.cx.bounds_of(s.window, "cell-1/md-36:45").size.height, name_text.size.height) << "one row, as its neighbour's";
        const std::string shown = s.cx.text_of(s.window, "row-1/cell-1");
        if (width > 200) {
            EXPECT_EQ(shown, "65 400.00");
        } else {
            EXPECT_THAT(shown, ::testing::StartsWith("65 "));
            EXPECT_THAT(shown, ::testing::EndsWith("\xE2\x80\xA6"));
        }
        EXPECT_THAT(orvane::testing::check_scene(s.cx, s.window), ::testing::IsEmpty());

        // Dragged over from its left edge to its right, the cell copies its whole figure.
        const float y = price.origin.y.value + price.size.height.value / 2;
        s.cx.simulate_mouse_down(s.window, {price.origin.x + px(9), px(y)});
        s.cx.simulate_mouse_move(s.window, {price.origin.x + price.size.width - px(2), px(y)}, pui::MouseButton::Left);
        s.cx.simulate_mouse_up(s.window, {price.origin.x + price.size.width - px(2), px(y)});
        s.cx.simulate_keystrokes(s.window, "ctrl-c");
        EXPECT_EQ(s.clipboard(), "65 400.00");
    }
}

TEST(TextViewRendering, ALongTextColumnLeavesTheFiguresBesideItWhole) {
    // A market table as an agent writes it: one column of prose beside four of figures.
    Page page{"| Asset | Last | 24h % | Volume | Funding |\n|---|--:|--:|--:|--:|\n"
              "| BTC/USDT | 65,412.30 | -3.62% | $41.81B | 0.0100% |\n"
              "| BNBUSDT, a much longer name than any figure in the row | 598.4 | +1.2% | $1.1B | -0.0021% |\n"};
    page.width = 640;
    Shown s(std::move(page));
    const char* figures[2][4] = {{"65,412.30", "-3.62%", "$41.81B", "0.0100%"}, {"598.4", "+1.2%", "$1.1B", "-0.0021%"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(s.cx.text_of(s.window, fmt::format("row-{}/cell-{}", row + 1, column + 1)), figures[row][column]);
    EXPECT_THAT(s.cx.text_of(s.window, "row-2/cell-0"), ::testing::EndsWith("\xE2\x80\xA6")) << "the prose gives way";
    EXPECT_THAT(orvane::testing::check_scene(s.cx, s.window), ::testing::IsEmpty());
}

// The market table of the agent's sample reply: one column of prose beside four of figures.
constexpr std::string_view kMarketTable =
    "| Asset | Last | 24h % | Volume | Funding |\n|---|---:|---:|---:|---:|\n"
    "| BTC/USDT | 65,412.30 | -3.62% | $41.81B | 0.0100% |\n"
    "| ETH/USDT | 3,486.81 | +0.06% | $18.20B | 0.0085% |\n"
    "| SOL/USDT, weakest of the three after the unlock | 151.255 | -3.04% | $3.07B | -0.0021% |\n";

TEST(TextViewRendering, ATableCutsItsProseBeforeItsFiguresAndFiguresOnlyWithAnEllipsis) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string source[4][5] = {
        {"Asset", "Last", "24h %", "Volume", "Funding"},
        {"BTC/USDT", "65,412.30", "-3.62%", "$41.81B", "0.0100%"},
        {"ETH/USDT", "3,486.81", "+0.06%", "$18.20B", "0.0085%"},
        {"SOL/USDT, weakest of the three after the unlock", "151.255", "-3.04%", "$3.07B", "-0.0021%"}};
    struct Case {
        float width;
        bool long_prose_whole;
        bool short_prose_whole;  // "BTC/USDT", "ETH/USDT"
        bool figures_whole;
    };
    const Case cases[] = {
        {800, true, true, true},     // room to spare
        {400, false, true, true},    // the long name gives way, the figures stay whole
        {200, false, false, false},  // the prose is down to its least width, the figures give way too
        {150, false, false, false},  // narrower than the columns' least widths: the table scrolls across
    };
    // A cut cell has room for its whole "…": its edge never clips it to "..".
    const float dots = [&] {
        Shown probe(Page{""});
        pui::TextRun run;
        run.len = ellipsis.size();
        return probe.cx.app().text_system().shape_line(ellipsis, px(16), std::span(&run, 1)).width.value;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Page page{std::string(kMarketTable)};
        page.width = c.width;
        Shown s(std::move(page));
        bool any_figure_cut = false;
        for (int column = 0; column < 5; ++column) {
            const auto width = s.cx.bounds_of(s.window, fmt::format("row-0/cell-{}", column)).size.width;
            for (int row = 0; row < 4; ++row) {
                const std::string id = fmt::format("row-{}/cell-{}", row, column);
                EXPECT_EQ(s.cx.bounds_of(s.window, id).size.width, width) << id << ": the column is one width in every row";
                const std::string shown = s.cx.text_of(s.window, id);
                const std::string& text = source[row][column];
                // Whole, or cut to a start of itself that ends in "…".
                if (shown != text) {
                    ASSERT_THAT(shown, ::testing::EndsWith(ellipsis)) << id;
                    EXPECT_THAT(text, ::testing::StartsWith(shown.substr(0, shown.size() - ellipsis.size()))) << id;
                    std::size_t at = 0;  // the row's first byte: the separator line follows the header
                    for (int line = 0; line < (row == 0 ? 0 : row + 1); ++line) at = kMarketTable.find('\n', at) + 1;
                    const std::size_t start = kMarketTable.find(text, at);
                    const auto paragraph = s.cx.bounds_of(s.window, fmt::format("{}/md-{}:{}", id, start, start + text.size()));
                    EXPECT_GE(paragraph.size.width.value + 0.01f, dots) << id;
                }
                if (row == 0) continue;
                if (column > 0) {
                    any_figure_cut |= shown != text;
                    if (c.figures_whole) {
                        EXPECT_EQ(shown, text) << id;
                    }
                } else {
                    EXPECT_EQ(shown == text, row == 3 ? c.long_prose_whole : c.short_prose_whole) << id << ": " << shown;
                }
            }
        }
        EXPECT_EQ(any_figure_cut, !c.figures_whole);
        // The prose keeps its least width, three of its font's size (16 px) beside its padding.
        EXPECT_GE(s.cx.bounds_of(s.window, "row-1/cell-0").size.width, px(48 + 16));
        EXPECT_THAT(orvane::testing::check_scene(s.cx, s.window), ::testing::IsEmpty());
    }
}

TEST(TextViewRendering, AShortProseColumnKeepsItsOwnWidthWhenTheFiguresBesideItAreCut) {
    // Narrower than its least width already, the name column takes no room from the figure.
    Page page{"| a | Price |\n|--|--:|\n| x | 65,412.30 |\n"};
    page.width = 100;
    Shown s(std::move(page));
    EXPECT_EQ(s.cx.text_of(s.window, "row-1/cell-0"), "x");
    EXPECT_LT(s.cx.bounds_of(s.window, "row-1/cell-0").size.width, px(48 + 16)) << "three of its 16 px font, and padding";
    const std::string price = s.cx.text_of(s.window, "row-1/cell-1");
    EXPECT_THAT(price, ::testing::StartsWith("65,4"));
    EXPECT_THAT(price, ::testing::EndsWith("\xE2\x80\xA6"));
}

TEST(TextViewRendering, AChangedTextIsLaidOutAgainUnderTheSameIds) {
    // The same span, marks and style: only the text tells the old layout from the new one.
    Shown s(Page{"**ab** cd\n\n```json\n[1]\n```"});
    ASSERT_EQ(s.cx.text_of(s.window, "p"), "ab cd");
    const auto block = s.cx.bounds_of(s.window, "codeblock");
    s.change([](Page& p) { p.text = "**ab** ce\n\n```json\n[1,\n 22]\n```"; });
    s.cx.advance_clock(std::chrono::milliseconds(200));
    s.cx.run_until_parked();
    EXPECT_EQ(s.cx.text_of(s.window, "p"), "ab ce");
    EXPECT_THAT(s.cx.text_of(s.window, "codeblock/code"), ::testing::HasSubstr("22"));
    EXPECT_GT(s.cx.bounds_of(s.window, "codeblock").size.height, block.size.height);
}

// Every block but the last keeps one rem (16 px) below it, a heading 0.3 rem, whether the view
// scrolls, lays out all its blocks or only those near a band; nothing follows the last block.
TEST(TextViewRendering, BlocksAreSpacedAlikeInEveryKindOfView) {
    enum class Kind { Whole, Near, Scrolling };
    for (const Kind kind : {Kind::Whole, Kind::Near, Kind::Scrolling}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Page page{"first\n\n- one\n- two\n\n```\ncode\n```\n\n## Head\n\nlast"};
        page.scrollable = kind == Kind::Scrolling;
        if (kind == Kind::Near) page.near = std::pair{0.0f, 300.0f};
        Shown s(std::move(page));
        s.change([](Page&) {});  // a band needs the blocks' heights of a frame before
        const auto first = s.cx.bounds_of(s.window, "md-0:5");
        const auto list = s.cx.bounds_of(s.window, "ul");
        const auto two = s.cx.bounds_of(s.window, "md-15:18");  // the list's last item
        const auto code = s.cx.bounds_of(s.window, "codeblock");
        const auto heading = s.cx.bounds_of(s.window, "h-2");
        const auto last = s.cx.bounds_of(s.window, "md-43:47");
        const auto bottom = [](const pui::Bounds<pui::Pixels>& b) { return b.origin.y + b.size.height; };
        EXPECT_EQ(list.origin.y, bottom(first) + px(16));
        EXPECT_EQ(code.origin.y, bottom(two) + px(16));
        EXPECT_EQ(heading.origin.y, bottom(code) + px(16));
        EXPECT_FLOAT_EQ(last.origin.y.value, bottom(heading).value) << "a heading's gap is its own padding";
        EXPECT_FLOAT_EQ(heading.size.height.value, s.cx.bounds_of(s.window, "h-2/md-37:41").size.height.value + 4.8f);
        if (kind != Kind::Scrolling) {
            EXPECT_EQ(bottom(s.cx.bounds_of(s.window, "doc")), bottom(last));
        }
    }
}

TEST(TextViewRendering, CodeBlockActionsSitAtTheTopRight) {
    Page page{"```\nlet x = 1;\n```"};
    page.actions = std::make_shared<quenril::CodeBlockActions>(
        quenril::CodeBlockActions{[](const quenril::CodeBlock&, pui::Window&, pui::App&) {
            return pui::into_any_element(pui::div().id("copy").size(px(20)));
        }});
    Shown s(std::move(page));
    const auto block = s.cx.bounds_of(s.window, "codeblock");
    const auto copy = s.cx.bounds_of(s.window, "copy");
    EXPECT_EQ(copy.origin.y, block.origin.y + px(8));
    EXPECT_EQ(copy.origin.x + copy.size.width, block.origin.x + block.size.width - px(8));
}

}  // namespace
