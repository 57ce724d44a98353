// The directives an agent reply carries (tag key "action"), the chart it may ask for, and the
// keys of the agent's stored records.
//
// The readers accept any text in the fields; what a value means is the executor's business.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/lenient.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::data {

namespace json = platform::json;

// One request to change panes or layout. Every alternative carries an optional dashboard, and
// leaving it out stays visible to the executor as an empty optional rather than an empty string. A
// default-constructed action is a `SetModule` with empty texts, because that alternative comes
// first.
struct UiAction {
    struct SetModule {
        std::optional<std::string> dashboard;
        std::string pane;
        std::string module_type;
        // Free-form JSON passed on as it is; the key may be missing from the directive.
        json::Value config;
    };
    struct UpdateConfig {
        std::optional<std::string> dashboard;
        std::string pane;
        json::Value config;
    };
    struct Split {
        std::optional<std::string> dashboard;
        std::string pane;
        // Kept as text and not checked, so an unknown axis still parses and reaches the executor.
        std::optional<std::string> axis;
        // Optional here but required in `SetModule`: a split may leave open what the new pane
        // shows. Both accept the keys "type" and "module" as well.
        std::optional<std::string> module_type;
        json::Value config;
    };
    struct SplitMatrix {
        std::optional<std::string> dashboard;
        std::string pane;
        // Both counts must be present, but no range is set: 0 or a very large number parses, so
        // the executor has to limit them before creating panes.
        std::uint64_t rows = 0;
        std::uint64_t cols = 0;
    };
    struct Close {
        std::optional<std::string> dashboard;
        std::string pane;
    };
    struct Swap {
        std::optional<std::string> dashboard;
        std::string pane;
        // The second pane of the exchange, also read from "other" or "target".
        std::string with;
    };
    struct Maximize {
        std::optional<std::string> dashboard;
        std::string pane;
    };
    // Takes no pane, unlike `Maximize`, so the executor has only the dashboard to go by.
    struct Restore {
        std::optional<std::string> dashboard;
    };
    struct Focus {
        std::optional<std::string> dashboard;
        std::string pane;
    };
    struct Resize {
        std::optional<std::string> dashboard;
        // Also read from "pane" or "node", so the text may come from a reply that used any of
        // these keys.
        std::string split;
        // The schema sets no bounds, so values outside 0 to 1 arrive unchanged.
        float ratio = 0;
    };
    struct SetLayout {
        std::optional<std::string> dashboard;
        // The whole layout as raw JSON. Its presence is required, its shape is not checked at this
        // stage.
        json::Value layout;
    };
    struct ApplyPreset {
        std::optional<std::string> dashboard;
        std::string preset;
        json::Value config;
    };
    // The order is part of the format: the tag list in this type's `json_schema` pairs with it by
    // position. Add or move an alternative in both places together.
    std::variant<SetModule, UpdateConfig, Split, SplitMatrix, Close, Swap, Maximize, Restore, Focus, Resize, SetLayout,
                 ApplyPreset>
        action;
};

// One request to the application around the panes: dashboards, tabs, market and settings. Where a
// dashboard is optional an omission parses; renaming, duplicating and deleting require it, so
// those never start without a named target.
struct TerminalAction {
    struct OpenDashboard {
        std::optional<std::string> dashboard;
    };
    struct CloseTab {
        std::optional<std::string> dashboard;
    };
    struct CreateDashboard {
        std::string name;
        std::optional<std::string> parent;
        // Three states: true, false, or not mentioned, which leaves the choice to the executor.
        std::optional<bool> open;
    };
    struct RenameDashboard {
        std::string dashboard;
        std::string name;
    };
    struct DuplicateDashboard {
        std::string dashboard;
    };
    struct DeleteDashboard {
        std::string dashboard;
        // A missing key reads as false, so a deletion counts as confirmed only when the reply says
        // so. The flag is merely carried here; acting on it is up to the executor.
        bool confirm = false;
    };
    // Every field is optional, so a directive with only its tag parses and names no change at all.
    // The executor must handle that case.
    struct SetMarket {
        std::optional<std::string> exchange;
        std::optional<std::string> symbol;
        std::optional<std::string> timeframe;
        std::optional<std::string> scope;
        std::optional<std::string> dashboard;
    };
    struct SetTimezone {
        std::string timezone;
    };
    struct SetTheme {
        std::string theme;
        // Empty when the reply names a theme without saying light or dark, which differs from an
        // explicit false.
        std::optional<bool> dark;
    };
    struct SetAlertSound {
        // The initial value serves records built in code; in JSON the key is required, so a
        // directive without it is refused rather than read as "off".
        bool enabled = false;
    };
    std::variant<OpenDashboard, CloseTab, CreateDashboard, RenameDashboard, DuplicateDashboard, DeleteDashboard, SetMarket,
                 SetTimezone, SetTheme, SetAlertSound>
        action;
};

// One trading request. Its readers forgive more than those of the other actions: missing texts
// become empty and numbers go through lenient readers, so an incomplete order still becomes a
// directive that can get a failed receipt. Parsing therefore proves nothing about the order being
// complete.
struct TradeAction {
    struct PlaceOrder {
        // An empty string when the key is missing, as is `side`; test for emptiness before use.
        std::string symbol;
        std::string side;
        std::optional<std::string> order_type;
        // The four optional numbers of this action type keep "not given" apart from 0, so an
        // executor can tell a missing price from a price of zero.
        std::optional<double> price;
        std::optional<double> margin;
        std::optional<double> leverage;
        std::optional<std::string> market_type;
        std::optional<std::string> mode;
        // False unless the reply sets it, as with deleting a dashboard.
        bool confirm = false;
    };
    struct CancelOrder {
        // Also read from "id"; empty when neither key is present.
        std::string order_id;
    };
    struct ClosePosition {
        std::string pos_id;
        std::optional<double> current_price;
    };
    using Variant = std::variant<PlaceOrder, CancelOrder, ClosePosition>;
    // Two lists depend on this order: the tags in `json_schema` and the names in
    // `failed_trade_receipt`, which is indexed by the alternative's position. A new kind must be
    // added to both at the same position.
    Variant action;

    // Spelled out: a nested record with member initialisers cannot default the variant in-class.
    TradeAction() : action(PlaceOrder{}) {}
    // Not explicit, so a `Variant` can be passed wherever a `TradeAction` is expected.
    TradeAction(Variant a) : action(std::move(a)) {}  // NOLINT: any variant reads as the action
};

// One request to read or write files. The paths are plain text from the reply: nothing at this
// level checks or normalises them.
struct FileAction {
    struct Read {
        // Empty when the key is missing, so a read may name no file.
        std::vector<std::string> paths;
    };
    struct Write {
        // May be missing while the content may not, so the executor must decide what a write
        // without a path means.
        std::optional<std::string> path;
        std::string content;
        bool force = false;
    };
    struct Append {
        std::optional<std::string> path;
        std::string content;
        bool force = false;
    };
    std::variant<Read, Write, Append> action;
};

// A chart asked for in a reply. All its keys may be missing, so bad requests are kept and
// explained through `error` instead of failing to parse.
struct ChartRequest {
    std::optional<std::string> exchange;
    std::string symbol;
    std::optional<std::string> timeframe;
    std::optional<std::string> title;
    std::optional<std::string> style;
    std::optional<std::uint64_t> candles;
    // The start and end stay as the reply wrote them; normalisation puts the parsed moments in
    // `start_ms` and `end_ms`.
    std::optional<std::string> start;
    std::optional<std::string> end;
    // Filled by normalisation, never read from JSON: the window in Unix milliseconds (UTC) and
    // why the request cannot be drawn.
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
    std::optional<std::string> error;
};

// An older history entry, carried into the conversations file.
struct LegacyMsg {
    // Prompt and response are required when read; a missing "failed" counts as a success.
    std::string prompt;
    std::string response;
    bool failed = false;
};

// ---------------------------------------------------------------------------------------------

#define ORVANE_VARIANT(Type, Name, ...)                    \
    inline auto json_schema(json::tag<Type>) {             \
        using R = Type;                                    \
        return json::variant_record<R>(Name, __VA_ARGS__); \
    }

// Each use defines the `json_schema` overload for one alternative, with `R` naming the record so
// that fields can be written `&R::pane`. The macro puts a comma before the field list, so it needs
// at least one field.
ORVANE_VARIANT(UiAction::SetModule, "UiAction::SetModule", json::optional("dashboard", &R::dashboard),
               json::required("pane", &R::pane), json::required("module_type", &R::module_type).alias("type").alias("module"),
               json::defaulted("config", &R::config))
ORVANE_VARIANT(UiAction::UpdateConfig, "UiAction::UpdateConfig", json::optional("dashboard", &R::dashboard),
               json::required("pane", &R::pane), json::defaulted("config", &R::config))
ORVANE_VARIANT(UiAction::Split, "UiAction::Split", json::optional("dashboard", &R::dashboard), json::required("pane", &R::pane),
               json::optional("axis", &R::axis), json::optional("module_type", &R::module_type).alias("type").alias("module"),
               json::defaulted("config", &R::config))
ORVANE_VARIANT(UiAction::SplitMatrix, "UiAction::SplitMatrix", json::optional("dashboard", &R::dashboard),
               json::required("pane", &R::pane), json::required("rows", &R::rows), json::required("cols", &R::cols))
ORVANE_VARIANT(UiAction::Close, "UiAction::Close", json::optional("dashboard", &R::dashboard), json::required("pane", &R::pane))
ORVANE_VARIANT(UiAction::Swap, "UiAction::Swap", json::optional("dashboard", &R::dashboard), json::required("pane", &R::pane),
               json::required("with", &R::with).alias("other").alias("target"))
ORVANE_VARIANT(UiAction::Maximize, "UiAction::Maximize", json::optional("dashboard", &R::dashboard),
               json::required("pane", &R::pane))
ORVANE_VARIANT(UiAction::Restore, "UiAction::Restore", json::optional("dashboard", &R::dashboard))
ORVANE_VARIANT(UiAction::Focus, "UiAction::Focus", json::optional("dashboard", &R::dashboard), json::required("pane", &R::pane))
ORVANE_VARIANT(UiAction::Resize, "UiAction::Resize", json::optional("dashboard", &R::dashboard),
               json::required("split", &R::split).alias("pane").alias("node"), json::required("ratio", &R::ratio))
ORVANE_VARIANT(UiAction::SetLayout, "UiAction::SetLayout", json::optional("dashboard", &R::dashboard),
               json::required("layout", &R::layout))
ORVANE_VARIANT(UiAction::ApplyPreset, "UiAction::ApplyPreset", json::optional("dashboard", &R::dashboard),
               json::required("preset", &R::preset), json::defaulted("config", &R::config))

inline auto json_schema(json::tag<UiAction>) {
    // {"action":"split_matrix","pane":"p1","rows":2,"cols":3} matches the fourth name and so fills
    // the fourth alternative, `SplitMatrix`, with 2 rows and 3 columns.
    return json::tagged<UiAction>("UiAction", "action", &UiAction::action, "set_module", "update_config", "split", "split_matrix",
                                  "close", "swap", "maximize", "restore", "focus", "resize", "set_layout", "apply_preset");
}

ORVANE_VARIANT(TerminalAction::OpenDashboard, "TerminalAction::OpenDashboard", json::optional("dashboard", &R::dashboard))
ORVANE_VARIANT(TerminalAction::CloseTab, "TerminalAction::CloseTab", json::optional("dashboard", &R::dashboard))
ORVANE_VARIANT(TerminalAction::CreateDashboard, "TerminalAction::CreateDashboard", json::required("name", &R::name),
               json::optional("parent", &R::parent), json::optional("open", &R::open))
ORVANE_VARIANT(TerminalAction::RenameDashboard, "TerminalAction::RenameDashboard", json::required("dashboard", &R::dashboard),
               json::required("name", &R::name))
ORVANE_VARIANT(TerminalAction::DuplicateDashboard, "TerminalAction::DuplicateDashboard",
               json::required("dashboard", &R::dashboard))
ORVANE_VARIANT(TerminalAction::DeleteDashboard, "TerminalAction::DeleteDashboard", json::required("dashboard", &R::dashboard),
               json::defaulted("confirm", &R::confirm, false))
ORVANE_VARIANT(TerminalAction::SetMarket, "TerminalAction::SetMarket", json::optional("exchange", &R::exchange),
               json::optional("symbol", &R::symbol), json::optional("timeframe", &R::timeframe),
               json::optional("scope", &R::scope), json::optional("dashboard", &R::dashboard))
ORVANE_VARIANT(TerminalAction::SetTimezone, "TerminalAction::SetTimezone", json::required("timezone", &R::timezone))
ORVANE_VARIANT(TerminalAction::SetTheme, "TerminalAction::SetTheme", json::required("theme", &R::theme),
               json::optional("dark", &R::dark))
ORVANE_VARIANT(TerminalAction::SetAlertSound, "TerminalAction::SetAlertSound", json::required("enabled", &R::enabled))

inline auto json_schema(json::tag<TerminalAction>) {
    // Ten names for ten alternatives: "set_market" is the seventh, as `SetMarket` is in the
    // variant. Swapping two names would still compile but would fill the wrong record.
    return json::tagged<TerminalAction>("TerminalAction", "action", &TerminalAction::action, "open_dashboard", "close_tab",
                                        "create_dashboard", "rename_dashboard", "duplicate_dashboard", "delete_dashboard",
                                        "set_market", "set_timezone", "set_theme", "set_alert_sound");
}

// The lenient readers cover the order type and the three numbers; "market_type" and "mode" use the
// ordinary text reader.
ORVANE_VARIANT(TradeAction::PlaceOrder, "TradeAction::PlaceOrder", json::defaulted("symbol", &R::symbol),
               json::defaulted("side", &R::side), json::optional("order_type", &R::order_type).with(LenientString{}),
               json::optional("price", &R::price).with(LenientF64{}), json::optional("margin", &R::margin).with(LenientF64{}),
               json::optional("leverage", &R::leverage).with(LenientF64{}), json::optional("market_type", &R::market_type),
               json::optional("mode", &R::mode), json::defaulted("confirm", &R::confirm, false))
ORVANE_VARIANT(TradeAction::CancelOrder, "TradeAction::CancelOrder", json::defaulted("order_id", &R::order_id).alias("id"))
ORVANE_VARIANT(TradeAction::ClosePosition, "TradeAction::ClosePosition",
               json::defaulted("pos_id", &R::pos_id).alias("id").alias("position_id"),
               json::optional("current_price", &R::current_price).with(LenientF64{}))

inline auto json_schema(json::tag<TradeAction>) {
    // These spellings are repeated in `failed_trade_receipt`, so rename them in both places to
    // keep receipts in step with directives.
    return json::tagged<TradeAction>("TradeAction", "action", &TradeAction::action, "place_order", "cancel_order",
                                     "close_position");
}

ORVANE_VARIANT(FileAction::Read, "FileAction::Read", json::defaulted("paths", &R::paths))
ORVANE_VARIANT(FileAction::Write, "FileAction::Write", json::optional("path", &R::path), json::required("content", &R::content),
               json::defaulted("force", &R::force, false))
ORVANE_VARIANT(FileAction::Append, "FileAction::Append", json::optional("path", &R::path), json::required("content", &R::content),
               json::defaulted("force", &R::force, false))

#undef ORVANE_VARIANT

inline auto json_schema(json::tag<FileAction>) {
    // `Write` and `Append` have the same fields, so the tag alone tells them apart.
    return json::tagged<FileAction>("FileAction", "action", &FileAction::action, "read", "write", "append");
}

inline auto json_schema(json::tag<ChartRequest>) {
    using R = ChartRequest;
    // `start_ms`, `end_ms` and `error` are left out on purpose, so a reply cannot set them. "from"
    // or "since" may stand for "start", and "to" or "until" for "end".
    return json::record<R>("ChartRequest", json::optional("exchange", &R::exchange), json::defaulted("symbol", &R::symbol),
                           json::optional("timeframe", &R::timeframe), json::optional("title", &R::title),
                           json::optional("style", &R::style), json::optional("candles", &R::candles).with(LenientU64{}),
                           json::optional("start", &R::start).alias("from").alias("since").with(LenientString{}),
                           json::optional("end", &R::end).alias("to").alias("until").with(LenientString{}));
}

inline auto json_schema(json::tag<LegacyMsg>) {
    return json::record<LegacyMsg>("LegacyMsg", json::required("prompt", &LegacyMsg::prompt),
                                   json::required("response", &LegacyMsg::response),
                                   json::defaulted("failed", &LegacyMsg::failed, false));
}

}  // namespace orvane::data
