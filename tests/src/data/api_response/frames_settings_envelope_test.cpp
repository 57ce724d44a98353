/*
 * Pins down the exact text and the reading rules of three data formats: gateway stream frames, the
 * settings record and the HTTP answers of the service. Outgoing frames and serialized settings are
 * compared byte for byte, so key order, spacing and null handling are part of the contract.
 * Incoming text goes through the readers, and the tests check the values taken or, for refused
 * input, often the whole error message with its position. The answer tests then pair a body with
 * an HTTP status to show which of the two decides the result.
 */
#include "src/data/api_response.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/settings/settings_data.hpp"

#include <gtest/gtest.h>

namespace json = platform::json;
using namespace orvane::data;

namespace {

TEST(GatewayFrames, ClientFramesAreCompactInKeyOrder) {
    EXPECT_EQ(gateway_hello(), R"({"op":"hello","protocol":2,"caps":["trade_batch","seq","status","strict_side"]})");
    StreamRequirement trades{StreamRequirement::Trades{"binance", "BTC/USDT", 100, std::nullopt}};
    EXPECT_EQ(
        gateway_subscribe("trades", trades),
        R"({"op":"sub","id":"trades","requirement":{"kind":"trades","exchange":"binance","symbol":"BTC/USDT","limit":100}})");
    // While since is unset the frame leaves the key out instead of writing null; once set, it is
    // written last, as a bare integer.
    std::get<StreamRequirement::Trades>(trades.value).since = 1700000000000;
    EXPECT_EQ(
        gateway_subscribe("trades", trades),
        R"({"op":"sub","id":"trades","requirement":{"kind":"trades","exchange":"binance","symbol":"BTC/USDT","limit":100,"since":1700000000000}})");
    EXPECT_EQ(
        gateway_subscribe("kline", {StreamRequirement::Ohlcv{"binance", "BTC/USDT", "1m", 500}}),
        R"({"op":"sub","id":"kline","requirement":{"kind":"ohlcv","exchange":"binance","symbol":"BTC/USDT","timeframe":"1m","lookback":500}})");
    // The quote inside the symbol has to reach the wire as \" or the frame would stop being valid
    // JSON.
    EXPECT_EQ(
        gateway_subscribe("orderbook", {StreamRequirement::OrderBook{"okx", "E\"T/U", 20}}),
        R"({"op":"sub","id":"orderbook","requirement":{"kind":"orderbook","exchange":"okx","symbol":"E\"T/U","depth":20}})");
    EXPECT_EQ(gateway_heartbeat(0), R"({"op":"hb","ts":0})");
    EXPECT_EQ(gateway_resync("kline"), R"({"op":"resync","id":"kline"})");
}

// The channel may come under channel, stream or topic, and the content under data or payload.
// These cases fix which key wins and what a null or wrongly typed value does.
TEST(GatewayPushEnvelope, FieldsByKey) {
    const auto push = [](std::string_view text) {
        auto p = GatewayPush::read(text);
        // An EXPECT is used because the ASSERT macros return void and this lambda returns a value.
        // After a failed read an empty push comes back, so the remaining checks still run.
        EXPECT_TRUE(p.has_value()) << text;
        return p ? *p : GatewayPush{};
    };
    // The wire name ohlcv is turned into kline, the id used when subscribing to candles.
    EXPECT_EQ(push(R"({"topic":"ohlcv"})").channel, "kline");
    // A channel of the wrong type does not fall through to topic: the push reads, but has no
    // channel.
    EXPECT_FALSE(push(R"({"channel":5,"topic":"trades"})").channel);
    EXPECT_EQ(push(R"({"stream":"ticker"})").channel, "ticker");
    EXPECT_EQ(push(R"({"stream":"ticker","channel":"trades"})").channel, "trades");
    // A null data gives way to payload. With no payload either, as in the next check, the result
    // is a JSON null, which differs from the absent data of a push that has neither key.
    EXPECT_EQ(push(R"({"data":null,"payload":{"a":1}})").data, json::parse(R"({"a":1})").value());
    EXPECT_EQ(push(R"({"data":null})").data, json::Value());
    EXPECT_FALSE(push(R"({"type":"data"})").data);
    EXPECT_FALSE(push(R"({"type":5})").type);
    // A repeated key is accepted and the last value wins, whereas SettingsData refuses a repeat of
    // a field it knows.
    EXPECT_EQ(push(R"({"type":"a","type":"b"})").type, "b");
    const GatewayPush all = push(R"({"type":"data","channel":"trades","exchange":"binance","symbol":"BTC/USDT",)"
                                 R"("timeframe":"1m","message":"m","data":[{"p":1}]})");
    EXPECT_EQ(all.exchange, "binance");
    EXPECT_EQ(all.symbol, "BTC/USDT");
    EXPECT_EQ(all.timeframe, "1m");
    EXPECT_EQ(all.message, "m");
    ASSERT_TRUE(all.data && all.data->as_array());
    // Valid JSON that is not an object still reads, as a push with no fields set; broken or
    // trailing text is what makes the read fail.
    const GatewayPush hello = push(R"("hello")");
    EXPECT_FALSE(hello.type || hello.channel || hello.data);
    EXPECT_EQ(GatewayPush::read(R"({"type":"data"} {"x":1})").error().message, "trailing characters");
    EXPECT_FALSE(GatewayPush::read(R"({"type":)").has_value());
}

// The full record in the order serialize() writes it. A new, renamed or moved field has to be
// changed here too, because the comparison is on the whole string.
const char* all_null_settings =
    R"({"currentDashboard":null,"darkMode":null,"theme":null,"serverUrl":null,"locale":null,"timezone":null,)"
    R"("autoCheckUpdates":null,"updateChannel":null,"defaultTickerExchange":null,"linkDashboardTabs":null,)"
    R"("surveyStatus":null,"defaultTradingPair":null,"enablePriceAlerts":null,"enableVolumeAlerts":null,)"
    R"("alertSoundEnabled":null,"alertDesktopNotifications":null,"chartBackground":null,"drawingToolsEnabled":null,)"
    R"("magnetSnapEnabled":null,"chartGridVisible":null,"maxFPS":null,"enableAnimations":null,)"
    R"("dataUpdateFrequency":null,"enableOrderNotifications":null,"enableTradeNotifications":null,)"
    R"("enableSystemNotifications":null,"autoBackupEnabled":null,"dataRetentionDays":null})";

TEST(SettingsRecord, DefaultWritesEveryKeyAsNull) {
    EXPECT_EQ(SettingsData::defaults().serialize(), all_null_settings);
    auto empty = SettingsData::deserialize("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, SettingsData::defaults());
    // Explicit nulls and missing keys must load to the same record, so a written default file
    // reads back as the default.
    auto round = SettingsData::deserialize(all_null_settings);
    ASSERT_TRUE(round.has_value());
    EXPECT_EQ(*round, SettingsData::defaults());
}

TEST(SettingsRecord, ReadingRules) {
    // The comparison with "dark" is case-sensitive; a value such as "Dark" is accepted when
    // reading but does not count as dark.
    EXPECT_FALSE(SettingsData::deserialize(R"({"darkMode":"Dark"})")->is_dark());
    EXPECT_TRUE(SettingsData::deserialize(R"({"darkMode":"dark"})")->is_dark());
    // 4294967295 is 2^32 - 1, the largest u32; one more is refused in the table below.
    EXPECT_EQ(SettingsData::deserialize(R"({"maxFPS":4294967295})")->maxFPS, 4294967295u);
    EXPECT_EQ(SettingsData::deserialize(R"({"maxFPS":5,"dataUpdateFrequency":0})")->maxFPS, 5u);

    auto extra = SettingsData::deserialize(R"({"theme":"winter","foo":{"b":1,"a":2},"locale":"de"})");
    ASSERT_TRUE(extra.has_value());
    const std::string written = extra->serialize();
    // Unknown keys survive a load and save. They are written at a fixed place, between
    // defaultTradingPair and enablePriceAlerts, and the inner order b, a is kept instead of being
    // sorted.
    EXPECT_NE(written.find(R"("defaultTradingPair":null,"foo":{"b":1,"a":2},"enablePriceAlerts":null)"), std::string::npos)
        << written;
    EXPECT_NE(written.find(R"("locale":"de")"), std::string::npos);
    EXPECT_EQ(*extra->to_json_value().find("theme"), json::Value("winter"));

    struct Case {
        const char* text;
        const char* error;
    };
    // Columns count from 1 and point at the start of the refused value: in {"maxFPS":60.0} the
    // brace, the 8-character key and the colon fill columns 1 to 10, so the value is at 11. For a
    // duplicate the column is that of the second key, here 14. A float is refused even when it is
    // a whole number.
    const Case refused[] = {
        {R"({"maxFPS":60.0})", "invalid type: floating point `60.0`, expected u32 at line 1 column 11"},
        {R"({"maxFPS":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        {R"({"maxFPS":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 11"},
        {R"({"theme":"a","theme":"b"})", "duplicate field `theme` at line 1 column 14"},
        {R"({"alertSoundEnabled":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 22"},
        {"[]", "invalid type: sequence, expected struct SettingsData at line 1 column 1"},
        {"null", "invalid type: null, expected struct SettingsData at line 1 column 1"},
    };
    for (const auto& c : refused) {
        auto r = SettingsData::deserialize(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().to_string(), c.error);
    }
    // The duplicate rule covers known fields only; for an unknown key the last value is kept.
    auto twice = SettingsData::deserialize(R"({"foo":1,"foo":2})");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(*twice->additional.find("foo"), json::Value(2));
}

TEST(SettingsRecord, UserSettingsBodyNeverCarriesTheId) {
    auto read = json::from_bytes<UserSettings>(R"({"id":"s1","user_id":"u1","settings":{"theme":"nord"},"extra":1})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, "s1");
    const std::string body = read->body();
    // The expected text starts with user_id straight after the brace, although the input led with
    // id. Settings the input left out are written as nulls.
    EXPECT_TRUE(body.starts_with(R"({"user_id":"u1","settings":{"currentDashboard":null,"darkMode":null,"theme":"nord")"))
        << body;
    EXPECT_FALSE(json::from_bytes<UserSettings>(R"({"settings":{}})").has_value());
    EXPECT_FALSE(json::from_bytes<UserSettings>(R"({"user_id":"u","settings":{}})")->id);
    // The record also reads from an array, by position: id, user_id, settings.
    EXPECT_TRUE(json::from_bytes<UserSettings>(R"(["i","u",{}])").has_value());
}

TEST(ServiceAnswers, EnvelopeAndFallbackRules) {
    using List = std::vector<SettingsData>;
    struct Case {
        const char* name;
        std::uint16_t status;
        std::string body;
        std::optional<AppError> error;  // none: the answer reads
    };
    // A body that reads as the wanted type wins over the status, so a bare list passes even with
    // 500. In an envelope with success=false, error goes before message even when it is empty. If
    // neither form reads, a failing status yields an API error with the body text, or just "HTTP
    // n" for an HTML page, while a 2xx yields a deserialization error. HTML is recognised after
    // leading whitespace but by lower-case doctype, so the upper-case one is quoted as text. The
    // stray byte FF becomes EF BF BD, the UTF-8 replacement character.
    const Case cases[] = {
        {"data null", 200, R"({"success":true,"data":null})", AppError::api(200, "Response success=true but data is null")},
        {"data missing", 201, R"({"success":true})", AppError::api(201, "Response success=true but data is null")},
        {"error wins", 200, R"({"success":false,"error":"bad","message":"m"})", AppError::api(200, "bad")},
        {"empty error wins", 200, R"({"success":false,"error":"","message":"m"})", AppError::api(200, "")},
        {"message", 409, R"({"success":false,"message":"m"})", AppError::api(409, "m")},
        {"neither", 200, R"({"success":false})", AppError::api(200, "Unknown API error")},
        {"empty list with extra key", 200, R"({"success":true,"data":[],"x":{"y":1}})", std::nullopt},
        {"bare list despite 500", 500, "[{}]", std::nullopt},
        {"success as text", 200, R"({"success":"true","data":[]})",
         AppError::deserialization(
             "invalid type: map, expected a sequence at line 1 column 1: {\"success\":\"true\",\"data\":[]}")},
        {"bad data", 200, R"({"success":true,"data":{}})",
         AppError::deserialization("invalid type: map, expected a sequence at line 1 column 1: {\"success\":true,\"data\":{}}")},
        {"html page", 502, "  <!doctype html><p>bad gateway", AppError::api(502, "HTTP 502")},
        {"html tag", 404, "\n<html>", AppError::api(404, "HTTP 404")},
        {"upper-case doctype", 404, "<!DOCTYPE html>", AppError::api(404, "<!DOCTYPE html>")},
        {"plain text 401", 401, "Unauthorized", AppError::api(401, "Unauthorized")},
        {"not json 200", 200, "oops", AppError::deserialization("expected value at line 1 column 1: oops")},
        {"empty 204", 204, "", AppError::deserialization("EOF while parsing a value at line 1 column 0: ")},
        {"invalid utf-8", 500, "bad \xff byte", AppError::api(500, "bad \xEF\xBF\xBD byte")},
    };
    for (const auto& c : cases) {
        auto r = interpret_api_answer<List>(c.status, c.body);
        if (c.error) {
            ASSERT_FALSE(r.has_value()) << c.name;
            // AppError is compared as a whole, so a right message under the wrong kind or status
            // still fails.
            EXPECT_EQ(r.error(), *c.error) << c.name << ": " << r.error().to_string();
        } else {
            EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error().to_string();
        }
    }
    // The data object lacks user_id, yet the reported column 33 is the closing brace of the entire
    // body, not column 32 where data ends: the error comes from reading the body itself as a
    // UserSettings.
    auto missing = interpret_api_answer<UserSettings>(200, R"({"success":true,"data":{"bad":1}})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "missing field `user_id` at line 1 column 33: {\"success\":true,\"data\":{\"bad\":1}}");
    EXPECT_EQ(AppError::api(200, "Response success=true but data is null").to_string(),
              "API error (200): Response success=true but data is null");
    EXPECT_EQ(AppError::checksum_mismatch("aa", "bb").to_string(), "Checksum verification failed: expected aa, got bb");
}

TEST(ServiceAnswers, StatusOnlyAndSettingsFetch) {
    EXPECT_TRUE(interpret_status_only(204, "").has_value());
    EXPECT_EQ(interpret_status_only(404, "gone").error(), AppError::api(404, "gone"));
    // No stored settings is a success holding an empty optional, given by a null with whitespace
    // around it or by an empty body. Callers have to check both layers.
    auto none = interpret_settings_answer(200, "  null \n");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(*none);
    EXPECT_FALSE(*interpret_settings_answer(200, ""));
    auto bad = interpret_settings_answer(200, "{}");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), AppError::deserialization("missing field `user_id` at line 1 column 2"));
    // Here the status is decided before the body: the same {} gave a deserialization error under
    // 200. That message also carries no copy of the body, unlike the ones from
    // interpret_api_answer.
    EXPECT_EQ(interpret_settings_answer(500, "{}").error(), AppError::api(500, "{}"));
    auto some = interpret_settings_answer(200, R"({"user_id":"u","settings":{"theme":"x"}})");
    ASSERT_TRUE(some.has_value() && *some);
    EXPECT_EQ((*some)->settings.theme, "x");
}

}  // namespace
