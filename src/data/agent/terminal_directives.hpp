// Terminal directives of an agent reply: reading the "terminal" blocks into actions and
// handing each to the main view's executor, one receipt per block; plus the checks of those
// actions that need nothing but the directive itself.
//
// Threads: the UI thread, after the reply has arrived, in block order.
#pragma once

#include "src/data/agent/agent_directives.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/settings/settings_data.hpp"

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::data::agent {

using TerminalDirective = std::variant<TerminalAction, std::string>;

// The closed terminal blocks of a reply in order; an unreadable body gives
// "malformed terminal directive: {reader's error}".
std::vector<TerminalDirective> parse_terminal_directives(std::string_view reply);

std::string_view terminal_action_tag(const TerminalAction& action);

// What carries out one terminal directive: the main view, inside one update of it. The hosting
// dashboard is the one whose agent pane holds the conversation, none for the overlay.
class TerminalDirectiveExecutor {
public:
    virtual ~TerminalDirectiveExecutor() = default;
    virtual UiActionResult execute_terminal_directive(const TerminalAction& action,
                                                      const std::optional<std::string>& hosting_dashboard) = 0;
};

// Every terminal directive of the reply through `executor`; without one (the workspace is not up
// yet) the single receipt "The workspace is not available yet.". The hosting pane is not used.
std::vector<UiActionResult> run_terminal_directives(std::string_view reply, TerminalDirectiveExecutor* executor,
                                                    const std::optional<std::string>& hosting_dashboard,
                                                    const std::optional<std::string>& hosting_pane = std::nullopt);

// ---- Checks the executor makes from the directive alone ----

// The preset a set_theme names (untrimmed, ASCII case ignored), in lower case; else the refusal
// "Unknown theme '{}'. Available: {}.".
tl::expected<std::string, std::string> theme_preset_of(std::string_view theme);

// The market a set_market pushes: each value trimmed (blank counts as absent) and normalised,
// and the scope ("all" when absent); or the refusal when all three are absent.
struct MarketChange {
    std::optional<std::string> exchange;
    std::optional<std::string> symbol;
    std::optional<std::string> timeframe;
    std::string scope;
};
tl::expected<MarketChange, std::string> market_change_of(const TerminalAction::SetMarket& action);

// The id of the dashboard `selector` names in `modules`: an exact id, else the one name equal to
// it ignoring ASCII case, else the one id that (lower-cased) equals it, ends with "/" and it, or
// ends with "/", it and ".orvane.json". Ids are matched as they are shown, text that is not valid
// UTF-8 replaced. None when nothing or more than one matches (two ids shown alike included).
std::optional<std::string> match_dashboard_selector(const std::vector<DashboardModule>& modules, std::string_view selector);

// The dashboard a terminal directive targets. An absent or blank selector, "active" or "current"
// gives `active` ("No dashboard is open." without one); "*" and "all" are refused. A selector that
// matches nothing runs `reload` (which may change `modules`) and is matched once more; still
// nothing: "No dashboard matches '{}'. Known dashboards: {}" with the first 20 ids.
tl::expected<std::string, std::string> resolve_dashboard_selector(const std::vector<DashboardModule>& modules,
                                                                  const std::optional<std::string>& selector,
                                                                  const std::optional<std::string>& active,
                                                                  const std::function<void()>& reload);

// "Updated {} pane{} across {} dashboard{}.", each noun plural unless its count is 1.
std::string market_update_message(std::size_t panes, std::size_t dashboards);

}  // namespace orvane::data::agent
