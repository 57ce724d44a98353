// The hover and diagnostic popovers of a code editor, following the pointer over its text.
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/input/popovers/diagnostic_popover.hpp"

#include "tests/quenril/src/editor_popovers/editor_host.hpp"
#include "tools/editor-providers/providers.hpp"

namespace {

using namespace editor_test;
using editor_providers::WordHover;

// A code editor whose hover answers come from a WordHover, which records what it was asked and can
// be given a fixed range or text by a test.
struct Hovering : Editor {
    explicit Hovering(std::string_view text, pui::Size<pui::Pixels> size = {px(600), px(400)})
        : Editor(
              text,
              [p = std::make_shared<WordHover>()](qi::InputState s) {
                  s.lsp.hover_provider = p;
                  return s;
              },
              size) {
        provider = std::static_pointer_cast<WordHover>(read().lsp.hover_provider);
    }
    pui::Bounds<pui::Pixels> panel(std::string_view owner = "hover-popover") {
        return cx.bounds_of(window, std::string(owner) + "/hover-popover-content");
    }
    // Rests the pointer for exactly the delay of a first popover, so the answer is on screen when
    // this returns.
    void hover_at(std::size_t offset) {
        move_to_offset(offset);
        cx.advance_clock(std::chrono::milliseconds(150));
    }
    // Puts the diagnostic straight into the editor's set. The offsets are bytes of the current
    // text, so call this after the last edit: typing empties the set.
    void add_diagnostic(std::size_t start, std::size_t end, std::string message) {
        update([&](qi::InputState& s, pui::Window&, qi::InputState::Cx&) {
            s.mode.code_editor()->diagnostics->insert(
                quenril::Diagnostic{{start, end}, quenril::DiagnosticSeverity::Error, std::move(message)});
        });
    }
    // The entity's id tells a popover that was kept from one that was replaced at the same place.
    std::optional<pui::EntityId> diagnostic_popover() {
        if (!read().diagnostic_popover) return std::nullopt;
        return read().diagnostic_popover->entity_id();
    }
    std::shared_ptr<WordHover> provider;
};

TEST(HoverPopover, TheFirstShowsAfter150msAndItsRangeAsksNothingMore) {
    Hovering f("alpha beta  gamma");
    f.move_to_offset(7);
    f.cx.advance_clock(std::chrono::milliseconds(149));
    EXPECT_FALSE(f.shows("hover-popover-content"));
    f.cx.advance_clock(std::chrono::milliseconds(1));
    ASSERT_TRUE(f.shows("hover-popover-content"));
    EXPECT_EQ(f.cx.text_of(f.window, "hover-popover/hover-popover-content/message"), "beta");
    EXPECT_EQ(f.read().hover_popover->read(f.cx.app()).range, (quenril::Range{6, 10}));

    // Offsets 6 to 9 lie inside the half-open range 6..10 of "beta", so the first answer still
    // holds and the provider's count stays at one.
    for (std::size_t at = 6; at < 10; ++at) f.move_to_offset(at);
    EXPECT_EQ(f.provider->asked.size(), 1u);
    f.move_to_offset(10);  // the end is outside: asked at once
    EXPECT_EQ(f.provider->asked.size(), 2u);
    // Bytes 10 and 11 are the two spaces between the words. The clock is not advanced for either
    // move: once a popover has shown, asking and clearing happen with the move itself.
    f.move_to_offset(11);  // nothing is said between words: the popover goes
    EXPECT_EQ(f.provider->asked.size(), 3u);
    EXPECT_FALSE(f.read().hover_popover);
}

TEST(HoverPopover, APressOutsideHidesItWhileItKeepsBeingDrawn) {
    std::string text = "alpha beta gamma\n";
    for (int i = 0; i < 8; ++i) text += "word word word word word word\n";
    Hovering f(text);
    // Rows 0 to 8 each end in a line break, so row 9 is the empty one after the last and {9, 0} is
    // the end of the text.
    f.provider->range = quenril::input::lsp::Range{{0, 0}, {9, 0}};  // the whole text: moves ask nothing new
    f.hover_at(7);
    ASSERT_TRUE(f.shows("hover-popover-content"));
    const auto panel = f.panel();
    f.cx.simulate_mouse_down(f.window, {panel.origin.x + px(2), panel.origin.y + px(2)});  // on its frame
    EXPECT_TRUE(f.shows("hover-popover-content"));
    f.cx.simulate_mouse_down(f.window, f.point_of(f.text().size() - 1));
    // The press leaves the popover's entity in the editor's state but takes its content out of the
    // scene, so the two checks differ on purpose.
    EXPECT_TRUE(f.read().hover_popover);
    EXPECT_FALSE(f.shows("hover-popover-content"));
}

TEST(HoverPopover, AnAnswersOwnRangeWins) {
    Hovering f("alpha beta gamma");
    // The pointer is at 7, in "beta", but the answer names "alpha". The popover must take 0..5
    // although the pointer is outside it.
    f.provider->range = quenril::input::lsp::Range{{0, 0}, {0, 5}};
    f.hover_at(7);
    EXPECT_EQ(f.read().hover_popover->read(f.cx.app()).range, (quenril::Range{0, 5}));
}

TEST(HoverPopover, OpensAboveOrBelowAndKeepsToTheWindow) {
    std::string text = "first row\n";
    for (int i = 0; i < 9; ++i) text += "row\n";
    text.append(55, 'x');
    text += " edge";
    Hovering f(text);
    // Too little room above the first row: below it.
    f.hover_at(1);
    // point_of gives the middle of the row, 10 px under its top. Taking 10 off and adding the 20
    // px line height gives the row's bottom edge, where the panel must begin.
    const auto first = f.point_of(1);
    EXPECT_FLOAT_EQ(f.panel().origin.y.value, first.y.value - 10 + 20);
    // Room above a lower row; near the right edge the panel ends where the word ends.
    const std::size_t edge = text.size() - 2;
    f.hover_at(edge);
    // "edge" is the last four bytes, so these are its two ends. The panel's bottom must meet the
    // top of that row, and its right side the end of the word.
    const auto word_start = qi::window_position_of(f.read(), text.size() - 4);
    const auto word_end = qi::window_position_of(f.read(), text.size());
    EXPECT_FLOAT_EQ(f.panel().bottom().value, word_start->y.value);
    EXPECT_FLOAT_EQ(f.panel().right().value, word_end->x.value);
}

TEST(HoverPopover, SmallWindowsBoundThePanel) {
    struct Case {
        const char* name;
        pui::Size<pui::Pixels> window;
        float width, height;
    };
    // A size of -1 leaves that side unchecked. A height of 330 less 16 gives 314; a width of 210
    // less 16 would give 194, so the 200 px minimum decides instead.
    const Case cases[] = {
        {"narrower than 216 px keeps 200 px", {px(210), px(600)}, 200, -1},
        {"lower than 336 px keeps 16 px free", {px(600), px(330)}, -1, 314},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hovering f("alpha beta", c.window);
        // Forty paragraphs make the content too tall to fit, so the window and not the text sets
        // the height.
        std::string tall;
        for (int i = 0; i < 40; ++i) tall += "line\n\n";
        f.provider->text = tall;
        f.hover_at(1);
        const auto panel = f.panel();
        if (c.width > 0) {
            EXPECT_FLOAT_EQ(panel.size.width.value, c.width);
        }
        if (c.height > 0) {
            EXPECT_FLOAT_EQ(panel.size.height.value, c.height);
        }
    }
}

TEST(DiagnosticPopover, FollowsThePointerOverDiagnosticsAndLetsItRestOnThePanel) {
    Hovering f("alpha beta gamma\n\n\n\nlast");
    f.add_diagnostic(6, 10, "**bad** value");
    // The two diagnostics meet at byte 10, which belongs to the second, since ranges are
    // half-open. Moving from 9 to 11 therefore passes from one straight to the other and must
    // bring a new popover.
    f.add_diagnostic(10, 16, "trailing");
    f.move_to_offset(7, pui::Modifiers{.control = true});  // the control key asks no hover, but shows the diagnostic
    ASSERT_TRUE(f.shows("diagnostic-popover"));
    EXPECT_TRUE(f.provider->asked.empty());
    // The message is rendered as Markdown, so the asterisks are gone from the text.
    EXPECT_EQ(f.cx.text_of(f.window, "diagnostic-popover/hover-popover-content/message"), "bad value");
    const auto first = f.diagnostic_popover();
    f.move_to_offset(9);
    EXPECT_EQ(f.diagnostic_popover(), first);
    f.move_to_offset(11);
    EXPECT_NE(f.diagnostic_popover(), first);

    // Over text without a diagnostic but on the drawn panel, it stays; away from it, it closes.
    const auto panel = f.panel("diagnostic-popover");
    // The point is 4 px under the content element's bottom edge, so the area that holds the
    // popover open reaches past that element.
    f.cx.simulate_mouse_move(f.window, {panel.origin.x + px(2), panel.bottom() + px(4)});
    EXPECT_TRUE(f.read().diagnostic_popover->read(f.cx.app()).open);
    f.move_to_offset(f.text().size() - 1);
    // Closing clears the flag but keeps the entity in the editor's state, which is why it can
    // still be read here.
    EXPECT_FALSE(f.read().diagnostic_popover->read(f.cx.app()).open);
    EXPECT_FALSE(f.shows("diagnostic-popover"));

    // An edit empties the diagnostics: the old place shows nothing.
    f.move_to_offset(7);
    // The move before this brings the popover up again, so its absence afterwards comes from the
    // edit.
    f.type("x");
    f.move_to_offset(7);
    EXPECT_FALSE(f.shows("diagnostic-popover"));
}

}  // namespace
