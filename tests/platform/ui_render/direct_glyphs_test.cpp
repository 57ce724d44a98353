// Digits, signs and separators skip the shaper in faces whose lookups leave them alone: on every
// embedded face, every character the direct path takes, each pair of them and random strings of
// them come out with the glyphs, positions and byte indices the shaper gives.
#include <random>

#include <gtest/gtest.h>

#include "platform/ui/text_system/font_text_system.hpp"
#include "src/embedded_assets.hpp"

namespace platform::ui {
namespace {

constexpr float kGlyphSize = 13.0f;

// Every glyph as the shaper and the direct path agree it must be, in one comparable text.
std::string describe(const ShapedLine& line) {
    std::string out;
    for (const auto& g : line.glyphs)
        out += fmt::format("{}@{}:{}+{}({},{}) ", g.glyph_id, g.index, g.x.value, g.advance.value, g.offset.x.value + 0.0f,
                           g.offset.y.value + 0.0f);
    return out + fmt::format("w={}", line.width.value);
}

class DirectGlyphsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectGlyphsTest, DirectPathShapesAsTheShaperDoes) {
    auto asset = orvane::EmbeddedAssets::get(std::string("JetBrainsMono/JetBrainsMonoNerdFont-") + GetParam() + ".ttf");
    ASSERT_TRUE(asset);
    FontTextSystem direct, shaper;
    ASSERT_TRUE(direct.add_fonts({asset->bytes}));
    ASSERT_TRUE(shaper.add_fonts({asset->bytes}));
    shaper.set_direct_path_enabled(false);
    direct.set_cache_enabled(false);
    const Font font{direct.registered_families().front()};

    const auto [characters, alone_only] = direct.direct_characters(font);
    // Prices, sizes and times are what the direct path is for.
    for (char c : std::string_view("0123456789.,: -+%$()"))
        EXPECT_NE(characters.find(c), std::string::npos) << "'" << c << "' goes through the shaper";

    std::vector<std::string> texts;
    for (char a : characters) {
        texts.emplace_back(1, a);
        for (char b : characters)
            if (a != b || alone_only.find(a) == std::string::npos) texts.push_back(std::string{a, b});
    }
    std::mt19937 random(7);
    while (texts.size() < characters.size() * characters.size() + 500) {
        std::string s;
        for (std::size_t n = 1 + random() % 14; s.size() < n;) {
            const char c = characters[random() % characters.size()];
            if (!s.empty() && s.back() == c && alone_only.find(c) != std::string::npos) continue;
            s += c;
        }
        texts.push_back(std::move(s));
    }
    const std::size_t calls = direct.shaper_calls();
    for (const std::string& s : texts) {
        const TextRun run{s.size(), font, {}, {}, {}, {}};
        EXPECT_EQ(describe(direct.shape_line(s, px(kGlyphSize), {&run, 1})),
                  describe(shaper.shape_line(s, px(kGlyphSize), {&run, 1})))
            << "\"" << s << "\"";
    }
    EXPECT_EQ(direct.shaper_calls(), calls) << "a text of direct characters was shaped";
}

// A face's first texts do not wait for its direct characters to be decided (elsewhere, beside the
// first frame) and come out as the shaper gives them; once decided, they skip the shaper. The
// text system may go while the decision is still being made.
TEST(DirectGlyphs, TextsBeforeTheDecisionAreShapedAlike) {
    auto asset = orvane::EmbeddedAssets::get("JetBrainsMono/JetBrainsMonoNerdFont-Regular.ttf");
    ASSERT_TRUE(asset);
    FontTextSystem shaper;
    ASSERT_TRUE(shaper.add_fonts({asset->bytes}));
    shaper.set_direct_path_enabled(false);
    const Font font{shaper.registered_families().front()};
    const std::string text = "12,345.67 +8.9%";
    const TextRun run{text.size(), font, {}, {}, {}, {}};
    const std::string expected = describe(shaper.shape_line(text, px(kGlyphSize), {&run, 1}));
    {
        FontTextSystem direct;
        ASSERT_TRUE(direct.add_fonts({asset->bytes}));
        direct.set_cache_enabled(false);
        EXPECT_EQ(describe(direct.shape_line(text, px(kGlyphSize), {&run, 1})), expected) << "before the decision";
        (void)direct.direct_characters(font);
        const std::size_t calls = direct.shaper_calls();
        EXPECT_EQ(describe(direct.shape_line(text, px(kGlyphSize), {&run, 1})), expected) << "after it";
        EXPECT_EQ(direct.shaper_calls(), calls) << "decided, and still shaped";
    }
    FontTextSystem gone;
    ASSERT_TRUE(gone.add_fonts({asset->bytes}));
    (void)gone.shape_line(text, px(kGlyphSize), {&run, 1});  // asks for the decision, then goes
}

INSTANTIATE_TEST_SUITE_P(EmbeddedFaces, DirectGlyphsTest,
                         ::testing::Values("Thin", "ThinItalic", "ExtraLight", "ExtraLightItalic", "Light", "LightItalic",
                                           "Regular", "Italic", "Medium", "MediumItalic", "SemiBold", "SemiBoldItalic", "Bold",
                                           "BoldItalic", "ExtraBold", "ExtraBoldItalic"));

}  // namespace
}  // namespace platform::ui
