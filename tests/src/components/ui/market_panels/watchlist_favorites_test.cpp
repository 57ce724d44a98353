/*
 * Checks how starred markets are loaded, toggled and saved as a JSON array of "exchange:SYMBOL"
 * keys. A test writes the file or leaves it out, loads one or more sets as panes would, presses
 * stars and compares the keys in memory with the stored text. Saving runs in the background, so
 * the file is read or replaced only after wait_for_favorite_writes().
 */
#include <gtest/gtest.h>

#include "platform/os/files.hpp"
#include "src/components/ui/market_panels/watchlist_favorites.hpp"
#include "tests/support/temp_folder.hpp"

#include <fstream>

namespace {

using namespace orvane::ui;
namespace fs = std::filesystem;

struct Favourites : ::testing::Test {
    orvane::testing::TempFolder folder;
    // Built from folder, which must therefore be declared first. The subfolder is made by write(),
    // so a test that does not call it leaves that to the saving code.
    fs::path file = folder.path() / "orvane" / "watchlist_favorites.json";

    // A write still under way would otherwise meet a folder that is being removed.
    void TearDown() override { wait_for_favorite_writes(); }

    void write(std::string_view text) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before a load follows.
        std::ofstream(file) << text;
    }
    std::string stored() {
        wait_for_favorite_writes();
        return platform::os::read_file(file).value_or("<none>");
    }
    WatchlistFavorites load(std::optional<WatchlistMarket> market = {}) { return WatchlistFavorites::load(market, file); }
};

TEST_F(Favourites, WithoutAFileTheDefaultsAndNothingWritten) {
    auto f = load();
    EXPECT_EQ(f.keys(), (FavoriteKeys{"binance:BTC/USDT", "binance:ETH/USDT", "binance:SOL/USDT"}));
    EXPECT_FALSE(fs::exists(file));
    // The key is stored with the exchange in small letters and the symbol in capitals. This first
    // press also writes out the defaults, which until now were held in memory.
    f.toggle("Bybit", "eth/usdt");
    EXPECT_EQ(stored(), R"(["binance:BTC/USDT","binance:ETH/USDT","binance:SOL/USDT","bybit:ETH/USDT"])");
    f.toggle("Bybit", "eth/usdt");
    EXPECT_EQ(stored(), R"(["binance:BTC/USDT","binance:ETH/USDT","binance:SOL/USDT"])");
}

TEST_F(Favourites, FileFormsAsStored) {
    struct Case {
        const char* text;
        FavoriteKeys keys;
    };
    // An empty array means no stars and does not bring the defaults back, and a repeated key is
    // held once. An object, an array with a non-string in it and plain text each give an empty
    // set.
    const Case cases[] = {
        {"[]", {}},
        {" [ \"okx:ETH/USDT\" ,\n \"okx:ETH/USDT\" ] ", {"okx:ETH/USDT"}},
        {R"({"favorites":["binance:BTC/USDT"]})", {}},
        {R"(["binance:BTC/USDT", 3])", {}},
        {"not json", {}},
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(load().keys(), c.keys) << c.text;
        // Without the wait, the next case's file could be the one that is moved away.
        wait_for_favorite_writes();  // a form that does not parse is set aside by the writer
    }

    // A symbol without an exchange counts for binance, however that is capitalised, and for no
    // other exchange tried here. Pressing its star takes the bare entry out rather than adding a
    // full key beside it.
    write(R"(["BTC/USDT"])");
    auto bare = load();
    EXPECT_TRUE(bare.contains("binance", "BTC/USDT"));
    EXPECT_TRUE(bare.contains("BINANCE", "BTC/USDT"));
    EXPECT_FALSE(bare.contains("bybit", "BTC/USDT"));
    bare.toggle("Binance", "BTC/USDT");
    EXPECT_EQ(stored(), "[]");

    // A stored key is kept as it is written, so it is found by the same spelling and not by the
    // usual one.
    write(R"(["BINANCE:btc/usdt"])");
    auto exact = load();
    EXPECT_TRUE(exact.contains("BINANCE", "btc/usdt"));
    EXPECT_FALSE(exact.contains("binance", "BTC/USDT"));
}

TEST_F(Favourites, UnstarringByKeyAlsoDropsTheBareSymbolEverywhere) {
    write(R"(["bybit:SOL/USDT","SOL/USDT"])");
    auto f = load();
    // The star on binance comes from the bare symbol alone; the press on bybit below removes both
    // entries, so it goes too.
    ASSERT_TRUE(f.contains("binance", "SOL/USDT"));
    f.toggle("bybit", "SOL/USDT");
    EXPECT_FALSE(f.contains("binance", "SOL/USDT"));
    EXPECT_EQ(stored(), "[]");
    // The stream has its own copy of the keys behind a mutex, and it has to follow the press as
    // well.
    std::lock_guard lock(f.stream()->mutex);
    EXPECT_TRUE(f.stream()->keys.empty());
}

TEST_F(Favourites, PanelsWriteOnlyTheirOwnPresses) {
    write(R"(["okx:ETH/USDT"])");
    // The pane's own market is added in memory and does not reach the file, not even when this
    // pane later stores a star of its own.
    auto one_market = load(WatchlistMarket{"Bybit", "btc/usdt"});
    EXPECT_EQ(one_market.keys(), (FavoriteKeys{"bybit:BTC/USDT", "okx:ETH/USDT"}));
    auto first = load();
    auto second = load();
    first.toggle("binance", "XRP/USDT");
    second.toggle("kucoin", "ADA/USDT");
    one_market.toggle("okx", "DOGE/USDT");
    // Each press is applied to the file as it then stands. The second set never saw XRP, yet its
    // write keeps it.
    EXPECT_EQ(stored(), R"(["binance:XRP/USDT","kucoin:ADA/USDT","okx:DOGE/USDT","okx:ETH/USDT"])");
    EXPECT_FALSE(second.contains("binance", "XRP/USDT"));  // a running panel never re-reads the file
}

// A watchlist pane names its market (the default layout's does): the stars the trader adds there
// are there again at the next start, beside the pane's market, and a first start's file holds only
// what the pane showed and the star.
TEST_F(Favourites, APaneMadeWithAMarketKeepsTheStarsAcrossARestart) {
    const WatchlistMarket btc{"binance", "BTC/USDT"};
    auto first_run = load(btc);
    // With no file, the named market takes the place of the three defaults.
    EXPECT_EQ(first_run.keys(), FavoriteKeys{"binance:BTC/USDT"});
    first_run.toggle("binancecoinm", "ETH/USD");
    EXPECT_EQ(stored(), R"(["binance:BTC/USDT","binancecoinm:ETH/USD"])");
    EXPECT_EQ(load(btc).keys(), (FavoriteKeys{"binance:BTC/USDT", "binancecoinm:ETH/USD"}));
    EXPECT_EQ(load(WatchlistMarket{"okx", "SOL/USDT"}).keys(),
              (FavoriteKeys{"binance:BTC/USDT", "binancecoinm:ETH/USD", "okx:SOL/USDT"}));
}

TEST_F(Favourites, AFileThatDoesNotParseIsMovedAsideBeforeTheNextWrite) {
    // The array is cut off after its comma, as an interrupted write might leave it.
    write("[\"binance:BTC/USDT\",");
    auto f = load();
    EXPECT_TRUE(f.keys().empty());
    f.toggle("okx", "ETH/USDT");
    EXPECT_EQ(stored(), R"(["okx:ETH/USDT"])");
    // Counts the files set aside by the start of their names, since the rest of the name varies.
    // There must be exactly one.
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("watchlist_favorites.json.corrupt-")) ++aside;
    EXPECT_EQ(aside, 1u);
}

}  // namespace
