/*
 * Shows a store's exchange API keys as a list of rows, with an editor to add or change one and a
 * notice for the last result. Store work leaves the UI thread through `read_store` and
 * `change_store`, whose callbacks return as updates of the view; a change that succeeds replaces
 * the whole `credentials` list with the one the store gives back. The draft lives in
 * `form_exchange`, `form_is_testnet` and the four text inputs, and `editing_id` decides whether a
 * save adds or updates. `ensure_form_widgets` must run before code that dereferences the inputs or
 * the exchange select.
 */
#include "src/components/pages/api_management_view.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/runtime_join.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/select/select.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/text_fields.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace orvane::ui {

namespace pui = platform::ui;
namespace qs = quenril::select;
using components::ui::ExchangeSelectItem;
using data::ExchangeCredential;
using quenril::input::InputState;

namespace {

// How long a row's button reads "Copied!" before it goes back to "Copy Key".
constexpr auto kCopiedFor = std::chrono::milliseconds(1800);
// The same run of bullets for a key of any length, so the masked text does not give the length
// away.
constexpr std::string_view kBullets = "••••••••••••";

std::string trimmed(std::string_view text) { return std::string(platform::text::trim(text)); }

// Runs `read` on the store on the blocking pool and hands what it returns to `apply`, as an
// update of the view; nothing when the job did not complete or the view is gone.
template <typename Read, typename Apply>
pui::Task<void> read_store(std::shared_ptr<data::ApiCredentialStore> store, Read read, Apply apply, ApiManagementView::Cx& cx) {
    // The task owns a shared pointer to the store, so the store outlives the view if the view goes
    // while the read is running. The caller has to keep the returned task, as dropping it ends the
    // work at its next suspension.
    return cx.spawn([store = std::move(store), read = std::move(read), apply = std::move(apply)](
                        pui::WeakEntity<ApiManagementView> self, pui::AsyncApp acx) -> pui::Task<void> {
        auto job = data::spawn_credential_read(store, read);
        auto joined = pui::join_on_ui(acx.foreground_executor(), std::move(job));
        auto value = co_await joined;
        if (!value) co_return;
        (void)self.update(acx, [&](ApiManagementView& v, ApiManagementView::Cx& vcx) { apply(v, std::move(*value), vcx); });
    });
}

}  // namespace

// Shows the first and last four bytes around the bullets: "abcd12345wxyz" becomes "abcd", the
// bullets, "wxyz". A key of eight bytes or fewer gives the bullets alone, because its two ends
// would together spell out the whole key.
std::string mask_api_key(std::string_view key) {
    if (key.size() <= 8) return std::string(kBullets);
    return fmt::format("{}{}{}", key.substr(0, 4), kBullets, key.substr(key.size() - 4));
}

// ---- construction and loading ------------------------------------------------------------------

ApiManagementView::ApiManagementView(Cx& cx, std::shared_ptr<data::ApiCredentialStore> store,
                                     std::optional<data::ExchangeIdSources> exchange_sources)
    : store_(store ? std::move(store) : data::ApiCredentialStore::global()), exchange_sources_(std::move(exchange_sources)) {
    // The list and the key state are read by two separate tasks, so the rows can appear before the
    // keyring has answered. Their order does not matter, since neither callback reads what the
    // other one writes.
    reload(cx);
    probe_key(cx);
}

// Reads the whole list again. Storing the new task lets go of the one from an earlier reload, and
// the callback swaps `credentials` in one piece, so old and new rows are never mixed.
void ApiManagementView::reload(Cx& cx) {
    load_task_ = read_store(
        store_, [](data::ApiCredentialStore& store) { return store.load(); },
        [](ApiManagementView& v, std::vector<ExchangeCredential> list, Cx& vcx) {
            // The editor's exchange starts at the first stored key's, unless the trader chose one.
            if (!v.loaded && !v.editor_open && !list.empty()) v.form_exchange = list.front().exchange;
            // Set after the check above, which reads it to tell the first load from later ones. An
            // empty list counts as loaded too, so a later reload that does find keys leaves the
            // editor's exchange alone.
            v.loaded = true;
            v.credentials = std::move(list);
            vcx.notify();
        },
        cx);
}

// Asks the store for the state of its encryption key, for the editor's badge. It runs at
// construction, whenever the editor opens and after a failed save; until the answer is in, the
// badge keeps showing the state found before.
void ApiManagementView::probe_key(Cx& cx) {
    key_task_ = read_store(
        store_, [](data::ApiCredentialStore& store) { return store.key_state(); },
        [](ApiManagementView& v, data::CredentialKeyState state, Cx& vcx) {
            // The same answer again causes no redraw. An empty `key_state` equals no state, so the
            // first answer always gets through.
            if (v.key_state == state) return;
            v.key_state = state;
            vcx.notify();
        },
        cx);
}

// ---- the editor's widgets and its opening and closing ------------------------------------------

void ApiManagementView::ensure_form_widgets(Window& window, Cx& cx) {
    // Fills a slot only while it is empty. `render` calls this function every time, and making the
    // inputs anew would lose what the trader has typed.
    auto field = [&](std::optional<InputEntity>& slot, std::string placeholder, bool masked) {
        if (slot) return;
        slot = cx.new_entity<InputState>([&](InputState::Cx& icx) {
            return InputState(window, icx).placeholder_text(std::move(placeholder)).masked_input(masked);
        });
    };
    field(label_input, "e.g. Primary Trading, Scalper, Subaccount 1", false);
    field(api_key_input, "Paste Exchange API Key", false);
    field(api_secret_input, "Paste Exchange API Secret", true);
    field(passphrase_input, "Passphrase (required for OKX, KuCoin, Coinbase)", true);
    // The select is made once as well, and this return also keeps the subscription below from
    // being replaced at every render.
    if (exchange_select) return;

    auto items = exchange_sources_ ? components::ui::keys_page_exchange_items(*exchange_sources_)
                                   : components::ui::keys_page_exchange_items();
    // The row to preselect is looked up before `items` is moved into the select. When the draft's
    // exchange is not among the items, `selected` stays empty and the select starts without a
    // choice.
    std::optional<quenril::list::IndexPath> selected;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].value == form_exchange) selected = quenril::list::IndexPath{0, i, 0};
    }
    exchange_select = ExchangeSelect::create(qs::SearchableVec<ExchangeSelectItem>(std::move(items)), selected, window, cx.app());
    exchange_select->update(cx.app(), [](ExchangeSelect& s, auto&) { s.searchable = true; });
    // A choice in the select is copied to `form_exchange`, which is the value a save reads. The
    // subscription is kept in a member so that it lasts beyond this call.
    exchange_choice_ = cx.subscribe<qs::SelectEvent>(
        *exchange_select, [](ApiManagementView& v, const pui::Entity<ExchangeSelect>&, const qs::SelectEvent& event, Cx& vcx) {
            // An event without a value leaves the draft's exchange as it was, and the next render
            // puts the select back on it.
            if (!event.value) return;
            v.form_exchange = *event.value;
            vcx.notify();
        });
}

// Opens the editor on a blank draft for a LIVE binance key. Clearing `editing_id` is what makes
// the next save add a record instead of overwriting the one edited last; the pending delete and
// the old notice go too.
void ApiManagementView::start_new_credential(Window& window, Cx& cx) {
    editor_open = true;
    editing_id.reset();
    // Set ahead of `ensure_form_widgets`, because a select created there takes its first selection
    // from this field.
    form_exchange = "binance";
    form_is_testnet = false;
    pending_delete_id.reset();
    status_notice.reset();
    ensure_form_widgets(window, cx);
    probe_key(cx);
    // The select may be left from an earlier opening with another exchange chosen, in which case
    // `ensure_form_widgets` did nothing to it and the selection has to be set here.
    exchange_select->update(cx.app(), [&](ExchangeSelect& s, auto& scx) { s.select_item_by_value("binance", window, scx); });
    // The inputs are reused between openings, so without this a new key would start with the texts
    // of the key edited before.
    for (const auto& field : {label_input, api_key_input, api_secret_input, passphrase_input})
        clear_input(*field, window, cx.app());
    cx.notify();
}

// Opens the editor filled with a stored key. An id no longer in `credentials` does nothing and
// leaves an open editor as it is, which covers a press on a row whose key has gone since it was
// drawn.
void ApiManagementView::edit_credential(const std::string& id, Window& window, Cx& cx) {
    const auto found =
        std::find_if(credentials.begin(), credentials.end(), [&](const ExchangeCredential& c) { return c.id == id; });
    if (found == credentials.end()) return;
    // A copy, so that the steps below read a record of their own and do not depend on an iterator
    // into `credentials` while they update other entities.
    const ExchangeCredential credential = *found;
    editor_open = true;
    // From here a save carries this id to the store and so updates the record; `render_editor`
    // also takes its title, icon and button text from it.
    editing_id = id;
    form_exchange = credential.exchange;
    form_is_testnet = credential.is_testnet;
    pending_delete_id.reset();
    status_notice.reset();
    ensure_form_widgets(window, cx);
    probe_key(cx);
    exchange_select->update(cx.app(),
                            [&](ExchangeSelect& s, auto& scx) { s.select_item_by_value(credential.exchange, window, scx); });
    // All four texts are set, empty ones included, so nothing of an earlier draft stays behind in
    // a field this key leaves blank, such as the passphrase.
    update_input_value(*label_input, credential.label, window, cx.app());
    update_input_value(*api_key_input, credential.api_key, window, cx.app());
    update_input_value(*api_secret_input, credential.api_secret, window, cx.app());
    update_input_value(*passphrase_input, credential.passphrase, window, cx.app());
    cx.notify();
}

// Ends the draft without touching the store. A save already under way is not cancelled: `saving_`
// and its task stay, and its result is still applied when it arrives.
void ApiManagementView::close_editor(Cx& cx) {
    editor_open = false;
    editing_id.reset();
    pending_delete_id.reset();
    status_notice.reset();
    cx.notify();
}

// ---- saving, copying, deleting -----------------------------------------------------------------

void ApiManagementView::save_credential(Cx& cx) {
    // One save at a time: a second press while the first is written would store the key twice.
    if (saving_) return;
    // An input that was never created reads as empty text, so a save without widgets stops at the
    // first check below instead of dereferencing an empty slot.
    auto text_of = [&](const std::optional<InputEntity>& field) { return field ? field->read(cx.app()).value() : std::string(); };
    const std::string label = text_of(label_input), api_key = text_of(api_key_input), api_secret = text_of(api_secret_input),
                      passphrase = text_of(passphrase_input);
    // The checks look at the trimmed text, so a key of spaces alone counts as missing. They return
    // before `saving_` is set, which leaves the editor open and the save button ready for another
    // press.
    if (platform::text::trim(api_key).empty()) {
        status_notice = StatusNotice{"API Key is required.", true};
        return cx.notify();
    }
    if (platform::text::trim(api_secret).empty()) {
        status_notice = StatusNotice{"API Secret is required.", true};
        return cx.notify();
    }
    ExchangeCredential credential;
    credential.id = editing_id.value_or("");  // a new record gets its UUID from the store
    // The exchange is stored trimmed and in lower case, the form the rest of the view compares
    // with: " OKX " would become "okx".
    credential.exchange = platform::text::to_lower(platform::text::trim(form_exchange));
    credential.label = trimmed(label);
    // A blank label is replaced by one made from the exchange, so this has to follow the line that
    // sets it: "okx" gives "OKX Account".
    if (credential.label.empty()) credential.label = fmt::format("{} Account", platform::text::to_upper(credential.exchange));
    credential.api_key = trimmed(api_key);
    credential.api_secret = trimmed(api_secret);
    credential.passphrase = trimmed(passphrase);
    credential.is_testnet = form_is_testnet;
    credential.created_at = platform::time::unix_seconds();

    // Raised before the task starts and lowered first thing in its callback, whatever the result.
    // In between, the check at the top turns further presses away and the save button shows as
    // loading.
    saving_ = true;
    cx.notify();
    save_task_ =
        change_store([credential = std::move(credential)](data::ApiCredentialStore& store) { return store.upsert(credential); },
                     [](ApiManagementView& v, const StoreResult& result, Cx& vcx) {
                         v.saving_ = false;
                         // On a failure the editor stays open with its texts and `editing_id`, so
                         // the trader can correct something and save the same draft again.
                         if (!result) {
                             v.status_notice = StatusNotice{fmt::format("Failed to save credential: {}", result.error()), true};
                             v.probe_key(vcx);  // the badge follows what the failure found
                             return vcx.notify();
                         }
                         // The list comes from the store and is not patched here, so a new record
                         // arrives with the id the store gave it, which the row's edit and delete
                         // handlers need.
                         v.credentials = *result;
                         v.editor_open = false;
                         v.editing_id.reset();
                         // The path is optional; without one the notice falls back to the bare
                         // file name.
                         const auto path = v.store_->file_path();
                         v.status_notice = StatusNotice{fmt::format("API key encrypted with AES-256-GCM and stored in {}.",
                                                                    path ? path->string() : std::string("api_providers.json")),
                                                        false};
                         vcx.notify();
                     },
                     cx);
}

// Runs `change` on the store away from the UI thread and passes its result to `done` as an update
// of the view. Saving and deleting share it. The task holds the store itself, so the change does
// not need the view to stay alive; when the view has gone, `done` is not called.
pui::Task<void> ApiManagementView::change_store(StoreChange change, StoreDone done, Cx& cx) {
    return cx.spawn([store = store_, change = std::move(change), done = std::move(done)](pui::WeakEntity<ApiManagementView> self,
                                                                                         pui::AsyncApp acx) -> pui::Task<void> {
        auto job = data::spawn_credential_change(store, change);
        auto joined = pui::join_on_ui(acx.foreground_executor(), std::move(job));
        auto outcome = co_await joined;
        // A job that ended abnormally is turned into a failed `StoreResult` carrying its message.
        // `done` therefore runs in that case too and can lower `saving_` or `deleting_`; returning
        // early here, as `read_store` does, would leave the flag raised and refuse later saves or
        // deletes.
        const StoreResult result = outcome ? std::move(*outcome) : StoreResult(tl::unexpected(outcome.error().message));
        (void)self.update(acx, [&](ApiManagementView& v, Cx& vcx) { done(v, result, vcx); });
    });
}

// Puts the full key on the clipboard and marks its row as copied until the timer runs out. For
// example, with key A copied at 0 ms and key B at 1000 ms, A's timer at 1800 ms finds B marked and
// changes nothing, and B's own timer clears the mark at about 2800 ms.
void ApiManagementView::copy_api_key(const std::string& id, const std::string& api_key, Cx& cx) {
    cx.app().write_to_clipboard(api_key);
    copied_key_id = id;
    cx.notify();
    // Finished timers are swept out here, at the next copy, so the list does not grow with every
    // press. Those still waiting must stay, since dropping a task would end it before it clears
    // its mark.
    std::erase_if(copy_tasks_, [](const pui::Task<void>& t) { return t.is_idle() || t.is_ready(); });
    // The handler captures the id by value, because it runs long after the caller's string may
    // have gone.
    copy_tasks_.push_back(cx.spawn([id](pui::WeakEntity<ApiManagementView> self, pui::AsyncApp acx) -> pui::Task<void> {
        co_await acx.foreground_executor().timer(kCopiedFor);
        (void)self.update(acx, [&](ApiManagementView& v, Cx& vcx) {
            if (v.copied_key_id != id) return;  // another copy since, or already cleared
            v.copied_key_id.reset();
            vcx.notify();
        });
    }));
}

// Deletes the key from the store, one delete at a time. It asks nothing itself: the confirmation
// is the row's second button, which is what calls it.
void ApiManagementView::delete_credential(const std::string& id, Cx& cx) {
    if (deleting_) return;
    deleting_ = true;
    delete_task_ =
        change_store([id](data::ApiCredentialStore& store) { return store.delete_credential(id); },
                     [](ApiManagementView& v, const StoreResult& result, Cx& vcx) {
                         v.deleting_ = false;
                         // On a failure `pending_delete_id` stays set, so the row goes on showing
                         // "Confirm Delete?" and one press tries again.
                         if (!result) {
                             v.status_notice = StatusNotice{fmt::format("Failed to delete key: {}", result.error()), true};
                             return vcx.notify();
                         }
                         v.credentials = *result;
                         v.pending_delete_id.reset();
                         v.status_notice = StatusNotice{"Exchange API key deleted.", false};
                         vcx.notify();
                     },
                     cx);
}

// ---- render --------------------------------------------------------------------------------------

namespace {

// The base of the page's texts, at three quarters of the root size. It returns the `Div` and not a
// finished element, so callers can add padding, a font or wrapping rules to it.
pui::Div small(std::string content, pui::Hsla color, std::uint16_t weight = 400) {
    return pui::div().text_size(pui::rems(0.75f)).font_weight(weight).text_color(color).child(std::move(content));
}

pui::AnyElement icon(std::string path, float size, pui::Hsla color) {
    return pui::into_any_element(
        quenril::Icon::blank().with_path(std::move(path)).with_size(quenril::ComponentSize::px(size)).with_text_color(color));
}

// One tone gives both the text and, at 15 % opacity, the background, so a caller picks a single
// colour and the two match in every theme.
pui::Div pill(std::string content, pui::Hsla tone) {
    return small(std::move(content), tone, 700)
        .p_x(pui::px(6))
        .p_y(pui::px(1))
        .rounded(pui::px(3))
        .bg(tone.opacity(0.15f))
        .whitespace_nowrap();
}

// The square must not shrink, or a long text beside it in a narrow window would squeeze the icon.
pui::Div tile(std::string path, const quenril::ThemeColor& c) {
    return pui::div()
        .size(pui::px(36))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(pui::px(6))
        .bg(c.primary.opacity(0.12f))
        .child(icon(std::move(path), 20, c.primary));
}

// Only the frame and the column. Padding, gap and id are left to the caller, since the empty
// page's card is roomier than the others.
pui::Div card(const quenril::ThemeColor& c) {
    return pui::div().w_full().flex().flex_col().rounded(pui::px(8)).border_1().border_color(c.border).bg(c.muted.opacity(0.12f));
}

pui::Div divider(const quenril::ThemeColor& c) { return pui::div().w_full().h(pui::px(1)).bg(c.border); }

// A card's head: its tile, a title line over the text under it, and what the card shows on the
// right (a badge, the key's actions). A key's row centres them on the tile; the vault and the
// editor hang them from the top.
struct CardHead {
    // How much of the width the right part leaves the tile and text take.
    enum class Fill : std::uint8_t {
        content,  // their own (the editor)
        side,     // all of it, the text its own (a key's row)
        text,     // all of it, the text too, so a long text wraps against the right part (the vault)
    };
    // Callers fill this struct with designated initialisers, which C++ accepts only in declaration
    // order, so moving a member means changing them as well.
    std::string tile_icon;
    pui::Div title;
    pui::AnyElement below;
    pui::AnyElement right;
    Fill fill = Fill::content;
    bool centred = false;
};

// Lays out a left part, made of the tile and the text column, and the right part pushed to the
// opposite edge. The head is taken by value because its elements are moved into the tree, each of
// them once.
pui::Div card_head(CardHead head, const quenril::ThemeColor& c) {
    // `centred` is copied into the lambda, so the row can be built at the end, after the parts of
    // `head` have been moved out.
    auto row = [centred = head.centred] {
        auto r = pui::div().flex().flex_row();
        return centred ? std::move(r).items_center() : std::move(r).items_start();
    };
    auto fills = [](pui::Div d, bool fill) { return fill ? std::move(d).flex_1() : std::move(d); };
    // The zero minimum width lets the column become narrower than its longest line, as in CSS
    // flexbox; without it a long text would push the right part out instead of wrapping. Only
    // `Fill::text` also makes the column grow.
    auto text = fills(pui::div(), head.fill == CardHead::Fill::text)
                    .min_w(pui::px(0))
                    .flex()
                    .flex_col()
                    .gap(pui::px(4))
                    .child(std::move(head.title))
                    .child(std::move(head.below));
    auto side_row = pui::div().flex().flex_row();
    if (head.centred) side_row = std::move(side_row).items_center();
    // The left part grows for both `side` and `text`; with `content` it keeps its own width and
    // the space between goes to `justify_between` below.
    auto side = fills(std::move(side_row), head.fill != CardHead::Fill::content)
                    .min_w(pui::px(0))
                    .gap(pui::px(12))
                    .child(tile(std::move(head.tile_icon), c))
                    .child(std::move(text));
    return row().w_full().justify_between().gap(pui::px(12)).child(std::move(side)).child(std::move(head.right));
}

// The editor's badge: what a save can do with the encryption key. Green only when it can
// encrypt; while the credential manager has not answered, a muted line without a check.
pui::Div key_badge(const std::optional<data::CredentialKeyState>& state, const quenril::ThemeColor& c) {
    auto badge = pui::div().flex_shrink_0().flex().flex_row().items_center().gap(pui::px(4));
    // No state yet is kept apart from a bad one, so the badge raises no alarm in the moment before
    // the first answer.
    if (!state) return std::move(badge).child(small("CHECKING KEYRING", c.muted_foreground, 700).whitespace_nowrap());
    if (*state == data::CredentialKeyState::ready) {
        return std::move(badge)
            .child(icon("icons/check.svg", 12, c.bullish))
            .child(small("AES-256-GCM READY", c.bullish, 700).whitespace_nowrap());
    }
    // Any state other than `ready` and `unavailable` ends up as "KEYRING ERROR", so a state added
    // to the enum later would show as an error until it gets a case here.
    const char* text = *state == data::CredentialKeyState::unavailable ? "KEYRING UNAVAILABLE" : "KEYRING ERROR";
    return std::move(badge)
        .child(icon("icons/triangle-alert.svg", 12, c.danger))
        .child(small(text, c.danger, 700).whitespace_nowrap());
}

// The three looks of the page's buttons.
quenril::Button emphasised(std::string id, std::string label) {
    // Both button helpers return the button before it has a handler or a loading state; the caller
    // chains those on, and gives an id that differs from the other buttons' on the page.
    return quenril::Button(std::move(id))
        .label(std::move(label))
        .size(quenril::ComponentSize::small())
        .variant(quenril::ButtonVariant::Kind::Primary);
}
quenril::Button plain(std::string id, std::string label) {
    return quenril::Button(std::move(id))
        .label(std::move(label))
        .size(quenril::ComponentSize::small())
        .variant(quenril::ButtonVariant::Kind::Ghost);
}

}  // namespace

// Fixed text that depends on the theme alone, not on the stored keys or the key state.
// `Fill::text` makes the long paragraph wrap against the badge on the right.
pui::AnyElement ApiManagementView::vault_card(Cx& cx) {
    const auto& c = quenril::Theme::global(cx.app()).colors;
    return pui::into_any_element(
        card(c)
            .p(pui::px(14))
            .child(card_head(
                {.tile_icon = "icons/square-terminal.svg",
                 .title = pui::div()
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(pui::px(8))
                              .child(small("LOCAL CREDENTIAL VAULT", c.foreground, 700))
                              .child(pill("AES-256-GCM · 0600", c.primary)),
                 .below = pui::into_any_element(
                     small("All API keys and secrets are encrypted with AES-256-GCM before being written to the "
                           "Orvane config directory (user-only permissions). The encryption key is held in the "
                           "OS keyring, never in the config file. Zero cloud sync, zero telemetry.",
                           c.muted_foreground)),
                 .right = pui::into_any_element(pui::div()
                                                    .flex_shrink_0()
                                                    .flex()
                                                    .flex_row()
                                                    .items_center()
                                                    .gap(pui::px(4))
                                                    .p_x(pui::px(8))
                                                    .p_y(pui::px(3))
                                                    .rounded(pui::px(4))
                                                    .bg(c.bullish.opacity(0.12f))
                                                    .child(icon("icons/check.svg", 12, c.bullish))
                                                    .child(small("AES-256-GCM ENCRYPTED", c.bullish, 700).whitespace_nowrap())),
                 .fill = CardHead::Fill::text},
                c)));
}

// Draws one stored key: its head with the actions, then the masked key with the copy button. The
// element ids are built from the record's id, which keeps the rows' buttons apart.
pui::AnyElement ApiManagementView::render_key_row(const ExchangeCredential& credential, Cx& cx) {
    const auto& c = quenril::Theme::global(cx.app()).colors;
    const std::string& id = credential.id;
    // Both marks are optional ids compared with this row's, so at most one id at a time is copied
    // and one is waiting for confirmation, and an empty mark matches no row.
    const bool copied = copied_key_id == id;
    const bool pending = pending_delete_id == id;
    // A label of nothing but spaces is shown as "Default Key"; the stored record is not changed by
    // it.
    const std::string label = platform::text::trim(credential.label).empty() ? "Default Key" : credential.label;
    const bool has_passphrase = !platform::text::trim(credential.passphrase).empty();

    auto flags = pui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(pui::px(4))
                     .child(icon("icons/check.svg", 12, c.bullish))
                     .child(small("Secret Stored", c.muted_foreground))
                     .child(pui::div().w(pui::px(8)))
                     .child(icon(has_passphrase ? "icons/check.svg" : "icons/dash.svg", 12,
                                 has_passphrase ? c.bullish : c.muted_foreground))
                     .child(small(has_passphrase ? "Passphrase Configured" : "No Passphrase", c.muted_foreground));

    auto actions = pui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(pui::px(6))
                       .flex_shrink_0()
                       .child(plain("edit-" + id, "Edit")
                                  .on_click(cx.listener([id](ApiManagementView& v, const pui::ClickEvent&, Window& w, Cx& vcx) {
                                      v.edit_credential(id, w, vcx);
                                  })));
    // Deleting takes two presses. The first only sets `pending_delete_id`, and the redraw puts
    // this button in place of "Delete"; pressing "Delete" on another row moves the mark there, so
    // the first row drops back to its plain button.
    if (pending) {
        actions.child(quenril::Button("confirm-del-" + id)
                          .label("Confirm Delete?")
                          .size(quenril::ComponentSize::small())
                          .on_click(cx.listener([id](ApiManagementView& v, const pui::ClickEvent&, Window&, Cx& vcx) {
                              v.delete_credential(id, vcx);
                          })));
    } else {
        actions.child(plain("del-" + id, "Delete")
                          .on_click(cx.listener([id](ApiManagementView& v, const pui::ClickEvent&, Window&, Cx& vcx) {
                              // Nothing is deleted yet: the mark only changes which button the
                              // next render draws.
                              v.pending_delete_id = id;
                              vcx.notify();
                          })));
    }

    return pui::into_any_element(
        card(c)
            .id("key-" + id)
            .p(pui::px(14))
            .gap(pui::px(12))
            .child(card_head({.tile_icon = "icons/building-2.svg",
                              .title = pui::div()
                                           .flex()
                                           .flex_row()
                                           .items_center()
                                           .gap(pui::px(6))
                                           .child(pill(platform::text::to_upper(credential.exchange), c.primary))
                                           .child(small(label, c.foreground, 700).whitespace_nowrap())
                                           .child(credential.is_testnet ? pill("TESTNET", c.warning) : pill("LIVE", c.bullish))
                                           .child(pill("LOCAL 0600", c.muted_foreground)),
                              .below = pui::into_any_element(std::move(flags)),
                              .right = pui::into_any_element(std::move(actions)),
                              .fill = CardHead::Fill::side,
                              .centred = true},
                             c))
            .child(divider(c))
            .child(pui::div()
                       .w_full()
                       .flex()
                       .flex_row()
                       .items_center()
                       .justify_between()
                       .gap(pui::px(8))
                       .child(pui::div()
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .gap(pui::px(8))
                                  .child(small("API KEY:", c.muted_foreground, 700))
                                  .child(small(mask_api_key(credential.api_key), c.foreground)
                                             .font_family("monospace")
                                             .p_x(pui::px(6))
                                             .p_y(pui::px(2))
                                             .rounded(pui::px(4))
                                             .bg(c.muted.opacity(0.4f))))
                       .child(plain("copy-" + id, copied ? "Copied!" : "Copy Key")
                                  .on_click(cx.listener(
                                      [id, key = credential.api_key](ApiManagementView& v, const pui::ClickEvent&, Window&,
                                                                     Cx& vcx) { v.copy_api_key(id, key, vcx); })))));
}

// Builds the editor from the view's draft. The inputs and the select hold their own text and
// selection, so redrawing does not disturb typing; the environment switch is drawn afresh from
// `form_is_testnet`.
pui::AnyElement ApiManagementView::render_editor(Cx& cx) {
    const auto& c = quenril::Theme::global(cx.app()).colors;
    // An empty `editing_id` means a new key. The flag changes wording and icon only; what a save
    // does is decided by `editing_id` itself.
    const bool adding = !editing_id;
    auto caption = [&](std::string text) { return small(std::move(text), c.muted_foreground, 700); };
    // The control is a template parameter, so a type-erased input and the plain `Div` of the
    // environment switch can both go under a caption. The result is still a `Div`, to which
    // callers add `flex_1` where fields share a row.
    auto labelled = [&](std::string text, auto control) {
        return pui::div()
            .flex()
            .flex_col()
            .gap(pui::px(6))
            .min_w(pui::px(0))
            .child(caption(std::move(text)))
            .child(std::move(control));
    };
    // A slot without an input gives an empty element, so the layout holds even before
    // `ensure_form_widgets` has run.
    auto input = [](const std::optional<InputEntity>& field) -> pui::AnyElement {
        if (!field) return pui::into_any_element(pui::div());
        return pui::into_any_element(quenril::input::Input(*field).size(quenril::ComponentSize::small()));
    };
    // One half of the environment switch. `on` says whether it is the current choice, `testnet` is
    // the value a press writes. Both halves are drawn from the same bool, so exactly one of them
    // is lit.
    auto segment = [&](std::string id, std::string text, bool on, bool testnet) {
        auto s = pui::div()
                     .id(std::move(id))
                     .flex_1()
                     .flex()
                     .items_center()
                     .justify_center()
                     .p_y(pui::px(5))
                     .rounded(pui::px(4))
                     .cursor_pointer()
                     .text_size(pui::rems(0.75f))
                     .on_click(cx.listener([testnet](ApiManagementView& v, const pui::ClickEvent&, Window&, Cx& vcx) {
                         v.form_is_testnet = testnet;
                         vcx.notify();
                     }))
                     .child(std::move(text));
        // Only the half that is not chosen reacts to the pointer, as pressing the lit one would
        // change nothing.
        if (on) return std::move(s).bg(c.background).border_1().border_color(c.border).font_weight(700).text_color(c.foreground);
        return std::move(s)
            .font_weight(500)
            .text_color(c.muted_foreground)
            .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.5f)));
    };

    // As with the inputs, a select not yet created is drawn as an empty element.
    auto picker = exchange_select
                      ? pui::into_any_element(pui::div().w_full().child(qs::Select<ExchangeSelectItem>(*exchange_select)
                                                                            .size(quenril::ComponentSize::small())
                                                                            .search_placeholder("Search exchange...")
                                                                            .placeholder("Search exchange...")))
                      : pui::into_any_element(pui::div());
    return pui::into_any_element(
        card(c)
            .id("key-editor")
            .p(pui::px(14))
            .gap(pui::px(12))
            .child(card_head({.tile_icon = adding ? "icons/plus.svg" : "icons/settings.svg",
                              .title = pui::div()
                                           .flex()
                                           .flex_row()
                                           .items_center()
                                           .gap(pui::px(8))
                                           .child(small(adding ? "ADD NEW EXCHANGE CREDENTIAL" : "EDIT EXCHANGE CREDENTIAL",
                                                        c.foreground, 700))
                                           .child(pill("KEYRING ENCRYPTED", c.primary)),
                              .below = pui::into_any_element(
                                  small("Configure exchange API keys and secrets. They stay on this machine and are "
                                        "sent only to the exchange, to read the balance of your LIVE book.",
                                        c.muted_foreground)),
                              .right = pui::into_any_element(key_badge(key_state, c))},
                             c))
            .child(divider(c))
            .child(pui::div()
                       .w_full()
                       .flex()
                       .flex_row()
                       .gap(pui::px(12))
                       .child(labelled("EXCHANGE", std::move(picker)).flex_1())
                       .child(labelled("LABEL / NICKNAME", input(label_input)).flex_1())
                       .child(labelled("ENVIRONMENT", pui::div()
                                                          .w_full()
                                                          .flex()
                                                          .flex_row()
                                                          .gap(pui::px(2))
                                                          .p(pui::px(2))
                                                          .rounded(pui::px(6))
                                                          .bg(c.muted.opacity(0.4f))
                                                          .child(segment("env-live-seg", "LIVE", !form_is_testnet, false))
                                                          .child(segment("env-testnet-seg", "TESTNET", form_is_testnet, true)))
                                  .flex_1()))
            .child(labelled("API KEY", input(api_key_input)))
            .child(labelled("API SECRET", input(api_secret_input)))
            .child(pui::div()
                       .flex()
                       .flex_col()
                       .gap(pui::px(6))
                       .child(pui::div()
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .gap(pui::px(6))
                                  .child(caption("PASSPHRASE (OPTIONAL)"))
                                  .child(small("— Required for OKX, KuCoin, Coinbase, Bitget", c.muted_foreground)))
                       .child(input(passphrase_input)))
            .child(divider(c))
            .child(pui::div()
                       .w_full()
                       .flex()
                       .flex_row()
                       .justify_end()
                       .gap(pui::px(8))
                       .child(plain("cancel-form-btn", "Cancel")
                                  .on_click(cx.listener([](ApiManagementView& v, const pui::ClickEvent&, Window&, Cx& vcx) {
                                      v.close_editor(vcx);
                                  })))
                       .child(emphasised("save-form-btn", adding ? "Save & Encrypt Key" : "Save & Update Key")
                                  .loading(saving_)
                                  .on_click(cx.listener([](ApiManagementView& v, const pui::ClickEvent&, Window&, Cx& vcx) {
                                      v.save_credential(vcx);
                                  })))));
}

// Draws the page from top to bottom: the vault card, the notice if there is one, the heading with
// its button, the open editor, and then the rows or the empty page's card.
pui::AnyElement ApiManagementView::render(Window& window, Cx& cx) {
    // Done here because creating the widgets needs a `Window`, which the constructor is not given.
    // After the first render this call finds them in place and returns.
    ensure_form_widgets(window, cx);
    if (exchange_select) {
        const auto& select = exchange_select->read(cx.app());
        // `form_exchange` leads and the select follows. The first load may change the field from a
        // callback that has no `Window`, for example to "okx" when that is the first stored key's
        // exchange, and the select then catches up here. Comparing first avoids updating the
        // select at every render.
        if (select.selected_value != form_exchange) {
            exchange_select->update(cx.app(),
                                    [&](ExchangeSelect& s, auto& scx) { s.select_item_by_value(form_exchange, window, scx); });
        }
    }
    const auto& theme = quenril::Theme::global(cx.app());
    const auto& c = theme.colors;

    auto page =
        pui::div().id("exchange-keys").w_full().flex().flex_col().gap(pui::px(16)).text_color(c.foreground).child(vault_card(cx));
    // The notice has no timer. It stays until the editor is opened or closed or another result
    // takes its place.
    if (status_notice) {
        const pui::Hsla tone = status_notice->is_error ? c.danger : c.bullish;
        // `child` adds to `page` in place, so its result is not assigned; the parts below are
        // added the same way, and their order here is their order on the page.
        page.child(pui::div()
                       .id("status-notice")
                       .w_full()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(pui::px(8))
                       .p_x(pui::px(12))
                       .p_y(pui::px(8))
                       .rounded(pui::px(6))
                       .bg(tone.opacity(0.12f))
                       .border_1()
                       .border_color(tone.opacity(0.4f))
                       .child(icon(status_notice->is_error ? "icons/triangle-alert.svg" : "icons/check.svg", 14, tone))
                       .child(small(status_notice->text, c.foreground, 500)));
    }
    page.child(pui::div()
                   .w_full()
                   .flex()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(pui::div()
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(pui::px(8))
                              .child(small("CONFIGURED EXCHANGES", c.foreground, 700))
                              .child(pill(fmt::format("{} ACTIVE", credentials.size()), c.primary)))
                   .child(editor_open ? plain("cancel-btn", "Close Editor")
                                            .on_click(cx.listener([](ApiManagementView& v, const pui::ClickEvent&, Window&,
                                                                     Cx& vcx) { v.close_editor(vcx); }))
                                      : emphasised("add-key-btn", "+ Add Exchange Key")
                                            .on_click(cx.listener([](ApiManagementView& v, const pui::ClickEvent&, Window& w,
                                                                     Cx& vcx) { v.start_new_credential(w, vcx); }))));
    // The editor stands above the rows, which stay visible and usable while it is open.
    if (editor_open) page.child(render_editor(cx));
    // An open editor counts as content, so a trader adding the first key sees the editor alone,
    // without the card that invites them to add one.
    if (!credentials.empty() || editor_open) {
        auto list = pui::div().w_full().flex().flex_col().gap(pui::px(10));
        for (const auto& credential : credentials) list.child(render_key_row(credential, cx));
        page.child(std::move(list));
    } else {
        page.child(card(c)
                       .id("keys-empty")
                       .items_center()
                       .gap(pui::px(10))
                       .p(pui::px(28))
                       .child(icon("icons/square-terminal.svg", 32, c.muted_foreground))
                       .child(small("No Exchange Keys Configured", c.foreground, 700))
                       .child(small("Connect Binance, Bybit, OKX, or other supported exchanges to read your account balance for "
                                    "the LIVE book, whose orders are simulated against it and never sent. All credentials are "
                                    "encrypted at rest with AES-256-GCM.",
                                    c.muted_foreground)
                                  .max_w(pui::px(460))
                                  .text_center())
                       .child(emphasised("add-first-key-btn", "+ Add Your First Exchange Key")
                                  .on_click(cx.listener([](ApiManagementView& v, const pui::ClickEvent&, Window& w, Cx& vcx) {
                                      // The same start as the heading's button, so both open a
                                      // blank draft.
                                      v.start_new_credential(w, vcx);
                                  }))));
    }
    return pui::into_any_element(std::move(page));
}

}  // namespace orvane::ui
