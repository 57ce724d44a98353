// libFuzzer target for the JSON layer: any bytes go through the tree reader, the writer, and the
// record readers of the files and frames the program reads. Nothing may crash, hang or leak,
// whatever reads must write back to text that reads to the same tree, and the pane tree's own
// readers, from the text and from its tree, must give what the record reader gives (the same
// tree, or the same error).
#include "platform/json/json.hpp"
#include "src/chart/chart_layout.hpp"
#include "src/data/agent/agent_directives.hpp"
#include "src/data/api_response.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/market_records.hpp"
#include "src/data/market_records_json.hpp"
#include "src/data/pane_layout/pane_node.hpp"
#include "src/data/settings/settings_data.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace json = platform::json;
using namespace orvane::data;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto tree = json::parse(text)) {
        const std::string compact = json::to_text(*tree);
        auto again = json::parse(compact);
        if (!again || json::to_text(*again) != compact) std::abort();
        (void)json::to_text(*tree, json::Style::pretty);
        {
            const auto general = json::from_value<PaneNode>(*tree);
            const auto own = PaneNode::from_value(*tree);
            if (general.has_value() != own.has_value()) std::abort();
            if (general ? !(*general == *own) : !(general.error() == own.error())) std::abort();
        }
        (void)json::from_value<std::vector<OhlcvCandle>>(*tree);
        (void)json::from_value<GatewayOrderBook>(*tree);
        (void)json::from_value<std::vector<GatewayTrade>>(*tree);
        (void)candle_from_value(*tree);
        (void)candle_from_kline_row(*tree);
    }
    {
        const auto general = json::from_text<PaneNode>(text);
        const auto own = PaneNode::from_text(text);
        if (general.has_value() != own.has_value()) std::abort();
        if (general ? !(*general == *own) : !(general.error() == own.error())) std::abort();
    }
    (void)json::from_text<UiAction>(text);
    (void)json::from_text<TradeAction>(text);
    (void)json::from_text<ChartRequest>(text);
    (void)SettingsData::deserialize(text);
    (void)orvane::chart::ChartLayout::from_json(text);
    (void)GatewayPush::read(text);
    (void)parse_symbols_response(text);
    (void)parse_exchanges_response(text);
    (void)interpret_api_answer<std::vector<SettingsData>>(500, text);
    return 0;
}
