/*
 * Starts the component library in a test app and checks what it sets up: the fonts it registers,
 * the global state, and a theme that follows the desktop. FontAssets serves chosen bytes under
 * font paths, and RecordingTextSystem notes each batch of fonts handed over, so a test can compare
 * the two ends. Both are passed to the app before the library is started, since the fonts are
 * loaded during that call.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/log/capture.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/global_state.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"

namespace {

namespace pui = platform::ui;

// Fonts under some of the interface paths; the "Mono" ones lend the bytes of their plain face.
class FontAssets final : public pui::AssetSource {
public:
    // The map holds plain pointers and owns no bytes; they must outlive the app, which the
    // constants of this test file do.
    explicit FontAssets(std::map<std::string, const std::vector<std::byte>*, std::less<>> files) : files_(std::move(files)) {}
    tl::expected<std::optional<std::span<const std::byte>>, pui::AssetError> load(std::string_view path) const override {
        // Fails before the lookup, so the Thin face is unreadable even when the case lists it.
        if (path.ends_with("Thin.ttf")) return tl::unexpected(pui::AssetError{"unreadable"});
        auto found = files_.find(path);
        // A missing file is an empty result and not an error, which keeps it apart from the
        // unreadable one above.
        if (found == files_.end()) return std::optional<std::span<const std::byte>>{};
        return std::optional<std::span<const std::byte>>{*found->second};
    }
    // Lists nothing, so the faces can be found only by asking for their paths.
    tl::expected<std::vector<std::string>, pui::AssetError> list(std::string_view) const override {
        return std::vector<std::string>{};
    }

private:
    std::map<std::string, const std::vector<std::byte>*, std::less<>> files_;
};

// Records each batch of fonts it is handed, and refuses them when told to.
class RecordingTextSystem final : public pui::TextSystem {
public:
    // Belongs to the test and not to this object, which the app takes over; the test reads it
    // after start-up.
    std::vector<std::vector<std::span<const std::byte>>>* batches;
    bool refuse = false;
    explicit RecordingTextSystem(std::vector<std::vector<std::span<const std::byte>>>* out, bool refuse)
        : batches(out), refuse(refuse) {}
    tl::expected<void, std::string> add_fonts(std::vector<std::span<const std::byte>> fonts) override {
        // Recorded before the refusal, so a refused batch still counts as a call. The spans are
        // kept without copying the bytes.
        batches->push_back(fonts);
        if (refuse) return tl::unexpected(std::string("font 0: not a font"));
        return {};
    }
    // Shaping goes to the fake system, so only the adding of fonts differs from it.
    pui::ShapedLine shape_line(std::string_view text, pui::Pixels size, std::span<const pui::TextRun> runs) override {
        return fake_.shape_line(text, size, runs);
    }

private:
    pui::FakeTextSystem fake_;
};

// kBoldCopy has the same content as kBold at another address, so a repeated face can be recognised
// only by its bytes, not by its pointer.
const std::vector<std::byte> kRegular{std::byte{1}, std::byte{2}}, kBold{std::byte{3}}, kItalic{std::byte{4}, std::byte{5}},
    kBoldCopy{std::byte{3}};

TEST(LibraryStartup, RegistersTheFoundFacesOnceInOneCall) {
    struct Case {
        const char* name;
        std::map<std::string, const std::vector<std::byte>*, std::less<>> files;
        bool refuse;
        std::vector<const std::vector<std::byte>*> registered;  // empty: no call at all
        bool warned;
    };
    const std::string dir = "JetBrainsMono/JetBrainsMonoNerdFont";
    // Of six files Thin can't be read and the two Mono ones repeat a face, which leaves three. The
    // map sorts Bold before Italic and Regular, so the expected Regular, Bold, Italic must come
    // from the library's own table.
    const Case cases[] = {
        {"no fonts at all", {}, false, {}, false},
        {"some, in table order, a repeated face once, an unreadable one skipped",
         {{dir + "-Italic.ttf", &kItalic},
          {dir + "-Regular.ttf", &kRegular},
          {dir + "Mono-Regular.ttf", &kRegular},
          {dir + "Mono-Bold.ttf", &kBoldCopy},
          {dir + "-Bold.ttf", &kBold},
          {dir + "-Thin.ttf", &kBold}},
         false,
         {&kRegular, &kBold, &kItalic},
         false},
        {"refused by the text system", {{dir + "-Regular.ttf", &kRegular}}, true, {&kRegular}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture log;
        // Declared before cx so that it is destroyed after it: the text system inside the app
        // points here.
        std::vector<std::vector<std::span<const std::byte>>> batches;
        pui::TestAppContext cx(std::make_unique<RecordingTextSystem>(&batches, c.refuse), std::make_shared<FontAssets>(c.files));
        quenril::init_component_library(cx.app());

        if (c.registered.empty()) {
            EXPECT_TRUE(batches.empty());
        } else {
            // One call for all the faces, not one each. The two counts are asserted because the
            // loop below indexes by them.
            ASSERT_EQ(batches.size(), 1u);
            ASSERT_EQ(batches[0].size(), c.registered.size());
            for (std::size_t i = 0; i < c.registered.size(); ++i)
                EXPECT_TRUE(std::ranges::equal(batches[0][i], *c.registered[i])) << "face " << i;
        }
        // Compared with the case instead of just expected, so a warning without a refusal fails as
        // well.
        EXPECT_EQ(log.contains("Failed to load JetBrains fonts: font 0: not a font"), c.warned);
        // The start-up went on either way.
        EXPECT_TRUE(cx.app().has_global<quenril::Theme>());
        EXPECT_TRUE(quenril::GlobalState::global(cx.app()).text_view_state_stack.empty());
    }
}

TEST(LibraryStartup, ThemeAndScrollbarsFollowTheDesktop) {
    struct Case {
        pui::WindowAppearance appearance;
        bool auto_hide;
        quenril::ThemeMode mode;
        quenril::ScrollbarMode scrollbars;
    };
    const Case cases[] = {
        {pui::WindowAppearance::Light, false, quenril::ThemeMode::Light, quenril::ScrollbarMode::OnHover},
        {pui::WindowAppearance::Dark, true, quenril::ThemeMode::Dark, quenril::ScrollbarMode::WhileScrolling},
    };
    for (const Case& c : cases) {
        pui::TestAppContext cx;
        // The desktop's settings are in place before the library starts, so the theme can take
        // them up at start-up.
        cx.platform().set_appearance(c.appearance);
        cx.platform().set_auto_hide_scrollbars(c.auto_hide);
        quenril::init_component_library(cx.app());
        const quenril::Theme& theme = quenril::Theme::global(cx.app());
        EXPECT_EQ(theme.mode, c.mode);
        // Scroll bars that hide on the desktop show while scrolling; otherwise they show on hover.
        EXPECT_EQ(theme.scrollbar_mode, c.scrollbars);
    }
}

}  // namespace
