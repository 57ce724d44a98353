/*
 * Checks that the files built into the program can be found by path, listed by prefix and
 * recognised as what they should be. get() and load() lead to the same bytes, but load() also
 * tells an empty path from an unknown one. Names and counts are written out here, so adding or
 * removing an asset means changing both the numbers in the listing test and the tables in the last
 * test. The lookup test also reads an original icon from node_modules, which must be installed
 * when the tests run.
 */
#include "src/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using orvane::EmbeddedAssets;

// Takes the length from the span, so zero bytes in images and fonts do not cut the text short. The
// result is a copy and does not depend on the span.
std::string as_text(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file that cannot be opened gives an empty string. The lookup test first requires the asset to
// be non-empty, so a missing original shows up as a difference and cannot pass unnoticed.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::string kLucide = std::string(ORVANE_SOURCE_DIR) + "/node_modules/lucide-static/icons/";

TEST(EmbeddedAssets, LoadLookups) {
    struct Case {
        const char* name;
        const char* path;
        // bytes means an asset was found, nothing is a success that holds no asset, and missing is
        // an error.
        enum { bytes, nothing, missing } result;
        const char* same_as;  // a file whose bytes it must equal
    };
    // Must outlive the table, whose same_as entries point into this string.
    const std::string bell = kLucide + "bell.svg";
    // A backslash is accepted as a separator, but otherwise the path must match exactly: letter
    // case, a leading or doubled separator, "./" and a trailing space all make it unknown. A
    // folder or the beginning of a path is not an asset either.
    const Case cases[] = {
        {"forward slashes", "icons/bell.svg", Case::bytes, bell.c_str()},
        {"backslashes", "icons\\bell.svg", Case::bytes, bell.c_str()},
        {"mapped name", "icons/close.svg", Case::bytes, nullptr},
        {"image at the root", "app-icon-256.png", Case::bytes, nullptr},
        {"empty path", "", Case::nothing, nullptr},
        {"letter case", "Icons/bell.svg", Case::missing, nullptr},
        {"leading slash", "/icons/bell.svg", Case::missing, nullptr},
        {"doubled slash", "icons//bell.svg", Case::missing, nullptr},
        {"doubled backslash", "icons\\\\bell.svg", Case::missing, nullptr},
        {"leading dot folder", "./icons/bell.svg", Case::missing, nullptr},
        {"folder only", "icons", Case::missing, nullptr},
        {"prefix of a path", "icons/bell.sv", Case::missing, nullptr},
        {"trailing space", "icons/bell.svg ", Case::missing, nullptr},
    };
    EmbeddedAssets embedded;
    const platform::ui::AssetSource& assets = embedded;  // as the application sees it
    for (const auto& c : cases) {
        auto loaded = assets.load(c.path);
        switch (c.result) {
            case Case::bytes:
                // Two layers are tested: loaded says that the lookup did not fail, *loaded that it
                // holds an asset. The assertion stops the test before either is read while empty.
                ASSERT_TRUE(loaded && *loaded) << c.name;
                EXPECT_FALSE((*loaded)->empty()) << c.name;
                if (c.same_as) {
                    EXPECT_EQ(as_text(**loaded), read_file(c.same_as)) << c.name;
                }
                break;
            case Case::nothing:
                ASSERT_TRUE(loaded) << c.name;
                EXPECT_FALSE(*loaded) << c.name;
                break;
            case Case::missing:
                ASSERT_FALSE(loaded) << c.name;
                // The message quotes the path as it was asked for, with its backslashes, and not
                // the form used for the search.
                EXPECT_EQ(loaded.error().message, std::string("could not find asset at path \"") + c.path + "\"") << c.name;
                break;
        }
    }
}

TEST(EmbeddedAssets, LookupsBorrowTheEmbeddedBytes) {
    auto first = EmbeddedAssets::get("icons/bell.svg");
    auto second = EmbeddedAssets::get("icons\\bell.svg");
    ASSERT_TRUE(first && second);
    // Equal addresses, not just equal content, show that a lookup hands out the embedded bytes
    // themselves and makes no copy.
    EXPECT_EQ(first->bytes.data(), second->bytes.data());
    // Goes through a separate, temporary object and still reaches the same address, so the bytes
    // do not belong to an EmbeddedAssets instance.
    EXPECT_EQ(EmbeddedAssets().load("icons/bell.svg").value()->data(), first->bytes.data());
    EXPECT_FALSE(EmbeddedAssets::get(""));
}

TEST(EmbeddedAssets, Listing) {
    EmbeddedAssets assets;
    struct Case {
        const char* prefix;
        std::size_t count;
        const char* first;
    };
    // The groups add up to the total: 96 + 1 + 119 and the 4 images at the root make 220. A prefix
    // is plain text, not a folder, so "icons/chevron" finds the four chevron-* icons and
    // chevrons-up-down. Unlike load(), list() does not accept a backslash as a separator:
    // "icons\\" finds nothing.
    const Case cases[] = {
        {"", 220, "JetBrainsMono/JetBrainsMonoNLNerdFont-Bold.ttf"},
        {"JetBrainsMono/", 96, "JetBrainsMono/JetBrainsMonoNLNerdFont-Bold.ttf"},
        {"Symbola/", 1, "Symbola/Symbola.ttf"},
        {"icons/", 119, "icons/a-large-small.svg"},
        {"icons/chevron", 5, "icons/chevron-down.svg"},
        {"icons/app-icon.", 2, "icons/app-icon.png"},
        {"icons\\", 0, nullptr},
        {"Icons/", 0, nullptr},
    };
    for (const auto& c : cases) {
        auto listed = assets.list(c.prefix);
        ASSERT_TRUE(listed) << c.prefix;
        EXPECT_EQ(listed->size(), c.count) << c.prefix;
        // The order is by byte value, with capitals before small letters, which is why
        // JetBrainsMono comes ahead of app-icon-256.png and icons/.
        EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end())) << c.prefix;
        // first is null where nothing is expected. The second test keeps front() from being called
        // on an empty list when the count above was wrong, as that expectation does not stop the
        // test.
        if (c.first && !listed->empty()) {
            EXPECT_EQ(listed->front(), c.first) << c.prefix;
        }
    }
    auto fonts = assets.list("JetBrainsMono/").value();
    // 6 variants in 16 styles make the 96 fonts, and half of them are NL variants. After
    // "JetBrainsMonoN" comes an L for those and an e for the others; L sorts first, so the first
    // plain font is at index 48. If none were found, the result would be 96 and the check would
    // fail.
    auto first_plain = std::find_if(fonts.begin(), fonts.end(),
                                    [](const std::string& p) { return p.starts_with("JetBrainsMono/JetBrainsMonoNerd"); });
    EXPECT_EQ(first_plain - fonts.begin(), 48) << "the NL variants sort first";
}

TEST(EmbeddedAssets, HoldsEveryIconImageAndFontFace) {
    const char* icons[] = {"a-large-small",
                           "alarm-clock",
                           "app-icon",
                           "arrow-down",
                           "arrow-left",
                           "arrow-right",
                           "arrow-up",
                           "asterisk",
                           "battery",
                           "battery-charging",
                           "battery-full",
                           "battery-low",
                           "battery-medium",
                           "battery-warning",
                           "bell",
                           "blocks",
                           "book-open",
                           "bot",
                           "building-2",
                           "bull-mark",
                           "calendar",
                           "case-sensitive",
                           "chart-candlestick",
                           "chart-pie",
                           "check",
                           "chevron-down",
                           "chevron-left",
                           "chevron-right",
                           "chevron-up",
                           "chevrons-up-down",
                           "circle-check",
                           "circle-user",
                           "circle-x",
                           "close",
                           "copy",
                           "cpu",
                           "crosshair",
                           "dash",
                           "delete",
                           "ellipsis",
                           "ellipsis-vertical",
                           "external-link",
                           "eye",
                           "eye-off",
                           "file",
                           "folder",
                           "folder-closed",
                           "folder-open",
                           "frame",
                           "gallery-vertical-end",
                           "github",
                           "globe",
                           "hard-drive",
                           "heart",
                           "heart-off",
                           "history",
                           "inbox",
                           "info",
                           "inspector",
                           "layout-dashboard",
                           "layout-outline",
                           "loader",
                           "loader-circle",
                           "log-out",
                           "magnet",
                           "map",
                           "maximize",
                           "megaphone",
                           "memory-stick",
                           "menu",
                           "message-square",
                           "minimize",
                           "minus",
                           "moon",
                           "mouse-pointer",
                           "network",
                           "palette",
                           "panel-bottom",
                           "panel-bottom-open",
                           "panel-left",
                           "panel-left-close",
                           "panel-left-open",
                           "panel-right",
                           "panel-right-close",
                           "panel-right-open",
                           "pause",
                           "pencil",
                           "play",
                           "plus",
                           "redo",
                           "redo-2",
                           "refresh-cw",
                           "replace",
                           "resize-corner",
                           "search",
                           "settings",
                           "settings-2",
                           "sort-ascending",
                           "sort-descending",
                           "square-terminal",
                           "star",
                           "star-fill",
                           "star-off",
                           "sun",
                           "thumbs-down",
                           "thumbs-up",
                           "trending-up",
                           "triangle-alert",
                           "undo",
                           "undo-2",
                           "user",
                           "vandrel-logo",
                           "volume-2",
                           "volume-x",
                           "window-close",
                           "window-maximize",
                           "window-minimize",
                           "window-restore"};
    // With icons/app-icon.png these make the 119 entries that the listing test counts under
    // icons/. Together the two tests notice an icon that is missing from this table as well as one
    // that is missing from the program.
    ASSERT_EQ(std::size(icons), 118u);
    for (const char* name : icons) {
        auto asset = EmbeddedAssets::get(std::string("icons/") + name + ".svg");
        ASSERT_TRUE(asset) << name;
        // Looks for the tag anywhere, since an SVG file may have a comment or an XML declaration
        // before it.
        EXPECT_NE(as_text(asset->bytes).find("<svg"), std::string::npos) << name;
    }
    for (const char* image : {"Screenshot.png", "app-icon-256.png", "app-icon.png", "readme-icon.png", "icons/app-icon.png"}) {
        auto asset = EmbeddedAssets::get(image);
        ASSERT_TRUE(asset) << image;
        // The eight bytes with which a PNG file begins. There is no zero byte among them, so the
        // comparison with a C string covers them all.
        EXPECT_TRUE(as_text(asset->bytes).starts_with("\x89PNG\r\n\x1a\n")) << image;
    }
    // Six variants in 16 styles make 96 names, the number the listing test expects under
    // JetBrainsMono/.
    for (const char* variant : {"NerdFont", "NerdFontMono", "NerdFontPropo", "NLNerdFont", "NLNerdFontMono", "NLNerdFontPropo"}) {
        for (const char* style :
             {"Thin", "ThinItalic", "ExtraLight", "ExtraLightItalic", "Light", "LightItalic", "Regular", "Italic", "Medium",
              "MediumItalic", "SemiBold", "SemiBoldItalic", "Bold", "BoldItalic", "ExtraBold", "ExtraBoldItalic"}) {
            auto asset = EmbeddedAssets::get(std::string("JetBrainsMono/JetBrainsMono") + variant + "-" + style + ".ttf");
            ASSERT_TRUE(asset) << variant << "-" << style;
            // A lower bound that rules out an empty or stub file; the content of the fonts is not
            // examined.
            EXPECT_GT(asset->bytes.size(), 1000u);
        }
    }
}

}  // namespace
