/*
 * Drives the exchange key page by simulated clicks and typing, and checks both what it shows and
 * what the credential store then holds. Each test builds a host that owns the temporary folder,
 * the keyring, the store and the window. Stored keys and keyring faults have to be set up before
 * the page opens, because it reads them while loading. Saves and deletes finish in the background,
 * so the tests pump the app until the page's state shows the result.
 */
#include "src/components/pages/api_management_view.hpp"

#include "platform/credentials/credentials.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/select/select.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/text_fields.hpp"
#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

namespace pui = platform::ui;
using namespace orvane::ui;
using orvane::data::ExchangeCredential;

using platform::credentials::Error;

// A memory keyring whose calls wait while it is held: a save, which asks it for the key,
// stays in progress until the test lets it go.
class HeldKeyring final : public platform::credentials::Keyring {
public:
    // Public so that a test can set its faults directly, without passing through the wait.
    platform::credentials::MemoryKeyring memory;

    // Stops calls that reach the wait from now on; one already past it runs to its end. It
    // therefore has to come before the click whose save should stall.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Called after the lock is given up, so a woken call can take the mutex at once, and for
        // all waiters, since more than one call may be held.
        released_.notify_all();
    }
    tl::expected<std::string, Error> get_password(std::string_view service, std::string_view account) override {
        wait();
        return memory.get_password(service, account);
    }
    tl::expected<void, Error> set_password(std::string_view service, std::string_view account, std::string_view secret) override {
        wait();
        return memory.set_password(service, account, secret);
    }
    tl::expected<void, Error> delete_password(std::string_view service, std::string_view account) override {
        wait();
        return memory.delete_password(service, account);
    }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping and after each wake-up, so a call that comes
        // after the release returns at once and a spurious wake-up lets nothing through. The lock
        // ends with this function and is not held during the memory keyring's own work.
        released_.wait(lock, [&] { return !held_; });
    }
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// The page alone in a window, over a credential store in a temporary configuration folder on
// a memory keyring, with the signed-out exchange list.
struct KeysHost {
    // Declared before the store and the app, so it is destroyed after them and the folder outlives
    // what was built on it.
    orvane::testing::TempFolder temp{"orvane-keys"};
    // Shared with the store, so the test can hold or fail the very keyring the store asks.
    std::shared_ptr<HeldKeyring> keyring = std::make_shared<HeldKeyring>();
    std::shared_ptr<orvane::data::ApiCredentialStore> store =
        std::make_shared<orvane::data::ApiCredentialStore>(orvane::data::ApiCredentialStore::Options{temp.path(), keyring});
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<ApiManagementView>> page;

    // A test that stopped half-way lets a held job go rather than leave it waiting.
    ~KeysHost() { keyring->release(); }

    // Sets up the component library and the theme before the window, whose first drawing needs
    // them. Call it after filling the store or setting keyring faults.
    void open() {
        quenril::init_component_library(cx.app());
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        orvane::data::ExchangeIdSources signed_out;
        signed_out.has_stored_session = [] { return false; };
        auto [id, view] = cx.open_window<ApiManagementView>(
            pui::Size<pui::Pixels>{pui::px(900), pui::px(1000)},
            [&](ApiManagementView::Cx& vcx) { return ApiManagementView(vcx, store, signed_out); });
        window = id;
        page = view;
        // Both are needed before a test goes on: the stored credentials and the keyring's answer.
        // A failure here ends only this function, not the test that called it.
        ASSERT_TRUE(pump([&] { return state().loaded && state().key_state; }));
    }
    // Reads the page afresh on each call, so a condition given to pump sees the current state and
    // not an old one.
    const ApiManagementView& state() { return page->read(cx.app()); }
    template <typename Done>
    bool pump(Done done) {
        // Uses the real clock, since a save waits on another thread that the test clock does not
        // move. After ten seconds it gives up and returns false, so a save that never ends fails
        // the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            cx.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more run after the condition holds, so that work it set off is done before the test
        // looks at the page.
        cx.run_until_parked();
        return true;
    }
    // Typed text goes to whatever has the focus, so the field is focused and emptied first, and
    // the queue is run before the input is sent. The field exists only once its editor has been
    // opened.
    void type(const std::optional<ApiManagementView::InputEntity>& field, std::string_view text) {
        orvane::focus_input(*field, cx.window(window), cx.app());
        orvane::clear_input(*field, cx.window(window), cx.app());
        cx.run_until_parked();
        cx.simulate_input(window, text);
    }
    void click(std::string_view id) { cx.simulate_click_on(window, id); }
    // Also fits a save that validation refuses: nothing is being saved then, and the wait ends at
    // once.
    void save() {
        click("save-form-btn");
        ASSERT_TRUE(pump([&] { return !state().is_saving(); }));
    }
    std::string notice() { return state().status_notice ? state().status_notice->text : ""; }
    std::string shown() { return cx.text_of(window, "exchange-keys"); }
    // Writes to the store past the page, so it belongs before open. The secret is fixed, which
    // lets a test recognise it after an edit.
    void store_key(std::string id, std::string exchange, std::string key) {
        ExchangeCredential c;
        c.id = std::move(id);
        c.exchange = std::move(exchange);
        c.api_key = std::move(key);
        c.api_secret = "stored-secret";
        c.label = "Main";
        ASSERT_TRUE(store->upsert(c));
    }
};

TEST(ApiManagementView, MaskedKeys) {
    // The limit lies between 8 and 9 characters. Eight are hidden whole, as four from each end
    // would show them all; nine show 1234 and 6789 and hide only the 5. The run of dots is the
    // same each time, so it does not give the length away.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "••••••••••••"}, {"12345678", "••••••••••••"}, {"123456789", "1234••••••••••••6789"}};
    for (const auto& [key, masked] : cases) EXPECT_EQ(mask_api_key(key), masked) << key;
}

TEST(ApiManagementView, SavingValidatesAndStoresEncrypted) {
    KeysHost h;
    h.open();
    EXPECT_NE(h.shown().find("No Exchange Keys Configured"), std::string::npos);
    EXPECT_NE(h.shown().find("0 ACTIVE"), std::string::npos);
    h.click("add-first-key-btn");
    h.save();
    EXPECT_EQ(h.notice(), "API Key is required.") << "with both empty, only the key is named";
    EXPECT_TRUE(h.state().editor_open);

    // The spaces around the key have to be gone from the stored value, which is checked below.
    h.type(h.state().api_key_input, "  my-api-key-123  ");
    h.type(h.state().api_secret_input, "top-secret-value");
    EXPECT_EQ(h.cx.scene_dump(h.window).find("top-secret-value"), std::string::npos) << "a secret never shows";

    // A double click on save stores one credential: the second click comes while the first save
    // waits for the keyring.
    EXPECT_NE(h.shown().find("AES-256-GCM READY"), std::string::npos);
    // Held only now: the page asks the keyring for its state while opening, and would not get past
    // that with the keyring held.
    h.keyring->hold();
    h.cx.simulate_mouse_down_on(h.window, "save-form-btn");
    h.cx.simulate_mouse_up_on(h.window, "save-form-btn");
    ASSERT_TRUE(h.state().is_saving());
    // The last argument is the click count, which makes this press the second half of a double
    // click.
    h.cx.simulate_mouse_down_on(h.window, "save-form-btn", {}, pui::MouseButton::Left, 2);
    h.cx.simulate_mouse_up_on(h.window, "save-form-btn", {}, pui::MouseButton::Left, 2);
    // Lets whatever the second click started run while the first save is still waiting; a second
    // save would show up as a second credential.
    h.cx.run_until_parked();
    EXPECT_TRUE(h.state().is_saving());
    h.keyring->release();
    ASSERT_TRUE(h.pump([&] { return !h.state().is_saving(); }));
    const auto stored = h.store->load();
    ASSERT_EQ(stored.size(), 1u);
    // The label was left empty, so it is made from the chosen exchange, which is binance in a new
    // form.
    EXPECT_EQ(stored[0].label, "BINANCE Account");
    EXPECT_EQ(stored[0].api_key, "my-api-key-123");
    EXPECT_EQ(stored[0].passphrase, "");
    EXPECT_FALSE(h.state().editor_open);
    EXPECT_EQ(h.notice(), fmt::format("API key encrypted with AES-256-GCM and stored in {}.", h.store->file_path()->string()));
    // The first four and last four characters of my-api-key-123 around the dots.
    EXPECT_NE(h.shown().find("my-a••••••••••••-123"), std::string::npos);
    EXPECT_EQ(h.shown().find("top-secret-value"), std::string::npos);
}

// The editor's badge says what a save can do as the keyring answers, and follows it when the
// editor opens again.
TEST(ApiManagementView, TheEditorBadgeSaysWhatTheKeyringAllows) {
    using State = orvane::data::CredentialKeyState;
    struct Case {
        const char* name;
        bool unavailable, read_fails;
        State state;
        const char* badge;
    };
    const Case cases[] = {
        {"answering", false, false, State::ready, "AES-256-GCM READY"},
        {"no credential manager", true, false, State::unavailable, "KEYRING UNAVAILABLE"},
        {"an error", false, true, State::failed, "KEYRING ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so one case's fault does not reach the next.
        KeysHost h;
        // Set before opening, as the page already asks the keyring while it loads.
        h.keyring->memory.set_unavailable(c.unavailable);
        h.keyring->memory.set_read_fails(c.read_fails);
        h.open();
        h.click("add-first-key-btn");
        ASSERT_TRUE(h.pump([&] { return h.state().key_state == c.state; }));
        EXPECT_NE(h.shown().find(c.badge), std::string::npos);
        if (c.state != State::ready) {
            // Rules out the ready badge standing beside the right one.
            EXPECT_EQ(h.shown().find("READY"), std::string::npos);
        }
    }

    // Saving without a keyring fails as the badge said; once the keyring is back, the editor
    // opened again shows it ready and the save goes through.
    KeysHost h;
    h.keyring->memory.set_unavailable(true);
    h.open();
    h.click("add-first-key-btn");
    h.type(h.state().api_key_input, "my-api-key-123");
    h.type(h.state().api_secret_input, "top-secret-value");
    h.save();
    // A position of 0 means the notice starts with this text; what follows it is left open.
    EXPECT_EQ(h.notice().find("Failed to save credential: OS keyring is unavailable"), 0u) << h.notice();
    EXPECT_EQ(h.state().key_state, State::unavailable);
    h.keyring->memory.set_unavailable(false);
    // The state changes only when the page asks again, and opening the editor anew makes it ask.
    h.click("cancel-btn");
    h.click("add-key-btn");
    ASSERT_TRUE(h.pump([&] { return h.state().key_state == State::ready; }));
    EXPECT_NE(h.shown().find("AES-256-GCM READY"), std::string::npos);
    h.type(h.state().api_key_input, "my-api-key-123");
    h.type(h.state().api_secret_input, "top-secret-value");
    h.save();
    // Exactly one: the failed save left nothing behind.
    EXPECT_EQ(h.store->load().size(), 1u) << h.notice();
}

TEST(ApiManagementView, EditingKeepsIdAndPlace) {
    KeysHost h;
    h.store_key("first", "okx", "okx-key-000000");
    h.store_key("second", "bybit", "bybit-key-0000");
    h.open();
    h.click("edit-first");
    EXPECT_EQ(h.state().form_exchange, "okx");
    // The form's value and the select's own choice are held apart, so both have to follow the
    // credential being edited.
    EXPECT_EQ(h.state().exchange_select->read(h.cx.app()).selected_value, "okx");
    // Only the label and the environment are changed. The id, the place in the list and the secret
    // have to come through from the stored credential.
    h.type(h.state().label_input, "Scalper");
    h.click("env-testnet-seg");
    h.save();
    const auto stored = h.store->load();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "first");
    EXPECT_EQ(stored[0].label, "Scalper");
    EXPECT_TRUE(stored[0].is_testnet);
    EXPECT_EQ(stored[0].api_secret, "stored-secret") << "the secret came back into its masked field";

    // Adding after editing starts from an empty form.
    h.click("add-key-btn");
    // Values left from the edit would show here as the okx key, the okx exchange or the testnet
    // flag.
    EXPECT_EQ(h.state().api_key_input->read(h.cx.app()).value(), "");
    EXPECT_EQ(h.state().form_exchange, "binance");
    EXPECT_FALSE(h.state().form_is_testnet);
}

TEST(ApiManagementView, DeleteTakesTwoClicksAndCopyShowsForAWhile) {
    KeysHost h;
    h.store_key("a", "binance", "binance-key-0001");
    h.store_key("b", "okx", "okx-key-00000002");
    h.open();

    h.click("copy-a");
    // The clipboard gets the whole key, not the masked form on the page.
    EXPECT_EQ(h.cx.platform().read_from_clipboard()->text, "binance-key-0001");
    EXPECT_EQ(h.cx.text_of(h.window, "copy-a"), "Copied!");
    // The two steps add up to 1800 ms on the test clock and pin the limit to the millisecond:
    // "Copied!" at 1799, the old text at 1800.
    h.cx.advance_clock(std::chrono::milliseconds(1799));
    EXPECT_EQ(h.cx.text_of(h.window, "copy-a"), "Copied!");
    h.cx.advance_clock(std::chrono::milliseconds(1));
    EXPECT_EQ(h.cx.text_of(h.window, "copy-a"), "Copy Key");

    h.click("del-a");
    // The page holds a single pending id, so asking for b withdraws the question on a. Nothing has
    // been deleted yet.
    h.click("del-b");
    EXPECT_EQ(h.state().pending_delete_id, "b") << "one row asks at a time";
    EXPECT_EQ(h.store->load().size(), 2u);
    h.click("confirm-del-b");
    ASSERT_TRUE(h.pump([&] { return h.state().credentials.size() == 1; }));
    EXPECT_EQ(h.store->load().front().id, "a");
    EXPECT_EQ(h.notice(), "Exchange API key deleted.");
    EXPECT_EQ(h.state().pending_delete_id, std::nullopt);
}

}  // namespace
