// The colours a provider names in a code editor's text: converted, sorted, kept only when they
// change, and drawn behind text that stays readable on them.
#include "quenril/src/input/lsp/document_colors.hpp"

#include <cmath>

#include "tests/quenril/src/editor_popovers/editor_host.hpp"
#include "tools/editor-providers/providers.hpp"

namespace {

using namespace editor_test;
using editor_providers::HexColors;
namespace lsp = quenril::input::lsp;

// Checks the conversion from a provider's RGB floats to HSL and the choice of text colour by
// background lightness. The last two checks pin the threshold: 0.5 already takes black, 0.49 still
// takes white.
TEST(DocumentColors, ConvertToHsl) {
    struct Case {
        const char* name;
        float r, g, b;
        float h, s, l;
    };
    // Hue is a fraction of the full circle, so magenta's 300 degrees become 5/6 and green's 120
    // become 1/3. Dark red has 0.5 as its largest channel and 0 as its smallest, hence lightness
    // (0.5 + 0) / 2 = 0.25 at full saturation.
    const Case cases[] = {
        {"grey", 0.5f, 0.5f, 0.5f, 0, 0, 0.5f},  {"white", 1, 1, 1, 0, 0, 1},           {"black", 0, 0, 0, 0, 0, 0},
        {"magenta", 1, 0, 1, 5.0f / 6, 1, 0.5f}, {"green", 0, 1, 0, 1.0f / 3, 1, 0.5f}, {"dark red", 0.5f, 0, 0, 0, 1, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hsla = lsp::hsla_of({{}, c.r, c.g, c.b, 0.75f});
        EXPECT_FLOAT_EQ(hsla.h, c.h);
        EXPECT_FLOAT_EQ(hsla.s, c.s);
        EXPECT_FLOAT_EQ(hsla.l, c.l);
        EXPECT_FLOAT_EQ(hsla.a, 0.75f);
    }
    EXPECT_EQ(lsp::text_color_over({0, 0, 0.5f, 1}), (pui::Hsla{0, 0, 0, 1}));  // lightness 0.5: black
    EXPECT_EQ(lsp::text_color_over({0, 0, 0.49f, 1}), (pui::Hsla{0, 0, 1, 1}));
}

TEST(DocumentColors, SortStablyAndCompareExactly) {
    // a and c start at the same place but end at 11 and 9, so a sort that also looked at the ends
    // would put c first and fail below.
    const lsp::ColorInformation a{{{0, 4}, {0, 11}}, 1, 0, 0, 1}, b{{{1, 0}, {1, 7}}, 0, 0, 1, 1},
        c{{{0, 4}, {0, 9}}, 0, 1, 0, 1};
    const auto sorted = lsp::document_colors_of({b, a, c});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].range, a.range);  // equal starts keep the provider's order
    EXPECT_EQ(sorted[1].range, c.range);
    EXPECT_EQ(sorted[2].range, b.range);
    EXPECT_EQ(lsp::document_colors_of({a, b}), lsp::document_colors_of({b, a}));
    // Plain float comparison calls -0.0 and 0.0 equal and NaN unequal to itself. The lists must do
    // the opposite in both cases: a changed sign is a change, while a repeated NaN is not.
    lsp::ColorInformation signed_zero = a;
    signed_zero.alpha = -0.0f;
    lsp::ColorInformation zero = a;
    zero.alpha = 0.0f;
    EXPECT_NE(lsp::document_colors_of({signed_zero}), lsp::document_colors_of({zero}));
    lsp::ColorInformation nan = a;
    nan.alpha = std::nanf("");
    EXPECT_EQ(lsp::document_colors_of({nan}), lsp::document_colors_of({nan}));
}

struct Coloring : Editor {
    explicit Coloring(std::string_view text)
        : Editor(text, [p = std::make_shared<HexColors>()](qi::InputState s) {
              s.lsp.document_color_provider = p;
              return s;
          }) {
        // The provider was made inside the lambda's capture, so it is taken back from the input's
        // state. The cast is unchecked and relies on that lambda having stored a HexColors.
        provider = std::static_pointer_cast<HexColors>(read().lsp.document_color_provider);
        watch = form.update(cx.app(), [this, input = state()](Form&, pui::Context<Form>& c) {
            return c.observe(input, [this](Form&, const pui::Entity<qi::InputState>&, pui::Context<Form>&) { ++repaints; });
        });
    }
    // Asks again, as an edit would, and counts the repaints the answer causes.
    int refresh() {
        // Zeroed first, so that notifications from the set-up or an earlier case are not counted.
        repaints = 0;
        update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& cx) { s.refresh_document_colors(w, cx); });
        return repaints;
    }
    bool painted(const pui::Hsla& color) {
        for (const auto& path : primitives_of<pui::PathPrimitive>(cx.scene(window)))
            if (path.color == color) return true;
        return false;
    }
    std::shared_ptr<HexColors> provider;
    pui::Subscription watch;
    int repaints = 0;
};

TEST(DocumentColors, AnUnchangedAnswerDoesNotRepaint) {
    Coloring f("{\"a\": \"#ff00ff\",\n \"b\": \"#00ff00\"}");
    const lsp::ColorInformation magenta{{{0, 7}, {0, 14}}, 1, 0, 1, 1}, green{{{1, 7}, {1, 14}}, 0, 1, 0, 1};
    ASSERT_EQ(f.read().lsp.document_colors, lsp::document_colors_of({magenta, green}));
    EXPECT_TRUE(f.painted(lsp::hsla_of(magenta)));

    struct Case {
        const char* name;
        std::vector<lsp::ColorInformation> answer;
        bool repaints;
    };
    lsp::ColorInformation clear = green, negative_zero = green;
    clear.alpha = 0.0f;
    negative_zero.alpha = -0.0f;
    // Each answer is compared with the one before it, so the order matters. The zero of the other
    // sign must follow the clear green: only the step from 0.0 to -0.0 tests the sign, whereas one
    // from alpha 1 would differ anyway.
    const Case cases[] = {
        {"the same answer", {magenta, green}, false},
        {"the same in another order", {green, magenta}, false},
        {"a clear green", {magenta, clear}, true},
        {"a zero of the other sign", {magenta, negative_zero}, true},
        {"nothing any more", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.provider->fixed = c.answer;
        // Only whether the input notified its observer counts, not how often.
        EXPECT_EQ(f.refresh() > 0, c.repaints);
        EXPECT_EQ(f.read().lsp.document_colors, lsp::document_colors_of(c.answer));
    }
}

}  // namespace
