/*
 * Exercises a cache of shaped text against a fake text system in which a character is half the
 * font size wide. The cases share no cache: each builds its own with room for 2048 entries.
 * Together they fix what makes up a key, what is stored for text that cannot be shaped, and when
 * the entries are dropped.
 */
#include "quenril/src/chart/chart_text_cache.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

namespace quenril {
namespace {

using platform::ui::FakeTextSystem;
using platform::ui::Font;
using platform::ui::Hsla;

const Font font{"Inter", 400, {}};
const Hsla white{0.0f, 0.0f, 1.0f, 1.0f};

TEST(ChartTextCache, ShapesOnceAndMeasuresEveryLine) {
    FakeTextSystem text_system;
    ChartTextCache cache(2048);
    // Held as a reference so that the second lookup can be compared by address: a hit hands back
    // the stored entry, not a copy.
    const ShapedText& first = cache.get_or_shape("12.50\nUSDT", font, 10.0f, white, text_system);
    ASSERT_EQ(first.lines.size(), 2u);
    EXPECT_FLOAT_EQ(first.width, 25.0f);  // the widest line: five characters of 5 px
    EXPECT_FLOAT_EQ(first.height, 24.0f);
    const ShapedText* again = &cache.get_or_shape("12.50\nUSDT", font, 10.0f, white, text_system);
    EXPECT_EQ(again, &first);
    EXPECT_EQ(cache.size(), 1u);

    // Each of size, colour and font makes another entry.
    cache.get_or_shape("12.50\nUSDT", font, 11.0f, white, text_system);
    cache.get_or_shape("12.50\nUSDT", font, 10.0f, Hsla{0.0f, 0.0f, 0.9f, 1.0f}, text_system);
    cache.get_or_shape("12.50\nUSDT", Font{"Inter", 700, {}}, 10.0f, white, text_system);
    EXPECT_EQ(cache.size(), 4u);
}

TEST(ChartTextCache, UnshapeableTextsAreCachedEmpty) {
    FakeTextSystem text_system;
    ChartTextCache cache(2048);
    for (const float size : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const ShapedText& shaped = cache.get_or_shape("x", font, size, white, text_system);
        EXPECT_TRUE(shaped.lines.empty());
        EXPECT_EQ(shaped.width, 0.0f);
        EXPECT_EQ(shaped.height, 0.0f);
    }
    // The three sizes above and this empty text at a valid size make four keys, the count expected
    // at the end.
    EXPECT_TRUE(cache.get_or_shape("", font, 10.0f, white, text_system).lines.empty());
    // A NaN size is one key by its bits, so looking it up again does not add an entry.
    cache.get_or_shape("x", font, std::numeric_limits<float>::quiet_NaN(), white, text_system);
    EXPECT_EQ(cache.size(), 4u);
}

TEST(ChartTextCache, FullCacheEmptiesOnTheNextMiss) {
    FakeTextSystem text_system;
    ChartTextCache cache(2048);
    // Keys "0" to "2047" fill the cache exactly. Only a new key can overflow it, so "2048" drops
    // them all and is then the one entry left.
    for (int i = 0; i < 2048; ++i) cache.get_or_shape(fmt::format("{}", i), font, 10.0f, white, text_system);
    EXPECT_EQ(cache.size(), 2048u);
    cache.get_or_shape("7", font, 10.0f, white, text_system);  // a hit keeps everything
    EXPECT_EQ(cache.size(), 2048u);
    const ShapedText& last = cache.get_or_shape("2048", font, 10.0f, white, text_system);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FLOAT_EQ(last.width, 20.0f);
}

}  // namespace
}  // namespace quenril
