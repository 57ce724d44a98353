/*
 * Parses text with a tree-sitter grammar and checks the styled byte runs that come out of it. A
 * test usually creates a SyntaxHighlighter, gives it text through update(), and asks highlight()
 * for a range under a theme; capture_theme() and describe() turn the runs back into capture names
 * that can be compared as strings. Many tests have no fixed expected value but compare two ways to
 * the same result: a window against the whole text, an edited tree against a fresh parse, or a
 * background re-parse against a direct one. Others cover registries, query errors and injected
 * languages.
 */
#include "quenril/src/highlighter/highlighter.hpp"

#include "platform/markup/tree_sitter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace quenril {
namespace {

// A theme that gives each capture name of the JSON query its own colour, so that a run's
// colour names the capture that styled it.
const std::map<std::string, std::string> kCaptureColors = {
    {"punctuation", "#000001"}, {"string", "#000002"},  {"property", "#000003"},
    {"number", "#000004"},      {"boolean", "#000005"}, {"string.escape", "#000006"},
    {"comment", "#000007"},
};

// Built once, on the first call, from the same table that describe() reads, so the two cannot
// disagree. The colours in the table have to stay distinct, or describe() could no longer tell
// which capture styled a run.
const HighlightTheme& capture_theme() {
    static const HighlightTheme theme = [] {
        std::string syntax;
        for (const auto& [name, color] : kCaptureColors) {
            if (!syntax.empty()) syntax += ",";
            syntax += "\"" + name + "\": {\"color\": \"" + color + "\"}";
        }
        auto style = read_highlight_theme_style_text("{\"syntax\": {" + syntax + "}}");
        return HighlightTheme{"captures", Appearance::Light, *style};
    }();
    return theme;
}

// "0..1 punctuation" per run; "-" for an unstyled run.
std::string describe(const std::vector<HighlightRun>& runs) {
    // Works backwards from colour to name. A run with no colour equals no entry of the table and
    // keeps "-", and so does a run whose capture the table does not list, such as null.
    std::string out;
    for (const HighlightRun& run : runs) {
        std::string name = "-";
        for (const auto& [capture, color] : kCaptureColors) {
            if (run.style.color == Hsla::parse_hex(color).value()) name = capture;
        }
        if (!out.empty()) out += " ";
        out += std::to_string(run.range.start) + ".." + std::to_string(run.range.end) + ":" + name;
    }
    return out;
}

// The capture that styles each byte of `size` bytes, "" for bytes no run covers.
std::vector<std::string> styles_by_byte(const std::vector<HighlightRun>& runs, size_t size) {
    // Labels come from describe() with the range set to 0..0, so that bytes from differently split
    // runs compare equal. A covered but unstyled byte therefore reads "0..0:-", which differs from
    // the "" of a byte that no run covers.
    std::vector<std::string> out(size);
    for (const HighlightRun& run : runs) {
        for (size_t i = run.range.start; i < run.range.end && i < size; ++i) out[i] = describe({HighlightRun{{0, 0}, run.style}});
    }
    return out;
}

// Passes no edit, only the complete text. The tree exists once update() returns, so the result can
// be highlighted at once.
SyntaxHighlighter parsed(std::string_view language, std::string_view text) {
    SyntaxHighlighter highlighter = SyntaxHighlighter::create(language);
    highlighter.update(std::nullopt, platform::rope::Rope(text));
    return highlighter;
}

TEST(SyntaxHighlighter, EveryLanguageNameGetsTheJsonGrammar) {
    for (std::string_view language : {"json", "toml", "yml", "text"}) {
        SyntaxHighlighter highlighter = parsed(language, R"({"a": 1})");
        // Byte 5 is the space after the colon; it belongs to no capture and gets a run of its own.
        EXPECT_EQ(describe(highlighter.highlight({0, 8}, capture_theme())),
                  "0..1:punctuation 1..4:property 4..5:punctuation 5..6:- 6..7:number 7..8:punctuation")
            << language;
    }
}

TEST(SyntaxHighlighter, BuiltInThemesColourTheJsonCaptures) {
    const std::string text = R"({"k": "v", "n": -1.5, "t": false, "z": null})";
    struct Case {
        std::string_view token;
        std::optional<std::string_view> light;
        std::optional<std::string_view> dark;
    };
    const Case cases[] = {
        {"\"k\"", "#333333", "#CACCCA"},  // property
        {"\"v\"", "#036A07", "#62BA46"},  // string
        {"-1.5", "#0433ff", "#E1D797"},    // number
        {"false", "#C5060B", "#E1D797"},   // boolean
        {"null", "#C5060B", "#E1D797"},    // constant.builtin falls back to constant
        {",", std::nullopt, std::nullopt},     // punctuation: unset in both
    };
    // One highlighter serves both themes, because the theme is an argument of highlight() and not
    // part of the parsed state.
    SyntaxHighlighter highlighter = parsed("json", text);
    for (const auto& theme : {HighlightTheme::default_light(), HighlightTheme::default_dark()}) {
        auto runs = highlighter.highlight({0, text.size()}, *theme);
        for (const Case& c : cases) {
            // Finds the first occurrence, so a token in the table has to appear first at the place
            // that is meant. The first comma, for example, is at byte 9, after "v".
            size_t at = text.find(c.token);
            auto run = std::find_if(runs.begin(), runs.end(),
                                    [at](const HighlightRun& r) { return r.range.start <= at && at < r.range.end; });
            ASSERT_NE(run, runs.end());
            // Tells the themes apart by comparing with default_light(), which hands out the same
            // instance on each call.
            auto expected = theme == HighlightTheme::default_light() ? c.light : c.dark;
            std::optional<Hsla> color = expected ? std::optional(*Hsla::parse_hex(*expected)) : std::nullopt;
            EXPECT_EQ(run->style.color, color) << c.token << " in " << theme->name;
            // The run must not reach past its token, which would mean that a neighbour was styled
            // along with it.
            EXPECT_LE(run->range.end, at + c.token.size()) << c.token;
        }
    }
}

TEST(SyntaxHighlighter, RecordsAndRuns) {
    struct Case {
        std::string_view name;
        std::string_view text;
        ByteRange range;
        std::string_view runs;
    };
    // Ranges count bytes and exclude their end. In the raw strings a backslash and the letter
    // after it are two bytes, so the escape in the third case covers 3..5. In "values", 6..11 is a
    // space and then null, which has no colour in this theme, so one "-" run covers both. In the
    // second-line case, 12..15 is the line break and two spaces. The last case shows a run cut at
    // both ends to the range asked for, and empty text still gives one empty run.
    const Case cases[] = {
        // The closing bracket extends the opening one's record; the runs split where a record ends.
        {"brackets around a space", "[ ]", {0, 3}, "0..1:punctuation 1..3:punctuation"},
        {"empty text", "", {0, 0}, "0..0:-"},
        {"escape inside a string",
         R"(["a\n"])",
         {0, 7},
         "0..1:punctuation 1..3:string 3..5:string.escape 5..6:string 6..7:punctuation"},
        {"values",
         R"([true, null, -2.5e3])",
         {0, 20},
         "0..1:punctuation 1..5:boolean 5..6:punctuation 6..11:- 11..12:punctuation 12..13:- "
         "13..19:number 19..20:punctuation"},
        {"a second line alone", "{\n  \"k\": [1,\n  2]\n}", {12, 17}, "12..15:- 15..16:number 16..17:punctuation"},
        {"a range inside one token", R"(["abcdef"])", {3, 5}, "3..5:string"},
    };
    for (const Case& c : cases) {
        SyntaxHighlighter highlighter = parsed("json", c.text);
        EXPECT_EQ(describe(highlighter.highlight(c.range, capture_theme())), c.runs) << c.name;
    }
}

TEST(SyntaxHighlighter, CapturesWithoutStyleStillSplitRuns) {
    HighlightTheme plain{"plain", Appearance::Light, {}};
    SyntaxHighlighter highlighter = parsed("json", "[null]");
    auto runs = highlighter.highlight({0, 6}, plain);
    // The theme sets nothing, yet the text splits at bytes 1 and 5, around null. Callers must
    // therefore not expect neighbouring runs to differ in style.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].range, (ByteRange{1, 5}));
    for (const HighlightRun& run : runs) EXPECT_EQ(run.style, TextStyleOverride{});
}

// The runs have to cover the range without gaps or overlaps: the first starts at its start, the
// last ends at its end, and each one between begins where the one before it ended. Code that lays
// out text from the runs can rely on this.
TEST(SyntaxHighlighter, RunsTileTheRange) {
    const std::string text = R"({"list": [1, 2.5, "x\ty"], "nested": {"t": true, "f": false, "n": null}})";
    SyntaxHighlighter highlighter = parsed("json", text);
    for (ByteRange range : {ByteRange{0, text.size()}, ByteRange{5, 40}, ByteRange{17, 18}}) {
        auto runs = highlighter.highlight(range, *HighlightTheme::default_light());
        // front() and back() below need at least one run.
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().range.start, range.start);
        EXPECT_EQ(runs.back().range.end, range.end);
        for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].range.start, runs[i - 1].range.end);
    }
}

// A window of a long array or object is highlighted without walking the whole text; every
// visible byte keeps the style it has when the whole text is highlighted.
TEST(SyntaxHighlighter, WindowsOfLongListsMatchTheWholeText) {
    // Builds 300 rows that alternate null and true, then one string of 3000 letters. The third
    // window lies wholly inside that string, so neither of its quotes is in view.
    std::string text = "{\"rows\": [\n";
    for (int i = 0; i < 300; ++i) {
        text += "  {\"id\": " + std::to_string(i) + ", \"ok\": " + (i % 2 ? "true" : "null") + ", \"s\": \"a\\tb\"},\n";
    }
    text += "  {}\n], \"long\": \"" + std::string(3000, 'x') + "\"}";
    SyntaxHighlighter highlighter = parsed("json", text);
    const HighlightTheme& theme = capture_theme();
    const auto whole = styles_by_byte(highlighter.highlight({0, text.size()}, theme), text.size());
    for (ByteRange window : {ByteRange{12, 400}, ByteRange{5000, 5100}, ByteRange{text.size() - 2000, text.size() - 1000},
                             ByteRange{200, text.size()}}) {
        // Sized for the whole text so that indexes match those of `whole`; only the bytes inside
        // the window are compared.
        const auto part = styles_by_byte(highlighter.highlight(window, theme), text.size());
        for (size_t i = window.start; i < window.end; ++i) {
            // Blanks are left out because a run can carry a bracket's style across them, as in "[
            // ]", where 1..3 is one punctuation run. Which blanks are covered may depend on the
            // window.
            if (text[i] == ' ' || text[i] == '\n') continue;
            ASSERT_EQ(part[i], whole[i]) << "byte " << i << " in " << window.start << ".." << window.end;
        }
    }
}

// The start of a text, closed after the range, colours the range as the whole text does: also
// a key whose member runs past the cut, a string or comment that holds commas and brackets and
// runs past the range's end, a comment holding a quote, and a cut inside nested members.
TEST(SyntaxHighlighter, TheStartOfATextColoursTheRangeAsTheWholeText) {
    // Each row holds a string with an escaped quote, a comma and both closing brackets, so a
    // search for a place to cut that ignored strings would stop inside one.
    std::string rows = "{\"rows\": [\n";
    for (int i = 0; i < 200; ++i) rows += "  {\"id\": " + std::to_string(i) + ", \"s\": \"a\\\"b, ]}\", \"ok\": [true, null]},\n";
    rows += "  {}\n], \"n\": 1}";
    const std::string long_string = "[\n  1,\n  \"" + std::string(300, 'x') + ", ] } x\",\n  2,\n  3\n]";
    const std::string block_comment = "[\n  1,\n  /* a, b ] } \" c\n  d, [ */ 2,\n  {\"k\": /* , */ false},\n  3\n]";
    // The comment holds an apostrophe and a double quote that is not closed on its line. Taken as
    // the start of a string, that quote would swallow the line break and the key "b".
    const std::string line_comment = "{\"a\": [1, 2], // it's \"one, two\n  \"b\": {\"c\": [3, 4]}, \"d\": 5}";
    struct Case {
        // Refers to the strings above and does not copy them, so they have to outlive the table.
        const std::string& text;
        ByteRange range;
    };
    // Several ranges end at awkward places: just before the closing quote of the long string,
    // inside the block comment, inside the line comment, and right after the bracket that opens
    // [3, 4].
    const Case cases[] = {
        {rows, {0, 300}},
        {rows, {1000, 2600}},
        {rows, {rows.size() / 2, rows.size() / 2 + 7}},
        {long_string, {0, 20}},
        {long_string, {5, long_string.find("x\"") + 1}},
        {block_comment, {0, block_comment.find("c\n") + 1}},
        {block_comment, {0, block_comment.find("false")}},
        {line_comment, {0, line_comment.find("one")}},
        {line_comment, {0, line_comment.find("[3") + 1}},
    };
    const HighlightTheme& theme = capture_theme();
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.range.start) + ".." + std::to_string(c.range.end) + " of " + c.text.substr(0, 12);
        // A static call that needs no highlighter and no earlier parse. An empty result means that
        // no start could be coloured, which is why it is checked before use.
        const auto start = SyntaxHighlighter::highlight_start("json", c.text, c.range, theme);
        ASSERT_TRUE(start) << where;
        ASSERT_FALSE(start->empty()) << where;
        EXPECT_EQ(start->front().range.start, c.range.start) << where;
        EXPECT_EQ(start->back().range.end, c.range.end) << where;
        const auto whole = styles_by_byte(parsed("json", c.text).highlight({0, c.text.size()}, theme), c.text.size());
        const auto part = styles_by_byte(*start, c.text.size());
        // Guards against a comparison that passes for the wrong reason: if both sides left
        // everything unstyled, the bytes would all match.
        bool styled = false;
        for (size_t i = c.range.start; i < c.range.end; ++i) {
            if (c.text[i] == ' ' || c.text[i] == '\n') continue;
            ASSERT_EQ(part[i], whole[i]) << "byte " << i << " of " << where;
            styled = styled || part[i] != "0..0:-";
        }
        EXPECT_TRUE(styled) << where;
    }
    // The key of a member that runs past the cut is a property there too.
    const auto key = SyntaxHighlighter::highlight_start("json", rows, {1, 7}, theme);
    ASSERT_TRUE(key);
    // Bytes 1..7 are "rows" with its quotes, while the array that is its value is still open at
    // the cut.
    EXPECT_EQ(describe(*key), "1..7:property");

    // No start to colour: no comma between values in reach, a bracket that closes another kind, a
    // text the grammar does not parse.
    const std::string one_value = "[\"" + std::string(100, 'x') + "\", 1]";
    // The last argument limits how far the search for a cut goes. The first comma between values
    // is at byte 103, after the bracket, two quotes and 100 letters: a limit of 50 does not get
    // there and 200 does.
    EXPECT_FALSE(SyntaxHighlighter::highlight_start("json", one_value, {0, 10}, theme, 50));
    EXPECT_TRUE(SyntaxHighlighter::highlight_start("json", one_value, {0, 10}, theme, 200));
    EXPECT_FALSE(SyntaxHighlighter::highlight_start("json", "[1}, 2, 3]", {0, 2}, theme));
    EXPECT_FALSE(SyntaxHighlighter::highlight_start("python", "def f(x):\n    return [x, 1, 2]\n", {0, 10}, theme));
    EXPECT_FALSE(SyntaxHighlighter::highlight_start("json", "[1, 2]", {0, 6}, theme)) << "nothing left to cut";
}

TEST(SyntaxHighlighter, WithoutATreeTheRangeIsOneUnstyledRun) {
    // create() leaves the highlighter without a tree; the first update() makes one. Until then the
    // range comes back as asked, even though there is no text that long.
    SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
    EXPECT_FALSE(highlighter.has_tree());
    EXPECT_EQ(highlighter.highlight({2, 9}, capture_theme()), (std::vector<HighlightRun>{{{2, 9}, {}}}));
}

TEST(SyntaxHighlighter, UnchangedTextIsNotParsedAgain) {
    SyntaxHighlighter highlighter = parsed("json", "[1]");
    // A separate Rope with equal contents, so skipping the parse cannot depend on being handed the
    // same object. The count stays at the 1 from parsed().
    highlighter.update(std::nullopt, platform::rope::Rope("[1]"));
    EXPECT_EQ(highlighter.parse_count(), 1u);
    highlighter.update(std::nullopt, platform::rope::Rope("[2]"));
    EXPECT_EQ(highlighter.parse_count(), 2u);
}

TEST(SyntaxHighlighter, IncrementalEditsMatchAFreshParse) {
    // Each step replaces bytes [start, old_end) of the previous text.
    struct Edit {
        uint32_t start;
        uint32_t old_end;
        std::string_view inserted;
    };
    std::string text = R"({"a": 1, "b": [true]})";
    SyntaxHighlighter incremental = parsed("json", text);
    // Offsets refer to the text the step before left behind. The 1 at 6..7 becomes "one", four
    // bytes longer; the line break moves everything by one more, which puts true at 20..24; and
    // the last step removes 12..25, the whole member "b". What remains is a line break and {"a":
    // "one"}, 13 bytes.
    const Edit edits[] = {{6, 7, "\"one\""}, {0, 0, "\n"}, {20, 24, "null"}, {12, 25, ""}};
    for (const Edit& edit : edits) {
        std::string next = text.substr(0, edit.start) + std::string(edit.inserted) + text.substr(edit.old_end);
        // Row and column of a byte offset, both counted from 0, with columns in bytes as
        // tree-sitter counts them.
        auto point = [](std::string_view s, size_t offset) {
            TextPoint p;
            for (size_t i = 0; i < offset; ++i) {
                if (s[i] == '\n') {
                    ++p.row;
                    p.column = 0;
                } else {
                    ++p.column;
                }
            }
            return p;
        };
        uint32_t new_end = edit.start + static_cast<uint32_t>(edit.inserted.size());
        // The start and the old end are located in the previous text, the new end in the next one.
        // Both texts must therefore still be at hand here, and `text` is replaced only afterwards.
        incremental.update(InputEdit{edit.start, edit.old_end, new_end, point(text, edit.start), point(text, edit.old_end),
                                     point(next, new_end)},
                           platform::rope::Rope(next));
        text = next;
        SyntaxHighlighter fresh = parsed("json", text);
        EXPECT_EQ(describe(incremental.highlight({0, text.size()}, capture_theme())),
                  describe(fresh.highlight({0, text.size()}, capture_theme())))
            << text;
    }
    EXPECT_EQ(incremental.text().to_string(), text);
    // Asks for a range that does not begin at 0, after the edits have shifted the text: 7..12 is
    // "one" with its quotes.
    EXPECT_EQ(describe(incremental.highlight({5, 13}, capture_theme())),
              "5..6:punctuation 6..7:- 7..12:string 12..13:punctuation");
}

// Random edits, valid JSON or not: the incrementally updated tree highlights like a fresh parse.
TEST(SyntaxHighlighter, RandomEditsMatchFreshParses) {
    // The fixed seed makes each run of the test repeat the same edits, so a failing step can be
    // reproduced.
    std::mt19937 rng(7);
    const std::string_view pieces[] = {"{", "}", "[", "]", ",", ":", "\"k\"", "12", "true", "null", " ", "\n", "\"\\n\""};
    std::string text = R"({"a": [1, 2, {"b": null}], "c": "d"})";
    SyntaxHighlighter incremental = parsed("json", text);
    auto point = [](std::string_view s, size_t offset) {
        TextPoint p;
        for (size_t i = 0; i < offset; ++i) {
            if (s[i] == '\n') {
                ++p.row;
                p.column = 0;
            } else {
                ++p.column;
            }
        }
        return p;
    };
    for (int step = 0; step < 150; ++step) {
        // Adding 1 lets an edit fall at the very end of the text, and also avoids a division by
        // zero once the text has become empty.
        size_t start = rng() % (text.size() + 1);
        // Removes up to three bytes, fewer near the end of the text.
        size_t old_end = std::min(text.size(), start + rng() % 4);
        std::string inserted(pieces[rng() % std::size(pieces)]);
        // About one step in three inserts nothing, which leaves a plain deletion, or no change at
        // all when no bytes were removed either.
        if (rng() % 3 == 0) inserted.clear();
        std::string next = text.substr(0, start) + inserted + text.substr(old_end);
        size_t new_end = start + inserted.size();
        incremental.update(InputEdit{static_cast<uint32_t>(start), static_cast<uint32_t>(old_end), static_cast<uint32_t>(new_end),
                                     point(text, start), point(text, old_end), point(next, new_end)},
                           platform::rope::Rope(next));
        text = std::move(next);
        SyntaxHighlighter fresh = parsed("json", text);
        // Stops at the first difference, since the following steps build on the same tree and
        // would only repeat it.
        ASSERT_EQ(describe(incremental.highlight({0, text.size()}, capture_theme())),
                  describe(fresh.highlight({0, text.size()}, capture_theme())))
            << "after step " << step << ": " << text;
    }
}

TEST(SyntaxHighlighter, BuildFailures) {
    LanguageRegistry empty(false);
    auto missing = SyntaxHighlighter::build("rust", empty);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "language rust is not registered in `LanguageRegistry`");

    LanguageRegistry broken(false);
    // The query names a node that the grammar does not have, so build() fails although the
    // language is registered. Only the beginning of the message is compared.
    broken.register_language({"json", platform::markup::json_language(), "(no_such_node) @x", "", "", {}});
    auto bad_query = SyntaxHighlighter::build("json", broken);
    ASSERT_FALSE(bad_query.has_value());
    EXPECT_TRUE(bad_query.error().starts_with("new query")) << bad_query.error();

    // With the name failing, the highlighter is built for "text" instead.
    LanguageRegistry text_only(false);
    text_only.register_language({"text", platform::markup::json_language(), "(number) @number", "", "", {}});
    SyntaxHighlighter fallback = SyntaxHighlighter::create("rust", text_only);
    EXPECT_EQ(fallback.language_name(), "text");
    fallback.update(std::nullopt, platform::rope::Rope("[1]"));
    // This query captures numbers and nothing else, so the unstyled brackets show that the
    // registered query was used and not the usual JSON one.
    EXPECT_EQ(describe(fallback.highlight({0, 3}, capture_theme())), "0..1:- 1..2:number 2..3:-");
}

TEST(SyntaxHighlighter, PredicatesAndInjections) {
    // Passing false leaves out the built-in languages, so that just the two registered below take
    // part. "absent" is named as an injected language but never registered, and build() has to
    // succeed all the same.
    LanguageRegistry registry(false);
    // Strings that hold JSON are highlighted as JSON; the key "skip" is not a property.
    registry.register_language({"outer",
                                platform::markup::json_language(),
                                R"((pair key: (string) @property (#not-eq? @property "\"skip\"")) (number) @number)",
                                R"(((string_content) @injection.content (#set! injection.language "inner")))",
                                "",
                                {"inner", "absent"}});
    // Only this query captures brackets, so punctuation in the result can come from nowhere but
    // the injected text.
    registry.register_language(
        {"inner", platform::markup::json_language(), "(number) @number [\"[\" \"]\"] @punctuation", "", "", {}});
    auto highlighter = SyntaxHighlighter::build("outer", registry);
    ASSERT_TRUE(highlighter.has_value()) << highlighter.error();
    const std::string text = R"({"a": "[7]", "skip": 2})";
    highlighter->update(std::nullopt, platform::rope::Rope(text));
    // The string's content, 7..10, is parsed by "inner", and its runs are placed at their offsets
    // in the outer text: bracket, 7, bracket. The key "skip" at 13..19 fails the predicate and
    // disappears into the unstyled run 10..21. The predicate compares with the quotes included,
    // because the string node contains them.
    EXPECT_EQ(describe(highlighter->highlight({0, text.size()}, capture_theme())),
              "0..1:- 1..4:property 4..7:- 7..8:punctuation 8..9:number 9..10:punctuation 10..21:- "
              "21..22:number 22..23:-");
}

}  // namespace
}  // namespace quenril

namespace quenril {
namespace {

// Edits applied without parsing, a re-parse taken away and finished, and an edit made while it
// ran: the result highlights as a fresh parse of the final text does.
TEST(SyntaxHighlighter, AReparseElsewhereCatchesUpWithEditsMadeMeanwhile) {
    // The order is edit(), start_reparse(), run(), finish_reparse(). edit() takes in the new text
    // without parsing, and run() is static and is given only the job, so the highlighter can
    // accept further edits while a job is out.
    SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
    platform::rope::Rope text("[1, 2]");
    highlighter.edit(InputEdit{0, 0, 6, {}, {}, {0, 6}}, text);
    EXPECT_TRUE(highlighter.needs_reparse());
    auto first = highlighter.start_reparse();
    ASSERT_TRUE(first);
    EXPECT_FALSE(highlighter.start_reparse());  // one job at a time
    SyntaxHighlighter::run(*first);
    highlighter.finish_reparse(std::move(*first));
    EXPECT_FALSE(highlighter.needs_reparse());

    platform::rope::Rope typed("[1, \"a\", 2]");
    // Inserts five bytes at offset 4, which moves the 2 from byte 4 to byte 9. The edit after the
    // job starts then adds a 3 at byte 10, turning it into 23.
    highlighter.edit(InputEdit{4, 4, 9, {0, 4}, {0, 4}, {0, 9}}, typed);
    auto second = highlighter.start_reparse();
    ASSERT_TRUE(second);
    platform::rope::Rope more("[1, \"a\", 23]");
    highlighter.edit(InputEdit{10, 10, 11, {0, 10}, {0, 10}, {0, 11}}, more);
    SyntaxHighlighter::run(*second);
    highlighter.finish_reparse(std::move(*second));
    // The second job was started before the 3 was typed, so its tree is already behind when it is
    // handed in. One more round is needed to catch up.
    EXPECT_TRUE(highlighter.needs_reparse());
    auto third = highlighter.start_reparse();
    ASSERT_TRUE(third);
    SyntaxHighlighter::run(*third);
    highlighter.finish_reparse(std::move(*third));
    EXPECT_EQ(describe(highlighter.highlight({0, more.len()}, capture_theme())),
              describe(parsed("json", more.to_string()).highlight({0, more.len()}, capture_theme())));

    // A job of another highlighter is not taken.
    SyntaxHighlighter other = SyntaxHighlighter::create("json");
    other.edit(InputEdit{0, 0, 3, {}, {}, {0, 3}}, platform::rope::Rope("[1]"));
    auto foreign = other.start_reparse();
    SyntaxHighlighter::run(*foreign);
    // Handing in the other highlighter's job must leave this one's text as it was.
    highlighter.finish_reparse(std::move(*foreign));
    EXPECT_EQ(highlighter.text(), more);
}

}  // namespace
}  // namespace quenril
