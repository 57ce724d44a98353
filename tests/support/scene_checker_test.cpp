/*
 * Draws small scenes in a test window, runs check_scene over them and compares the breaches found
 * with those expected. A scene travels as a callback: Drawn sets up an app and opens a window on a
 * Fixture, whose render puts the callback's element under a root with a set font and text size.
 * The Drawn has to outlive the check, since check_scene reads its context. The last two tests draw
 * nothing and hand plain strings to figures_in and impossible_number.
 */
#include "tests/support/scene_checker.hpp"

#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/embedded_assets.hpp"

namespace {

using namespace platform::ui;
using orvane::testing::check_scene;
using orvane::testing::impossible_number;
using orvane::testing::SceneBreach;
using orvane::testing::SceneCheckOptions;
using orvane::testing::SceneRule;

// The root view of the test window. It pins the font family and the 14 px size because the cases
// depend on text width: another size would move the line breaks and cuts they expect. render calls
// build anew on every pass, so the callback must return a new element each time.
struct Fixture {
    std::function<AnyElement()> build;
    AnyElement render(Window&, Context<Fixture>&) {
        return into_any_element(
            div().size_full().font_family(std::string(quenril::kDefaultFontFamily)).text_size(px(14)).child(build()));
    }
};

// The embedded faces alone, as on a machine without installed fonts.
struct Drawn {
    // With system fonts off, a font installed on the machine can neither supply a glyph a case
    // expects to be missing nor change the text widths.
    TestAppContext cx{std::make_unique<FontTextSystem>(FontTextSystem::Options{.system_fonts = false}),
                      std::make_shared<orvane::EmbeddedAssets>()};
    // Only an id into cx, of no use without it.
    WindowId window;
    // The inner lambda moves from this constructor's own parameter, so it can run only once and
    // only before the constructor returns.
    explicit Drawn(std::function<AnyElement()> build) {
        quenril::init_component_library(cx.app());
        window = cx.open_window<Fixture>({px(400), px(200)}, [&](Context<Fixture>&) { return Fixture{std::move(build)}; }).first;
    }
};

// Text wider than the box is cut, since it may not wrap and overflow is hidden: "EQ: $100057.7"
// does not fit in 60 px.
AnyElement box(const char* id, float width, const char* text) {
    return into_any_element(div().id(id).w(px(width)).h(px(24)).overflow_hidden().whitespace_nowrap().child(text));
}

// A text that wraps to `width`.
AnyElement wrapping(const char* id, float width, const char* text) {
    // With neither a fixed height nor a ban on wrapping, long text grows into more rows instead of
    // being clipped.
    return into_any_element(div().id(id).w(px(width)).child(text));
}

// One scene and its expected result. The regions are element ids passed to check_scene, and the
// breaches are listed in the order it reports them.
struct Case {
    const char* name;
    std::function<AnyElement()> build;
    std::vector<std::string> regions;
    // Each breach expected: the tail of its element's path, its rule. Empty: a clean scene.
    std::vector<std::pair<std::string, SceneRule>> breaches;
};

TEST(SceneChecker, FindsEachFaultAndNamesItsElement) {
    const std::vector<Case> cases{
        {"a clean scene: figures whole, a cut figure ending in an ellipsis, a region kept",
         [] {
             // "Position size" is cut at 30 px yet expected to pass, because it holds no figure.
             // The cut equity figure passes because truncate ends it in an ellipsis.
             return into_any_element(div()
                                         .id("pane")
                                         .flex()
                                         .flex_col()
                                         .size_full()
                                         .child(box("price", 300, "BTC/USDT 64 215.50 2.4%"))
                                         .child(div().id("cut").w(px(60)).truncate().child("Equity $100057.70"))
                                         .child(box("label", 30, "Position size")));
         },
         {"pane"},
         {}},
        {"a character no face draws",
         [] { return box("sym", 300, "BTC \xCD\xB8 64 215"); },
         {},
         {{"sym", SceneRule::MissingGlyph}}},
        {"a figure cut by its box", [] { return box("eq", 60, "EQ: $100057.7"); }, {}, {{"eq", SceneRule::ClippedFigure}}},
        {"a figure wider than its element, which does not clip it",
         [] { return into_any_element(div().id("cell").w(px(40)).whitespace_nowrap().child("64215.50")); },
         {},
         {{"cell", SceneRule::ClippedFigure}}},
        {"a figure cut on its left",
         [] {
             // flex_none keeps the text at full width and justify_end holds its right edge, so the
             // part that does not fit in 60 px sticks out on the left, where the box cases lose
             // the right.
             return into_any_element(div().id("narrow").w(px(60)).h(px(24)).overflow_hidden().flex().justify_end().child(
                 div().flex_none().whitespace_nowrap().child("ED: +79.36")));
         },
         {},
         {{"narrow", SceneRule::ClippedFigure}}},
        {"nan", [] { return box("pnl", 300, "PnL nan"); }, {}, {{"pnl", SceneRule::ImpossibleNumber}}},
        {"a signed negative zero", [] { return box("chg", 300, "+-0.00%"); }, {}, {{"chg", SceneRule::ImpossibleNumber}}},
        {"a primitive out of its region",
         [] {
             // The child spans 80 to 120 px across a pane 100 px wide, so 20 px lie outside. Its
             // height, 10 to 20 of 50 px, fits, and the pane does not clip it.
             return into_any_element(div()
                                         .id("chart-pane")
                                         .relative()
                                         .w(px(100))
                                         .h(px(50))
                                         .child(div().absolute().left(px(80)).top(px(10)).w(px(40)).h(px(10)).bg(rgb(0xff0000))));
         },
         {"chart-pane"},
         {{"chart-pane", SceneRule::OutsideRegion}}},
        {"wrapped between words and at a line feed, every figure on one row; long words broken inside",
         [] {
             // The line feed makes "65" and "429.56" two figures, where the space in "65 429.56"
             // further down joins them into one. The two long words may be broken inside, unlike
             // "Agent" below.
             return into_any_element(div()
                                         .flex()
                                         .flex_col()
                                         .child(wrapping("fill", 90, "Filled 0.5 BTC at 65,429.56, fee $1.20"))
                                         .child(wrapping("lines", 200, "65\n429.56"))
                                         .child(wrapping("word", 40, "Supercalifragilistic"))
                                         .child(wrapping("hash", 40, "0x3fa9c2d18e77")));
         },
         {},
         {}},
        {"a figure broken after its group space",
         [] { return wrapping("price", 60, "65 429.56"); },
         {},
         {{"price", SceneRule::FigureOverRows}}},
        {"a figure broken from its unit",
         [] { return wrapping("lev-100", 24, "100x"); },
         {},
         {{"lev-100", SceneRule::FigureOverRows}}},
        {"a short word broken letter by letter, and a label broken inside a word",
         [] {
             // The label "Order Book" is expected to give two breaches for its two words, while
             // "Agent" gives one however many rows it takes.
             return into_any_element(
                 div().flex().flex_col().child(wrapping("card", 8, "Agent")).child(wrapping("tile", 24, "Order Book")));
         },
         {},
         {{"card", SceneRule::WordOverRows}, {"tile", SceneRule::WordOverRows}, {"tile", SceneRule::WordOverRows}}},
        {"a region not drawn",
         [] { return box("price", 300, "1.00"); },
         {"chart-pane"},
         {{"chart-pane", SceneRule::OutsideRegion}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app and window for each case, so no scene carries over into the next.
        Drawn drawn(c.build);
        const auto breaches = check_scene(drawn.cx, drawn.window, SceneCheckOptions{c.regions});
        // The loop below indexes both lists, so the counts must match first. A mismatch leaves the
        // whole test, and later cases do not run.
        ASSERT_EQ(breaches.size(), c.breaches.size()) << ::testing::PrintToString(breaches);
        for (std::size_t i = 0; i < breaches.size(); ++i) {
            EXPECT_EQ(breaches[i].rule, c.breaches[i].second) << breaches[i];
            // The reported element is a full path, of which a case names only the end.
            EXPECT_TRUE(breaches[i].element.ends_with(c.breaches[i].first)) << breaches[i];
        }
    }
}

// The bytes CD B8 are UTF-8 for U+0378: 01101 from the first and 111000 from the second make
// 0x378. The detail names the code point, while to_string shows the element, its text and the
// rule.
TEST(SceneChecker, TellsWhichCharacterHasNoFace) {
    Drawn drawn([] { return box("sym", 300, "a\xCD\xB8"); });
    const auto breaches = check_scene(drawn.cx, drawn.window);
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_THAT(breaches[0].detail, ::testing::HasSubstr("U+0378"));
    EXPECT_THAT(breaches[0].to_string(), ::testing::HasSubstr("sym \"a\xCD\xB8\": missing glyph"));
}

// A space joins digits only as a thousands group: "1 000" is one figure, "2024 100" two. Signs,
// currency and units belong to the figure, digits inside names or hashes do not count, and a
// closing full stop is left out. The literals are split after \x92 because a hex escape would
// swallow the digit that follows.
TEST(SceneChecker, ReadsFiguresAsWords) {
    const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> cases{
        {"BTC 65 429.56 +2.4%", {"65 429.56", "+2.4%"}},
        {"$100,057.70 at 100x", {"$100,057.70", "100x"}},
        {"-$0.50 \xE2\x88\x92""1.2B 24h", {"-$0.50", "\xE2\x88\x92""1.2B", "24h"}},
        {"1 000 2024 100", {"1 000", "2024", "100"}},
        {"0x3fa9 SHA256 8f3a C++17 corrupt-17", {}},
        {"10:30, 1.5.", {"10", "30", "1.5"}},
    };
    for (const auto& [text, figures] : cases) {
        std::vector<std::string_view> found;
        // Each pair is a half-open byte range: "65 429.56" in the first text is 4 to 13, so its
        // length is end minus begin.
        for (const auto& [begin, end] : orvane::testing::figures_in(text)) found.push_back(text.substr(begin, end - begin));
        EXPECT_EQ(found, figures) << text;
    }
}

// The result is the offending piece, or nullopt. A minus before nothing but zeros is impossible,
// as is a double sign even on "+-1.50". After a letter or digit, as in "UTC-0" and "10-0", the
// minus is a hyphen. "inf" and "nan" count with a currency sign or unit around them, but not
// inside words such as "Info" or "banana".
TEST(SceneChecker, ReadsImpossibleNumbers) {
    const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases{
        {"-0", "-0"},
        {"PnL -0.00", "-0.00"},
        {"$-0.00", "-0.00"},
        {"-$0.00", "-$0.00"},
        {"+-0.00%", "+-0.00"},
        {"+-1.50", "+-1.50"},
        {"\xE2\x88\x92"
         "0.0",
         "\xE2\x88\x92"
         "0.0"},
        {"(-0)", "-0"},
        {"nan", "nan"},
        {"$infM", "inf"},
        {"infB", "inf"},
        {"nan%", "nan"},
        {"-inf", "inf"},
        {"$100,057.70", std::nullopt},
        {"-0.05", std::nullopt},
        {"+0.00%", std::nullopt},
        {"0.00", std::nullopt},
        {"2024-01-05 10:00", std::nullopt},
        {"UTC-0", std::nullopt},
        {"10-0", std::nullopt},
        {"--", std::nullopt},
        {"Info", std::nullopt},
        {"info", std::nullopt},
        {"Financial news", std::nullopt},
        {"banana", std::nullopt},
        {"-1,000.00", std::nullopt},
    };
    for (const auto& [text, piece] : cases) EXPECT_EQ(impossible_number(text), piece) << text;
}

}  // namespace
