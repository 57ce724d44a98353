// The exchange keys page: the stored exchange API credentials as cards (exchange, label,
// environment, masked key, copy, two-step delete) and the editor that adds or changes one.
//
// Data: the credential store, whose load, upsert and delete (file, AES, keyring) run on the
// runtime's blocking pool; their results come back as updates of this view, which keeps a copy of
// the list for display. The secret and the passphrase are only ever in masked fields; the full
// API key leaves the page only through Copy, onto the clipboard. UI thread only; emits nothing.
// The settings page hosts one for the life of the page.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/select/select_fwd.hpp"
#include "src/components/ui/exchange_select_item.hpp"
#include "src/data/api_management.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

// The key as the page shows it: its first and last four characters around twelve bullets, or
// the bullets alone for a key of eight characters or fewer.
std::string mask_api_key(std::string_view api_key);

struct StatusNotice {
    std::string text;
    bool is_error = false;
    bool operator==(const StatusNotice&) const = default;
};

struct ApiManagementView {
    using Cx = platform::ui::Context<ApiManagementView>;
    using Window = platform::ui::Window;
    using InputEntity = platform::ui::Entity<quenril::input::InputState>;
    using ExchangeSelect = quenril::select::SelectState<components::ui::ExchangeSelectItem>;

    // `store` none: the process's credential store; `exchange_sources` none: the program's list.
    explicit ApiManagementView(Cx& cx, std::shared_ptr<data::ApiCredentialStore> store = nullptr,
                               std::optional<data::ExchangeIdSources> exchange_sources = std::nullopt);

    std::vector<data::ExchangeCredential> credentials;
    std::string form_exchange = "binance";
    std::optional<std::string> editing_id;
    std::optional<std::string> copied_key_id;
    std::optional<std::string> pending_delete_id;
    std::optional<StatusNotice> status_notice;
    std::optional<InputEntity> label_input, api_key_input, api_secret_input, passphrase_input;
    std::optional<platform::ui::Entity<ExchangeSelect>> exchange_select;
    bool editor_open = false;
    bool form_is_testnet = false;
    bool loaded = false;  // the first load came back
    // What a save can do with the encryption key, as last asked: the editor's badge. None
    // until the first answer.
    std::optional<data::CredentialKeyState> key_state;

    void ensure_form_widgets(Window& window, Cx& cx);
    void start_new_credential(Window& window, Cx& cx);
    void edit_credential(const std::string& id, Window& window, Cx& cx);
    void close_editor(Cx& cx);
    void save_credential(Cx& cx);
    void copy_api_key(const std::string& id, const std::string& api_key, Cx& cx);
    void delete_credential(const std::string& id, Cx& cx);
    bool is_saving() const { return saving_; }

    platform::ui::AnyElement render(Window& window, Cx& cx);

private:
    platform::ui::AnyElement vault_card(Cx& cx);
    platform::ui::AnyElement render_key_row(const data::ExchangeCredential& credential, Cx& cx);
    platform::ui::AnyElement render_editor(Cx& cx);
    void reload(Cx& cx);
    // Asks the credential manager again, on the blocking pool.
    void probe_key(Cx& cx);
    // A save or delete, then a fresh load, on the blocking pool; `done` gets the new list or the
    // error's message back as an update of this view.
    using StoreResult = tl::expected<std::vector<data::ExchangeCredential>, std::string>;
    using StoreChange = std::function<tl::expected<void, data::CredentialError>(data::ApiCredentialStore&)>;
    using StoreDone = std::function<void(ApiManagementView&, const StoreResult&, Cx&)>;
    platform::ui::Task<void> change_store(StoreChange change, StoreDone done, Cx& cx);

    // Shared with the jobs of the blocking pool, which may finish after the page has gone.
    std::shared_ptr<data::ApiCredentialStore> store_;
    std::optional<data::ExchangeIdSources> exchange_sources_;
    bool saving_ = false;
    bool deleting_ = false;
    platform::ui::Task<void> load_task_, save_task_, delete_task_, key_task_;
    std::vector<platform::ui::Task<void>> copy_tasks_;
    platform::ui::Subscription exchange_choice_;
};

}  // namespace orvane::ui
