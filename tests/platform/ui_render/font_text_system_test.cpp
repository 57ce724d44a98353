// Shaping on the embedded JetBrains Mono: widths, byte indices, hit tests, wrapping, fallback
// glyphs and the shaped-line cache.
#include "platform/ui/text_system/font_text_system.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/ui/gpu/renderer.hpp"

#include "src/embedded_assets.hpp"

namespace platform::ui {
namespace {

// JetBrains Mono advances every glyph by 0.6 em: 12 px at 20 px.
constexpr float kFontSize = 20.0f;
constexpr float kAdvance = 12.0f;

class FontTextSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::span<const std::byte>> fonts;
        for (const char* style : {"Regular", "Bold", "Italic"}) {
            auto asset = orvane::EmbeddedAssets::get(std::string("JetBrainsMono/JetBrainsMonoNerdFont-") + style + ".ttf");
            ASSERT_TRUE(asset) << style;
            fonts.push_back(asset->bytes);
        }
        ASSERT_TRUE(text.add_fonts(fonts));
        text.add_family_alias("JetBrainsMono Nerd Font", "JetBrains Mono");
    }

    std::vector<TextRun> runs(std::size_t len, std::uint16_t weight = 400) {
        return {TextRun{len, Font{"JetBrainsMono Nerd Font", weight}, Hsla{0, 0, 0, 1}}};
    }
    ShapedLine shape(std::string_view s) {
        auto r = runs(s.size());
        return text.shape_line(s, px(kFontSize), r);
    }

    FontTextSystem text;
};

TEST_F(FontTextSystemTest, RegistersFacesByTheirFamilyAndSkipsBadOnes) {
    EXPECT_EQ(text.registered_families(), std::vector<std::string>{"JetBrains Mono"});
    const std::byte junk[16]{};
    auto added = text.add_fonts({std::span<const std::byte>(junk)});
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().find("font 0"), std::string::npos) << added.error();
    EXPECT_EQ(text.registered_families(), std::vector<std::string>{"JetBrains Mono"});
}

TEST_F(FontTextSystemTest, WidthsMetricsAndByteIndices) {
    ShapedLine line = shape("Hello");
    EXPECT_FLOAT_EQ(line.width.value, 5 * kAdvance);
    EXPECT_GT(line.ascent.value, kFontSize * 0.7f);
    EXPECT_GT(line.descent.value, 0.0f);
    EXPECT_EQ(text.family_of(line.glyphs[0].font_id), "JetBrains Mono");

    // Two-, three- and one-byte code points: each glyph carries the first byte of its cluster.
    ShapedLine mixed = shape(
        "a\xC3\xA9\xE2\x82\xAC"
        "b");  // a é € b
    ASSERT_EQ(mixed.glyphs.size(), 4u);
    std::vector<std::size_t> indices;
    for (const auto& g : mixed.glyphs) indices.push_back(g.index);
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 3, 6}));
    EXPECT_FLOAT_EQ(mixed.x_for_index(3).value, 2 * kAdvance);

    // The bold face is chosen by weight and keeps the same advance.
    auto bold = runs(5, 700);
    ShapedLine b = text.shape_line("Hello", px(kFontSize), bold);
    EXPECT_NE(b.glyphs[0].font_id, line.glyphs[0].font_id);
    EXPECT_FLOAT_EQ(b.width.value, 5 * kAdvance);
}

TEST_F(FontTextSystemTest, HitTestsUseHalfOpenSpansAndMidpoints) {
    ShapedLine line = shape("abcd");  // glyphs at 0, 12, 24, 36; width 48
    struct Case {
        float x;
        std::optional<std::size_t> index;
        std::size_t closest;
    } cases[] = {
        {-5, 0, 0}, {0, 0, 0},     {5.9f, 0, 0},          {6.1f, 0, 1},
        {12, 1, 1}, {47.9f, 3, 4}, {48, std::nullopt, 4}, {100, std::nullopt, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line.index_for_x(px(c.x)), c.index) << "x=" << c.x;
        EXPECT_EQ(line.closest_index_for_x(px(c.x)), c.closest) << "x=" << c.x;
    }
}

TEST_F(FontTextSystemTest, WrapsAfterSpacesAndInsideLongWords) {
    auto rows_of = [&](std::string_view s, float width) {
        auto r = runs(s.size());
        std::vector<std::string> out;
        for (const auto& row : text.shape_text(s, px(kFontSize), r, px(width))) out.push_back(row.line.text);
        return out;
    };
    // 80 px holds six glyphs: breaks go after spaces, which hang.
    EXPECT_EQ(rows_of("hello world foo", 80), (std::vector<std::string>{"hello ", "world ", "foo"}));
    // A word longer than the row breaks at character boundaries, never inside a code point.
    EXPECT_EQ(rows_of("abcdefghij", 50), (std::vector<std::string>{"abcd", "efgh", "ij"}));
    EXPECT_EQ(rows_of("\xC3\xA9\xC3\xA9\xC3\xA9", 30), (std::vector<std::string>{"\xC3\xA9\xC3\xA9", "\xC3\xA9"}));
    EXPECT_EQ(rows_of("a\n\nb", 80), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(FontTextSystemTest, FallbackFontsDrawWhatTheFaceLacksAndKeepByteIndices) {
    // The terminal's symbols; some are not in JetBrains Mono.
    const std::string symbols =
        "\xE2\x9C\xA5\xE2\x86\xBA\xC3\x97\xE2\x96\xB2\xE2\x96\xBC\xE2\x86\x97\xE2\x86\x98\xE2\x87\x84\xCE\x94\xC2\xB7";
    ShapedLine line = shape(symbols);
    ASSERT_EQ(line.glyphs.size(), 10u);
    bool used_fallback = false;
    std::size_t expected_index = 0;
    for (const auto& g : line.glyphs) {
        EXPECT_NE(g.glyph_id, 0u) << "byte " << g.index << " drew the missing-glyph box";
        EXPECT_EQ(g.index, expected_index);
        expected_index += static_cast<unsigned char>(symbols[g.index]) >= 0xE0 ? 3 : 2;
        used_fallback |= text.family_of(g.font_id) != "JetBrains Mono";
    }
    EXPECT_TRUE(used_fallback);
    // "✥" at the start comes from a fallback face; the x positions still run left to right.
    EXPECT_NE(text.family_of(line.glyphs[0].font_id), "JetBrains Mono");
    for (std::size_t i = 1; i < line.glyphs.size(); ++i) EXPECT_GE(line.glyphs[i].x, line.glyphs[i - 1].x);
}

TEST_F(FontTextSystemTest, ShapedLinesAreCachedAcrossColours) {
    std::vector<TextRun> red{TextRun{3, Font{"JetBrains Mono"}, Hsla{0, 1, 0.5f, 1}}};
    std::vector<TextRun> blue{TextRun{3, Font{"JetBrains Mono"}, Hsla{0.66f, 1, 0.5f, 1}}};
    std::size_t before = text.shape_count();
    ShapedLine a = text.shape_line("abc", px(kFontSize), red);
    ShapedLine b = text.shape_line("abc", px(kFontSize), blue);
    EXPECT_EQ(text.shape_count(), before + 1);
    EXPECT_EQ(b.runs.front().color, blue.front().color);
    EXPECT_EQ(a.width, b.width);
    // Another font or size is another line.
    std::vector<TextRun> bold{TextRun{3, Font{"JetBrains Mono", 700}, Hsla{}}};
    text.shape_line("abc", px(kFontSize), bold);
    text.shape_line("abc", px(kFontSize + 1), red);
    EXPECT_EQ(text.shape_count(), before + 3);
}

TEST_F(FontTextSystemTest, CombiningMarksAreDrawnWhereShapingPutsThem) {
    // A base letter and a combining mark with no precomposed form: the mark has no advance and
    // shaping moves it over its base (the caron up, the acute sideways).
    struct Case {
        const char* text;
        bool moved_up;
    };
    for (const Case& c : {Case{"k\xCC\x8C", true}, Case{"x\xCC\x81", false}}) {
        SCOPED_TRACE(c.text);
        ShapedLine line = shape(c.text);
        ASSERT_EQ(line.glyphs.size(), 2u);
        const ShapedGlyph& base = line.glyphs[0];
        const ShapedGlyph& mark = line.glyphs[1];
        EXPECT_EQ(base.offset, (Point<Pixels>{}));
        EXPECT_EQ(mark.advance, px(0));
        EXPECT_NE(mark.offset, (Point<Pixels>{}));
        if (c.moved_up) {
            EXPECT_LT(mark.offset.y, px(0));
        }
        // Hit tests still see the pen positions: the whole cluster is one character wide.
        EXPECT_EQ(line.width, px(kAdvance));

        // The renderer draws the mark at its pen position plus the offset, in device pixels.
        const float scale = 2.0f;
        const Point<Pixels> origin{px(10), px(30)};
        const GlyphPlacement placed[] = {place_glyph(base, origin, scale), place_glyph(mark, origin, scale)};
        EXPECT_FLOAT_EQ(placed[0].x, 20.0f);
        EXPECT_FLOAT_EQ(placed[0].baseline, 60.0f);
        EXPECT_FLOAT_EQ(placed[1].x, (origin.x + mark.x + mark.offset.x).value * scale);
        EXPECT_FLOAT_EQ(placed[1].baseline, std::round((origin.y + mark.offset.y).value * scale));
        if (c.moved_up) {
            EXPECT_LT(placed[1].baseline, placed[0].baseline);
        } else {
            EXPECT_NE(placed[1].x, (origin.x + mark.x).value * scale);
        }
    }
}

TEST_F(FontTextSystemTest, ACutLineKeepsItsLastClusterWhole) {
    // Room for two characters beside "…": a character made of a letter and a combining mark,
    // shaped as one glyph or as a glyph and a mark, is kept with its mark or not at all.
    const std::string dots = "\xE2\x80\xA6";
    const Pixels width = px(2 * kAdvance) + shape(dots).width;
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string e_acute = "e\xCC\x81", x_acute = "x\xCC\x81";
    const std::vector<Case> cases = {
        {e_acute + e_acute + e_acute + e_acute, e_acute + e_acute + dots},
        {x_acute + x_acute + x_acute + x_acute, x_acute + x_acute + dots},
        {"a" + x_acute + "bcd", "a" + x_acute + dots},
        {"ab" + x_acute + "cd", "ab" + dots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = runs(c.text.size());
        EXPECT_EQ(text.truncate_line(c.text, px(kFontSize), r, width), c.shown);
        // A row cut to the same width shows the same.
        std::vector<WrappedRow> rows = text.shape_text(c.text, px(kFontSize), r, std::nullopt);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(cut_row(text, rows[0], c.text, r, px(kFontSize), width));
        EXPECT_EQ(rows[0].line.text, c.shown);
        EXPECT_EQ(rows[0].cut, c.shown.size() - dots.size());
    }
}

// A line cut before its first glyph is left out, as a one-line text element leaves it: a bare
// "…" would name nothing. One glyph beside the "…" still shows.
TEST_F(FontTextSystemTest, ALineCutBeforeItsFirstGlyphIsEmpty) {
    const auto r = runs(5);
    const Pixels dots = shape("\xE2\x80\xA6").width;
    EXPECT_EQ(text.truncate_line("65432", px(kFontSize), r, dots + px(kAdvance - 1)), "");
    EXPECT_EQ(text.truncate_line("65432", px(kFontSize), r, dots + px(kAdvance)), "6\xE2\x80\xA6");
}

TEST_F(FontTextSystemTest, RasterisesGlyphsWithSubpixelShifts) {
    ShapedLine line = shape("H");
    GlyphBitmap at0 = text.rasterize(line.glyphs[0].font_id, line.glyphs[0].glyph_id, kFontSize, 0.0f);
    GlyphBitmap at_half = text.rasterize(line.glyphs[0].font_id, line.glyphs[0].glyph_id, kFontSize, 0.5f);
    ASSERT_GT(at0.width, 0);
    ASSERT_GT(at0.height, 10);
    EXPECT_GT(at0.top, 10);
    EXPECT_NE(at0.coverage, at_half.coverage);
    EXPECT_TRUE(text.rasterize(999, 1, kFontSize, 0).coverage.empty());
}

}  // namespace
}  // namespace platform::ui
