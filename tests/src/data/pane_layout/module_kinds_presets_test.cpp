/*
 * Tests how loosely written layouts are turned into well-formed ones. Module names are mapped to a
 * fixed set of kinds, panes get a full market configuration taken from the tree or from built-in
 * defaults, and presets build whole trees from a name. Validation then enforces the pane and depth
 * limits and repairs ids and ratios, and a separate step keeps an agent pane in the new tree.
 * Trees are written as JSON text through the fixture helpers and compared as text or by their
 * panes.
 */
#include "src/data/pane_layout/module_kinds.hpp"
#include "src/data/pane_layout/presets.hpp"

#include "tests/support/pane_tree_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::data {
namespace {

using testing::pane;
using testing::parse;
using testing::split;
using testing::text;
using testing::tree;

// Comparing as text also fixes the order of the keys, which the expectations below rely on.
std::string text_of(const json::Object& o) { return json::to_text(json::Value(o)); }

TEST(ModuleKinds, Normalize) {
    // Case, outer spaces, inner spaces and hyphens don't matter, but the whole name must match:
    // "order book panel" and "times" fall to "empty" although they contain or extend a known name.
    // "trade" and "tradedesk" are separate names for different kinds.
    const std::pair<const char*, const char*> cases[] = {
        {" Order-Book ", "orderbook"},
        {"K Line", "chart"},
        {"Fear and Greed", "feargreed"},
        {"", "empty"},
        {"heatmap", "empty"},
        {"order book panel", "empty"},
        {"trade", "trades"},
        {"trades", "trades"},
        {"tradedesk", "execution"},
        {"trade desk", "execution"},
        {"news", "newsfeed"},
        {"time", "time"},
        {"times", "empty"},
        {"Candles", "chart"},
        {"ASSISTANT", "agent"},
    };
    for (const auto& [input, kind] : cases) EXPECT_EQ(normalize_module_kind(input), kind) << input;
    EXPECT_TRUE(is_agent_kind("AgEnT"));
    // Unlike the normalizer, this check ignores case but doesn't trim.
    EXPECT_FALSE(is_agent_kind(" agent"));
}

TEST(ModuleKinds, CompleteMarketConfig) {
    // The pane's own settings are laid over the base: a shared key keeps its place and takes the
    // new value, and a new key goes to the end.
    const auto base = *parse(R"({"exchange":"bybit","symbol":"ETH/USDT","timeframe":"4h","interval":"4h"})").as_object();
    EXPECT_EQ(text_of(complete_market_config("orderbook", base, parse(R"({"symbol":"SOL/USDT","depth":20})"))),
              R"({"exchange":"bybit","symbol":"SOL/USDT","timeframe":"4h","interval":"4h","depth":20})");

    // `timeframe` wins over `interval`, so the pane's 15m is overwritten by the base's 1h. The
    // next case has no timeframe, so there the 15m interval fills both. Missing exchange and
    // symbol come from the built-in defaults.
    const auto hour = *parse(R"({"timeframe":"1h"})").as_object();
    EXPECT_EQ(text_of(complete_market_config("chart", hour, parse(R"({"interval":"15m"})"))),
              R"({"timeframe":"1h","interval":"1h","exchange":"binance","symbol":"BTC/USDT"})");
    EXPECT_EQ(text_of(complete_market_config("chart", {}, parse(R"({"interval":"15m"})"))),
              R"({"interval":"15m","exchange":"binance","symbol":"BTC/USDT","timeframe":"15m"})");

    // An agent pane takes nothing from the base; without settings of its own it gets an empty
    // object.
    EXPECT_EQ(text_of(complete_market_config("agent", base, json::Value())), "{}");
    EXPECT_EQ(text_of(complete_market_config("agent", base, parse(R"({"model":"x"})"))), R"({"model":"x"})");
}

TEST(ModuleKinds, MarketDefaults) {
    auto defaults = [](const std::string& t) { return text_of(layout_market_defaults(tree(t))); };
    // The chart is preferred although the ticker comes first in the tree. Its blank exchange falls
    // back to binance instead of the ticker's okx, its symbol is trimmed, and its lone interval of
    // 5m is not used.
    EXPECT_EQ(defaults(split("s", "vertical", pane("t", "ticker", R"({"exchange":"okx"})"),
                             pane("c", "chart", R"({"exchange":"  ","symbol":" SOL/USDT ","interval":"5m"})"))),
              R"({"exchange":"binance","symbol":"SOL/USDT","timeframe":"1h","interval":"1h"})")
        << "the starting timeframe stands unless the chart names one itself";
    // With no chart, the order book supplies the market. The earlier "time" pane is passed over,
    // although it names an exchange.
    EXPECT_EQ(defaults(split("s", "vertical", pane("n", "time", R"({"exchange":"kraken"})"),
                             pane("b", "Order Book", R"({"exchange":"okx","timeframe":"4h"})"))),
              R"({"exchange":"okx","symbol":"BTC/USDT","timeframe":"4h","interval":"4h"})");
    EXPECT_EQ(defaults(pane("n", "clock")), R"({"exchange":"binance","symbol":"BTC/USDT","timeframe":"1h","interval":"1h"})");
}

TEST(ModuleKinds, NormalizeLayoutTree) {
    // A pane without a type becomes "empty" with no market keys. The chart's settings are an
    // array, not an object, so they are replaced by the complete defaults.
    PaneNode t = tree(split("s", "vertical", R"({"kind":"pane","id":"e","data":{}})", pane("c", "Candles", "[1]")));
    // The defaults are read from the tree before it is rewritten.
    normalize_layout_tree(t, layout_market_defaults(t));
    EXPECT_EQ(
        text(t),
        R"({"kind":"split","id":"s","axis":"vertical","ratio":0.5,)"
        R"("a":{"kind":"pane","id":"e","data":{"type":"empty","config":{}}},)"
        R"("b":{"kind":"pane","id":"c","data":{"type":"chart","config":{"exchange":"binance","symbol":"BTC/USDT","timeframe":"1h","interval":"1h"}}}})");
}

TEST(Presets, NamesShapesAndMarkets) {
    const auto defaults = *parse(R"({"exchange":"bybit","symbol":"ETH/USDT","timeframe":"1h","interval":"1h"})").as_object();
    struct Case {
        const char* name;
        // Depth counts the splits on the longest path, so two panes in one split have depth 1.
        std::size_t panes, depth;
    };
    // Names are trimmed and compared without case, and both "default" and the empty name give the
    // trading layout.
    const Case cases[] = {{" Trading ", 5, 3}, {"TRADING", 5, 3},  {"default", 5, 3},   {"", 5, 3},
                          {"minimal", 2, 1},   {"analysis", 3, 2}, {"execution", 5, 3}, {"monitoring", 5, 3}};
    for (const auto& c : cases) {
        // The third argument is the settings of the agent pane. They reach the last pane
        // unchanged, and no market keys are added to them.
        auto t = layout_preset_tree(c.name, defaults, parse(R"({"note":1})"));
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(count_panes_and_depth(*t), (PaneCountAndDepth{c.panes, c.depth})) << c.name;
        auto panes = collect_panes(*t);
        EXPECT_EQ(panes.back().data->type, "agent") << c.name;
        EXPECT_EQ(json::to_text(panes.back().data->config), R"({"note":1})") << c.name;
        for (const auto& p : panes) {
            // Agent and news panes carry no market, so they are skipped before the exchange is
            // looked up.
            if (*p.data->type == "agent" || *p.data->type == "newsfeed") continue;
            ASSERT_TRUE(p.data->config.find("exchange")) << c.name << " " << *p.data->type;
            EXPECT_EQ(*p.data->config.find("exchange"), json::Value("bybit")) << c.name;
            EXPECT_TRUE(testing::is_uuid(*p.id));
        }
    }
    auto trading = layout_preset_tree("trading", defaults, json::Value());
    // Ratios are stored as float; the `f` literals make an exact comparison possible.
    EXPECT_EQ(as_split(*trading)->ratio, 0.72f);
    EXPECT_EQ(as_split(*as_split(*trading)->a)->ratio, 0.68f);

    // The message shows the name after trimming and lower-casing, not as it was typed.
    auto unknown = layout_preset_tree(" Scalping", defaults, json::Value());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown preset 'scalping'. Use one of: trading, analysis, monitoring, execution, minimal.");

    PaneNode seed = seed_layout_tree();
    EXPECT_EQ(count_panes_and_depth(seed), (PaneCountAndDepth{3, 2}));
    // The starting chart carries an interval but no timeframe, so this tree hasn't been through
    // the market completion tested above.
    EXPECT_EQ(json::to_text(collect_panes(seed)[0].data->config),
              R"({"exchange":"binance","symbol":"BTC/USDT","interval":"1h","type":"candle_solid"})");
}

// A chain of `panes` panes, each split nesting one level deeper on its `b` side.
std::string chain(std::size_t panes, std::size_t first = 0) {
    // chain(3) gives s0(p0, s1(p1, p2)), so n panes make n - 1 levels. `panes` must be at least 1,
    // because 0 would wrap around at the subtraction below.
    if (panes == 1) return pane("p" + std::to_string(first), "chart");
    return split("s" + std::to_string(first), "vertical", pane("p" + std::to_string(first), "chart"),
                 chain(panes - 1, first + 1));
}

// A balanced tree of 2^levels panes.
std::string balanced(std::size_t levels, std::string prefix = "n") {
    // Each level adds "a" or "b" to the prefix, which keeps ids distinct: two levels end in naa,
    // nab, nba and nbb.
    if (levels == 0) return pane(prefix, "ticker");
    return split(prefix, "horizontal", balanced(levels - 1, prefix + "a"), balanced(levels - 1, prefix + "b"));
}

TEST(Presets, ValidationLimits) {
    // A lone "time" pane supplies no market, so these are the built-in defaults.
    const json::Object defaults = layout_market_defaults(tree(pane("x", "time")));
    // This tree breaks both limits, and the pane count is the one reported. A refused tree must
    // come back unchanged, hence the text taken beforehand.
    PaneNode thirteen = tree(chain(13));  // 13 panes, 12 levels
    const std::string before = text(thirteen);
    auto result = validate_layout_tree(thirteen, defaults);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Layout has 13 panes; the maximum is 12. Use a preset or fewer splits.");
    EXPECT_EQ(text(thirteen), before);

    PaneNode deep = tree(chain(10));  // 10 panes, 9 levels
    EXPECT_EQ(validate_layout_tree(deep, defaults).error(),
              "Layout is nested 9 levels deep; the maximum is 8. Use a preset or a flatter tree.");
    // Exactly 8 levels is still accepted.
    PaneNode nine = tree(chain(9));  // 9 panes, 8 levels
    EXPECT_TRUE(validate_layout_tree(nine, defaults));
    // 16 panes at only 4 levels, so the count alone causes the refusal.
    PaneNode sixteen = tree(balanced(4));
    EXPECT_FALSE(validate_layout_tree(sixteen, defaults));
}

TEST(Presets, ValidationRepairsIdsAndRatios) {
    const json::Object defaults = layout_market_defaults(tree(pane("x", "time")));
    // Ids are claimed from the root down, with splits and panes sharing one set. The root split
    // keeps "dup" and the pane of the same id gets a new one; the blank id is replaced, and of the
    // two "same" panes the first keeps its id.
    PaneNode t = tree(split("dup", "vertical", pane("dup", "Candles"),
                            split("inner", "horizontal", pane("   ", "agent"),
                                  split("x", "vertical", pane("same", "book"), pane("same", "tape")), "0.95"),
                            "0.05"));
    // JSON can't express NaN, so it is put in after parsing.
    as_split(*as_split(*as_split(t)->b)->b)->ratio = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(validate_layout_tree(t, defaults));
    auto panes = collect_panes(t);
    EXPECT_EQ(node_id(t), "dup");
    EXPECT_TRUE(testing::is_uuid(*panes[0].id));
    EXPECT_TRUE(testing::is_uuid(*panes[1].id));
    EXPECT_EQ(*panes[2].id, "same");
    EXPECT_TRUE(testing::is_uuid(*panes[3].id));
    // Ratios are held between 0.1 and 0.9: 0.05 rises to 0.1 and 0.95 falls to 0.9. NaN can't be
    // clamped meaningfully and becomes an even split.
    EXPECT_EQ(as_split(t)->ratio, 0.1f);
    EXPECT_EQ(as_split(*as_split(t)->b)->ratio, 0.9f);
    EXPECT_EQ(as_split(*as_split(*as_split(t)->b)->b)->ratio, 0.5f);
    EXPECT_EQ(*panes[0].data->type, "chart");
    EXPECT_EQ(*panes[2].data->type, "orderbook");
    EXPECT_EQ(json::to_text(panes[1].data->config), "{}") << "agent panes get no market keys";
}

TEST(Presets, PreserveAgentPane) {
    const LocatedAgentPane old_agent{"agent-1", ModuleData{std::string("agent"), *json::parse(R"({"c":1})")}};
    {  // 11 panes without an agent: wrapped, old root left at 0.72
        PaneNode t = tree(chain(11));
        // The extra pane brings the tree to exactly 12, the most it may hold.
        ASSERT_TRUE(preserve_agent_pane(t, old_agent));
        EXPECT_EQ(count_panes_and_depth(t).panes, 12u);
        EXPECT_EQ(as_split(t)->ratio, 0.72f);
        EXPECT_EQ(node_id(*as_split(t)->a), "s0");
        EXPECT_EQ(node_id(*as_split(t)->b), "agent-1");
    }
    {  // 12 panes, none empty, no agent: refused, unchanged
        PaneNode t = tree(chain(12));
        const std::string before = text(t);
        auto kept = preserve_agent_pane(t, old_agent);
        ASSERT_FALSE(kept);
        EXPECT_EQ(kept.error(), "Layout already has 12 panes; no room to keep the agent pane.");
        EXPECT_EQ(text(t), before);
        // Without an old agent the step still wants an agent pane in the tree, and the refusal is
        // worded differently.
        EXPECT_EQ(preserve_agent_pane(t, std::nullopt).error(), "Layout already has 12 panes; no room for an agent pane.");
    }
    {  // 12 panes with an empty one: the empty pane takes the agent
        PaneNode t = tree(chain(12));
        // "blank" normalizes to the empty kind, which makes p5 the pane that can be given up. It
        // is replaced in place, id included, so the count stays at 12.
        find_pane(t, "p5")->data.type = "blank";
        ASSERT_TRUE(preserve_agent_pane(t, old_agent));
        EXPECT_TRUE(find_pane(t, "agent-1"));
        EXPECT_FALSE(find_pane(t, "p5"));
    }
    {  // a pane with the old agent's id but another kind becomes the agent
        // Pane b is already an agent, yet the pane with the old id is still converted, and the
        // tree ends with two agent panes.
        PaneNode t = tree(split("s", "vertical", pane("agent-1", "chart"), pane("b", "agent")));
        ASSERT_TRUE(preserve_agent_pane(t, old_agent));
        EXPECT_EQ(find_module_data(t, "agent-1"), old_agent.data);
        EXPECT_EQ(find_module_data(t, "b")->type, "agent");
    }
    {  // another agent pane takes the old id and record
        // The agent pane keeps its position and no pane is added, so whoever refers to "agent-1"
        // still finds it.
        PaneNode t = tree(split("s", "vertical", pane("a", "chart"), pane("b", "Agent")));
        ASSERT_TRUE(preserve_agent_pane(t, old_agent));
        EXPECT_EQ(node_id(*as_split(t)->b), "agent-1");
    }
    {  // no agent anywhere: a new one on the right
        PaneNode t = tree(pane("a", "chart"));
        ASSERT_TRUE(preserve_agent_pane(t, std::nullopt));
        EXPECT_EQ(as_pane(*as_split(t)->b)->data.type, "agent");
    }
}

TEST(Presets, AgentPaneQueries) {
    // Both panes count as agents, since the kind is compared without case.
    PaneNode t = tree(split("s", "vertical", pane("a1", "agent", R"({"x":1})"), pane("a2", "AGENT")));
    // The number of agent panes is passed in and not counted here: the tree has two, but a count
    // of 1 still protects a2. With more than one, just the pane of the acting agent is protected.
    EXPECT_TRUE(is_protected_agent_pane(t, std::nullopt, 1, "a2")) << "the only agent pane";
    EXPECT_FALSE(is_protected_agent_pane(t, std::string_view("a1"), 2, "a2"));
    EXPECT_TRUE(is_protected_agent_pane(t, std::string_view("a1"), 2, "a1"));
    // "s" is a split, so it isn't protected even with a count of 1.
    EXPECT_FALSE(is_protected_agent_pane(t, std::nullopt, 1, "s"));
    EXPECT_EQ(locate_agent_pane(t, std::string_view("a2"))->id, "a2");
    // An id that isn't an agent pane falls back to the first agent in tree order.
    EXPECT_EQ(locate_agent_pane(t, std::string_view("s"))->id, "a1");
    EXPECT_FALSE(locate_agent_pane(tree(pane("c", "chart")), std::nullopt));
}

}  // namespace
}  // namespace orvane::data
