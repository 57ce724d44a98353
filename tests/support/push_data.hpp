// Push data for differential tests of the push readers: the shapes a gateway sends and the odd
// ones the push handling tolerates, and random changes of them.
#pragma once

#include "platform/json/json.hpp"

#include <random>
#include <string>
#include <vector>

namespace orvane::data::testing {

namespace json = platform::json;

// The data of the gateway's pushes, and the odd shapes the push handling tolerates.
inline const std::vector<std::string> kShapes = {
    // tickers: flat, nested under "data" or "ticker", texts as numbers, seconds, a null price
    R"({"last":65000.5,"open":64000,"high":66000,"low":63500,"changePercent":1.56,"quoteVolume":1.2e9,"timestamp":1700000000000})",
    R"({"data":{"c":"65000.5","o":"64000","h":66000,"l":63500,"v":5,"t":1700000000}})",
    R"({"ticker":{"price":10,"open":0,"exchange_ts":"1700000000000"},"last":3})",
    R"({"data":null,"ticker":{"last":7},"close":9})",
    R"({"data":{"last":1},"data":{"close":2,"time":1.5}})",
    R"({"last":null,"close":110,"open":100,"P":"x","quote_volume":"7","volume":5})",
    R"({"p":"5","o":4,"percentage":2,"change_24h":3,"q":1,"base_volume":4,"T":9,"Last":6})",
    R"({"price":1,"change_24h":1.5,"base_volume":2,"v":3,"percentage":null,"low":0.5,"high":2})",
    // trades: the list, under "trades" or "data" keeping the readable ones, one trade, aliases
    R"([{"id":"t1","timestamp":1700000000000,"side":"buy","price":65000.5,"amount":0.0125}])",
    R"([{"p":1,"q":2,"side":"BUY"},{"p":0,"q":1},{"p":1,"q":1,"s":"Ask"}])",
    R"({"trades":[{"p":1,"q":2},{"p":"x"}]})",
    R"({"data":[{"a":"7","T":1700000000,"S":"sell","px":3,"sz":4,"notional":12}]})",
    R"({"p":5,"q":1,"price":6})",
    R"({"p":5,"p":6,"q":1})",
    R"([{"id":null,"S":null,"notional":null,"extra":[1,{"y":2}],"\u0070":1.5,"qty":2,"t":-5},{"trade_id":"9","cost":3,"sz":1,"px":2}])",
    R"([{"id":"x","T":1.5,"p":1,"q":1}])",
    R"([{"id":"x","T":18446744073709551615,"p":1,"q":1}])",
    R"([{"id":7,"p":1,"q":1}])",
    // books: the usual, seconds, exchange_ts, text levels, three-number levels, keys twice
    R"({"bids":[[65000.5,0.1],[64999,2]],"asks":[[65001,0.3]],"timestamp":1700000000000,"nonce":42})",
    R"({"bids":[],"asks":[[1,1]],"exchange_ts":1700000000,"nonce":-1})",
    R"({"bids":[["100",1]],"asks":[]})",
    R"({"bids":[[1,2,3]],"asks":[]})",
    R"({"bids":[[1,2]],"asks":[[3,4]],"bids":[[5,6]]})",
    R"({"asks":[[3,4]]})",
    // levels in every number form, spaced, short, long, nested, as text
    R"({"bids":[[ 1.5 , 2 ] ,[1e2,-0],[12345678901234567890,0.1],[-0.0,2.5e-3]],"asks":[[0.30000000000000004,1E+2]]})",
    R"({"bids":[ [1,2] ,[ 3 ,4 ] ],"asks":[ ]})",
    R"({"bids":[[1.00000000000000000000001e-5,123456789012345678901234567890e-300],[7e-400,1]],"asks":[[1,2]]})",
    R"({"bids":[[1,2],[1]],"asks":[]})",
    R"({"bids":[[1,2],[]],"asks":[]})",
    R"({"bids":[[1,[2]]],"asks":[]})",
    R"({"bids":[[1,"2"]],"asks":[[1,null]]})",
    // candles: records, rows, under "ohlcv", "klines", "k" or "kline", the lenient forms
    R"([{"timestamp":1700000000000,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10}])",
    R"([[1700000000,1,2,0.5,1.5,10],[1700000060,"1","2","0.5","1.5"]])",
    R"({"klines":[[1700000000000,"1","2","0.5","1.5","10"]]})",
    R"({"k":{"t":1700000000000,"o":1,"h":2,"l":0.5,"c":1.5,"v":10}})",
    R"({"ohlcv":[],"kline":{"open_time":"1700000000","open":1,"high":2,"low":0.5,"close":1.5}})",
    R"({"timestamp":"2024-01-01T00:00:00Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":10})",
    R"([])",
    R"({})",
    "null",
    "7",
    R"("text")",
};

// A valid document changed in one place: a member dropped, given twice or changed in kind, a
// number turned into text, a value wrapped in a list or in a "data" object.
inline void mutate(json::Value& value, std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    if (json::Object* object = value.as_object(); object && !object->empty() && pick(3) != 0) {
        json::Object changed;
        const std::size_t target = pick(object->size());
        for (std::size_t i = 0; i < object->size(); ++i) {
            const json::Member& m = (*object)[i];
            if (i != target) {
                changed.push_back(m.key, m.value);
                continue;
            }
            switch (pick(4)) {
                case 0: break;  // dropped
                case 1:
                    changed.push_back(m.key, m.value);
                    changed.push_back(m.key, m.value);
                    break;
                default: {
                    json::Value inner = m.value;
                    mutate(inner, rng);
                    changed.push_back(m.key, std::move(inner));
                }
            }
        }
        *object = std::move(changed);
        return;
    }
    if (json::Array* array = value.as_array(); array && !array->empty() && pick(3) != 0) {
        const std::size_t target = pick(array->size());
        if (pick(4) == 0) array->erase(array->begin() + static_cast<std::ptrdiff_t>(target));
        else mutate((*array)[target], rng);
        return;
    }
    switch (pick(6)) {
        case 0: value = json::Value(); break;
        case 1: value = json::Value(json::to_text(value)); break;  // a number becomes its text
        case 2: value = json::Value(json::Array{value}); break;
        case 3: {
            json::Object wrapper;
            wrapper.push_back("data", value);
            value = json::Value(std::move(wrapper));
            break;
        }
        case 4: value = json::Value(1.5); break;
        default: value = json::Value(static_cast<std::int64_t>(pick(3)) - 1); break;
    }
}

}  // namespace orvane::data::testing
