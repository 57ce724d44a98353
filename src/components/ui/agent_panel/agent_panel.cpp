/*
 * Holds the state of a chat panel for an agent: the chosen provider and model, the open
 * conversation, the composer and the chart cards in replies. Panels made through the factory share
 * one bundle of services, kept as an app global and built on first use. Reloading the provider
 * settings starts model discovery, which runs on the runtime and comes back to the panel on the UI
 * side through a weak handle. State changes that show on screen end in a notify, which asks for a
 * redraw. Input events feed the composer text or trigger a send, and chart views are matched to
 * the reply segments on each sync.
 */
#include "src/components/ui/agent_panel/agent_panel.hpp"

#include "platform/log/log.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/runtime_join.hpp"
#include "platform/ui/window.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/agent/gateway_candle_source.hpp"
#include "src/data/settings/service_address.hpp"

#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
namespace agent = data::agent;

namespace {

constexpr std::string_view kAgentPanelLog = "orvane::agent_panel";

bool is_blank(std::string_view text) { return platform::text::trim(text).empty(); }

// Panels copy this pointer when they are created, so replacing the global affects only panels made
// afterwards; existing ones keep the services they started with.
struct AgentServicesGlobal {
    std::shared_ptr<AgentServices> services;
};

// One discovery on the runtime; a failed runtime task gives its own text.
pui::Task<void> discovery_task(pui::WeakEntity<AgentPanel> panel, pui::AsyncApp cx,
                               std::shared_ptr<agent::AgentChatClient> chat) {
    auto job = agent::spawn_discover_agent_models(std::move(chat));
    auto joined = co_await pui::join_on_ui(cx.foreground_executor(), std::move(job));
    // There are two layers of failure: the outer value says whether the runtime task itself
    // completed, the inner one whether the discovery succeeded. Both collapse into one text error,
    // so the panel handles a single kind of failure. The double dereference is reached only when
    // both layers hold a value.
    tl::expected<std::vector<std::string>, std::string> outcome =
        !joined   ? tl::unexpected(joined.error().message)
        : *joined ? tl::expected<std::vector<std::string>, std::string>(std::move(**joined))
                  : tl::unexpected((*joined).error().message);
    (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.apply_discovered_models(std::move(outcome), pcx); });
}

// The panes a dashboard entry lists: one entry per pane in the arrays of its "market_data".
std::size_t count_panes(const platform::json::Value& dashboard) {
    const auto* market_data = dashboard.find("market_data");
    const auto* arrays = market_data ? market_data->as_object() : nullptr;
    // A "market_data" of {"a": [x, y], "b": [z]} gives 2 + 1 = 3. Members that are not arrays add
    // nothing, and a missing or non-object "market_data" gives 0.
    std::size_t count = 0;
    if (arrays)
        for (const auto& member : *arrays)
            if (const auto* panes = member.value.as_array()) count += panes->size();
    return count;
}

}  // namespace

// ---- Services ----

std::shared_ptr<agent::AgentChatClient> AgentServices::chat_over(const std::shared_ptr<agent::AgentProviderSettings>& settings,
                                                                 agent::AgentChatOptions options) {
    // The client keeps a pointer to the settings; the deleter keeps them alive with it.
    auto* client = new agent::AgentChatClient(*settings, options);
    // The client is deleted before the captured settings pointer is released, so its reference
    // holds through its destructor.
    return std::shared_ptr<agent::AgentChatClient>(client, [settings](agent::AgentChatClient* c) { delete c; });
}

AgentServices AgentServices::system() {
    AgentServices services;
    services.settings = std::make_shared<agent::AgentProviderSettings>(agent::AgentProviderSettings::system());
    // Needs settings to be set first, since chat_over dereferences it. Client and panel then work
    // on the same settings object.
    services.chat = chat_over(services.settings);
    services.conversations = std::make_shared<agent::ConversationStore>(agent::ConversationStore::system());
    services.candles = std::make_shared<agent::GatewayChartCandleSource>();
    services.rest_base_url = [] { return data::resolve_rest_base_url(); };
    return services;
}

const std::shared_ptr<AgentServices>& agent_services(pui::App& app) {
    if (!app.has_global<AgentServicesGlobal>())
        app.set_global(AgentServicesGlobal{std::make_shared<AgentServices>(AgentServices::system())});
    return app.global<AgentServicesGlobal>().services;
}

void set_agent_services(pui::App& app, AgentServices services) {
    app.set_global(AgentServicesGlobal{std::make_shared<AgentServices>(std::move(services))});
}

// ---- State ----

AgentPanel::AgentPanel(std::shared_ptr<AgentServices> services) : services_(std::move(services)) {
    const auto config = services_->settings->load_agent_config();
    // The label doubles as the mark for "no model chosen": apply_discovered_models compares
    // against it to decide whether to pick a model by itself.
    selected_model = config.model && !is_blank(*config.model) ? *config.model : std::string(kSelectModelLabel);
    base_url = config.base_url;
    api_key = config.api_key;
}

pui::Entity<AgentPanel> create_agent_panel(pui::App& app) {
    auto services = agent_services(app);
    return app.new_entity<AgentPanel>([&](AgentPanel::Cx&) { return AgentPanel(services); });
}

void AgentPanel::reload_provider_settings(Cx& cx) {
    // Called on every draw: the file and the credential manager are read only after a save or a
    // change of the file, never per frame.
    auto revision = services_->settings->revision();
    // Both conditions are needed: with an unchanged revision but no discovery requested yet, the
    // code must go on to start one.
    if (settings_revision_ == revision && models_requested) return;
    settings_revision_ = std::move(revision);
    const auto config = services_->settings->load_agent_config();
    // A new address or key makes the old model list meaningless, so it is emptied and a new
    // discovery is called for. The selected model is kept unless the saved configuration has none.
    if (config.base_url != base_url || config.api_key != api_key) {
        base_url = config.base_url;
        api_key = config.api_key;
        models_requested = false;
        models.clear();
        if (!config.model || is_blank(*config.model)) selected_model = std::string(kSelectModelLabel);
    } else if (models_requested) {
        // The file changed but address and key did not, for example when only the model differs,
        // so the list already requested still applies.
        return;
    }
    // If a discovery is still running, nothing starts now. models_requested stays false, so a
    // later draw passes the checks above and starts the new one once models_loading is cleared.
    if (!models_loading) start_discovery(cx);
}

void AgentPanel::start_discovery(Cx& cx) {
    // Both flags are set before the redraw is asked for, so that draw does not start a second
    // discovery. models_requested also stays true after a failure, which keeps a failing provider
    // from being asked again on every draw.
    models_loading = true;
    models_requested = true;
    notice.reset();
    cx.notify();
    // The task owns its own reference to the chat client but only a weak one to the panel, so a
    // pending discovery does not keep the panel alive.
    discovery_ = cx.spawn([chat = services_->chat](pui::WeakEntity<AgentPanel> weak, pui::AsyncApp acx) mutable {
        return discovery_task(std::move(weak), std::move(acx), std::move(chat));
    });
}

void AgentPanel::apply_discovered_models(tl::expected<std::vector<std::string>, std::string> outcome, Cx& cx) {
    models_loading = false;
    if (!outcome) {
        // An earlier model list is left as it was; only the notice tells of the failure.
        notice = std::move(outcome.error());
    } else {
        // Only an unset choice is replaced, so a model the user picked survives even if it is not
        // in the list. This must come before the list is moved into models below. An empty list
        // leaves the label in place.
        if (selected_model == kSelectModelLabel && !outcome->empty()) {
            selected_model = outcome->front();
            (void)services_->settings->save_agent_model(selected_model);
        }
        models = std::move(*outcome);
    }
    cx.notify();
}

void AgentPanel::new_conversation(Cx& cx) {
    if (busy) return;
    // Without an id save_conversation does nothing, so the empty conversation is not stored.
    conversation_id.reset();
    title.clear();
    messages.clear();
    typed_reply.clear();
    notice.reset();
    chart_views.clear();
    scroll.scroll_to_bottom();
    cx.notify();
}

void AgentPanel::open_conversation(std::string_view id, Cx& cx) {
    if (busy) return;
    // The record is loaded before anything is cleared, so an id that yields no record leaves the
    // current conversation untouched.
    auto record = services_->conversations->load_agent_conversation(id);
    if (!record) return;
    conversation_id = record->id;
    title = record->title;
    messages = agent::panel_messages_from_records(record->messages);
    typed_reply.clear();
    notice.reset();
    // View keys begin with positions in the conversation, so views of the previous one could
    // otherwise match a chart at the same place in this one.
    chart_views.clear();
    scroll.scroll_to_bottom();
    cx.notify();
}

void AgentPanel::save_conversation() {
    if (!conversation_id) return;
    agent::ConversationRecord record;
    record.id = *conversation_id;
    // The title falls back from the panel's own title to one made from the first prompt, then to a
    // fixed word. The fallback goes only into the record; the title field stays blank.
    record.title = !is_blank(title)    ? title
                   : !messages.empty() ? agent::conversation_title_from_prompt(messages.front().prompt)
                                       : std::string("Conversation");
    // Read once, so the label and the timestamp describe the same moment. The timestamp is in
    // milliseconds: 1.5 seconds after the epoch is stored as 1500.
    const auto now = std::chrono::system_clock::now();
    record.updated_at = agent::conversation_time_label(now);
    record.updated_at_ts = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    record.messages.reserve(messages.size());
    for (const auto& message : messages) record.messages.push_back(message);
    auto stored = services_->conversations->store_agent_conversation(record);
    if (!stored) platform::log::error(kAgentPanelLog, "Failed to save conversation: {}", stored.error());
}

void AgentPanel::set_workspace_snapshot(std::shared_ptr<const platform::json::Value> snapshot, Cx& /*cx*/) {
    // Reset first, so a null snapshot, or one without a "dashboards" array, leaves both counts at
    // 0. Two dashboards with 3 and 1 panes give 2 and 4.
    dashboard_count = 0;
    pane_count = 0;
    if (const auto* dashboards = snapshot ? snapshot->find("dashboards") : nullptr; dashboards && dashboards->as_array()) {
        dashboard_count = dashboards->as_array()->size();
        for (const auto& dashboard : *dashboards->as_array()) pane_count += count_panes(dashboard);
    }
    // Kept for the next request; nothing on screen shows it, so nothing redraws.
    workspace_snapshot = std::move(snapshot);
}

void AgentPanel::set_workspace_snapshot(platform::json::Value snapshot, Cx& cx) {
    set_workspace_snapshot(std::make_shared<const platform::json::Value>(std::move(snapshot)), cx);
}

void AgentPanel::set_view_size(float width, float height, Cx& cx) {
    // Changes under half a unit on both sides are ignored and not stored, so small steps still add
    // up: from 400.0, a width of 400.3 is skipped, but 400.6 is then 0.6 away and redraws.
    if (std::abs(width - view_width) < 0.5f && std::abs(height - view_height) < 0.5f) return;
    view_width = width;
    view_height = height;
    cx.notify();
}

void bind_agent_panel_to_pane(AgentPanel& panel, std::optional<std::string> dashboard, std::string pane,
                              std::shared_ptr<const platform::json::Value> snapshot, AgentPanel::Cx& cx) {
    panel.host_dashboard = std::move(dashboard);
    panel.host_pane = std::move(pane);
    // A null snapshot here means "keep the one you have", whereas passing null to the setter
    // directly would clear the counts.
    if (snapshot) panel.set_workspace_snapshot(std::move(snapshot), cx);
}

// ---- Trader events ----

pui::Entity<quenril::input::InputState> create_agent_input(pui::Window& window, pui::App& app) {
    return app.new_entity<quenril::input::InputState>([&](quenril::input::InputState::Cx& icx) {
        return quenril::input::InputState(window, icx).placeholder_text(std::string(kAgentInputPlaceholder));
    });
}

void AgentPanel::ensure_input(pui::Window& window, Cx& cx) {
    // Created once, because a new input would lose the typed text. It waits until a window is at
    // hand, which the input needs.
    if (input) return;
    input = create_agent_input(window, cx);
    input_events_ = cx.subscribe_in<quenril::input::InputEvent>(
        window, *input, [](AgentPanel& panel, const auto&, const quenril::input::InputEvent& event, pui::Window& w, Cx& pcx) {
            panel.on_input_event(event, w, pcx);
        });
}

void AgentPanel::on_input_event(const quenril::input::InputEvent& event, pui::Window& window, Cx& cx) {
    using Kind = quenril::input::InputEvent::Kind;
    if (event.kind == Kind::PressEnter) {
        send(window, cx);
    } else if (event.kind == Kind::Change && input) {
        // Mirrors the input's text into the panel, so composer_text follows each change without
        // the input being read elsewhere.
        composer_text = input->read(cx).value();
        cx.notify();
    }
}

void AgentPanel::select_model(std::string model, Cx& cx) {
    selected_model = std::move(model);
    notice.reset();
    // The selection holds for this panel even when saving fails; the notice then says it was not
    // stored. Clearing the old notice first leaves only the result of this save on show.
    if (auto saved = services_->settings->save_agent_model(selected_model); !saved)
        notice = "Could not save the selected model: " + saved.error();
    cx.notify();
}

void AgentPanel::dismiss_notice(Cx& cx) {
    notice.reset();
    cx.notify();
}

void AgentPanel::hide_conversation(Cx& cx) {
    if (!conversation_open) return;
    // Only the visibility changes; messages and id stay, so show_conversation brings the same
    // conversation back.
    conversation_open = false;
    cx.notify();
}

void AgentPanel::show_conversation(Cx& cx) {
    if (conversation_open) return;
    conversation_open = true;
    cx.notify();
}

void AgentPanel::close_composer(Cx& cx) {
    if (!composer_open) return;
    composer_open = false;
    cx.notify();
}

void AgentPanel::open_composer(pui::Window& window, Cx& cx) {
    if (composer_open) return;
    composer_open = true;
    // Opened to be typed in: the first key goes to the input.
    ensure_input(window, cx);
    // Safe to dereference only because ensure_input has just run. An already open composer
    // returned earlier, so its focus is not taken again.
    input->update(
        cx, [&](quenril::input::InputState& state, pui::Context<quenril::input::InputState>& icx) { state.focus(window, icx); });
    cx.notify();
}

// ---- Chart cards ----

const ChartViews& AgentPanel::sync_chart_views(const std::vector<std::vector<agent::ReplySegment>>& segments, pui::Window&,
                                               Cx& cx) {
    std::map<std::string, bool, std::less<>> needed;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (std::size_t j = 0; j < segments[i].size(); ++j) {
            const auto* chart = std::get_if<agent::ChartSegment>(&segments[i][j]);
            if (!chart) continue;
            // The positions keep two equal charts apart, and the request part gives a changed
            // chart a new view. For the request at segments[2][1] the key is "2:1:" followed by
            // its cache key.
            auto key = fmt::format("{}:{}:{}", i, j, agent::chart_cache_key(chart->request));
            // An existing view is reused, so it is not rebuilt on each sync. The key is copied
            // here because the next line moves it.
            if (!chart_views.contains(key)) chart_views.emplace(key, new_agent_chart_view(chart->request, services_, cx));
            needed.emplace(std::move(key), true);
        }
    }
    // Runs after the loops, when needed holds the key of every chart in the segments; pruning
    // earlier would treat charts not yet visited as gone.
    prune_agent_chart_views(chart_views, needed);
    return chart_views;
}

}  // namespace orvane::ui
