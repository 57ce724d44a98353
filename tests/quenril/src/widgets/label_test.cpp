/*
 * Checks how a label finds the parts that match a query, what text it shows and how it colours
 * each part. The matching is tested directly as byte ranges and the shown text as a string, while
 * the colours are read from the glyph runs of a drawn label.
 */
#include <gtest/gtest.h>

#include "platform/text/unicode.hpp"
#include "quenril/src/label.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::ByteRange;
using pui::px;
using quenril::HighlightsMatch;

TEST(Label, MatchRanges) {
    struct Case {
        const char* name;
        std::string text;
        HighlightsMatch match;
        // Start and end byte offsets into the original text, end not included.
        std::vector<ByteRange> ranges;
    };
    // In "aaa" the search moves on by one character after a match, so both {0, 2} and {1, 3} are
    // found. In the last case the Ü takes two bytes: the first match ends at 4, and the second
    // word starts at 7 + 1 = 8. An empty query matches nothing, not every position.
    const Case cases[] = {
        {"overlapping full matches", "aaa", HighlightsMatch::full("aa"), {{0, 2}, {1, 3}}},
        {"full ignores case", "BTC/btc", HighlightsMatch::full("Btc"), {{0, 3}, {4, 7}}},
        {"prefix ignores case", "Bitcoin", HighlightsMatch::prefix("bIT"), {{0, 3}}},
        {"prefix never in the middle", "Wrapped Bitcoin", HighlightsMatch::prefix("bit"), {}},
        {"empty full query", "abc", HighlightsMatch::full(""), {}},
        {"empty prefix query", "abc", HighlightsMatch::prefix(""), {}},
        // U+0130 lowers to two characters (three bytes): a match on its first lands on the whole
        // two-byte character, and later offsets are those of the original text.
        {"longer lower case", "\u0130stanbul ist", HighlightsMatch::full("i"), {{0, 2}, {10, 11}}},
        {"multibyte query", "Zürich zÜrich", HighlightsMatch::full("ZÜR"), {{0, 4}, {8, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quenril::match_ranges(c.text, c.match), c.ranges);
    }
}

TEST(Label, MaskedShowsABulletPerCharacter) {
    // Three characters, the joining space and one more make five bullets; ñ counts once although
    // it takes two bytes.
    EXPECT_EQ(quenril::Label("añb").secondary("c").masked(true).display_text(), "•••••");
    EXPECT_EQ(quenril::Label("key").secondary("(read only)").display_text(), "key (read only)");
}

// The caption in the text colour, the secondary text muted, query matches blue over both.
TEST(Label, ColoursItsParts) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    const auto& colors = quenril::Theme::global(cx.app()).colors;
    // Opens a separate window for each query and returns the text and colour of every run in it.
    // The query is copied into the inner lambda, which the host keeps for rendering.
    auto colour_of = [&](HighlightsMatch match) {
        auto [window, view] = cx.open_window<Host>({px(400), px(100)}, [&](pui::Context<Host>&) {
            return Host{
                [match] { return pui::into_any_element(quenril::Label("Spot").secondary("spot market").highlights(match)); }};
        });
        std::vector<std::pair<std::string, pui::Hsla>> runs;
        for (const auto& run : primitives_of<pui::GlyphRun>(cx.scene(window))) runs.emplace_back(run.text, run.color);
        return runs;
    };
    // The empty query matches nothing, so this is the label without highlights.
    auto plain = colour_of(HighlightsMatch::full(""));
    ASSERT_FALSE(plain.empty());
    for (const auto& [text, colour] : plain) {
        SCOPED_TRACE(text);
        // Tells the secondary text by "market", a word the caption does not have; "spot" occurs in
        // both.
        EXPECT_EQ(colour, text.find("market") != std::string::npos ? colors.muted_foreground : colors.foreground);
    }
    int blue = 0;
    for (const auto& [text, colour] : colour_of(HighlightsMatch::full("spot"))) {
        if (colour == colors.blue) {
            ++blue;
            EXPECT_EQ(platform::text::to_lower(text), "spot");
        }
    }
    // One match in the caption and one in the secondary text, "Spot" and "spot", so highlighting
    // covers both parts and ignores case.
    EXPECT_EQ(blue, 2);
}

}  // namespace
