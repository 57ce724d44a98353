/*
 * Pins how alert and auth records move between JSON text and structs. Text goes in through
 * deserialize or json::from_text, and the tests check the fields read or the exact error message.
 * Outgoing bodies are compared as text, so key order, number form and the choice between null and
 * a left-out key are part of what is checked. The tests share no state and send no requests.
 */
#include "src/data/alerts/alert_records.hpp"
#include "src/data/api_response.hpp"
#include "src/data/auth_records.hpp"
#include "src/data/auth_records_json.hpp"

#include <gtest/gtest.h>

namespace json = platform::json;
using namespace orvane::data;

namespace {

TEST(AlertRecords, KeysAndForms) {
    // The near-miss keys "Enabled" and "createdAt" and the unknown nested "extra" are passed over,
    // while the exact key created_at is read. With no exact enabled or condition key, those two
    // fall back to false and "".
    auto alert =
        Alert::deserialize(R"({"id":"a1","exchange":"binance","symbol":"BTC/USDT","price":65000,"Enabled":true,"createdAt":"x",)"
                           R"("created_at":"2024-01-01T00:00:00Z","extra":{"n":[1]}})");
    ASSERT_TRUE(alert.has_value()) << alert.error().to_string();
    EXPECT_FALSE(alert->enabled);  // a key differing in case is skipped
    EXPECT_EQ(alert->created_at, "2024-01-01T00:00:00Z");
    EXPECT_EQ(alert->condition, "");

    // A record may also arrive as an array, read by position: "above" lands in the fourth slot and
    // "t" in the last of the 20, triggered_at.
    auto array = json::from_text<Alert>(
        R"(["a2","okx","ETH/USDT","above",null,3000.5,true,"once",null,null,null,null,null,null,null,null,null,null,null,"t"])");
    ASSERT_TRUE(array.has_value()) << array.error().to_string();
    EXPECT_EQ(array->id, "a2");
    EXPECT_EQ(array->triggered_at, "t");

    auto log = json::from_text<AlertLog>(R"(["l1","a1","binance","BTC/USDT","",null,1.5,"2024"])");
    ASSERT_TRUE(log.has_value()) << log.error().to_string();
    EXPECT_EQ(log->alertId, "a1");

    // A repeated known key is an error; the later value does not win.
    EXPECT_EQ(AlertLog::deserialize(R"({"id":"l","alertId":"a","alertId":"b"})").error().message, "duplicate field `alertId`");
    // This text also lacks alertId and condition, yet the error names triggered_at, so the other
    // two may be absent.
    EXPECT_EQ(AlertLog::deserialize(R"({"id":"l","exchange":"x","symbol":"s","price":1})").error().message,
              "missing field `triggered_at`");
    EXPECT_EQ(json::from_text<Alert>("[]").error().message, "invalid length 0, expected struct Alert with 20 elements");
    EXPECT_EQ(json::from_text<AlertLog>("[]").error().message, "invalid length 0, expected struct AlertLog with 8 elements");

    // The key index equals the position in the array form: id is 0 and triggered_at is 19, the
    // last of 20. Reordering the fields therefore changes both forms at once. Spelling and case
    // must match exactly.
    EXPECT_EQ(alert_key_index("id"), 0u);
    EXPECT_EQ(alert_key_index("triggered_at"), 19u);
    EXPECT_EQ(alert_key_index("triggeredAt"), std::nullopt);
    EXPECT_EQ(alert_log_key_index("alertId"), 1u);
    EXPECT_EQ(alert_log_key_index("AlertId"), std::nullopt);

    // A bare list without the success/data envelope is accepted as the answer.
    auto listed = interpret_api_answer<std::vector<Alert>>(200, R"([{"id":"a","exchange":"e","symbol":"s","price":1}])");
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 1u);
}

TEST(AlertRecords, RuleBodyLeavesOutAbsentTexts) {
    // Three optionals are unset here, and the 17 values give a body of 14 keys: an unset text is
    // left out, not written as null. The whole price 65000 is written as 65000.0.
    AlertRuleRequest rule{"binance", "BTC/USDT", "above", "above", 65000,        true, "once", std::nullopt, std::nullopt,
                          true,      true,       false,   false,   std::nullopt, true, "Thin", "Once"};
    EXPECT_EQ(rule.body(),
              R"({"exchange":"binance","symbol":"BTC/USDT","condition":"above","originalCondition":"above",)"
              R"("price":65000.0,"enabled":true,"triggerMode":"once","notifyInApp":true,"showToast":true,)"
              R"("sendEmail":false,"webhookEnabled":false,"playSound":true,"soundStyle":"Thin","soundRepeat":"Once"})");
    // Once set, message takes its fixed place between triggerMode and notifyInApp instead of going
    // to the end.
    rule.message = "hi";
    rule.price = 0.5;
    EXPECT_NE(rule.body().find(R"("price":0.5,"enabled":true,"triggerMode":"once","message":"hi","notifyInApp")"),
              std::string::npos);
}

TEST(AuthRecords, SessionAndBodies) {
    // Unlike the rule body, a session writes its unset name and avatar_url as null.
    AuthSession session{"u1", "a@b.c", "acc", "ref", 1700000000, std::nullopt, std::nullopt};
    EXPECT_EQ(session.to_compact(),
              R"({"user_id":"u1","email":"a@b.c","access_token":"acc","refresh_token":"ref","expires_at":1700000000,)"
              R"("name":null,"avatar_url":null})");
    // Reading the pretty form back must give an equal session, so a new field has to be handled by
    // both the writer and the reader.
    auto back = AuthSession::deserialize(session.to_pretty());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, session);
    EXPECT_TRUE(session.to_pretty().starts_with("{\n  \"user_id\": \"u1\",\n"));
    EXPECT_EQ(AuthSession::deserialize(R"({"user_id":"u"})").error().message, "missing field `email`");
    EXPECT_EQ((LoginRequest{"a@b.c", "p\"w"}).body(), R"({"email":"a@b.c","password":"p\"w"})");
    EXPECT_EQ((RefreshRequest{"r"}).body(), R"({"refresh_token":"r"})");
}

TEST(AuthRecords, AnswerShapes) {
    // success is the one required key; it may be neither absent nor null. The optional keys accept
    // null but still reject a wrong type, such as a number for user_id or 1.5 for expires_at.
    auto minimal = AuthResponse::deserialize(R"({"success":true})");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->user_id || minimal->session);
    EXPECT_FALSE(AuthResponse::deserialize("{}").has_value());
    EXPECT_FALSE(AuthResponse::deserialize(R"({"success":null})").has_value());
    EXPECT_FALSE(AuthResponse::deserialize(R"({"success":true,"user_id":5})").has_value());
    EXPECT_FALSE(AuthResponse::deserialize(R"({"success":true,"expires_at":1.5})").has_value());
    EXPECT_FALSE(AuthResponse::deserialize(R"({"success":true,"success":true})").has_value());
    EXPECT_TRUE(AuthResponse::deserialize(R"({"success":true,"expires_at":null,"x":{"y":[1]}})").has_value());

    // user_metadata stays a JSON value that is searched by key, so its contents need no struct of
    // their own.
    auto nested = AuthResponse::deserialize(
        R"({"success":true,"session":{"access_token":"a","user":{"id":"u","user_metadata":{"full_name":"N"}}}})");
    ASSERT_TRUE(nested.has_value());
    ASSERT_TRUE(nested->session && nested->session->user && nested->session->user->user_metadata);
    EXPECT_EQ(*nested->session->user->user_metadata->find("full_name"), json::Value("N"));

    // The array forms differ in strictness: a session user is complete with two elements, though
    // user_metadata is not given, while an AuthResponse of just [true] fails even though its
    // object form needs nothing but success.
    EXPECT_TRUE(json::from_text<AuthResponseSessionUser>(R"(["u","e"])").has_value());
    EXPECT_FALSE(json::from_text<AuthResponseSessionUser>(R"(["u"])").has_value());
    EXPECT_FALSE(json::from_text<AuthResponse>(R"([true])").has_value());
    EXPECT_TRUE(json::from_text<AuthResponse>(R"([true,null,null,null,null,null,null,null,null,null,null,null])").has_value());
}

}  // namespace
