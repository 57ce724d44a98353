// Broken stored files across the stores: the terminal starts with one in its configuration
// folder (or reads it later, when the trader asks for what it holds), keeps it under a new name,
// logs that name, and tells the trader once in the main window; a second break of the same file
// keeps a second copy beside the first.
#include "tests/src/components/mainview/main_view_fixture.hpp"

#include "platform/log/capture.hpp"
#include "platform/os/files.hpp"
#include "src/chart/persistence.hpp"
#include "src/components/ui/market_panels/watchlist_favorites.hpp"
#include "src/data/agent/conversation_store.hpp"
#include "src/data/agent/provider_settings.hpp"
#include "src/data/api_management.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"
#include "src/data/settings/settings_files.hpp"
#include "src/data/unreadable_files.hpp"

#include <algorithm>
#include <functional>

namespace orvane::ui::testing {
namespace {

class StoredFilesTest;

// One store: its file under the configuration's "orvane" folder, a sound text (one the store
// reads; its first half is the truncated case), a text of the right shape with a value of the
// wrong type, how the program reads the file when the trader asks for what it holds, and how the
// store saves it (none for a file only read, and for layouts, whose saves tell the trader in
// their own words).
struct Store {
    const char* name;
    const char* file;
    std::string sound;
    std::string wrong_types;
    bool read_at_start;
    std::function<void(StoredFilesTest&, MainView&, Context<MainView>&)> read;
    std::function<void(StoredFilesTest&)> save = {};
};

struct Case {
    std::string name;
    const Store* store;
    std::string text;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A layout whose pane tree nests splits past the reader's depth limit.
std::string too_deep_layout() {
    std::string tree = R"({"kind":"pane","id":"p","data":{"type":"Empty","config":{}}})";
    for (int i = 0; i < 140; ++i)
        tree = R"({"kind":"split","id":"s)" + std::to_string(i) + R"(","axis":"Horizontal","ratio":0.5,"a":)" + tree +
               R"(,"b":{"kind":"pane","id":"q","data":{"type":"Empty","config":{}}}})";
    return R"({"version":1,"name":"Main","tree":)" + tree + "}";
}

class StoredFilesTest : public MainViewTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        MainViewTest::SetUp();
        (void)data::take_unreadable_files();
    }
    void TearDown() override {
        wait_for_favorite_writes();
        (void)data::take_unreadable_files();
        MainViewTest::TearDown();
    }

public:
    using MainViewTest::layouts;
    fs::path config_root() const { return root; }
    const std::shared_ptr<data::SessionStore>& session_store() const { return store; }
    const std::shared_ptr<platform::credentials::MemoryKeyring>& memory_keyring() const { return keyring; }

    fs::path path() const { return orvane_dir() / GetParam().store->file; }
    void break_file() { write_file(path(), GetParam().text); }
    // The copies beside the file, by name.
    std::vector<fs::path> copies() const {
        std::vector<fs::path> found;
        const std::string prefix = path().filename().string() + ".corrupt-";
        for (const auto& entry : fs::directory_iterator(path().parent_path()))
            if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
            return a.string().size() != b.string().size() ? a.string().size() < b.string().size() : a < b;
        });
        return found;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> messages;
        for (const auto& n : quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications())
            messages.push_back(n.read(cx.app()).message().value_or(""));
        return messages;
    }
    std::vector<std::string> expected_notices() const {
        std::vector<std::string> messages;
        // Written from the configuration folder, so the notice stays short.
        for (const auto& copy : copies())
            messages.push_back(std::string(GetParam().store->file) + " could not be read and was kept as " +
                               copy.filename().string());
        return messages;
    }
    // The ERROR lines that say the file could not be kept aside.
    std::size_t unkept_errors() const {
        const std::string said = path().string() + " could not be read";
        const auto records = log.records();
        return std::count_if(records.begin(), records.end(), [&](const platform::log::Record& r) {
            return r.level == platform::log::Level::error && r.message.starts_with(said) &&
                   r.message.find("could not be kept aside") != std::string::npos;
        });
    }
    void read_again() {
        update([&](MainView& v, Context<MainView>& vcx) { GetParam().store->read(*this, v, vcx); });
        wait_for_favorite_writes();
    }
    void save() {
        GetParam().store->save(*this);
        wait_for_favorite_writes();
        cx.run_until_parked();
    }

    platform::log::Capture log;
};

TEST_P(StoredFilesTest, IsKeptUnderANewNameLoggedAndToldOnce) {
    const Case& c = GetParam();
    break_file();
    open();
    if (c.store->read_at_start) {
        ASSERT_TRUE(settle([&] { return notices().size() == 1; })) << "read before the window existed, told once it does";
        // A store that sets its file aside on a writer of its own writes the file back after the
        // notice: done before the file is broken again below.
        wait_for_favorite_writes();
    } else {
        EXPECT_TRUE(notices().empty());
        read_again();
    }
    ASSERT_TRUE(settle([&] { return copies().size() == 1 && notices().size() == 1; })) << copies().size();
    const fs::path first = copies()[0];
    EXPECT_EQ(read_text(first), c.text) << "the copy holds what the file held";
    EXPECT_TRUE(log.contains("was kept as " + first.string()));
    EXPECT_EQ(notices(), expected_notices());
    EXPECT_NE(notices()[0].find(first.filename().string()), std::string::npos) << notices()[0];

    cx.run_until_parked();
    EXPECT_EQ(notices().size(), 1u) << "told once";

    // Broken again at once: the first copy stays, a second one joins it.
    break_file();
    read_again();
    ASSERT_TRUE(settle([&] { return copies().size() == 2 && notices().size() == 2; })) << copies().size();
    EXPECT_EQ(copies()[0], first);
    for (const auto& copy : copies()) {
        EXPECT_EQ(read_text(copy), c.text) << copy;
        EXPECT_TRUE(log.contains("was kept as " + copy.string())) << copy;
    }
    EXPECT_EQ(notices(), expected_notices());
}

// The file cannot be kept aside: every reading finds it so again, and the trader is told once,
// with why; the log says it once at ERROR.
class UnmovableStoredFileTest : public StoredFilesTest {};

TEST_P(UnmovableStoredFileTest, IsToldOnceHoweverOftenItIsRead) {
    const Case& c = GetParam();
    const platform::os::SetAsideRefusedInTests refused;
    fs::create_directories(path().parent_path());
    break_file();
    open();
    for (int reading = 0; reading < 3; ++reading) read_again();
    const std::string told = std::string(c.store->file) + " could not be read and could not be kept aside (File exists)";
    ASSERT_TRUE(settle([&] { return !notices().empty(); }));
    cx.run_until_parked();
    EXPECT_EQ(notices(), std::vector<std::string>{told});
    EXPECT_EQ(unkept_errors(), 1u);
}

// Nor does any save of its store replace it while it stays so: the trader is told once, and the
// file keeps what it held. A file written anew (gone meanwhile, so nothing was lost) that breaks
// and stays so again is told again; once it can be kept aside, the next save keeps it and writes.
class UnreplacedStoredFileTest : public StoredFilesTest {
protected:
    std::optional<platform::os::SetAsideRefusedInTests> refused{std::in_place};

    std::string told() const {
        return std::string(GetParam().store->file) + " could not be read and could not be kept aside (File exists)";
    }
    // The file broken while it cannot be kept aside, read at the start and once more, then saved.
    void break_read_and_save() {
        fs::create_directories(path().parent_path());
        break_file();
        open();
        read_again();
        save();
    }
};

TEST_P(UnreplacedStoredFileTest, IsNeverReplacedUntilItCanBeKeptAside) {
    const Case& c = GetParam();
    break_read_and_save();
    save();
    EXPECT_EQ(read_text(path()), c.text) << "not replaced";
    const std::string told = this->told();
    EXPECT_EQ(notices(), std::vector<std::string>{told});
    EXPECT_EQ(unkept_errors(), 1u) << "logged at ERROR once, as told";

    fs::remove(path());
    save();
    ASSERT_TRUE(fs::exists(path())) << "gone, so written anew";
    break_file();
    read_again();
    save();
    EXPECT_EQ(read_text(path()), c.text);
    EXPECT_EQ(notices(), (std::vector<std::string>{told, told})) << "broken again after it was written: told again";
    EXPECT_EQ(unkept_errors(), 2u);

    refused.reset();
    save();
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(read_text(copies()[0]), c.text);
    ASSERT_TRUE(fs::exists(path()));
    EXPECT_NE(read_text(path()), c.text) << "kept aside, then written";
    EXPECT_EQ(notices(), (std::vector<std::string>{told, told, expected_notices().at(0)}));
}

// Mended by hand after a save was refused: the next save writes over it as over any sound file,
// keeping no copy and telling the trader nothing more.
TEST_P(UnreplacedStoredFileTest, MendedByHandIsWrittenOverWithoutANotice) {
    const Case& c = GetParam();
    break_read_and_save();
    const std::string told = this->told();
    ASSERT_EQ(notices(), std::vector<std::string>{told});

    refused.reset();
    write_file(path(), c.store->sound);
    save();
    EXPECT_TRUE(copies().empty()) << "a file that reads is not kept aside";
    EXPECT_TRUE(fs::exists(path()));
    EXPECT_EQ(notices(), std::vector<std::string>{told});
}

// ---- the stores --------------------------------------------------------------------------------

using Fixture = StoredFilesTest;
using View = MainView;
using ViewContext = Context<MainView>;
namespace agent = data::agent;

constexpr const char* kSession =
    R"({"user_id":"user-1","email":"trader@example.com","access_token":"acc","refresh_token":"ref"})";

const Store kStores[] = {
    {"Session", "session.json", kSession,
     R"({"user_id":"u","email":"e","access_token":5,"refresh_token":"r"})", true,
     // As a start without a session in the credential manager reads it.
     [](Fixture& f, View&, ViewContext&) { (void)f.session_store()->load_file(); },
     [](Fixture& f) {
         const auto session = data::AuthSession::deserialize(kSession);
         (void)f.session_store()->save(*session);  // to the credential manager, clearing the file
         f.memory_keyring()->set_write_fails(true);
         (void)f.session_store()->save(*session);  // to the file
         f.memory_keyring()->set_write_fails(false);
     }},
    {"GuestSettings", "guest_settings.json", R"({"theme":"winter","timezone":"UTC"})", R"({"theme":5})", true,
     [](Fixture&, View&, ViewContext&) { (void)data::load_settings_file(data::SettingsFile::guest); },
     [](Fixture&) { (void)data::save_settings_file(data::SettingsFile::guest, {}); }},
    {"CloudSettings", "cloud_settings.json", R"({"theme":"winter","timezone":"UTC"})", R"({"timezone":["UTC"]})", true,
     [](Fixture&, View&, ViewContext&) { (void)data::load_settings_file(data::SettingsFile::cloud); },
     [](Fixture&) { (void)data::save_settings_file(data::SettingsFile::cloud, {}); }},
    {"LocalSettings", "local_settings.json", R"({"serverUrl":"https://local.example"})", R"({"serverUrl":5})", true,
     [](Fixture&, View&, ViewContext&) { (void)data::load_settings_file(data::SettingsFile::local); },
     [](Fixture&) { (void)data::save_settings_file(data::SettingsFile::local, {}); }},
    {"TabSettings", "guest_tab_settings.json", R"({"startup_mode":"all","open_tab_ids":[]})", R"({"startup_mode":5})", true,
     [](Fixture&, View&, ViewContext&) { (void)data::TabSettings::load(false); },
     [](Fixture&) { (void)data::TabSettings::save(false, {}); }},
    {"Workspace", "workspace.json", R"({"expanded_folders":["a"],"active_layout":"Main.orvane.json"})", R"({"root":5})", true,
     [](Fixture&, View&, ViewContext&) { (void)data::load_workspace_state(); },
     [](Fixture&) { (void)data::save_workspace_state({}); }},
    {"Layout", "dashboards/Main.orvane.json",
     R"({"version":1,"name":"Main","tree":{"kind":"pane","id":"p","data":{"type":"Empty","config":{}}},)"
     R"("created_at":"2026-01-01T00:00:00+00:00"})",
     R"({"version":1,"name":"Main","tree":{"kind":"pane","id":5,"data":{"type":"Empty","config":{}}}})", true,
     [](Fixture&, View&, ViewContext&) { (void)data::scan_workspace(); }},
    {"LegacyGuestLayout", "guest_layout.json", R"({"kind":"pane","id":"p","data":{"type":"Empty","config":{}}})",
     R"({"kind":"pane","id":5})", true,
     [](Fixture& f, View& view, ViewContext& vcx) {
         // Read only to seed a workspace without layouts.
         for (const auto& entry : fs::directory_iterator(f.layouts()))
             if (entry.path().extension() == ".json") fs::remove(entry.path());
         view.load_layout_workspace(vcx);
     }},
    {"AgentConfig", "agent_config.json", R"({"base_url":"http://127.0.0.1:9/v1","api_key":"","model":"m"})", R"({"base_url":5})", true,
     [](Fixture&, View&, ViewContext&) { (void)agent::AgentProviderSettings::system().load_agent_config(); },
     [](Fixture&) { (void)agent::AgentProviderSettings::system().save_agent_config({}); }},
    {"Conversations", "agent_conversations.json", R"([{"id":"c1","title":"t","updated_at":"x","updated_at_ts":1,"messages":[]}])", R"([{"id":5}])",
     false, [](Fixture&, View&, ViewContext&) { (void)agent::ConversationStore::system().load_agent_conversations(); },
     [](Fixture&) { (void)agent::ConversationStore::system().save_agent_conversations({}); }},
    // Read at start by the default layout's watchlist pane.
    {"Favourites", "watchlist_favorites.json", R"(["binance:BTC/USDT","okx:ETH/USDT"])", R"(["binance:BTC/USDT",5])", true,
     [](Fixture&, View&, ViewContext&) { (void)WatchlistFavorites::load(std::nullopt); },
     [](Fixture&) {
         auto favourites = WatchlistFavorites::load(std::nullopt);
         favourites.toggle("bybit", "ETH/USDT");
     }},
    {"ExchangeKeys", "api_providers.json", R"([{"exchange":"okx","api_key":"k","api_secret":"s"}])",
     R"({"version":"1","alg":"AES-256-GCM","nonce":"","ciphertext":""})", false,
     [](Fixture& f, View&, ViewContext&) {
         (void)data::ApiCredentialStore({f.config_root(), f.memory_keyring()}).load();
     },
     [](Fixture& f) { (void)data::ApiCredentialStore({f.config_root(), f.memory_keyring()}).save({}); }},
    {"ChartLayout", "charts/binance/BTC_USDT/1m.json", chart::ChartLayout::make("binance", "BTC/USDT", "1m").to_json_pretty(),
     R"({"schema_version":"2"})", false,
     [](Fixture& f, View&, ViewContext&) {
         (void)chart::load_chart_layout(f.config_root() / "orvane", "binance", "BTC/USDT", "1m");
     },
     [](Fixture& f) {
         (void)chart::save_chart_layout(f.config_root() / "orvane", chart::ChartLayout::make("binance", "BTC/USDT", "1m"));
     }},
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const Store& store : kStores) {
        const bool layout = std::string_view(store.file).ends_with(".orvane.json");
        all.push_back({std::string(store.name) + "_Truncated", &store, store.sound.substr(0, store.sound.size() / 2)});
        all.push_back({std::string(store.name) + "_WrongTypes", &store, store.wrong_types});
        all.push_back({std::string(store.name) + "_TooDeep", &store, layout ? too_deep_layout() : nested_arrays(200)});
        all.push_back({std::string(store.name) + "_Empty", &store, ""});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoredFilesTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

std::vector<Case> truncated_cases() {
    std::vector<Case> all;
    for (const Store& store : kStores) all.push_back({store.name, &store, store.sound.substr(0, store.sound.size() / 2)});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Stores, UnmovableStoredFileTest, ::testing::ValuesIn(truncated_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

std::vector<Case> saved_cases() {
    std::vector<Case> all = truncated_cases();
    std::erase_if(all, [](const Case& c) { return !c.store->save; });
    return all;
}

INSTANTIATE_TEST_SUITE_P(Stores, UnreplacedStoredFileTest, ::testing::ValuesIn(saved_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace orvane::ui::testing
