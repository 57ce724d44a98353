// Send, stop and the request cycle of one send: the chat request, the switch to a fallback model
// after exhausted credits, up to three file read rounds, the final reply's directives (file,
// trade, terminal, UI), the typing effect and the saves between.
#include "src/components/ui/agent_panel/agent_panel.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/runtime_join.hpp"
#include "src/data/agent/directive_blocks.hpp"
#include "src/data/agent/terminal_directives.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace orvane::ui {

namespace pui = platform::ui;
namespace agent = data::agent;
namespace json = platform::json;

namespace {

// What one send fixes at its start, copied out of the panel so that a later change of model, host
// or conversation does not alter a running cycle. `send` fills it by position, so the member order
// here must match the braces there.
struct Cycle {
    std::string chosen_model;
    std::string prompt;
    json::Value snapshot;
    std::vector<std::string> candidates;
    std::optional<std::string> host_dashboard;
    std::optional<std::string> host_pane;
    std::uint64_t generation = 0;
    std::size_t index = 0;
};

using Reply = tl::expected<std::string, std::string>;

// The snapshot with "caller" naming where the request comes from; a non-object stays as it is.
json::Value with_caller(json::Value snapshot, const std::optional<std::string>& dashboard,
                        const std::optional<std::string>& pane) {
    auto* object = snapshot.as_object();
    if (!object) return snapshot;
    json::Object caller;
    caller.insert("dashboard", dashboard ? json::Value(*dashboard) : json::Value());
    caller.insert("pane", pane ? json::Value(*pane) : json::Value());
    // The dashboard alone decides the surface: a pane without a dashboard still reports
    // "workspace_overlay".
    caller.insert("surface", json::Value(dashboard ? "pane" : "workspace_overlay"));
    object->insert("caller", json::Value(std::move(caller)));
    return snapshot;
}

// The byte count of the longest prefix of `text` that is at most `limit` bytes and ends on a
// character boundary.
std::size_t character_boundary_at_most(std::string_view text, std::size_t limit) {
    // A cut that lands inside a character steps back to its first byte: for a one-byte character
    // followed by a three-byte one, limit 2 gives 1. A limit at or past the end keeps the whole
    // text.
    std::size_t cut = std::min(limit, text.size());
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// The length of the UTF-8 character starting at `text[i]`.
std::size_t character_length(std::string_view text, std::size_t i) {
    // Expects `i` inside the text. The result is at least 1, even on a stray continuation byte, so
    // the typing loop advances on malformed text too.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::string local_time_now() { return agent::conversation_time_label(std::chrono::system_clock::now()); }

// Whether the cycle of `generation` is still the panel's.
bool is_current(const pui::WeakEntity<AgentPanel>& panel, pui::AsyncApp& cx, std::uint64_t generation) {
    // An update that yields no value counts as not current, so the cycle also ends once the panel
    // is gone.
    auto current = panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx&) { return !p.is_superseded(generation); });
    return current && *current;
}

// The chat request of one turn on the runtime. The job owns a handle of the chat client: it may run
// on after the panel, its task and the services have gone.
pui::Task<Reply> ask(pui::AsyncApp cx, std::shared_ptr<agent::AgentChatClient> chat, agent::AgentRequest request) {
    // Two layers can fail, the job itself and the request it ran. Both come back as plain text, so
    // the cycle handles one kind of error.
    auto job = agent::spawn_agent_reply(std::move(chat), std::move(request));
    auto joined = co_await pui::join_on_ui(cx.foreground_executor(), std::move(job));
    if (!joined) co_return tl::unexpected(joined.error().message);
    if (!*joined) co_return tl::unexpected((*joined).error().message);
    co_return std::move(**joined);
}

// The parameters are taken by value because they must live in the coroutine across its
// suspensions. The panel is held weakly and the services are shared, so a running cycle does not
// keep its panel alive. After each wait the cycle must check its generation again before it acts.
pui::Task<void> process_agent_reply(pui::WeakEntity<AgentPanel> panel, pui::AsyncApp cx, Cycle cycle,
                                    std::shared_ptr<AgentServices> services) {
    const auto gen = cycle.generation;
    std::string model = cycle.chosen_model;
    std::string request_text = cycle.prompt;
    std::size_t read_rounds = 0;
    std::string read_buffer;
    bool reads_truncated = false;
    std::vector<agent::UiActionResult> file_receipts;
    Reply result;

    // One pass per turn with the model. Three passes may return file contents, and a fourth runs
    // with reads refused, so the loop ends after at most four turns, fallback retries aside.
    for (;;) {
        if (!is_current(panel, cx, gen)) co_return;
        // Named first: a braced temporary inside a co_await expression is not safe on every compiler.
        agent::AgentRequest request{cycle.snapshot, request_text, model};
        result = co_await ask(cx, services->chat, std::move(request));
        if (!result && is_exhausted_credit_error(result.error())) {
            // The first candidate that answers wins and stays the model for later rounds. A
            // candidate failing for whatever reason just moves on to the next, and if none answers
            // `result` still holds the first model's error, which is what the trader sees.
            for (const auto& candidate : cycle.candidates) {
                if (candidate == model) continue;
                if (!is_current(panel, cx, gen)) co_return;
                agent::AgentRequest retry{cycle.snapshot, request_text, candidate};
                auto fallback = co_await ask(cx, services->chat, std::move(retry));
                if (fallback) {
                    model = candidate;
                    result = std::move(fallback);
                    break;
                }
            }
        }
        if (!is_current(panel, cx, gen)) co_return;
        // `switch_model` takes no generation, so the check just above is its guard; keep the two
        // free of a `co_await` between them. The inner comparison avoids saving the same model
        // again in each later round.
        if (model != cycle.chosen_model) {
            (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                if (p.selected_model != model) p.switch_model(model, pcx);
            });
        }
        if (!result) break;

        // Settled before the step runs, so the directives and the loop condition below use the
        // same answer. When reads are refused the file step still runs.
        const bool reads_allowed = read_rounds < kAgentReadRounds && !reads_truncated;
        AgentFileStep step;
        if (services->run_file_directives) {
            auto ran = cx.update([&](pui::App& app) { return services->run_file_directives(*result, reads_allowed, app); });
            if (ran) step = std::move(*ran);
        }
        // Receipts pile up over the rounds because `set_file_receipts` replaces the message's
        // list; passing only this round's would lose the earlier ones.
        file_receipts.insert(file_receipts.end(), step.receipts.begin(), step.receipts.end());
        (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx&) { p.set_file_receipts(gen, cycle.index, file_receipts); });

        // Going on means this reply was an intermediate one: the next answer overwrites it, so its
        // text is not shown and its trade, terminal and UI directives do not run. Only the reply
        // that leaves the loop gets that far.
        if (!(reads_allowed && step.asked_to_read && !step.read_results.empty())) break;
        ++read_rounds;
        read_buffer += step.read_results;
        if (read_buffer.size() > kAgentReadBufferLimit) {
            // With 100000 bytes held and 70000 added, the 170000 are cut to 160000, or slightly
            // fewer to keep the last character whole. The marker comes on top of the limit, and
            // since no read is allowed afterwards it is added at most once.
            read_buffer.resize(character_boundary_at_most(read_buffer, kAgentReadBufferLimit));
            read_buffer += "\n…[read results truncated; no further reads will be returned]\n";
            reads_truncated = true;
        }
        // Built anew from the original prompt and the whole buffer, not from the previous request
        // text, so earlier read results appear once rather than once per round.
        request_text = fmt::format(
            "{}\n\n{}\n\nRead round {} of {}. Continue: emit another `file` read block if you need more files, or "
            "apply writes and answer. Do not repeat files you already received.",
            cycle.prompt, read_buffer, read_rounds, kAgentReadRounds);
        (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.set_progress(gen, fmt::format("Reading files… ({}/{})", read_rounds, kAgentReadRounds), pcx);
        });
    }

    (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx&) { p.clear_progress(gen); });
    if (!is_current(panel, cx, gen)) co_return;
    if (!result) {
        (void)panel.update(cx,
                           [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.fail_request(gen, cycle.index, result.error(), pcx); });
        co_return;
    }

    std::string reply = std::move(*result);
    // Added before the reply is handed on, so the note is saved and typed out as part of the
    // message.
    if (model != cycle.chosen_model)
        reply += fmt::format("\n\n_Model switched to `{}` after the previous model reported exhausted credits._", model);
    // The directives take effect here, once, on the final reply. Nothing suspends between the
    // generation check above and this point, so a stopped cycle does not get to place its trades.
    auto trades = agent::run_trade_directives(reply, services->trades, services->trade_options);
    AgentDirectiveReceipts directives;
    auto handed = cx.update([&](pui::App& app) {
        if (services->apply_reply_directives)
            return services->apply_reply_directives(reply, cycle.host_dashboard, cycle.host_pane, app);
        return AgentDirectiveReceipts{{}, agent::run_terminal_directives(reply, nullptr, cycle.host_dashboard, cycle.host_pane)};
    });
    if (handed) directives = std::move(*handed);

    // Checked again because the directives call out of this cycle and may have moved the panel to
    // another request. Their effects stand in that case, but their receipts are not written.
    if (!is_current(panel, cx, gen)) co_return;
    (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx&) {
        // `first` is the UI list and `second` the terminal list. They have the same type, so
        // swapping them would compile. The reply is copied because the typing loop below still
        // reads it.
        p.apply_reply(gen, cycle.index, reply, std::move(trades), std::move(directives.first), std::move(directives.second),
                      std::move(file_receipts));
    });

    // One character every 10 ms on average: when the UI thread wakes later than that (a busy
    // frame), the characters that fell due meanwhile come out together.
    const auto& clock = cx.foreground_executor().dispatcher();
    const auto typing_started = clock.now();
    std::size_t typed = 0;
    for (std::size_t i = 0; i < reply.size();) {
        // At 35 ms this gives 35 / 10 + 1 = 4 characters due; with one typed so far, this step
        // adds three. The `do` loop adds at least one even when the timer wakes early.
        const auto due = static_cast<std::size_t>((clock.now() - typing_started) / kAgentTypingDelay) + 1;
        std::size_t end = i;
        do {
            end += character_length(reply, end);
            ++typed;
        } while (end < reply.size() && typed < due);
        // Ends the typing as soon as the panel has moved on, instead of waking every 10 ms for the
        // rest of the reply.
        if (!is_current(panel, cx, gen)) co_return;
        (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.type_reply_char(gen, cycle.index, std::string_view(reply).substr(i, end - i), pcx);
        });
        i = end;
        co_await cx.foreground_executor().timer(kAgentTypingDelay);
    }
    (void)panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.finish_request(gen, cycle.index, pcx); });
}

}  // namespace

bool is_exhausted_credit_error(std::string_view text) {
    // The text is lowered first, so the phrases below must be written in lower case to match.
    const std::string lower = platform::text::ascii_lower(text);
    for (std::string_view phrase :
         {"402", "payment required", "credits exhausted", "insufficient credit", "insufficient_quota", "quota exhausted"})
        if (lower.find(phrase) != std::string::npos) return true;
    // Both words are needed, in either order: "You exceeded your current quota" counts, while a
    // mere mention of a quota does not.
    return lower.find("quota") != std::string::npos && lower.find("exceed") != std::string::npos;
}

void AgentPanel::send(pui::Window& window, Cx& cx) {
    const std::string prompt(platform::text::trim(composer_text));
    // Returns before touching anything, so a prompt written while a request runs stays in the
    // composer.
    if (prompt.empty() || busy) return;
    if (selected_model == kSelectModelLabel) {
        notice = std::string(kSelectModelFirst);
        cx.notify();
        return;
    }
    auto candidates = agent::agent_model_presets(models, selected_model);
    // Only the first send of a conversation names it, so later prompts keep the id and title.
    // Should no UUID be had, the clock's count stands in for one.
    if (!conversation_id) {
        auto id = platform::crypto::random_uuid_v4();
        conversation_id = id ? *id : fmt::format("conversation-{}", std::chrono::system_clock::now().time_since_epoch().count());
        title = agent::conversation_title_from_prompt(prompt);
    }
    // Copied, because the snapshot is shared with other views and `with_caller` adds to it.
    json::Value snapshot = workspace_snapshot ? *workspace_snapshot : json::Value();

    busy = true;
    notice.reset();
    progress.reset();
    pending_reply.reset();
    reveal_.reset();
    // From here on the guarded updates of an older cycle do nothing. This must come before the
    // cycle is built, which takes the new number as its generation.
    ++request_seq;
    snapshot = with_caller(std::move(snapshot), host_dashboard, host_pane);

    if (input)
        input->update(cx, [&](quenril::input::InputState& state, quenril::input::InputState::Cx& icx) {
            state.set_value("", window, icx);
        });
    composer_text.clear();
    conversation_open = true;

    agent::ChatMessage message;
    message.prompt = prompt;
    message.timestamp = local_time_now();
    message.pending = true;
    messages.push_back(std::move(message));
    typed_reply.clear();
    // Saved with the message still pending, so the prompt is stored before any answer arrives.
    save_conversation();
    scroll.scroll_to_bottom();
    cx.notify();

    // The index is that of the message just pushed, so this must stay after the `push_back`.
    Cycle cycle{selected_model, prompt,    std::move(snapshot), std::move(candidates),
                host_dashboard, host_pane, request_seq,         messages.size() - 1};
    // The lambda shares ownership of the services, so they outlast the panel if the cycle does.
    request_task_ =
        cx.spawn([cycle = std::move(cycle), services = services_](pui::WeakEntity<AgentPanel> weak, pui::AsyncApp acx) mutable {
            return process_agent_reply(std::move(weak), std::move(acx), std::move(cycle), std::move(services));
        });
}

void AgentPanel::stop(Cx& cx) {
    if (!busy) return;
    // Moved before the task is dropped, so anything still arriving from the old cycle is already
    // superseded.
    ++request_seq;
    request_task_ = {};  // abandons the request job and the typing
    busy = false;
    progress.reset();
    if (!messages.empty() && messages.back().pending) {
        auto& last = messages.back();
        last.pending = false;
        // Once a reply has arrived its directives have run, so stopping ends only the typing and
        // the message gets the whole text. Before that there is nothing to show and it reads
        // "Stopped.".
        if (pending_reply) {
            last.response = *pending_reply;
            typed_reply = *pending_reply;
        } else if (platform::text::trim(last.response).empty()) {
            last.response = "Stopped.";
        }
    }
    pending_reply.reset();
    reveal_.reset();
    save_conversation();
    cx.notify();
}

// Stores the full reply first and then empties the message for typing. Saving after the `clear`
// would put an empty response in the store, and leaving the program during the typing would lose
// the answer.
void AgentPanel::apply_reply(std::uint64_t generation, std::size_t index, std::string reply,
                             std::vector<agent::TradeActionResult> trades, std::vector<agent::UiActionResult> ui,
                             std::vector<agent::UiActionResult> terminal, std::vector<agent::UiActionResult> files) {
    if (is_superseded(generation)) return;
    if (names_message(index)) {
        auto& message = messages[index];
        message.response = reply;
        message.trade_receipts = std::move(trades);
        message.ui_receipts = std::move(ui);
        message.terminal_receipts = std::move(terminal);
        message.file_receipts = std::move(files);
    }
    pending_reply = std::move(reply);
    save_conversation();
    if (names_message(index)) messages[index].response.clear();
    reveal_.emplace(index, *pending_reply);
}

// Joins the pieces outside the blocks and notes where each begins. For two bytes of text, a
// ten-byte block and two more bytes, `kept` is 0..2 and 12..14, `shown` has four bytes and
// `shown_at` is 0 and 2.
AgentPanel::ReplyReveal::ReplyReveal(std::size_t m, std::string_view reply)
    : message(m), kept(agent::ranges_outside_directive_blocks(reply)) {
    shown_at.reserve(kept.size());
    for (const auto& range : kept) {
        shown_at.push_back(shown.size());
        shown.append(reply.substr(range.start, range.end - range.start));
    }
}

std::string_view AgentPanel::ReplyReveal::shown_for(std::size_t typed) const {
    // The first piece not wholly typed yet shows up to the typed end.
    const auto piece = std::partition_point(kept.begin(), kept.end(), [&](const auto& r) { return r.end <= typed; });
    if (piece == kept.end()) return shown;
    const std::size_t at = shown_at[static_cast<std::size_t>(piece - kept.begin())];
    return std::string_view(shown).substr(0, at + (typed > piece->start ? typed - piece->start : 0));
}

std::string_view AgentPanel::pending_text(std::size_t m) const {
    if (!reveal_ || reveal_->message != m || !names_message(m)) return {};
    // The message's response doubles as the typing position: its size is the number of raw reply
    // bytes typed, blocks included. While a reveal is set it must only grow by typed text. The
    // view returned points into `reveal_` and ends with it.
    return reveal_->shown_for(messages[m].response.size());
}

// `character` may hold several characters when the typing catches up, but whole ones, so the
// response does not end in the middle of one.
void AgentPanel::type_reply_char(std::uint64_t generation, std::size_t index, std::string_view character, Cx& cx) {
    if (is_superseded(generation)) return;
    if (names_message(index)) {
        messages[index].response += character;
        typed_reply += character;
    }
    cx.notify();
}

void AgentPanel::fail_request(std::uint64_t generation, std::size_t index, std::string error, Cx& cx) {
    if (is_superseded(generation)) return;
    busy = false;
    if (names_message(index)) {
        auto& message = messages[index];
        message.response = "Error: " + error;
        message.failed = true;
        message.pending = false;
    }
    // The error is moved here, so the message text above must be built first.
    notice = std::move(error);
    save_conversation();
    cx.notify();
}

// A failed save is ignored: the model still applies to this panel.
void AgentPanel::switch_model(std::string model, Cx& cx) {
    selected_model = std::move(model);
    (void)services_->settings->save_agent_model(selected_model);
    notice.reset();
    cx.notify();
}

void AgentPanel::set_file_receipts(std::uint64_t generation, std::size_t index, std::vector<agent::UiActionResult> receipts) {
    // Guarded as well, so a superseded cycle never writes into another conversation.
    if (is_superseded(generation)) return;
    if (names_message(index)) messages[index].file_receipts = std::move(receipts);
    // Saved in each round, so the receipts of file work already done remain if a later round fails
    // or is stopped.
    save_conversation();
}

void AgentPanel::set_progress(std::uint64_t generation, std::string text, Cx& cx) {
    if (is_superseded(generation)) return;
    progress = std::move(text);
    cx.notify();
}

void AgentPanel::clear_progress(std::uint64_t generation) {
    if (is_superseded(generation)) return;
    progress.reset();
}

// By now the typing has rebuilt the full response, so this save replaces the pending record with
// the finished one. Clearing `busy` lets the next send through.
void AgentPanel::finish_request(std::uint64_t generation, std::size_t index, Cx& cx) {
    if (is_superseded(generation)) return;
    if (names_message(index)) messages[index].pending = false;
    pending_reply.reset();
    reveal_.reset();
    busy = false;
    save_conversation();
    cx.notify();
}

}  // namespace orvane::ui
