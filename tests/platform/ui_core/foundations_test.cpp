/*
 * Checks the basic value types of the UI: colours, element ids, keystrokes, actions, lengths and
 * bounds. Several tests walk a table of inputs and expected results, with the failing row named in
 * the message. Only the action test touches shared state: it puts its two action types into the
 * global registry, then builds them by name and compares the results.
 */
#include <gtest/gtest.h>

#include "platform/ui/action.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/element_id.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/keystroke.hpp"

#include <SDL2/SDL_keycode.h>

namespace {

using namespace platform::ui;

TEST(Color, ParsesTheFourHexFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        Rgba expected;
    };
    // The short forms double each digit: "#f808" reads as ff, 88, 00, 88, and 0x88 is 136. Three,
    // four, six and eight digits are accepted; two and five are refused. White space is trimmed at
    // the ends only, so "# fff" fails.
    const Case cases[] = {
        {"#fff", true, {1, 1, 1, 1}},
        {"#f808", true, {1, 136 / 255.f, 0, 136 / 255.f}},
        {"  #FF000080\n", true, {1, 0, 0, 128 / 255.f}},
        {"#00ff00", true, {0, 1, 0, 1}},
        {"\xC2\xA0#000\xE3\x80\x80", true, {0, 0, 0, 1}},  // Unicode white space trimmed
        {"fff", false, {}},
        {"#ff", false, {}},
        {"#fffff", false, {}},
        {"#gggggg", false, {}},
        {"# fff", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        auto parsed = Rgba::parse_hex(c.text);
        // An assertion rather than an expectation, because the value is dereferenced below and
        // must exist by then.
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
}

TEST(Color, ConvertsBetweenRgbAndHsl) {
    EXPECT_EQ(rgb(0xff0000), (Hsla{0, 1, 0.5f, 1}));
    // Hue is a fraction of a full turn, so green and blue fall on thirds, which a float cannot
    // hold exactly; hence the tolerance.
    EXPECT_NEAR(rgb(0x00ff00).h, 1.0f / 3.0f, 1e-6);
    EXPECT_NEAR(rgb(0x0000ff).h, 2.0f / 3.0f, 1e-6);
    EXPECT_EQ(rgb(0xffffff).s, 0.0f);  // l == 1 gives no saturation
    // Hue 1 is the same colour as hue 0; bytes truncate rather than round.
    EXPECT_EQ((Hsla{1, 1, 0.5f, 1}).to_rgba().to_hex(), "#ff0000");
    // 0.5 times 255 is 127.5, which truncates to 127, or 7f; rounding would give 80.
    EXPECT_EQ((Rgba{0.5f, 0.5f, 0.5f, 1}).to_hex(), "#7f7f7f");
    // Because bytes truncate, a channel that came back from HSL slightly below its byte would show
    // here as one less.
    EXPECT_EQ(rgb(0x60a5fa).to_rgba().to_hex(), "#60a5fa");
    Hsla red{0, 1, 0.5f, 1};
    // Alpha is held to 0 to 1 at both ends: 2 ends at 1 here, and -1 at 0 on the next line.
    EXPECT_EQ(red.opacity(2.0f).a, 1.0f);
    EXPECT_EQ(red.alpha(-1).a, 0.0f);
    // A layer with zero alpha must leave the colour below exactly as it was, hue included.
    EXPECT_EQ(red.blend(hsla(0.5f, 1, 0.5f, 0)), red);
    // Half black over opaque white gives a lightness of 1 x 0.5 + 0 x 0.5 = 0.5, and the result
    // stays opaque.
    Hsla half = white().blend(black().alpha(0.5f));
    EXPECT_NEAR(half.l, 0.5f, 1e-6);
    EXPECT_EQ(half.a, 1.0f);
}

TEST(Color, ContrastRatiosAndMovingAColourToReachOne) {
    // The largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(contrast_ratio(white(), black()), 21.0f, 1e-3);
    EXPECT_NEAR(contrast_ratio(rgb(0x777777), rgb(0x777777)), 1.0f, 1e-6);
    EXPECT_NEAR(contrast_ratio(rgb(0x767676), white()), 4.54f, 0.01f);  // the usual grey on white
    struct Case {
        const char* name;
        Hsla colour, background;
    };
    const Case cases[] = {
        {"light green on white: darkened", rgb(0xC4E855), white()},
        {"dark blue on near black: lightened", rgb(0x1E2A5A), rgb(0x0A0A0A)},
        {"mid grey on mid grey: toward the end that can reach", rgb(0x808080), rgb(0x7A7A7A)},
    };
    for (const Case& c : cases) {
        const Hsla moved = with_contrast(c.colour, c.background, 3.0f);
        EXPECT_GE(contrast_ratio(moved, c.background), 3.0f) << c.name;
        // The upper bound catches a result that jumps straight to black or white, which would meet
        // the minimum too.
        EXPECT_LT(contrast_ratio(moved, c.background), 3.1f) << c.name << ": no further than it takes";
        EXPECT_EQ(moved.h, c.colour.h) << c.name;
    }
    EXPECT_EQ(with_contrast(black(), white(), 3.0f), black()) << "already enough: unchanged";
}

TEST(ElementId, DebugAndDisplayForms) {
    EXPECT_EQ(ElementId("more").debug_string(), "Name(\"more\")");
    EXPECT_EQ(ElementId().debug_string(), "Integer(0)");
    EXPECT_EQ(ElementId("toggle", 1).debug_string(), "NamedInteger(\"toggle\", 1)");
    // The {:?} format gives the debug form, and plain {} the display form, which joins name and
    // number with a dash.
    EXPECT_EQ(fmt::format("dropdown-menu:{:?}", ElementId("more")), "dropdown-menu:Name(\"more\")");
    EXPECT_EQ(fmt::format("{}", ElementId("toggle", 1)), "toggle-1");
    // An index of 0 still counts, and so does the kind of id: equal numbers of different kinds are
    // different ids.
    EXPECT_NE(ElementId("a"), ElementId("a", 0));
    EXPECT_NE(ElementId::entity(3), ElementId(3));
    EXPECT_EQ(ElementId::code_location().kind(), ElementId::Kind::CodeLocation);
    GlobalElementId a{{"root", 1}}, b{{"root", 1}};
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(Keystroke, ParsesTheNotation) {
    struct Case {
        const char* text;
        bool ok;
        const char* key;
        Modifiers modifiers;
    };
    // The dash is both separator and key. "ctrl--" is control with the dash key and "-" is that
    // key alone, but "ctrl-" has no key after its separator and is refused. "secondary" comes out
    // as control, and an unknown modifier such as "hyper" refuses the whole text.
    const Case cases[] = {
        {"tab", true, "tab", {}},
        {"shift-tab", true, "tab", {.shift = true}},
        {"ctrl-shift-left", true, "left", {.control = true, .shift = true}},
        {"secondary-enter", true, "enter", {.control = true}},
        {"ctrl--", true, "-", {.control = true}},
        {"-", true, "-", {}},
        {"ctrl-.", true, ".", {.control = true}},
        {"platform-alt-fn-f2", true, "f2", {.alt = true, .platform = true, .function = true}},
        {"hyper-a", false, "", {}},
        {"ctrl-", false, "", {}},
        {"", false, "", {}},
    };
    for (const auto& c : cases) {
        auto parsed = Keystroke::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(parsed->key, c.key) << c.text;
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        // Writing the keystroke out and parsing it again must give a match, so to_string has to
        // produce text that parse accepts, for the dash key as well.
        EXPECT_TRUE(Keystroke::parse(parsed->to_string())->matches(*parsed)) << c.text;
    }
}

TEST(Keystroke, NamesSdlKeys) {
    struct Case {
        std::int32_t keycode;
        const char* name;
    };
    // Keypad keys get the name of what they type, so a binding for "enter", "+" or "7" does not
    // tell the two apart.
    const Case cases[] = {
        {SDLK_ESCAPE, "escape"}, {SDLK_PAGEUP, "pageup"}, {SDLK_SPACE, "space"},    {SDLK_F2, "f2"},
        {SDLK_SLASH, "/"},       {SDLK_EQUALS, "="},      {SDLK_MINUS, "-"},        {SDLK_RIGHTBRACKET, "]"},
        {SDLK_KP_PLUS, "+"},     {SDLK_a, "a"},           {SDLK_KP_ENTER, "enter"}, {SDLK_KP_7, "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name_for_sdl_keycode(c.keycode), c.name) << c.keycode;
}

// Carries a payload, so that comparing and cloning have something to get wrong. Its from_json
// refuses any input, which lets the test see the builder's error come back through build.
struct Confirm : ActionBase<Confirm> {
    static constexpr std::string_view kName = "test::Confirm";
    bool secondary = false;
    bool operator==(const Confirm&) const = default;
    static tl::expected<Confirm, std::string> from_json(ActionJson) {
        return tl::unexpected(std::string("test::Confirm cannot be built from JSON"));
    }
};
struct Cancel : ActionBase<Cancel> {
    static constexpr std::string_view kName = "test::Cancel";
};

TEST(Actions, RegistryBuildsByNameAndComparesPayloads) {
    // The static runs the registration once per process, even when the test is repeated;
    // registering Cancel a second time would end the program, as the last check shows.
    static bool registered = [] {
        ActionRegistry::global().register_action<Cancel>();
        ActionRegistry::global().register_action_with_builder<Confirm>();
        return true;
    }();
    (void)registered;
    // Cancel has no payload, so the JSON given for it is accepted and has no effect.
    auto cancel = ActionRegistry::global().build("test::Cancel", "{\"anything\": 1}");
    ASSERT_TRUE(cancel.has_value());
    EXPECT_EQ((*cancel)->name(), "test::Cancel");
    EXPECT_TRUE((*cancel)->partial_eq(Cancel{}));
    EXPECT_EQ(ActionRegistry::global().build("test::Confirm").error(), "test::Confirm cannot be built from JSON");
    EXPECT_FALSE(ActionRegistry::global().build("test::Missing").has_value());

    Confirm plain, secondary;
    secondary.secondary = true;
    EXPECT_FALSE(plain.partial_eq(secondary));
    EXPECT_TRUE(plain.boxed_clone()->partial_eq(plain));
    // Actions of different types compare unequal rather than failing.
    EXPECT_FALSE(plain.partial_eq(Cancel{}));
    // The statement runs in a child process, so its death does not end the test. It relies on
    // Cancel having been registered above.
    EXPECT_DEATH(ActionRegistry::global().register_action<Cancel>(), "registered twice");
}

TEST(Geometry, LengthsResolve) {
    // The first argument is the size a fraction refers to, the second the size of one rem: 0.5 x
    // 16 = 8 and 0.25 x 200 = 50. Plain pixels ignore both, and auto resolves to 0.
    EXPECT_EQ(Length(px(4)).to_pixels(px(100), px(16)), px(4));
    EXPECT_EQ(Length(rems(0.5f)).to_pixels(px(100), px(16)), px(8));
    EXPECT_EQ(relative(0.25f).to_pixels(px(200), px(16)), px(50));
    EXPECT_EQ(auto_length().to_pixels(px(200), px(16)), px(0));
    Bounds<Pixels> b{{px(0), px(0)}, {px(10), px(10)}};
    // The right edge lies at 0 + 10 = 10. contains leaves it out, so boxes side by side do not
    // both claim a point on their shared edge; contains_inclusive takes it in.
    EXPECT_FALSE(b.contains({px(10), px(5)}));
    EXPECT_TRUE(b.contains_inclusive({px(10), px(5)}));
}

}  // namespace
