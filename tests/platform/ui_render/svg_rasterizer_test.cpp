// Icons' masks kept between runs: read back for the same document, size and turn; drawn again and
// replaced when the kept file is damaged or was kept for another document.
#include "platform/ui/gpu/svg_rasterizer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/files.hpp"
#include "platform/ui/asset_source.hpp"
#include "tests/support/temp_folder.hpp"

namespace platform::ui {
namespace {

// The circle reaches from 2 to 14 of the 16 units both ways, so the corners stay uncovered.
constexpr std::string_view kCircle =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="6"/></svg>)";
// Reaches from 2 to 11 across and 2 to 14 down, so at one size its mask differs from the circle's.
constexpr std::string_view kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect x="2" y="2" width="9" height="12"/></svg>)";

// One document at "icons/icon.svg", whose bytes a test may change.
class OneIcon final : public AssetSource {
public:
    std::string document{kCircle};
    tl::expected<std::optional<std::span<const std::byte>>, AssetError> load(std::string_view path) const override {
        // An unknown path is an empty result, not an error.
        if (path != "icons/icon.svg") return std::nullopt;
        // The span points into document without a copy, so it holds only until the string is
        // changed or this object goes.
        return std::span(reinterpret_cast<const std::byte*>(document.data()), document.size());
    }
    tl::expected<std::vector<std::string>, AssetError> list(std::string_view) const override {
        return std::vector<std::string>{"icons/icon.svg"};
    }
};

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // A folder not made yet counts as empty; directory_iterator would throw on it. The order of
    // entries is unspecified, so the tests pick a file by index only when there is just one.
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// A failed read gives an empty string, the same as an empty file.
std::string read(const std::filesystem::path& file) { return os::read_file(file).value_or(std::string()); }

// What a rasterizer without a folder draws.
CoverageMask drawn(const AssetSource& assets, int width, int height, float rotation = 0.0f) {
    auto mask = SvgRasterizer(&assets).rasterize("icons/icon.svg", width, height, rotation);
    EXPECT_TRUE(mask);
    // EXPECT_TRUE does not stop the test, so a failure gives an empty mask to compare with instead
    // of reading a value that is not there.
    return mask.value_or(CoverageMask{});
}

TEST(SvgRasterizerTest, AKeptMaskIsReadBackInsteadOfDrawn) {
    orvane::testing::TempFolder folder{"orvane-icons"};
    OneIcon assets;
    const CoverageMask expected = drawn(assets, 24, 20);
    // The rasterizer is a temporary that goes at the end of this statement, and the mask is
    // written by then, so the folder can be listed below.
    auto first = SvgRasterizer(&assets, folder.path()).rasterize("icons/icon.svg", 24, 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->coverage, expected.coverage);
    const auto files = files_in(folder.path());
    ASSERT_EQ(files.size(), 1u);

    // The next rasterizer gives what the file holds: changed there, it is what comes back.
    std::string kept = read(files[0]);
    // The last byte is the last pixel's coverage, so the file keeps its length and everything
    // before that byte. An exclusive or with a nonzero value is sure to change it.
    kept.back() = static_cast<char>(kept.back() ^ 0x5A);
    ASSERT_TRUE(os::write_file_atomically(files[0], kept));
    auto again = SvgRasterizer(&assets, folder.path()).rasterize("icons/icon.svg", 24, 20);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width, 24);
    EXPECT_EQ(again->height, 20);
    EXPECT_NE(again->coverage, expected.coverage);
    // A mask drawn again would have the old byte here.
    EXPECT_EQ(again->coverage.back(), static_cast<std::uint8_t>(expected.coverage.back() ^ 0x5A));

    // Another size or turn is a mask of its own (written once the rasterizer has gone).
    {
        // Scoped so that the rasterizer is gone, and both of its masks written, before the files
        // are counted.
        SvgRasterizer third(&assets, folder.path());
        auto turned = third.rasterize("icons/icon.svg", 24, 20, 0.5f);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->coverage, drawn(assets, 24, 20, 0.5f).coverage);
        ASSERT_TRUE(third.rasterize("icons/icon.svg", 12, 10));
    }
    // 24 by 20 unturned, 24 by 20 turned by 0.5, and 12 by 10.
    EXPECT_EQ(files_in(folder.path()).size(), 3u);
}

TEST(SvgRasterizerTest, AKeptMaskThatDoesNotFitIsDrawnAgainAndReplaced) {
    OneIcon assets;
    const CoverageMask expected = drawn(assets, 16, 16);
    struct Case {
        const char* name;
        // Takes the icon's own file and the other document's, and returns the bytes to put in the
        // icon's place.
        std::string (*damage)(std::string kept, std::string other);
    };
    // Length alone does not tell these apart: "not a mask" keeps it, and "another document's" is a
    // well-formed mask of the same width and height.
    const Case cases[] = {
        {"cut short", [](std::string kept, std::string) { return kept.substr(0, kept.size() - 7); }},
        {"empty", [](std::string, std::string) { return std::string(); }},
        {"another document's", [](std::string, std::string other) { return other; }},
        {"not a mask", [](std::string kept, std::string) { return std::string(kept.size(), 'x'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so at(0) below is the only file there.
        orvane::testing::TempFolder folder{"orvane-icons"};
        // The other document's mask, kept under its own name, of the same size.
        OneIcon other;
        other.document = kSquare;
        ASSERT_TRUE(SvgRasterizer(&other, folder.path()).rasterize("icons/icon.svg", 16, 16));
        const std::string other_kept = read(files_in(folder.path()).at(0));
        // Only its bytes are needed; left in place, it could be the one at(0) finds next.
        std::filesystem::remove(files_in(folder.path()).at(0));

        ASSERT_TRUE(SvgRasterizer(&assets, folder.path()).rasterize("icons/icon.svg", 16, 16));
        const std::filesystem::path file = files_in(folder.path()).at(0);
        const std::string good = read(file);
        // Written under the name the icon's own mask was kept by, so the next run finds it and has
        // to turn it down by its content.
        ASSERT_TRUE(os::write_file_atomically(file, c.damage(good, other_kept)));

        auto mask = SvgRasterizer(&assets, folder.path()).rasterize("icons/icon.svg", 16, 16);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->coverage, expected.coverage);
        // Compared byte for byte, so what is written may depend only on the document and the
        // request, not on the run.
        EXPECT_EQ(read(file), good);
    }
}

TEST(SvgRasterizerTest, AChangedDocumentIsNotGivenTheOldMask) {
    orvane::testing::TempFolder folder{"orvane-icons"};
    OneIcon assets;
    ASSERT_TRUE(SvgRasterizer(&assets, folder.path()).rasterize("icons/icon.svg", 16, 16));
    // The path and size stay the same, so only the document's bytes can tell the two masks apart.
    assets.document = kSquare;
    auto mask = SvgRasterizer(&assets, folder.path()).rasterize("icons/icon.svg", 16, 16);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->coverage, drawn(assets, 16, 16).coverage);
    // The circle's file stays beside the square's: a changed document adds a mask and does not
    // remove the old one.
    EXPECT_EQ(files_in(folder.path()).size(), 2u);

    // A path with no document draws nothing and keeps nothing.
    EXPECT_FALSE(SvgRasterizer(&assets, folder.path()).rasterize("icons/missing.svg", 16, 16));
    EXPECT_EQ(files_in(folder.path()).size(), 2u);
}

}  // namespace
}  // namespace platform::ui
