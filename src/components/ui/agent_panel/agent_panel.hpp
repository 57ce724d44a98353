// The agent's view state: one conversation with the AI service, the model choice, the workspace
// snapshot the agent sees and the request cycle in flight. Each agent pane has one panel and the
// workspace overlay one more; both views draw the same state. A send runs `process_agent_reply`
// on the UI thread (chat requests on the runtime), which changes the panel only through the
// guarded updates below, so Stop or a newer send makes an older cycle change nothing. Model
// discovery and chart cards load on the runtime as well. UI thread only.
//
// Files: agent_panel.cpp (state, conversations, trader events), agent_request_cycle.cpp (send,
// stop, the cycle), agent_pane_view.cpp (the pane and the reply pieces), agent_pane_kind.cpp
// (the "agent" pane kind), long_text.cpp (the reply being typed, and replies too long for
// Markdown).
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "src/components/ui/agent_chart.hpp"
#include "src/components/ui/agent_panel/agent_services.hpp"
#include "src/components/ui/agent_panel/exchange_layouts.hpp"
#include "src/components/ui/agent_panel/long_text.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/agent/chart_requests.hpp"
#include "src/data/agent/directive_blocks.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

class PaneModuleRegistry;

inline constexpr std::string_view kSelectModelLabel = "Select model";
inline constexpr std::string_view kSelectModelFirst = "Select a model first; use Refresh models to discover provider models.";
inline constexpr std::string_view kAgentInputPlaceholder = "Ask about markets, arrange dashboards, or control Orvane…";
inline constexpr std::size_t kAgentReadRounds = 3;
inline constexpr std::size_t kAgentReadBufferLimit = 160000;
inline constexpr auto kAgentTypingDelay = std::chrono::milliseconds(10);

using ChartViews = std::map<std::string, platform::ui::Entity<AgentChart>, std::less<>>;

// Whether a failed request's text means the provider's credits ran out.
bool is_exhausted_credit_error(std::string_view text);

struct AgentPanel {
    using Cx = platform::ui::Context<AgentPanel>;

    explicit AgentPanel(std::shared_ptr<AgentServices> services);

    // ---- Conversation ----
    std::string title;
    std::vector<data::agent::ChatMessage> messages;
    std::optional<std::string> conversation_id;
    std::string typed_reply;
    std::optional<std::string> pending_reply;
    std::map<std::string, platform::ui::Entity<AgentChart>, std::less<>> chart_views;
    platform::ui::ScrollHandle scroll;

    // ---- Composer and model ----
    std::string composer_text;
    std::vector<std::string> models;
    std::string selected_model;
    std::string base_url;
    std::string api_key;
    std::optional<std::string> notice;
    std::optional<std::string> progress;
    std::optional<platform::ui::Entity<quenril::input::InputState>> input;
    bool models_loading = false;
    bool models_requested = false;

    // ---- Host ----
    std::optional<std::string> host_dashboard;  // none in the workspace overlay
    std::optional<std::string> host_pane;
    // The last workspace snapshot handed over, shared with the grid and the main view; none yet.
    std::shared_ptr<const platform::json::Value> workspace_snapshot;
    std::size_t dashboard_count = 0;
    std::size_t pane_count = 0;
    float view_width = 300.0f;
    float view_height = 200.0f;

    // ---- Request ----
    std::uint64_t request_seq = 0;
    bool busy = false;
    bool conversation_open = true;  // the overlay's conversation panel
    bool composer_open = true;      // the overlay's composer

    // ---- State operations ----
    void reload_provider_settings(Cx& cx);
    void apply_discovered_models(tl::expected<std::vector<std::string>, std::string> outcome, Cx& cx);
    void new_conversation(Cx& cx);
    void open_conversation(std::string_view id, Cx& cx);
    void save_conversation();
    void set_workspace_snapshot(std::shared_ptr<const platform::json::Value> snapshot, Cx& cx);
    void set_workspace_snapshot(platform::json::Value snapshot, Cx& cx);
    // Ignores moves below half a pixel in both directions.
    void set_view_size(float width, float height, Cx& cx);

    // ---- Request cycle ----
    void send(platform::ui::Window& window, Cx& cx);
    void stop(Cx& cx);
    bool is_superseded(std::uint64_t generation) const { return request_seq != generation; }
    // What the pending exchange `m` shows of its reply so far: the typed text outside its
    // directive blocks (empty while the reply is awaited).
    std::string_view pending_text(std::size_t m) const;
    void apply_reply(std::uint64_t generation, std::size_t index, std::string reply,
                     std::vector<data::agent::TradeActionResult> trades, std::vector<data::agent::UiActionResult> ui,
                     std::vector<data::agent::UiActionResult> terminal, std::vector<data::agent::UiActionResult> files);
    void type_reply_char(std::uint64_t generation, std::size_t index, std::string_view character, Cx& cx);
    void fail_request(std::uint64_t generation, std::size_t index, std::string error, Cx& cx);
    void switch_model(std::string model, Cx& cx);
    void set_file_receipts(std::uint64_t generation, std::size_t index, std::vector<data::agent::UiActionResult> receipts);
    void set_progress(std::uint64_t generation, std::string text, Cx& cx);
    void clear_progress(std::uint64_t generation);
    void finish_request(std::uint64_t generation, std::size_t index, Cx& cx);

    // ---- Trader events ----
    void on_input_event(const quenril::input::InputEvent& event, platform::ui::Window& window, Cx& cx);
    void select_model(std::string model, Cx& cx);
    void dismiss_notice(Cx& cx);
    void hide_conversation(Cx& cx);
    void show_conversation(Cx& cx);
    void close_composer(Cx& cx);
    void open_composer(platform::ui::Window& window, Cx& cx);

    // ---- Views ----
    // Keeps `chart_views` to the chart segments of `segments` (one list per message).
    const ChartViews& sync_chart_views(const std::vector<std::vector<data::agent::ReplySegment>>& segments,
                                       platform::ui::Window& window, Cx& cx);
    // Makes the prompt input on the first render of any of the panel's views.
    void ensure_input(platform::ui::Window& window, Cx& cx);
    // The pane.
    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);
    // The workspace overlay's conversation panel (top right) and composer (bottom centre); each an
    // empty absolutely positioned element while closed.
    platform::ui::AnyElement render_overlay(platform::ui::Window& window, Cx& cx);
    platform::ui::AnyElement render_overlay_composer(platform::ui::Window& window, Cx& cx);

    const std::shared_ptr<AgentServices>& services() const { return services_; }

private:
    void start_discovery(Cx& cx);
    // Keeps the conversation at its end unless the trader scrolled up by more than 2 px; says
    // whether it does.
    bool follow_end();
    // Readies the conversation list of this frame (its exchanges' segments and which of them it
    // builds in full) and keeps the chart views to its chart segments.
    const ExchangeLayouts& prepare_exchanges(ExchangeLayouts::Geometry geometry, platform::ui::Window& window, Cx& cx);
    // The model menu on a button: "Loading…" or the model cut to 16 characters.
    platform::ui::AnyElement model_button(std::string id, Cx& cx) const;
    // The conversation's title and "New conversation"; the title's least room is in rems of `rem`.
    platform::ui::FitStack title_row(platform::ui::Pixels rem, Cx& cx) const;
    // The last failure, with a dismiss cross.
    platform::ui::Div notice_bar(Cx& cx) const;
    // The scrolled list of exchanges, those outside the view as placeholders; a hint while empty.
    platform::ui::Div conversation(const ExchangeLayouts& exchanges, float list_padding, bool compact,
                                   platform::ui::Window& window, Cx& cx);
    // One prompt and its reply, typed out while it is pending.
    platform::ui::Div exchange(std::size_t index, const ExchangeLayouts& exchanges, bool compact, platform::ui::Window& window,
                               Cx& cx);
    // The prompt input, the model menu and Send (Stop while busy), in a row `width` px wide (from
    // the last measured view width).
    platform::ui::Div input_row(float width, Cx& cx) const;
    bool names_message(std::size_t index) const { return index < messages.size(); }

    // The reply being typed out, as the trader sees it: its text outside directive blocks, taken
    // apart once when the reply arrives, so that a typed step only moves the end of what shows
    // and a frame lays out only what it added. Set with `pending_reply` and cleared with it.
    struct ReplyReveal {
        std::size_t message = 0;
        std::string shown;                          // the whole reply outside its blocks
        std::vector<data::agent::ReplyRange> kept;  // where the pieces of `shown` lie in the reply
        std::vector<std::size_t> shown_at;          // where each of them starts in `shown`
        std::shared_ptr<LongTextLayout> layout = std::make_shared<LongTextLayout>();

        ReplyReveal(std::size_t message, std::string_view reply);
        // What the first `typed` bytes of the reply show.
        std::string_view shown_for(std::size_t typed) const;
    };
    std::optional<ReplyReveal> reveal_;

    std::shared_ptr<AgentServices> services_;
    ExchangeLayouts exchange_layouts_;
    // The provider settings as last read; they are read again only when this moves.
    std::optional<data::agent::AgentProviderSettings::Revision> settings_revision_;
    platform::ui::Task<void> discovery_;
    // The running request cycle; dropping it abandons its request job.
    platform::ui::Task<void> request_task_;
    platform::ui::Subscription input_events_;
};

platform::ui::Entity<AgentPanel> create_agent_panel(platform::ui::App& app);
platform::ui::Entity<quenril::input::InputState> create_agent_input(platform::ui::Window& window, platform::ui::App& app);
// The pane grid's binding of a new panel to its pane: host dashboard and pane, and the grid's
// snapshot when it holds one.
void bind_agent_panel_to_pane(AgentPanel& panel, std::optional<std::string> dashboard, std::string pane,
                              std::shared_ptr<const platform::json::Value> snapshot, AgentPanel::Cx& cx);

// The pieces of a conversation the pane and the overlay draw alike.
// Text segments with a layout in `long_texts` (one entry per segment) are too long for Markdown
// and shown as plain text. With `shown`, the Markdown builds only its blocks near the list's view.
platform::ui::AnyElement render_agent_reply(std::string_view prefix, std::size_t base, std::size_t message_index,
                                            const data::agent::ChatMessage& message,
                                            const std::vector<data::agent::ReplySegment>& segments,
                                            const std::vector<std::shared_ptr<LongTextLayout>>& long_texts,
                                            const ChartViews& charts, platform::ui::Window& window, platform::ui::App& app,
                                            const ExchangeLayouts::ShownBand* shown = nullptr);
// "Thinking…" (or the progress) until `text` shows anything, then `text` with a cursor at its end.
platform::ui::AnyElement render_pending_reply(std::string_view text, const std::shared_ptr<LongTextLayout>& layout,
                                              const std::optional<std::string>& progress, const platform::ui::App& app);
platform::ui::AnyElement render_directive_receipt(std::size_t number, const data::agent::UiActionResult& receipt,
                                                  const platform::ui::App& app);
platform::ui::AnyElement render_badge(std::string label, platform::ui::Hsla foreground, platform::ui::Hsla background);
platform::ui::AnyElement render_trade_stat(std::string_view label, std::string value, const platform::ui::App& app);

// Trade card number formats.
std::string format_card_fill_price(double price);
std::string format_card_quantity(double quantity);
std::string format_notional(double value);
std::string format_pnl(double value);
// The overlay list's height limit: 55 % of the viewport within 220..560 px.
float agent_overlay_list_height(float viewport_height);
// The overlay's conversation panel: 420 px wide, 12 px below the top and 16 px left of the right
// edge of the box the main view gives it, and at most the list's limit and 52 px tall. A box
// shorter than that holds it shorter: its list scrolls.
inline constexpr float kOverlayPanelWidth = 420.0f;
inline constexpr float kOverlayPanelTop = 12.0f;
inline constexpr float kOverlayPanelRight = 16.0f;
inline float agent_overlay_panel_height(float viewport_height) { return agent_overlay_list_height(viewport_height) + 52.0f; }
// Whether the pane uses its compact spacings (below 360 x 260 px).
bool agent_pane_is_compact(float width, float height);

// The "agent" kind of the pane grid.
void register_agent_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
