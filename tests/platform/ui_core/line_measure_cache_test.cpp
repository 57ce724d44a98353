#include <gtest/gtest.h>

#include <string>

#include "platform/ui/text_system.hpp"
#include "tests/support/counting_text_system.hpp"

namespace {

using namespace platform::ui;

using platform::ui::test_doubles::CountingText;

TextRun run_of(std::size_t len, std::uint16_t weight = 400) {
    TextRun run;
    run.len = len;
    run.font.family = "sans-serif";
    run.font.weight = weight;
    return run;
}

std::string text_number(int i) { return "t" + std::to_string(i) + (i % 3 == 0 ? "  " : " x"); }

TEST(LineMeasureCache, MeasuresLikeTheTextSystemShapesOnceAndDropsWhatFramesStopUsing) {
    CountingText text;
    LineMeasureCache cache;
    auto measure = [&](int i) {
        const std::string s = text_number(i);
        const TextRun run = run_of(s.size(), i % 2 == 0 ? 400 : 700);
        const Pixels size = px(i % 4 < 2 ? 10.0f : 12.0f);
        const LineMeasures got = cache.measure(text, s, size, run);
        EXPECT_EQ(got, LineMeasures::of(text.fake.shape_line(s, size, std::span<const TextRun>(&run, 1)))) << s;
    };

    // Many lines (the table grows past its first size several times), then all of them again.
    cache.begin_frame(0);
    for (int i = 0; i < 500; ++i) measure(i);
    EXPECT_EQ(text.shaped, 500);
    EXPECT_EQ(cache.size(), 500u);
    cache.begin_frame(0);
    for (int i = 0; i < 500; ++i) measure(i);
    EXPECT_EQ(text.shaped, 500) << "lines measured in the last frame are not shaped again";

    // Two frames that use ten of them: the others go, the ten stay.
    for (int frame = 0; frame < 2; ++frame) {
        cache.begin_frame(0);
        for (int i = 0; i < 10; ++i) measure(i);
    }
    cache.begin_frame(0);
    EXPECT_EQ(cache.size(), 10u);
    for (int i = 0; i < 20; ++i) measure(i);
    EXPECT_EQ(text.shaped, 510);

    // The same text apart by size or weight is another line; a new revision drops every line.
    const TextRun plain = run_of(2), bold = run_of(2, 700);
    cache.measure(text, "ab", px(10), plain);
    cache.measure(text, "ab", px(11), plain);
    cache.measure(text, "ab", px(10), bold);
    cache.measure(text, "ab", px(10), plain);
    EXPECT_EQ(text.shaped, 513);
    cache.begin_frame(1);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(LineMeasureCache, LinesKeptThroughADropAreStillFoundByTextAndFamilyWithTheirWrapping) {
    CountingText text;
    LineMeasureCache cache;
    auto run_in = [](const std::string& s, const char* family) {
        TextRun run = run_of(s.size());
        run.font.family = family;
        return run;
    };
    // Every third line is also wrapped, each at a width of its own.
    auto wrap_width = [](int i) { return px(static_cast<float>(10 + i)); };
    cache.begin_frame(0);
    for (int i = 0; i < 300; ++i) {
        const std::string s = text_number(i);
        const TextRun run = run_in(s, i % 2 == 0 ? "sans-serif" : "mono");
        cache.measure(text, s, px(10), run);
        if (i % 3 == 0) cache.wrapped(text, s, px(10), run, wrap_width(i), SIZE_MAX);
    }
    const int shaped = text.shaped;
    // The last lines measured stay, the first go: what stays moves within the cache's storage.
    for (int frame = 0; frame < 2; ++frame) {
        cache.begin_frame(0);
        for (int i = 290; i < 300; ++i) {
            const std::string s = text_number(i);
            cache.measure(text, s, px(10), run_in(s, i % 2 == 0 ? "sans-serif" : "mono"));
        }
    }
    cache.begin_frame(0);
    ASSERT_EQ(cache.size(), 10u);
    for (int i = 290; i < 300; ++i) {
        const std::string s = text_number(i);
        const TextRun run = run_in(s, i % 2 == 0 ? "sans-serif" : "mono");
        const std::span<const TextRun> runs(&run, 1);
        EXPECT_EQ(cache.measure(text, s, px(10), run), LineMeasures::of(text.fake.shape_line(s, px(10), runs))) << s;
        if (i % 3 == 0) {
            EXPECT_EQ(cache.wrapped(text, s, px(10), run, wrap_width(i), SIZE_MAX),
                      extent_of(text.fake.shape_text(s, px(10), runs, wrap_width(i))))
                << s;
        }
    }
    EXPECT_EQ(text.shaped, shaped) << "kept lines and their wrapping are found again";
    // The same text in the other family is another line.
    const std::string s = text_number(290);
    cache.measure(text, s, px(10), run_in(s, "mono"));
    EXPECT_EQ(text.shaped, shaped + 1);
}

TEST(LineMeasureCache, WrapsAgainOnlyWhenTheTextFontSizeWidthOrClampChanged) {
    CountingText text;
    LineMeasureCache cache;
    struct Case {
        const char* name;
        std::string text;
        std::uint16_t weight;
        float size, width;
        std::size_t clamp;
    };
    // Each row changes one input of the row before it; each must wrap anew and agree with
    // wrapping the text directly (the fake's advance is half the size).
    const Case cases[] = {
        {"first", "alpha beta gamma", 400, 10, 30, SIZE_MAX},  {"text", "alpha beta delta", 400, 10, 30, SIZE_MAX},
        {"weight", "alpha beta delta", 700, 10, 30, SIZE_MAX}, {"size", "alpha beta delta", 700, 12, 30, SIZE_MAX},
        {"width", "alpha beta delta", 700, 12, 70, SIZE_MAX},  {"clamp", "alpha beta delta", 700, 12, 70, 1},
    };
    cache.begin_frame(0);
    for (const Case& c : cases) {
        const TextRun run = run_of(c.text.size(), c.weight);
        const std::span<const TextRun> runs(&run, 1);
        const WrappedExtent expected = extent_of(text.fake.shape_text(c.text, px(c.size), runs, px(c.width)), c.clamp);
        const int before = text.shaped;
        EXPECT_EQ(cache.wrapped(text, c.text, px(c.size), run, px(c.width), c.clamp), expected) << c.name;
        EXPECT_GT(text.shaped, before) << c.name << ": wrapped anew";
        // The next frame asks the same: nothing is shaped.
        cache.begin_frame(0);
        const int kept = text.shaped;
        EXPECT_EQ(cache.wrapped(text, c.text, px(c.size), run, px(c.width), c.clamp), expected) << c.name;
        EXPECT_EQ(text.shaped, kept) << c.name << ": kept";
    }
}

}  // namespace
