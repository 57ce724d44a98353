/*
 * Turns the "terminal" blocks of a reply into typed actions, passes them one by one to the
 * executor and collects a receipt for each. A block that cannot be read travels as an error string
 * in the same list, so it keeps its place and does not stop the blocks after it. The remaining
 * functions are helpers for whoever carries out an action: they check a theme or market change and
 * find the dashboard a selector means. Nothing is kept between calls; the one outside effect
 * besides the executor is the `reload` callback, which may change the module list while a selector
 * is being resolved.
 */
#include "src/data/agent/terminal_directives.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/agent/directive_blocks.hpp"
#include "src/data/agent/market_normalize.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::data::agent {

std::vector<TerminalDirective> parse_terminal_directives(std::string_view reply) {
    std::vector<TerminalDirective> directives;
    for (const DirectiveBlock& block : closed_blocks(reply, is_terminal_fence)) {
        auto action = platform::json::from_text<TerminalAction>(platform::text::trim(block.body));
        // The argument's type picks the variant's alternative: an action here, the error text
        // below. Either way the block adds exactly one entry, which keeps receipts in step with
        // blocks.
        if (action) directives.emplace_back(std::move(*action));
        else directives.emplace_back("malformed terminal directive: " + action.error().to_string());
    }
    return directives;
}

std::string_view terminal_action_tag(const TerminalAction& action) {
    // Indexed by the position of the alternative held in `action.action`, so the order here must
    // be that of the variant: index 6 gives "set_market". An alternative added or moved there
    // needs the same change here, or tags shift or the index runs past the table. The names are
    // also those the system prompt teaches.
    static constexpr std::string_view kTags[] = {
        "open_dashboard",   "close_tab",  "create_dashboard", "rename_dashboard", "duplicate_dashboard",
        "delete_dashboard", "set_market", "set_timezone",     "set_theme",        "set_alert_sound"};
    return kTags[action.action.index()];
}

std::vector<UiActionResult> run_terminal_directives(std::string_view reply, TerminalDirectiveExecutor* executor,
                                                    const std::optional<std::string>& hosting_dashboard,
                                                    const std::optional<std::string>& /*hosting_pane*/) {
    // Answered before the reply is parsed, so this single receipt comes back however many terminal
    // blocks the reply has, none included.
    if (!executor) return {{"terminal", false, std::nullopt, std::nullopt, "The workspace is not available yet."}};
    std::vector<UiActionResult> receipts;
    // The whole reply is parsed before the first action runs. The loop owns the temporary list,
    // which is why the error text can be moved out of it.
    for (TerminalDirective& directive : parse_terminal_directives(reply)) {
        if (auto* error = std::get_if<std::string>(&directive)) {
            receipts.push_back({"terminal", false, std::nullopt, std::nullopt, std::move(*error)});
        } else {
            receipts.push_back(executor->execute_terminal_directive(std::get<TerminalAction>(directive), hosting_dashboard));
        }
    }
    return receipts;
}

// Gives back the table's own spelling, not the caller's. The prompt lists no theme names, so the
// refusal is where the model learns them.
tl::expected<std::string, std::string> theme_preset_of(std::string_view theme) {
    for (std::string_view name : kThemePresetNames) {
        if (platform::text::equals_ignoring_ascii_case(theme, name)) return std::string(name);
    }
    return tl::unexpected(fmt::format("Unknown theme '{}'. Available: {}.", theme, fmt::join(kThemePresetNames, ", ")));
}

tl::expected<MarketChange, std::string> market_change_of(const TerminalAction::SetMarket& action) {
    // Treats a blank value like an absent one, so `"symbol":"  "` leaves the symbol alone instead
    // of pushing an empty market.
    const auto present = [](const std::optional<std::string>& value) -> std::optional<std::string_view> {
        if (!value) return std::nullopt;
        const std::string_view trimmed = platform::text::trim(*value);
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    };
    MarketChange change;
    if (auto exchange = present(action.exchange)) change.exchange = normalize_exchange_id(*exchange);
    if (auto symbol = present(action.symbol)) change.symbol = normalize_market_symbol(*symbol);
    if (auto timeframe = present(action.timeframe)) change.timeframe = normalize_timeframe(*timeframe);
    // Tested on the trimmed and normalised values, not on the directive: a blank exchange with
    // nothing else is refused although the key was there.
    if (!change.exchange && !change.symbol && !change.timeframe) {
        return tl::unexpected(std::string("set_market needs at least one of exchange, symbol, or timeframe."));
    }
    // Only an absent scope becomes "all", the default the prompt promises; a given one is passed
    // on as written, without trimming.
    change.scope = action.scope ? *action.scope : "all";
    return change;
}

std::optional<std::string> match_dashboard_selector(const std::vector<DashboardModule>& modules, std::string_view selector) {
    // The agent is shown ids with text that is not valid UTF-8 replaced: an id is matched as it is
    // shown, and a selector that two ids are shown as names neither, never the validly named one.
    const auto shown = [](const std::string& id) { return platform::rope::utf8::sanitize(id); };
    // Finds the one module that satisfies `matches`, and gives none both for no match and for a
    // second one. Modules without an id are skipped first, so the predicates handed in may
    // dereference `m.id`.
    const auto single = [&](auto matches) -> std::optional<std::string> {
        std::optional<std::string> found;
        for (const auto& module : modules) {
            if (!module.id || !matches(module)) continue;
            if (found) return std::nullopt;
            found = module.id;
        }
        return found;
    };
    const auto shown_as_selector = [&](const DashboardModule& m) {
        return *m.id == selector || (!platform::rope::utf8::is_valid(*m.id) && shown(*m.id) == selector);
    };
    // An exact hit settles the search even when it is ambiguous: two ids shown alike give none
    // here rather than falling through to a name or path match. This scan does not go through
    // `single`, so it checks `m.id` itself.
    if (std::any_of(modules.begin(), modules.end(), [&](const DashboardModule& m) { return m.id && shown_as_selector(m); }))
        return single(shown_as_selector);
    // Two dashboards with the same name give none at this step, and the search goes on to the ids,
    // where a path may still single one out.
    if (auto by_name =
            single([&](const DashboardModule& m) { return platform::text::equals_ignoring_ascii_case(m.name, selector); }))
        return by_name;
    const std::string lower = platform::text::ascii_lower(selector);
    // The leading "/" makes the selector match whole path parts: "macro" finds
    // "desk/Macro.orvane.json" but not "desk/mymacro.orvane.json". With "a/macro.orvane.json" and
    // "b/macro.orvane.json" both present it finds none, and a longer selector such as "a/macro" is
    // needed.
    return single([&](const DashboardModule& m) {
        const std::string id = platform::text::ascii_lower(shown(*m.id));
        return id == lower || id.ends_with("/" + lower) || id.ends_with("/" + lower + ".orvane.json");
    });
}

// `modules` has to be the caller's live list, not a copy, because the second match reads whatever
// `reload` has put into it.
tl::expected<std::string, std::string> resolve_dashboard_selector(const std::vector<DashboardModule>& modules,
                                                                  const std::optional<std::string>& selector,
                                                                  const std::optional<std::string>& active,
                                                                  const std::function<void()>& reload) {
    const std::string_view trimmed = selector ? platform::text::trim(*selector) : std::string_view();
    if (trimmed == "*" || trimmed == "all")
        return tl::unexpected(std::string("This action targets a single dashboard; use a name or path instead of 'all'."));
    // The keywords are case-sensitive and win over dashboard names: a dashboard named "Active" is
    // reached by "Active", while "active" means the open one. `active` is returned without being
    // looked up in `modules`.
    if (trimmed.empty() || trimmed == "active" || trimmed == "current") {
        if (active) return *active;
        return tl::unexpected(std::string("No dashboard is open."));
    }
    if (auto found = match_dashboard_selector(modules, trimmed)) return *found;
    // Runs after an ambiguous selector as well as an unknown one, since the matcher reports both
    // as none. An empty callback is allowed and just repeats the match.
    if (reload) reload();
    if (auto found = match_dashboard_selector(modules, trimmed)) return *found;
    // Collected after `reload`, because these views point into the ids in `modules` and a reload
    // could leave earlier ones dangling. The limit of 20 counts ids, so modules without one do not
    // use up a place.
    std::vector<std::string_view> known;
    for (const auto& module : modules) {
        if (known.size() == 20) break;
        if (module.id) known.push_back(*module.id);
    }
    return tl::unexpected(fmt::format("No dashboard matches '{}'. Known dashboards: {}", trimmed, fmt::join(known, ", ")));
}

// Zero takes the plural: 1 and 2 give "Updated 1 pane across 2 dashboards.", 0 and 0 give "Updated
// 0 panes across 0 dashboards."
std::string market_update_message(std::size_t panes, std::size_t dashboards) {
    return fmt::format("Updated {} pane{} across {} dashboard{}.", panes, panes == 1 ? "" : "s", dashboards,
                       dashboards == 1 ? "" : "s");
}

}  // namespace orvane::data::agent
