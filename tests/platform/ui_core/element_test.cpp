#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "tests/platform/ui_core/words_leaf.hpp"

namespace {

using namespace platform::ui;

using Log = std::shared_ptr<std::vector<std::string>>;

// ---- scene dumps ------------------------------------------------------------------------------

struct Badge {
    std::string label;
    AnyElement render(Window&, App&) && {
        return into_any_element(div().flex().items_center().p_x(px(4)).h(px(20)).bg(rgb(0x2a3e5c)).rounded(px(4)).child(label));
    }
};

struct TitleBar {
    AnyElement render(Window&, Context<TitleBar>&) {
        return into_any_element(div()
                                    .flex()
                                    .flex_row()
                                    .justify_between()
                                    .items_center()
                                    .w_full()
                                    .h(px(38))
                                    .p_x(px(8))
                                    .bg(rgb(0x1a2638))
                                    .border_b(px(1))
                                    .border_color(rgb(0x3a3a4e))
                                    .text_color(white())
                                    .text_size(px(12))
                                    .child("Orvane")
                                    .child(svg().path("icons/bell.svg").size(px(16)).flex_none())
                                    .child(Badge{"LIVE"}));
    }
};

// A scene is reused frame after frame: a frame's primitives are written over the last one's, of
// other kinds and sizes, and what the last frame painted past them is not part of the new one. An
// image is not kept once the frame that drew it is cleared.
TEST(SceneReuse, AFrameKeepsNothingOfTheLastOnesPrimitives) {
    Scene scene;
    const std::string long_text(40, 'x');  // past a short string's room
    auto image = std::make_shared<RenderImage>();
    image->width = image->height = 1;
    std::weak_ptr<const RenderImage> image_seen = image;
    scene.insert(GlyphRun{{px(1), px(2)}, long_text, Font{"Mono", 700}, px(12), rgb(0xff0000), {}});
    scene.insert(Quad{{{px(0), px(0)}, {px(5), px(5)}}, {}, rgb(0x00ff00), {}, Edges<Pixels>::all(px(1)), BorderStyle::Dashed, {}});
    scene.insert(Primitive(GlyphRun{{px(3), px(4)}, "c", {}, px(10), rgb(0x0000ff), {}}));
    scene.insert(ImagePrimitive{{{px(0), px(0)}, {px(2), px(2)}}, {}, {}, std::move(image)});
    ASSERT_EQ(scene.size(), 4u);

    scene.clear();
    EXPECT_TRUE(image_seen.expired());
    EXPECT_EQ(scene.dump(), "");
    // Another frame of the kinds the image-free frame after it reuses.
    scene.insert(GlyphRun{{px(1), px(2)}, long_text, {}, px(12), rgb(0xff0000), {}});
    scene.insert(Quad{{{px(0), px(0)}, {px(5), px(5)}}, {}, rgb(0x00ff00), {}, {}, BorderStyle::Solid, {}});
    scene.insert(Quad{{{px(1), px(1)}, {px(2), px(2)}}, {}, rgb(0x0000ff), {}, {}, BorderStyle::Solid, {}});
    scene.clear();

    // Each slot now takes another kind (a quad over a run, a run over a quad), then fewer of them.
    scene.insert(Quad{{{px(7), px(8)}, {px(9), px(10)}}, {}, rgb(0x123456), {}, {}, BorderStyle::Solid, {}});
    scene.insert(GlyphRun{{px(5), px(6)}, "ab", {}, px(10), rgb(0x654321), {}});
    EXPECT_EQ(scene.size(), 2u);
    EXPECT_EQ(scene.primitives().size(), 2u);
    EXPECT_EQ(scene.dump(),
              "quad (7, 8, 9x10) bg #123456\n"
              "text (5, 6) \"ab\" 10px #654321\n");
    const auto& run = std::get<GlyphRun>(scene.primitives()[1]);
    EXPECT_EQ(run.font, Font{});
    scene.drop_unused();
    EXPECT_EQ(scene.size(), 2u);
    EXPECT_EQ(scene.dump(),
              "quad (7, 8, 9x10) bg #123456\n"
              "text (5, 6) \"ab\" 10px #654321\n");
}

TEST(SceneDump, TitleBarWithAComponent) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<TitleBar>({px(200), px(100)}, [](Context<TitleBar>&) { return TitleBar{}; });
    // Fixed advance: 6 px per character at 12 px; a line is 14.4 px with its baseline at 10.8.
    // Items are centred in the 37 px above the bottom border.
    EXPECT_EQ(cx.scene_dump(window),
              "quad (0, 0, 200x38) bg #1a2638 border 0 0 1 0 #3a3a4e\n"
              "text (8, 22.1) \"Orvane\" 12px #ffffff\n"
              "svg (94, 10.5, 16x16) \"icons/bell.svg\" #ffffff\n"
              "quad (160, 8.5, 32x20) bg #2a3e5c radius 4\n"
              "text (164, 22.1) \"LIVE\" 12px #ffffff\n");
}

struct Card {
    AnyElement render(Window&, Context<Card>&) {
        return into_any_element(div()
                                    .size(px(100))
                                    .p(px(10))
                                    .shadow({BoxShadow{black().opacity(0.05f), {px(0), px(1)}, px(2), px(0)}})
                                    .bg(white())
                                    .opacity(0.5f)
                                    .overflow_hidden()
                                    .child(div().h(px(30)).w(px(200)).bg(rgb(0xff0000)))
                                    .child(StyledText("ab cd").with_highlights(
                                        {{ByteRange{3, 5}, HighlightStyle{.color = rgb(0x00ff00), .font_weight = 700}}})));
    }
};

TEST(SceneDump, BlockChildrenOpacityAndHighlights) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Card>({px(300), px(300)}, [](Context<Card>&) { return Card{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "shadow (0, 1, 100x100) #00000006 blur 2\n"
              "quad (0, 0, 100x100) bg #ffffff80\n"
              "quad (10, 10, 200x30) bg #ff000080\n"
              "text (10, 54.4) \"ab \" 16px #00000080\n"
              "text (34, 54.4) \"cd\" 16px #00ff0080 w700\n");
    // Children are clipped to the box.
    const auto& q = std::get<Quad>(cx.scene(window).primitives()[2]);
    EXPECT_EQ(q.content_mask.bounds, (Bounds<Pixels>{{px(0), px(0)}, {px(100), px(100)}}));
}

// Highlights may overlap, nest, reach past the text or be empty: each piece of text takes every
// highlight covering it, later ones over earlier ones, and equal neighbours join.
TEST(StyledTextRuns, OverlappingHighlightsMergeInTheirOrder) {
    const Hsla red = rgb(0xff0000), green = rgb(0x00ff00), black = rgb(0x000000);
    TextStyle base;
    base.color = black;
    const std::vector<std::pair<ByteRange, HighlightStyle>> highlights = {
        {{2, 8}, HighlightStyle{.color = red}},
        {{4, 6}, HighlightStyle{.color = green}},
        {{5, 20}, HighlightStyle{.font_weight = 700}},
        {{3, 3}, HighlightStyle{.color = green}},
    };
    struct Piece {
        std::size_t len;
        Hsla color;
        std::uint16_t weight;
    };
    const std::vector<Piece> expected = {{2, black, 400}, {2, red, 400}, {1, green, 400},
                                         {1, green, 700}, {2, red, 700}, {2, black, 700}};
    const auto runs = StyledText::compute_runs(10, base, highlights);
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].len, expected[i].len) << i;
        EXPECT_EQ(runs[i].color, expected[i].color) << i;
        EXPECT_EQ(runs[i].font.weight, expected[i].weight) << i;
    }
}

struct Wrapping {
    AnyElement render(Window&, Context<Wrapping>&) {
        return into_any_element(div()
                                    .w(px(40))
                                    .child("aaa bbb ccccccccc")
                                    .child(div().w(px(40)).truncate().child("hello world"))
                                    .child("ab/cdefgh/ijklmnopq"));
    }
};

TEST(SceneDump, TextWrapsAndTruncates) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Wrapping>({px(100), px(200)}, [](Context<Wrapping>&) { return Wrapping{}; });
    // 8 px per character: "aaa " fits 40 px with its space hanging, the long word breaks; a long
    // path breaks after its separators, and a folder longer than the row at a character.
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 14.4) \"aaa \" 16px #000000\n"
              "text (0, 33.6) \"bbb \" 16px #000000\n"
              "text (0, 52.8) \"ccccc\" 16px #000000\n"
              "text (0, 72) \"cccc\" 16px #000000\n"
              "text (0, 91.2) \"hell…\" 16px #000000\n"
              "text (0, 110.4) \"ab/\" 16px #000000\n"
              "text (0, 129.6) \"cdefg\" 16px #000000\n"
              "text (0, 148.8) \"h/\" 16px #000000\n"
              "text (0, 168) \"ijklm\" 16px #000000\n"
              "text (0, 187.2) \"nopq\" 16px #000000\n");
}

// Wrapped rows centred or set right by their glyphs: the space a row breaks after hangs past
// them and moves no row aside.
struct AlignedWrapping {
    AnyElement render(Window&, Context<AlignedWrapping>&) {
        return into_any_element(div()
                                    .w(px(48))
                                    .child(div().text_center().child("aaa bbb"))
                                    .child(div().text_right().child("aaa bbb")));
    }
};

TEST(SceneDump, WrappedRowsAlignByTheirGlyphs) {
    TestAppContext cx;
    auto [window, view] =
        cx.open_window<AlignedWrapping>({px(100), px(100)}, [](Context<AlignedWrapping>&) { return AlignedWrapping{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "text (12, 14.4) \"aaa \" 16px #000000\n"
              "text (12, 33.6) \"bbb\" 16px #000000\n"
              "text (24, 52.8) \"aaa \" 16px #000000\n"
              "text (24, 72) \"bbb\" 16px #000000\n");
}

// A line cut before its first glyph would show a bare "…": it is left out, and its box keeps its
// place. One glyph and the "…" (8 px each) show where 16 px has room for them.
struct CutToNothing {
    AnyElement render(Window&, Context<CutToNothing>&) {
        return into_any_element(div()
                                    .child(div().w(px(15)).truncate().child("world"))
                                    .child(div().w(px(16)).truncate().child("world"))
                                    .child(div().w(px(4)).truncate().child("w")));
    }
};

TEST(SceneDump, ALineCutBeforeItsFirstGlyphIsLeftOut) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<CutToNothing>({px(100), px(100)}, [](Context<CutToNothing>&) { return CutToNothing{}; });
    EXPECT_EQ(cx.scene_dump(window), "text (0, 33.6) \"w\xE2\x80\xA6\" 16px #000000\n");
}

// A styled text cut with "…": the "…" takes the style of the last glyph kept and the runs cut off
// go, so no run reaches into the "…" or past the text shown.
struct CutStyledText {
    AnyElement render(Window&, Context<CutStyledText>&) {
        return into_any_element(div().w(px(48)).truncate().child(StyledText("63 750 BTC").with_highlights(
            {{ByteRange{3, 7}, HighlightStyle{.font_weight = 700}}})));
    }
};

TEST(SceneDump, ACutStyledTextEndsInTheStyleOfItsLastGlyph) {
    TestAppContext cx;
    auto [window, view] =
        cx.open_window<CutStyledText>({px(100), px(100)}, [](Context<CutStyledText>&) { return CutStyledText{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 14.4) \"63 \" 16px #000000\n"
              "text (24, 14.4) \"75\xE2\x80\xA6\" 16px #000000 w700\n");
}

// Widths summed by the layout can fall a rounding error short of a text's own width; the text
// then stays on one line when measured, as it does when painted.
struct AlmostFits {
    AnyElement render(Window&, Context<AlmostFits>&) {
        return into_any_element(div().id("box").w(px(56.0f - 0.004f)).child("aaa bbb"));
    }
};

TEST(SceneDump, TextShortOfItsWidthByARoundingErrorStaysOnOneLine) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<AlmostFits>({px(100), px(100)}, [](Context<AlmostFits>&) { return AlmostFits{}; });
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "box").size.height.value, 19.2f);
    EXPECT_EQ(cx.text_of(window, "box"), "aaa bbb");
}

// One-line texts: aligned in their box, with a background and decorations, a truncating text that
// fits, trailing spaces that hang, and flex items sized to their text (min-content).
struct OneLiners {
    AnyElement render(Window&, Context<OneLiners>&) {
        return into_any_element(div()
                                    .w(px(80))
                                    .child(div().text_right().child("right"))
                                    .child(div().text_center().text_bg(rgb(0x0000ff)).underline().child("mid"))
                                    .child(div().truncate().child("fits"))
                                    .child(div().flex().child(div().bg(rgb(0x00ff00)).child("a  ")).child("b b"))
                                    .child(div().flex().w(px(8)).child(div().bg(rgb(0xff0000)).child("wide"))));
    }
};

TEST(SceneDump, OneLineTextsAlignDecorateAndSizeToTheirContent) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<OneLiners>({px(100), px(200)}, [](Context<OneLiners>&) { return OneLiners{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "text (40, 14.4) \"right\" 16px #000000\n"
              "quad (28, 19.2, 24x19.2) bg #0000ff\n"
              "text (28, 33.6) \"mid\" 16px #000000\n"
              "underline (28, 35.2) w 24 #000000\n"
              "text (0, 52.8) \"fits\" 16px #000000\n"
              "quad (0, 57.6, 8x19.2) bg #00ff00\n"
              "text (0, 72) \"a  \" 16px #000000\n"
              "text (8, 72) \"b b\" 16px #000000\n"
              "quad (0, 76.8, 32x19.2) bg #ff0000\n"
              "text (0, 91.2) \"wide\" 16px #000000\n");
}

// A clamp to no lines keeps the line's height and paints nothing.
struct ClampedToNothing {
    AnyElement render(Window&, Context<ClampedToNothing>&) {
        return into_any_element(div().w(px(40)).child(div().line_clamp(0).child("aaa bbb ccc")).child("x"));
    }
};

TEST(SceneDump, TextClampedToNoLinesPaintsNothing) {
    TestAppContext cx;
    auto [window, view] =
        cx.open_window<ClampedToNothing>({px(100), px(100)}, [](Context<ClampedToNothing>&) { return ClampedToNothing{}; });
    EXPECT_EQ(cx.scene_dump(window), "text (0, 33.6) \"x\" 16px #000000\n");
}

// Fonts changing between frames: a text system whose glyphs widen and whose lines grow taller
// when its fonts change.
class ChangingFonts final : public TextSystem {
public:
    explicit ChangingFonts(std::shared_ptr<int> fonts_added) : fonts_added_(std::move(fonts_added)) {}
    tl::expected<void, std::string> add_fonts(std::vector<std::span<const std::byte>>) override { return {}; }
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) override {
        ShapedLine line = fake_.shape_line(text, font_size, runs);
        const float scale = 1.0f + static_cast<float>(*fonts_added_);
        for (auto& g : line.glyphs) g.x = g.x * scale, g.advance = g.advance * scale;
        line.width = line.width * scale;
        line.ascent = line.ascent * scale;
        line.descent = line.descent * scale;
        return line;
    }
    std::uint64_t revision() const override { return static_cast<std::uint64_t>(*fonts_added_); }

private:
    std::shared_ptr<int> fonts_added_;
    FakeTextSystem fake_;
};

// The same text in two sizes and two weights, right-aligned so that its measured width shows.
struct SameTextApart {
    AnyElement render(Window&, Context<SameTextApart>&) {
        return into_any_element(div()
                                    .w(px(100))
                                    .text_right()
                                    .child("ab")
                                    .child(div().text_size(px(8)).child("ab"))
                                    .child(div().font_weight(700).child("ab")));
    }
};

TEST(SceneDump, OneLineTextsAreMeasuredAgainAfterTheFontsChange) {
    auto fonts_added = std::make_shared<int>(0);
    TestAppContext cx(std::make_unique<ChangingFonts>(fonts_added));
    auto [window, view] =
        cx.open_window<SameTextApart>({px(100), px(100)}, [](Context<SameTextApart>&) { return SameTextApart{}; });
    const std::string first =
        "text (84, 14.4) \"ab\" 16px #000000\n"
        "text (92, 26.4) \"ab\" 8px #000000\n"
        "text (84, 43.2) \"ab\" 16px #000000 w700\n";
    EXPECT_EQ(cx.scene_dump(window), first);
    cx.refresh(window);
    cx.run_until_parked();
    EXPECT_EQ(cx.scene_dump(window), first) << "a second frame measures alike";
    *fonts_added = 1;
    cx.refresh(window);
    cx.run_until_parked();
    EXPECT_EQ(cx.scene_dump(window),
              "text (68, 19.2) \"ab\" 16px #000000\n"
              "text (84, 28.8) \"ab\" 8px #000000\n"
              "text (68, 48) \"ab\" 16px #000000 w700\n")
        << "the new fonts' widths and their lines' ascents";
}

// Two sizes on one baseline: where the small text lands follows both lines' ascents.
struct OnOneBaseline {
    AnyElement render(Window&, Context<OnOneBaseline>&) {
        return into_any_element(div().flex().items_baseline().child(div().text_size(px(8)).child("ab")).child("ab"));
    }
};

TEST(SceneDump, BaselinesFollowTheFontsAfterTheyChange) {
    auto fonts_added = std::make_shared<int>(0);
    TestAppContext cx(std::make_unique<ChangingFonts>(fonts_added));
    auto [window, view] = cx.open_window<OnOneBaseline>({px(100), px(100)}, [](Context<OnOneBaseline>&) { return OnOneBaseline{}; });
    const std::string before = cx.scene_dump(window);
    *fonts_added = 1;
    cx.refresh(window);
    cx.run_until_parked();
    const std::string after = cx.scene_dump(window);
    // A window opened on the new fonts lays out alike.
    TestAppContext fresh(std::make_unique<ChangingFonts>(fonts_added));
    auto [fresh_window, fresh_view] =
        fresh.open_window<OnOneBaseline>({px(100), px(100)}, [](Context<OnOneBaseline>&) { return OnOneBaseline{}; });
    EXPECT_EQ(after, fresh.scene_dump(fresh_window));
    EXPECT_NE(after, before);
}

// ---- layout of our own ------------------------------------------------------------------------

// Text styles cascade through nested boxes; a box without a text style of its own reads its
// parent's, also after a sibling's styles were pushed and popped, and in paint.
struct Cascade {
    AnyElement render(Window&, Context<Cascade>&) {
        auto painted_in = [](Hsla fallback) {
            return canvas([](Bounds<Pixels>, Window&, App&) { return 0; },
                          [fallback](Bounds<Pixels> b, int&, Window& w, App&) {
                              const TextStyle& s = w.text_style();
                              w.paint_quad(Quad{b, {}, s.font_weight == 700 ? s.color : fallback});
                          })
                .w(px(10))
                .h(px(10));
        };
        return into_any_element(
            div()
                .text_color(rgb(0xff0000))
                .text_size(px(10))
                .child("a")
                .child(div().text_color(rgb(0x00ff00)).child(div().font_weight(700).child("b").child(painted_in(black()))))
                .child("c")
                .child(div().child(div().font_weight(700).child(painted_in(black()))))
                .child(div().text_size(px(20)).child("d")));
    }
};

TEST(SceneDump, TextStylesCascadeAndUnwindInEveryPhase) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Cascade>({px(100), px(200)}, [](Context<Cascade>&) { return Cascade{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 9) \"a\" 10px #ff0000\n"
              "text (0, 21) \"b\" 10px #00ff00 w700\n"
              "quad (0, 24, 10x10) bg #00ff00\n"
              "text (0, 43) \"c\" 10px #ff0000\n"
              "quad (0, 46, 10x10) bg #ff0000\n"
              "text (0, 74) \"d\" 20px #ff0000\n");
}

// Texts of one length in styles that differ in one field each, one with a family name too long
// to be kept in place; the next frame swaps the colours. Each text paints in its own style, in
// both frames.
struct SameLengthTexts {
    bool swapped = false;
    AnyElement render(Window&, Context<SameLengthTexts>&) {
        const Hsla first = swapped ? rgb(0x00ff00) : rgb(0xff0000), second = swapped ? rgb(0xff0000) : rgb(0x00ff00);
        return into_any_element(div()
                                    .text_size(px(10))
                                    .child(div().text_color(first).child("ab"))
                                    .child(div().text_color(second).child("cd"))
                                    .child(div().text_color(first).font_weight(700).child("ef"))
                                    .child(div().text_color(first).child("gh"))
                                    .child(div().text_color(second).font_family("a family named at length").child("ij")));
    }
};

TEST(SceneDump, TextsOfOneLengthPaintInTheirOwnStylesFrameAfterFrame) {
    TestAppContext cx;
    auto [window, view] =
        cx.open_window<SameLengthTexts>({px(100), px(100)}, [](Context<SameLengthTexts>&) { return SameLengthTexts{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 9) \"ab\" 10px #ff0000\n"
              "text (0, 21) \"cd\" 10px #00ff00\n"
              "text (0, 33) \"ef\" 10px #ff0000 w700\n"
              "text (0, 45) \"gh\" 10px #ff0000\n"
              "text (0, 57) \"ij\" 10px #00ff00\n");
    view.update(cx.app(), [](SameLengthTexts& t, Context<SameLengthTexts>& c) {
        t.swapped = true;
        c.notify();
    });
    cx.run_until_parked();
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 9) \"ab\" 10px #00ff00\n"
              "text (0, 21) \"cd\" 10px #ff0000\n"
              "text (0, 33) \"ef\" 10px #00ff00 w700\n"
              "text (0, 45) \"gh\" 10px #00ff00\n"
              "text (0, 57) \"ij\" 10px #ff0000\n");
}

// Boxes whose text setters take the same steps share what those steps make in a frame. A box
// that then refines its text further changes only its own; a step is known by its field and its
// value, whichever box takes it first.
struct SharedTextSteps {
    AnyElement render(Window&, Context<SharedTextSteps>&) {
        const Hsla red = rgb(0xff0000), blue = rgb(0x0000ff);
        return into_any_element(div()
                                    .w(px(100))
                                    .text_size(px(10))
                                    .child(div().text_color(red).child("a"))
                                    .child(div().text_color(red).refine_style(StyleRefinement{}.font_weight(700)).child("b"))
                                    .child(div().text_color(red).child("c"))
                                    .child(div().text_size(px(20)).child("d"))
                                    .child(div().line_height(px(20)).child("e"))
                                    .child(div().text_right().text_color(blue).child("f"))
                                    .child(div().text_color(blue).text_right().child("g")));
    }
};

TEST(SceneDump, BoxesTakingTheSameTextStepsKeepTheirOwnStyles) {
    TestAppContext cx;
    auto [window, view] =
        cx.open_window<SharedTextSteps>({px(200), px(200)}, [](Context<SharedTextSteps>&) { return SharedTextSteps{}; });
    // Rows of 12 px but for "d" (20 px text, 24 px row) and "e" (a 20 px row).
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 9) \"a\" 10px #ff0000\n"
              "text (0, 21) \"b\" 10px #ff0000 w700\n"
              "text (0, 33) \"c\" 10px #ff0000\n"
              "text (0, 54) \"d\" 20px #000000\n"
              "text (0, 73) \"e\" 10px #000000\n"
              "text (95, 89) \"f\" 10px #0000ff\n"
              "text (95, 101) \"g\" 10px #0000ff\n");
}

// A clip 50 px tall over rows of 40 px, its content scrolled up by 60 px: rows from -60, -20, 20,
// 60 and 100. Fake text at 16 px: a line is 19.2 px, and a glyph may reach a font size past it.
struct ClippedRows {
    AnyElement render(Window&, Context<ClippedRows>&) {
        auto content = div().mt(px(-60)).whitespace_nowrap();
        const char* labels[] = {"above", "half", "a label running far past the right edge", "glyphs", "below"};
        for (const char* label : labels) content.child(div().h(px(40)).child(label));
        return into_any_element(div().w(px(100)).h(px(50)).overflow_hidden().child(std::move(content)));
    }
};

TEST(SceneDump, TextItsClipHidesWhollyIsNotPainted) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<ClippedRows>({px(200), px(200)}, [](Context<ClippedRows>&) { return ClippedRows{}; });
    // The first row's text ends 40.8 px above the clip, the last row starts 50 px below it. The
    // fourth row starts below the clip, but its glyphs could reach into it; the third row's text
    // runs out of the clip across and is kept whole.
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, -5.6) \"half\" 16px #000000\n"
              "text (0, 34.4) \"a label running far past the right edge\" 16px #000000\n"
              "text (0, 74.4) \"glyphs\" 16px #000000\n");
}

// A frame list in chunks of 1, 4, 8, ...: every length across the chunks' edges keeps its items
// in order, once each, in a frame's arena and on the heap, moved or not; destroyed, it destroys
// each item once.
TEST(FrameList, KeepsItsItemsInOrderAcrossItsChunks) {
    for (const bool in_frame : {false, true}) {
        for (const int n : {0, 1, 2, 5, 6, 13, 14, 29, 30, 100}) {
            SCOPED_TRACE(::testing::Message() << "items " << n << (in_frame ? " in a frame" : " on the heap"));
            detail::FrameArena arena;
            detail::FrameArena* const outer = std::exchange(detail::current_frame_arena(), in_frame ? &arena : nullptr);
            auto alive = std::make_shared<int>(0);
            struct Item {
                int value;
                std::shared_ptr<int> alive;
            };
            {
                detail::FrameList<std::shared_ptr<Item>> list;
                for (int i = 0; i < n; ++i) list.push_back(std::make_shared<Item>(Item{i, alive}));
                detail::FrameList<std::shared_ptr<Item>> moved(std::move(list));
                EXPECT_TRUE(list.empty());
                std::vector<int> seen;
                for (const auto& item : std::as_const(moved)) seen.push_back(item->value);
                std::vector<int> expected(static_cast<std::size_t>(n));
                std::iota(expected.begin(), expected.end(), 0);
                EXPECT_EQ(seen, expected);
                EXPECT_EQ(moved.size(), static_cast<std::size_t>(n));
                EXPECT_EQ(alive.use_count(), n + 1);
            }
            EXPECT_EQ(alive.use_count(), 1);
            detail::current_frame_arena() = outer;
        }
    }
}

TEST(Layout, BlockStacksStretchesAndPlacesAbsoluteChildrenInFlow) {
    LayoutEngine e;
    Style fixed;
    fixed.size.height = px(30);
    Style abs;
    abs.position = Position::Absolute;
    abs.size = {full(), full()};
    Style margin;
    margin.size.height = px(10);
    margin.extents.edit().margin = {px(5), px(6), px(7), px(8)};
    LayoutId a = e.request_layout(fixed, px(16), {});
    LayoutId b = e.request_layout(abs, px(16), {});
    LayoutId c = e.request_layout(margin, px(16), {});
    Style parent;
    parent.padding = Edges<Length>::all(px(2));
    std::vector<LayoutId> kids{a, b, c};
    LayoutId root = e.request_layout(parent, px(16), kids);
    e.compute_layout(root, {AvailableSpace::definite(px(200)), AvailableSpace::definite(px(500))});
    EXPECT_EQ(e.layout_bounds(root), (Bounds<Pixels>{{px(0), px(0)}, {px(200), px(56)}}));
    EXPECT_EQ(e.layout_bounds(a), (Bounds<Pixels>{{px(2), px(2)}, {px(196), px(30)}}));
    // Static position: right after the trigger in the flow; sized by the padding box.
    EXPECT_EQ(e.layout_bounds(b), (Bounds<Pixels>{{px(2), px(32)}, {px(200), px(56)}}));
    EXPECT_EQ(e.layout_bounds(c), (Bounds<Pixels>{{px(10), px(37)}, {px(182), px(10)}}));
}

TEST(Layout, MeasureFunctionsSeeTheAvailableSpace) {
    // A leaf 10 px per word, wrapping into the width it is given.
    auto words = [](std::vector<std::string>* seen) {
        return [seen](Size<std::optional<Pixels>> known, Size<AvailableSpace> space) {
            const float total = 60;
            float width;
            if (known.width) width = known.width->value, seen->push_back("known");
            else if (space.width.kind == AvailableSpace::Kind::MinContent) width = 10, seen->push_back("min");
            else if (space.width.kind == AvailableSpace::Kind::MaxContent) width = total, seen->push_back("max");
            else width = std::min(total, space.width.value), seen->push_back("definite");
            return Size<Pixels>{px(width), px(10 * std::ceil(total / std::max(width, 10.0f)))};
        };
    };
    struct Case {
        const char* name;
        Display display;
        float available;
        Size<Pixels> expected;
    };
    for (const Case& c : {Case{"block fills", Display::Block, 25, {px(25), px(30)}},
                          Case{"flex row shrinks to min-content", Display::Flex, 5, {px(10), px(60)}},
                          Case{"flex row keeps max-content", Display::Flex, 100, {px(60), px(10)}}}) {
        LayoutEngine e;
        std::vector<std::string> seen;
        Style leaf;
        LayoutId l = e.request_measured_layout(leaf, px(16), words(&seen));
        Style parent;
        parent.display = c.display;
        std::vector<LayoutId> kids{l};
        LayoutId root = e.request_layout(parent, px(16), kids);
        e.compute_layout(root, {AvailableSpace::definite(px(c.available)), AvailableSpace::definite(px(500))});
        EXPECT_EQ(e.layout_bounds(l).size, c.expected) << c.name;
    }
    // Alone, as a root with min-content space.
    LayoutEngine e;
    std::vector<std::string> seen;
    LayoutId l = e.request_measured_layout(Style{}, px(16), words(&seen));
    e.compute_layout(l, {AvailableSpace::min_content(), AvailableSpace::min_content()});
    EXPECT_EQ(e.layout_bounds(l).size, (Size<Pixels>{px(10), px(60)}));
}

TEST(Layout, AbsoluteBlockWithoutWidthShrinksToFitUnlessBothSideInsetsAreSet) {
    auto words = platform::ui::testing::sixty_px_of_words;
    struct Case {
        const char* name;
        float container;
        std::optional<float> left, right;
        bool has_text;
        Bounds<Pixels> expected;
    };
    for (const Case& c : {
             Case{"fits its content", 200, std::nullopt, std::nullopt, true, {{px(0), px(0)}, {px(64), px(14)}}},
             Case{"fits from a left inset", 200, 20, std::nullopt, true, {{px(20), px(0)}, {px(64), px(14)}}},
             Case{"fits against a right inset", 200, std::nullopt, 20, true, {{px(116), px(0)}, {px(64), px(14)}}},
             Case{"both insets stretch it", 200, 20, 30, true, {{px(20), px(0)}, {px(150), px(14)}}},
             Case{"capped by the space", 40, std::nullopt, std::nullopt, true, {{px(0), px(0)}, {px(40), px(24)}}},
             Case{"empty: its padding", 200, std::nullopt, std::nullopt, false, {{px(0), px(0)}, {px(4), px(4)}}},
         }) {
        LayoutEngine e;
        std::vector<LayoutId> text;
        if (c.has_text) text.push_back(e.request_measured_layout(Style{}, px(16), words));
        Style abs;
        abs.position = Position::Absolute;
        abs.padding = Edges<Length>::all(px(2));
        if (c.left) abs.extents.edit().inset.left = px(*c.left);
        if (c.right) abs.extents.edit().inset.right = px(*c.right);
        std::vector<LayoutId> kids{e.request_layout(abs, px(16), text)};
        Style parent;
        parent.size = {px(c.container), px(100)};
        LayoutId root = e.request_layout(parent, px(16), kids);
        e.compute_layout(root, {AvailableSpace::definite(px(500)), AvailableSpace::definite(px(500))});
        EXPECT_EQ(e.layout_bounds(kids[0]), c.expected) << c.name;
    }
}

// ---- keyed state ------------------------------------------------------------------------------

struct Toggle {
    bool show_child = true;
    Log log;
    AnyElement render(Window& window, Context<Toggle>& cx) {
        auto root = div().id("root");
        if (show_child) {
            auto a = window.with_element_id(ElementId("row"), [&] { return window.use_state<int>("count", [] { return 0; }); });
            auto b = window.with_element_id(ElementId("row"), [&] { return window.use_state<int>("count", [] { return 100; }); });
            ++*a;
            log->push_back(fmt::format("count {} same {}", *a, a == b));
            auto entity = window.use_keyed_entity<Toggle>("nested", cx, [this](Context<Toggle>&) { return Toggle{false, log}; });
            (void)entity;
        }
        return into_any_element(std::move(root));
    }
};

TEST(KeyedState, KeptWhileDrawnAndDroppedWithTheFrameThatSkipsIt) {
    TestAppContext cx;
    Log log = std::make_shared<std::vector<std::string>>();
    auto [window, view] = cx.open_window<Toggle>({px(100), px(100)}, [log](Context<Toggle>&) { return Toggle{true, log}; });
    EXPECT_EQ(cx.app().live_entity_count(), 2u);
    view.update(cx.app(), [](Toggle&, Context<Toggle>& c) { c.notify(); });
    cx.run_until_parked();
    EXPECT_EQ(*log, (std::vector<std::string>{"count 1 same true", "count 2 same true"}));

    // A window that is not redrawn keeps everything.
    cx.advance_clock(std::chrono::seconds(10));
    EXPECT_EQ(cx.window(window).element_state_count(), 2u);

    view.update(cx.app(), [](Toggle& t, Context<Toggle>& c) {
        t.show_child = false;
        c.notify();
    });
    cx.run_until_parked();
    EXPECT_EQ(cx.window(window).element_state_count(), 0u);
    EXPECT_EQ(cx.app().live_entity_count(), 1u);  // the keyed entity went through release

    view.update(cx.app(), [](Toggle& t, Context<Toggle>& c) {
        t.show_child = true;
        c.notify();
    });
    cx.run_until_parked();
    EXPECT_EQ(log->back(), "count 1 same true");  // started afresh
}

// ---- teardown ---------------------------------------------------------------------------------

// Holds something outside the frame, so it must be destroyed wherever it stands; counts that.
class Owner final : public Element {
public:
    explicit Owner(std::shared_ptr<int> destroyed) : destroyed_(std::move(destroyed)) {}
    Owner(Owner&&) noexcept = default;
    Owner& operator=(Owner&&) noexcept = default;
    ~Owner() override {
        if (destroyed_) ++*destroyed_;
    }
    LayoutId request_layout(Window& window, App&) override { return window.request_layout(Style{}, {}); }

private:
    std::shared_ptr<int> destroyed_;
};

struct Owners {
    std::shared_ptr<int> destroyed;
    AnyElement render(Window&, Context<Owners>&) {
        return into_any_element(div()
                                    .child(div().child("short").child(div().child(Owner{destroyed})))
                                    .child(div().hidden().child(Owner{destroyed}))
                                    // Its characters are not in the element (the leak checker sees them).
                                    .child(div().child(std::string(40, 'x')).child("short")));
    }
};

TEST(ElementTeardown, WhatOwnsSomethingIsDestroyedBelowBoxesThatOwnNothing) {
    TestAppContext cx;
    auto destroyed = std::make_shared<int>(0);
    auto [window, view] = cx.open_window<Owners>({px(200), px(100)}, [destroyed](Context<Owners>&) { return Owners{destroyed}; });
    for (int frame = 0; frame < 3; ++frame) {
        const int before = *destroyed;
        view.update(cx.app(), [](Owners&, Context<Owners>& c) { c.notify(); });
        cx.run_until_parked();
        // Below plain boxes that were painted, and below a hidden box that was not.
        EXPECT_EQ(*destroyed - before, 2) << "frame " << frame;
    }
}

// Keeps, past their frame, a copy and a move of styles that boxes of the frame refined the text,
// the paint and the extents of, made after more boxes of other text refinements, paints and extents
// each frame: where a part kept shared was, a later frame puts another.
struct StyleKeeper {
    std::shared_ptr<std::vector<Style>> kept;
    int frames = 0;
    AnyElement render(Window&, Context<StyleKeeper>&) {
        auto root = div();
        const int others = 8 * ++frames;
        for (int i = 0; i < others; ++i)
            root.child(div()
                           .text_color(rgb(0xff0000))
                           .text_size(px(30))
                           .text_left()
                           .bg(rgb(0xff0000))
                           .rounded(px(9))
                           .m(px(7))
                           .border_2()
                           .child("x"));
        auto copied = div()
                          .text_color(rgb(0x26a69a))
                          .font_family("Mono")
                          .text_right()
                          .bg(rgb(0x26a69a))
                          .shadow(shadow())
                          .min_w(px(40))
                          .border_b();
        kept->push_back(copied.style());
        auto moved =
            div().text_size(px(11)).text_center().rounded_tl(px(3)).cursor_pointer().opacity(0.5f).top(px(3)).max_h(rems(2)).ml(px(5));
        kept->push_back(std::move(moved.style()));
        return into_any_element(std::move(root).child(std::move(copied)).child(std::move(moved)));
    }
    static BoxShadows shadow() { return {{rgb(0x000000), {px(0), px(2)}, px(4), px(1)}}; }
};

TEST(ElementTeardown, AStyleCopiedOrMovedOutOfABoxKeepsItsPartsAfterTheFrame) {
    TestAppContext cx;
    auto kept = std::make_shared<std::vector<Style>>();
    auto [window, view] =
        cx.open_window<StyleKeeper>({px(200), px(100)}, [kept](Context<StyleKeeper>&) { return StyleKeeper{kept}; });
    const TextStyleRefinement copied = StyleRefinement{}.text_color(rgb(0x26a69a)).font_family("Mono").text_right().text;
    const TextStyleRefinement moved = StyleRefinement{}.text_size(px(11)).text_center().text;
    Style copied_parts, moved_parts;
    copied_parts.refine(StyleRefinement{}.bg(rgb(0x26a69a)).shadow(StyleKeeper::shadow()).min_w(px(40)).border_b());
    moved_parts.refine(StyleRefinement{}.rounded_tl(px(3)).cursor_pointer().opacity(0.5f).top(px(3)).max_h(rems(2)).ml(px(5)));
    for (int frame = 0; frame < 4; ++frame) {
        view.update(cx.app(), [](StyleKeeper&, Context<StyleKeeper>& c) { c.notify(); });
        cx.run_until_parked();
        ASSERT_EQ(kept->size() % 2, 0u);
        for (std::size_t i = 0; i < kept->size(); i += 2) {
            EXPECT_EQ(*(*kept)[i].text, copied) << "frame " << frame << ", kept " << i;
            EXPECT_EQ(*(*kept)[i + 1].text, moved) << "frame " << frame << ", kept " << i + 1;
            EXPECT_TRUE(*(*kept)[i].paint == *copied_parts.paint) << "frame " << frame << ", kept " << i;
            EXPECT_TRUE(*(*kept)[i + 1].paint == *moved_parts.paint) << "frame " << frame << ", kept " << i + 1;
            EXPECT_TRUE(*(*kept)[i].extents == *copied_parts.extents) << "frame " << frame << ", kept " << i;
            EXPECT_TRUE(*(*kept)[i + 1].extents == *moved_parts.extents) << "frame " << frame << ", kept " << i + 1;
        }
    }
}

// ---- mouse dispatch ---------------------------------------------------------------------------

struct Clicks {
    Log log;
    bool child_stops_press = false;
    bool prevent = false;
    AnyElement render(Window&, Context<Clicks>& cx) {
        auto note = [](std::string what) {
            return [what](Clicks& self, const auto&, Window&, Context<Clicks>&) { self.log->push_back(what); };
        };
        auto child = div()
                         .id("child")
                         .absolute()
                         .top(px(10))
                         .left(px(10))
                         .size(px(20))
                         .cursor_pointer()
                         .capture_any_mouse_down(cx.listener(note("child capture")))
                         .on_mouse_down(MouseButton::Left,
                                        cx.listener([](Clicks& self, const MouseDownEvent&, Window& w, Context<Clicks>& c) {
                                            self.log->push_back("child bubble");
                                            if (self.child_stops_press) c.stop_propagation();
                                            if (self.prevent) w.prevent_default();
                                        }))
                         .on_click(cx.listener(note("child click")));
        return into_any_element(div()
                                    .id("parent")
                                    .size(px(100))
                                    .capture_any_mouse_down(cx.listener(note("parent capture")))
                                    .on_mouse_down(MouseButton::Left, cx.listener(note("parent bubble")))
                                    .on_click(cx.listener([](Clicks& self, const ClickEvent& e, Window&, Context<Clicks>&) {
                                        self.log->push_back(fmt::format("parent click x{}", e.click_count()));
                                    }))
                                    .child(std::move(child))
                                    .child(div().id("menu").absolute().top(px(60)).left(px(60)).size(px(20)).on_mouse_down_out(
                                        cx.listener(note("menu outside")))));
    }
};

TEST(MouseDispatch, CaptureBubbleClickAndOutside) {
    struct Case {
        const char* name;
        bool child_stops_press;
        Point<Pixels> down, up;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"press and release on the child",
         false,
         {px(15), px(15)},
         {px(15), px(15)},
         {"parent capture", "child capture", "menu outside", "child bubble", "parent bubble", "child click", "parent click x1"}},
        {"a child that stops the press suppresses the parent's click",
         true,
         {px(15), px(15)},
         {px(15), px(15)},
         {"parent capture", "child capture", "menu outside", "child bubble", "child click"}},
        {"released elsewhere: no click",
         false,
         {px(15), px(15)},
         {px(50), px(50)},
         {"parent capture", "child capture", "menu outside", "child bubble", "parent bubble", "parent click x1"}},
        {"press on the parent only",
         false,
         {px(50), px(50)},
         {px(50), px(50)},
         {"parent capture", "menu outside", "parent bubble", "parent click x1"}},
        {"an edge of the menu counts as inside",
         false,
         {px(80), px(80)},
         {px(80), px(80)},
         {"parent capture", "parent bubble", "parent click x1"}},
    };
    for (const auto& c : cases) {
        TestAppContext cx;
        Log log = std::make_shared<std::vector<std::string>>();
        auto [window, view] = cx.open_window<Clicks>({px(200), px(200)}, [&](Context<Clicks>&) {
            return Clicks{log, c.child_stops_press};
        });
        cx.simulate_mouse_move(window, c.down);
        cx.simulate_mouse_down(window, c.down);
        cx.simulate_mouse_move(window, c.up, MouseButton::Left);
        cx.simulate_mouse_up(window, c.up);
        EXPECT_EQ(*log, c.expected) << c.name;
    }
}

struct Hovers {
    Log log;
    AnyElement render(Window&, Context<Hovers>& cx) {
        return into_any_element(
            div()
                .id("row")
                .group("row")
                .flex()
                .size(px(100))
                .bg(rgb(0x000000))
                .hover(StyleRefinement{}.bg(rgb(0x111111)))
                .active(StyleRefinement{}.bg(rgb(0x222222)))
                .on_hover(cx.listener([](Hovers& h, const bool& hovered, Window&, Context<Hovers>&) {
                    h.log->push_back(hovered ? "enter" : "leave");
                }))
                .child(div().size(px(10)).bg(rgb(0x333333)).group_hover("row", StyleRefinement{}.bg(rgb(0x444444))))
                .child(div().id("blocker").absolute().top(px(50)).left(px(0)).size(px(100)).occlude().cursor(
                    CursorStyle::Crosshair)));
    }
};

TEST(MouseDispatch, HoverActiveGroupHoverOcclusionAndCursor) {
    TestAppContext cx;
    Log log = std::make_shared<std::vector<std::string>>();
    auto [window, view] = cx.open_window<Hovers>({px(200), px(200)}, [&](Context<Hovers>&) { return Hovers{log}; });
    auto first_two = [&] {
        auto dump = cx.scene_dump(window);
        return dump.substr(0, dump.find('\n', dump.find('\n') + 1));
    };
    EXPECT_EQ(first_two(), "quad (0, 0, 100x100) bg #000000 id row\nquad (0, 0, 10x10) bg #333333 id row");
    cx.simulate_mouse_move(window, {px(5), px(5)});
    EXPECT_EQ(first_two(), "quad (0, 0, 100x100) bg #111111 id row\nquad (0, 0, 10x10) bg #444444 id row");
    cx.simulate_mouse_down(window, {px(5), px(5)});
    EXPECT_EQ(first_two(), "quad (0, 0, 100x100) bg #222222 id row\nquad (0, 0, 10x10) bg #444444 id row");
    cx.simulate_mouse_up(window, {px(5), px(5)});
    EXPECT_EQ(first_two(), "quad (0, 0, 100x100) bg #111111 id row\nquad (0, 0, 10x10) bg #444444 id row");
    EXPECT_EQ(cx.platform_window(window).cursor(), CursorStyle::Arrow);
    // The blocker occludes the row below it.
    cx.simulate_mouse_move(window, {px(5), px(75)});
    EXPECT_EQ(first_two(), "quad (0, 0, 100x100) bg #000000 id row\nquad (0, 0, 10x10) bg #333333 id row");
    EXPECT_EQ(cx.platform_window(window).cursor(), CursorStyle::Crosshair);
    cx.simulate_mouse_move(window, {px(5), px(5)});
    cx.simulate_mouse_exit(window);
    EXPECT_EQ(*log, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
}

// Boxes that respond to nothing: one with a cursor alone still takes a hitbox under the pointer,
// and a parent that only fades its children still fades them.
struct PlainBoxes {
    AnyElement render(Window&, Context<PlainBoxes>&) {
        return into_any_element(div().size(px(100)).opacity(0.5f).child(
            div().absolute().top(px(50)).left(px(0)).size(px(50)).bg(rgb(0x202020)).cursor(CursorStyle::Crosshair)));
    }
};

TEST(MouseDispatch, ACursorAloneTakesAHitboxAndOpacityReachesTheChildren) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<PlainBoxes>({px(200), px(200)}, [](Context<PlainBoxes>&) { return PlainBoxes{}; });
    EXPECT_EQ(cx.scene_dump(window), "quad (0, 50, 50x50) bg #20202080\n");
    cx.simulate_mouse_move(window, {px(10), px(10)});
    EXPECT_EQ(cx.platform_window(window).cursor(), CursorStyle::Arrow);
    cx.simulate_mouse_move(window, {px(10), px(75)});
    EXPECT_EQ(cx.platform_window(window).cursor(), CursorStyle::Crosshair);
    cx.simulate_mouse_move(window, {px(75), px(75)});
    EXPECT_EQ(cx.platform_window(window).cursor(), CursorStyle::Arrow);
}

// A hovered element is told apart by its id however many ids the frame keeps ahead of it, and keeps
// its hover when that number changes under a still pointer.
struct HoverAfterFillers {
    int fillers = 0;
    AnyElement render(Window&, Context<HoverAfterFillers>&) {
        auto column = div().flex().flex_col().size_full();
        for (int i = 0; i < fillers; ++i) column.child(div().id(ElementId("filler", static_cast<std::uint64_t>(i))).size(px(0)));
        return into_any_element(std::move(column).child(
            div().id("target").size(px(20)).bg(rgb(0x000000)).hover(StyleRefinement{}.bg(rgb(0x111111)))));
    }
};

TEST(MouseDispatch, HoverByIdWhateverIsKeptBeforeIt) {
    for (int fillers : {0, 3, 200}) {
        TestAppContext cx;
        auto [window, view] = cx.open_window<HoverAfterFillers>(
            {px(100), px(100)}, [fillers](Context<HoverAfterFillers>&) { return HoverAfterFillers{fillers}; });
        auto target_hovered = [&] { return cx.scene_dump(window).find("bg #111111 id target") != std::string::npos; };
        EXPECT_FALSE(target_hovered()) << fillers;
        cx.simulate_mouse_move(window, {px(5), px(5)});
        EXPECT_TRUE(target_hovered()) << fillers;
        view.update(cx.app(), [](HoverAfterFillers& v, Context<HoverAfterFillers>& c) {
            v.fillers = v.fillers == 3 ? 200 : 3;
            c.notify();
        });
        cx.run_until_parked();
        EXPECT_TRUE(target_hovered()) << fillers;
        cx.simulate_mouse_move(window, {px(50), px(50)});
        EXPECT_FALSE(target_hovered()) << fillers;
    }
}

// Ids made at call sites: each site keys its own state, the same site finds it again next frame,
// and sites on one line differ by column.
struct CallSites {
    std::shared_ptr<std::vector<int>> seen = std::make_shared<std::vector<int>>();
    static std::shared_ptr<int> counter(Window& window, std::source_location where = std::source_location::current()) {
        return window.use_state<int>(ElementId::code_location(where), [] { return 0; });
    }
    AnyElement render(Window& window, Context<CallSites>&) {
        seen->clear();
        auto a = counter(window);
        auto b = counter(window);
        auto c = counter(window);
        auto d = counter(window);
        for (auto* n : {&a, &b, &c, &d}) seen->push_back(++**n);
        seen->push_back(static_cast<int>(window.element_state_count()));
        return into_any_element(div());
    }
};

TEST(KeyedState, EachCallSiteKeysItsOwnState) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<CallSites>({px(10), px(10)}, [](Context<CallSites>&) { return CallSites{}; });
    EXPECT_EQ(*view.read(cx.app()).seen, (std::vector<int>{1, 1, 1, 1, 4}));
    view.update(cx.app(), [](CallSites&, Context<CallSites>& c) { c.notify(); });
    cx.run_until_parked();
    EXPECT_EQ(*view.read(cx.app()).seen, (std::vector<int>{2, 2, 2, 2, 4}));
}

// One key holds one state per type; each is found again next frame.
struct TypedStates {
    std::vector<std::string> seen;
    AnyElement render(Window& window, Context<TypedStates>&) {
        auto n = window.use_state<int>("k", [] { return 0; });
        auto text = window.use_state<std::string>("k", [] { return std::string(); });
        auto wide = window.use_state<long>("k", [] { return 100L; });
        ++*n;
        *text += "x";
        ++*wide;
        seen.push_back(fmt::format("{} {} {} of {}", *n, *text, *wide, window.element_state_count()));
        return into_any_element(div());
    }
};

TEST(KeyedState, OneKeyHoldsAStatePerType) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<TypedStates>({px(10), px(10)}, [](Context<TypedStates>&) { return TypedStates{}; });
    view.update(cx.app(), [](TypedStates&, Context<TypedStates>& c) { c.notify(); });
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx.app()).seen, (std::vector<std::string>{"1 x 101 of 3", "2 xx 102 of 3"}));
}

// Rows keyed by name, 10 px each, the pointer over the second: whichever row comes second is the
// hovered one, however the rows were ordered, dropped or added in the frames before.
struct ReorderedRows {
    std::vector<std::string> order;
    AnyElement render(Window&, Context<ReorderedRows>&) {
        auto column = div().flex().flex_col().size_full();
        for (const auto& name : order)
            column.child(div().id(name).h(px(10)).w_full().bg(rgb(0x000000)).hover(StyleRefinement{}.bg(rgb(0x111111))));
        return into_any_element(std::move(column));
    }
};

TEST(MouseDispatch, HoverFollowsIdsThroughReorderedFrames) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<ReorderedRows>({px(100), px(200)}, [](Context<ReorderedRows>&) {
        return ReorderedRows{{"a", "b", "c", "d"}};
    });
    cx.simulate_mouse_move(window, {px(5), px(15)});
    const std::vector<std::vector<std::string>> orders = {{"b", "a", "c", "d"},
                                                          {"c"},
                                                          {"a", "b", "c", "d", "e"},
                                                          {"n", "a", "b", "c", "d", "e"},
                                                          {"e", "d", "c", "b", "a"},
                                                          {"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10", "a"},
                                                          {"a", "b"},
                                                          {"b", "a"},
                                                          {"b", "a"}};
    for (const auto& order : orders) {
        view.update(cx.app(), [&](ReorderedRows& v, Context<ReorderedRows>& c) {
            v.order = order;
            c.notify();
        });
        cx.run_until_parked();
        const std::string dump = cx.scene_dump(window);
        std::vector<std::string> hovered;
        for (const auto& name : order)
            if (dump.find("bg #111111 id " + name + "\n") != std::string::npos) hovered.push_back(name);
        EXPECT_EQ(hovered, order.size() > 1 ? std::vector<std::string>{order[1]} : std::vector<std::string>{}) << dump;
    }
}

// A hovered element whose id changes (moved under another box) or that is no longer drawn is told
// once that the pointer left it, by the listener it had; one still under the pointer with its new
// id is entered again.
struct MovingTarget {
    Log log;
    std::optional<std::string> box = "left";  // the id of the box holding it; none: not drawn
    float x = 0;
    AnyElement render(Window&, Context<MovingTarget>& cx) {
        auto root = div().size_full();
        if (box)
            root.child(div().id(*box).absolute().left(px(x)).top(px(0)).size(px(40)).child(
                div().id("target").size_full().on_hover(
                    cx.listener([](MovingTarget& t, const bool& hovered, Window&, Context<MovingTarget>&) {
                        t.log->push_back(hovered ? "enter" : "leave");
                    }))));
        return into_any_element(std::move(root));
    }
};

TEST(MouseDispatch, AnElementMovedOrGoneIsToldThePointerLeftIt) {
    struct Case {
        const char* what;
        std::optional<std::string> box;
        float x;
        std::vector<std::string> expected;  // after the change, two more frames and the pointer moving off
    };
    const Case cases[] = {
        {"moved away in its box", "left", 50, {"enter", "leave"}},
        {"moved away into another box", "right", 50, {"enter", "leave"}},
        {"into another box under the pointer", "right", 0, {"enter", "leave", "enter", "leave"}},
        {"no longer drawn", std::nullopt, 0, {"enter", "leave"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestAppContext cx;
        Log log = std::make_shared<std::vector<std::string>>();
        auto [window, view] = cx.open_window<MovingTarget>({px(100), px(100)}, [&](Context<MovingTarget>&) {
            return MovingTarget{log};
        });
        cx.simulate_mouse_move(window, {px(10), px(10)});
        ASSERT_EQ(*log, std::vector<std::string>{"enter"});
        view.update(cx.app(), [&](MovingTarget& t, Context<MovingTarget>& tcx) {
            t.box = c.box;
            t.x = c.x;
            tcx.notify();
        });
        cx.run_until_parked();
        EXPECT_FALSE(cx.window(window).is_dirty()) << "the window is idle once the leave is told";
        for (int i = 0; i < 2; ++i) {
            cx.window(window).refresh();
            cx.run_until_parked();
        }
        cx.simulate_mouse_move(window, {px(95), px(95)});
        EXPECT_EQ(*log, c.expected);
    }
}

TEST(Elements, ClickableWithoutAnIdAborts) {
    struct NoId {
        AnyElement render(Window&, Context<NoId>& cx) {
            return into_any_element(div().on_click(cx.listener([](NoId&, const ClickEvent&, Window&, Context<NoId>&) {})));
        }
    };
    EXPECT_DEATH(
        {
            TestAppContext cx;
            cx.open_window<NoId>({px(10), px(10)}, [](Context<NoId>&) { return NoId{}; });
        },
        "needs an id");
}

// Views render lazily: a child view renders after its parent's render returned, so it may read
// the parent; a notify of the child redraws the window.
struct Child {
    WeakEntity<struct Parent> parent;
    int renders = 0;
    AnyElement render(Window& window, Context<Child>& cx);
};
struct Parent {
    std::optional<Entity<Child>> child;
    std::string title = "parent";
    AnyElement render(Window&, Context<Parent>& cx) {
        if (!child) {
            auto self = cx.weak_entity();
            child = cx.new_entity<Child>([self](Context<Child>&) { return Child{self}; });
        }
        return into_any_element(div().child(*child));
    }
};
AnyElement Child::render(Window& window, Context<Child>& cx) {
    ++renders;
    std::string title = parent.upgrade()->read(cx).title;  // the parent is not leased any more
    EXPECT_EQ(window.current_view(), cx.entity_id());
    return into_any_element(div().child(title));
}

TEST(Elements, ViewsRenderLazilyAndRedrawOnNotify) {
    TestAppContext cx;
    auto [window, parent] = cx.open_window<Parent>({px(100), px(100)}, [](Context<Parent>&) { return Parent{}; });
    EXPECT_EQ(cx.scene_dump(window), "text (0, 14.4) \"parent\" 16px #000000\n");
    auto child = *parent.read(cx.app()).child;
    auto frames = cx.frame_count(window);
    child.update(cx.app(), [](Child&, Context<Child>& c) { c.notify(); });
    cx.run_until_parked();
    EXPECT_EQ(cx.frame_count(window), frames + 1);
    EXPECT_EQ(child.read(cx.app()).renders, 2);
    // Setting a global redraws nothing.
    cx.app().set_global(std::string("x"));
    cx.run_until_parked();
    EXPECT_EQ(cx.frame_count(window), frames + 1);
}

// The root view and a view handed over as an AnyView stay the current view through paint, where
// an element that notices a change notifies the view drawing it.
struct PaintsViews {
    std::vector<std::optional<EntityId>>* seen;
    AnyElement render(Window&, Context<PaintsViews>&) {
        return into_any_element(canvas([](Bounds<Pixels>, Window&, App&) {},
                                       [seen = seen](Bounds<Pixels>, Window& w, App&) { seen->push_back(w.current_view()); }));
    }
};
struct HoldsView {
    std::vector<std::optional<EntityId>>* seen;
    std::optional<Entity<PaintsViews>> inner;
    AnyElement render(Window&, Context<HoldsView>& cx) {
        if (!inner) inner = cx.new_entity<PaintsViews>([s = seen](Context<PaintsViews>&) { return PaintsViews{s}; });
        return into_any_element(div().child(AnyView(*inner)));
    }
};

TEST(Elements, PaintKnowsTheViewBeingDrawn) {
    TestAppContext cx;
    std::vector<std::optional<EntityId>> seen;
    auto [window, root] =
        cx.open_window<PaintsViews>({px(50), px(50)}, [&](Context<PaintsViews>&) { return PaintsViews{&seen}; });
    EXPECT_EQ(seen, (std::vector<std::optional<EntityId>>{root.entity_id()}));
    seen.clear();
    auto [window2, holder] = cx.open_window<HoldsView>({px(50), px(50)}, [&](Context<HoldsView>&) { return HoldsView{&seen}; });
    EXPECT_EQ(seen, (std::vector<std::optional<EntityId>>{holder.read(cx.app()).inner->entity_id()}));
    (void)window, (void)window2;
}

}  // namespace

namespace {

// A canvas gets its bounds in prepaint and paints with what prepaint returned; a detached element
// measured alone (as a root in min-content space) reports its content size.
struct Chart {
    std::shared_ptr<Size<Pixels>> measured = std::make_shared<Size<Pixels>>();
    AnyElement render(Window& window, Context<Chart>& cx) {
        auto detached = into_any_element(div().p(px(3)).child("abc def"));
        *measured = detached.layout_as_root({AvailableSpace::min_content(), AvailableSpace::min_content()}, window, cx);
        return into_any_element(div().flex().size_full().child(
            canvas([](Bounds<Pixels> b, Window&, App&) { return b.size.width / 2.0f; },
                   [](Bounds<Pixels> b, Pixels& half, Window& w, App&) {
                       w.paint_quad(Quad{{b.origin, {half, b.size.height}}, {}, rgb(0x22c55e), transparent(), {}, {}, {}});
                   })
                .flex_1()
                .h(px(40))));
    }
};

TEST(Elements, CanvasAndDetachedMeasurement) {
    TestAppContext cx;
    auto [window, chart] = cx.open_window<Chart>({px(200), px(100)}, [](Context<Chart>&) { return Chart{}; });
    EXPECT_EQ(cx.scene_dump(window), "quad (0, 0, 100x40) bg #22c55e\n");
    // "abc def" wraps at min-content: the longest word (3 × 8 px) and two lines, plus padding.
    EXPECT_EQ(*chart.read(cx.app()).measured, (Size<Pixels>{px(30), px(19.2f * 2 + 6)}));
}

}  // namespace

namespace {

// A dump reads without coordinates: each primitive names the innermost element with an id that
// painted it (a view's entity id does not count), and a path its dashes.
struct Marked {
    AnyElement render(Window&, Context<Marked>&) {
        return into_any_element(
            div()
                .id("chart")
                .size_full()
                .bg(rgb(0x101010))
                .child(canvas([](Bounds<Pixels>, Window&, App&) {},
                              [](Bounds<Pixels> b, Window& w, App&) {
                                  PathPrimitive line;
                                  line.commands = {{PathPrimitive::Verb::MoveTo, {b.origin}},
                                                   {PathPrimitive::Verb::LineTo, {b.origin + Point<Pixels>{px(10), px(0)}}}};
                                  line.color = rgb(0xff0000);
                                  line.stroke_width = px(1);
                                  line.dash_pattern = {px(4), px(2.5f)};
                                  w.paint_path(std::move(line));
                              })
                           .size(px(10)))
                .child(div().id("last").child("43 215.50"))
                .child("free"));
    }
};

TEST(SceneDump, NamesThePaintingElementAndAPathsDashes) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Marked>({px(100), px(60)}, [](Context<Marked>&) { return Marked{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "quad (0, 0, 100x60) bg #101010 id chart\n"
              "path 2 commands #ff0000 stroke 1 dash 4 2.5 id chart\n"
              "text (0, 24.4) \"43 215.50\" 16px #000000 id last\n"
              "text (0, 43.6) \"free\" 16px #000000 id chart\n");
}

}  // namespace
