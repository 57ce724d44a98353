/*
 * Follows chart layouts to disk and back in a temporary configuration folder. The path comes from
 * exchange, symbol and timeframe; saving replaces the file there, and loading returns its layout
 * or a default one for that market. A file that cannot be used is renamed beside its old place, so
 * the user's text is not lost. PendingChartLayouts sits in front of the files: begin announces a
 * write and returns a ticket, find offers the newest announced layout, and write uses the ticket
 * to keep an overtaken write from replacing a newer one.
 */
#include "src/chart/persistence.hpp"

#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace orvane::chart {
namespace {

namespace fs = std::filesystem;

TEST(ChartLayoutPath, SafePartsPerMarket) {
    struct Case {
        const char* exchange;
        const char* symbol;
        const char* timeframe;
        const char* path;
    };
    // Characters that do not fit a file name become one underscore each, counted by character and
    // not by byte: Ä has two bytes in UTF-8 but gives one underscore. Dots are replaced as well,
    // so ".." turns into "__" and cannot lead out of the charts folder. The case of letters stays,
    // which keeps 1m and 1M apart in the path.
    const Case cases[] = {
        {"binance", "BTC/USDT", "1m", "cfg/charts/binance/BTC_USDT/1m.json"},
        {"okx", "ETH-USDT-SWAP", "4h", "cfg/charts/okx/ETH-USDT-SWAP/4h.json"},
        {"bybit", "BTC/USDT:USDT", "1M", "cfg/charts/bybit/BTC_USDT_USDT/1M.json"},
        {"binance",
         "\xC3\x84"
         "BC/USDT",
         "1d", "cfg/charts/binance/_BC_USDT/1d.json"},  // Ä
        {"..", "../..", "/", "cfg/charts/__/_____/_.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chart_layout_path("cfg", c.exchange, c.symbol, c.timeframe).generic_string(), c.path);
    }
}

class ChartLayoutFiles : public ::testing::Test {
protected:
    fs::path file() const { return chart_layout_path(base_, "binance", "BTC/USDT", "1m"); }

    // Puts raw text where the layout is expected, past the saving code. The folder is created
    // first because ofstream does not do it, and binary mode keeps line ends as they are for the
    // byte comparisons.
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }

    std::vector<std::string> folder_entries() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            out.push_back(entry.path().filename().string());
        }
        // The order of a directory_iterator is unspecified, so names are sorted before tests rely
        // on their position.
        std::sort(out.begin(), out.end());
        return out;
    }

    ChartLayout load() const { return load_chart_layout(base_, "binance", "BTC/USDT", "1m"); }

    // Must stay above base_: members are initialised in the order of declaration, and base_ takes
    // its path from this one.
    orvane::testing::TempFolder temp_{"orvane-chart-layouts"};
    fs::path base_ = temp_.path();
};

TEST_F(ChartLayoutFiles, SaveThenLoad) {
    auto layout = ChartLayout::make("binance", "BTC/USDT", "1m");
    layout.show_grid = true;
    layout.indicators.push_back(klinechart::IndicatorInstance::make("rsi-1", klinechart::IndicatorKindId::Rsi));
    ASSERT_TRUE(save_chart_layout(base_, layout));
    // The layout file is the only entry, so a save leaves no helper file behind.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"1m.json"});
    EXPECT_EQ(load(), layout);

    // The second save meets an existing readable file, which is replaced without a copy being set
    // aside.
    layout.show_grid = false;
    ASSERT_TRUE(save_chart_layout(base_, layout));
    EXPECT_EQ(load(), layout);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"1m.json"});
}

TEST_F(ChartLayoutFiles, VersionRule) {
    auto old = ChartLayout::make("binance", "BTC/USDT", "1m");
    old.schema_version = 1;
    old.show_grid = true;
    write(old.to_json_pretty());
    // An older schema is loaded as it stands; schema_version remains 1 and is not raised on
    // reading.
    EXPECT_EQ(load(), old);

    auto newer = old;
    newer.schema_version = 3;
    write(newer.to_json_pretty());
    // A newer schema gives the default layout, recognisable by show_grid being off again.
    EXPECT_EQ(load(), ChartLayout::make("binance", "BTC/USDT", "1m"));
}

TEST_F(ChartLayoutFiles, RejectedFileIsSetAsideNotOverwritten) {
    const std::string broken = R"({"schema_version":2,"drawings":[{"id":"d"}]})";
    // The first text is valid JSON with required fields missing; the second holds the byte 0xFF,
    // which is never valid in UTF-8.
    for (const std::string& text : {broken, std::string("{\"bad\xff\":1}")}) {
        write(text);
        EXPECT_EQ(load(), ChartLayout::make("binance", "BTC/USDT", "1m"));
        EXPECT_FALSE(fs::exists(file()));
        const auto entries = folder_entries();
        ASSERT_EQ(entries.size(), 1u);
        // rfind with position 0 tests for a prefix. The rest of the name is left open.
        EXPECT_EQ(entries[0].rfind("1m.json.corrupt-", 0), 0u) << entries[0];
        std::ifstream kept(file().parent_path() / entries[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
        // Clears the folder for the next text, which again expects exactly one entry.
        fs::remove(file().parent_path() / entries[0]);
    }
}

// Broken behind an open chart (truncated, a wrong type, a newer schema): the next save keeps
// the text beside the file it writes; a sound file is simply replaced.
TEST_F(ChartLayoutFiles, ASaveOverAFileThatNoLongerReadsKeepsItAside) {
    auto layout = ChartLayout::make("binance", "BTC/USDT", "1m");
    layout.show_grid = true;
    const std::string sound = layout.to_json_pretty();
    const std::string broken[] = {sound.substr(0, sound.size() / 2), R"({"schema_version":"2"})", R"({"schema_version":9})"};
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        write(text);
        ASSERT_TRUE(save_chart_layout(base_, layout));
        // Keeping the old text must not stop the save: the new layout is in place afterwards.
        EXPECT_EQ(load(), layout);
        const auto entries = folder_entries();
        ASSERT_EQ(entries.size(), 2u);
        // "1m.json" is a prefix of the other name and so sorts first.
        EXPECT_EQ(entries[0], "1m.json");
        EXPECT_EQ(entries[1].rfind("1m.json.corrupt-", 0), 0u) << entries[1];
        std::ifstream kept(file().parent_path() / entries[1], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
        fs::remove(file().parent_path() / entries[1]);
    }
    write(sound);
    ASSERT_TRUE(save_chart_layout(base_, layout));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"1m.json"});
}

TEST_F(ChartLayoutFiles, FolderInPlaceOfTheFileIsSetAside) {
    // Creates a folder with the file's own name, so the path exists but cannot be read as a file.
    fs::create_directories(file());
    EXPECT_EQ(load(), ChartLayout::make("binance", "BTC/USDT", "1m"));
    const auto entries = folder_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind("1m.json.corrupt-", 0), 0u) << entries[0];
}

TEST_F(ChartLayoutFiles, PendingWritesHandOverTheNewestAndEndInOrder) {
    // Two charts of one market ask for writes (the closing one first); the pool runs them the
    // other way round. Until the newer one is written a read gets it, and the file ends with it.
    auto older = ChartLayout::make("binance", "BTC/USDT", "1m");
    older.show_grid = false;
    auto newer = older;
    newer.indicators.push_back(klinechart::IndicatorInstance::make("rsi-1", klinechart::IndicatorKindId::Rsi));
    PendingChartLayouts pending;
    const auto first = pending.begin(base_, older);
    const auto second = pending.begin(base_, newer);
    // Both writes are open, and the one begun last is handed out.
    EXPECT_EQ(pending.find(base_, "binance", "BTC/USDT", "1m"), newer);
    // Entries are kept per timeframe as well, so another timeframe of the same market finds
    // nothing.
    EXPECT_EQ(pending.find(base_, "binance", "BTC/USDT", "5m"), std::nullopt);

    ASSERT_TRUE(pending.write(base_, newer, second));
    // Writing the newest ends the hand-over, although the first ticket is still open; otherwise a
    // read would get the older layout.
    EXPECT_EQ(pending.find(base_, "binance", "BTC/USDT", "1m"), std::nullopt);
    // Being overtaken counts as success, since the file already holds something newer.
    ASSERT_TRUE(pending.write(base_, older, first));  // overtaken: leaves the file alone
    EXPECT_EQ(load(), newer);

    // A failed write is not handed over any more either: reads fall back to the file.
    const auto failed = pending.begin({}, older);
    EXPECT_FALSE(pending.write({}, older, failed));
    EXPECT_EQ(pending.find({}, "binance", "BTC/USDT", "1m"), std::nullopt);
}

TEST_F(ChartLayoutFiles, MissingFileOrNoConfigurationFolder) {
    EXPECT_EQ(load(), ChartLayout::make("binance", "BTC/USDT", "1m"));
    // Loading only reads: a missing file does not make it create the charts folder.
    EXPECT_FALSE(fs::exists(base_ / "charts"));

    const auto cwd = fs::current_path();
    // With an empty base a relative path would end up in the working folder. Moving that to the
    // empty temporary folder makes a stray file visible to the is_empty check.
    fs::current_path(base_);
    EXPECT_FALSE(save_chart_layout({}, ChartLayout::make("binance", "BTC/USDT", "1m")));
    EXPECT_EQ(load_chart_layout({}, "binance", "BTC/USDT", "1m"), ChartLayout::make("binance", "BTC/USDT", "1m"));
    EXPECT_TRUE(fs::is_empty(base_));
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
}

}  // namespace
}  // namespace orvane::chart
