/*
 * Checks which JSON forms of an alert and an alert log can be read, and which error the others
 * give. A table drives Alert::deserialize, and the checks after it cover defaults and the one log
 * key that may be left out.
 */
#include "src/data/alerts/alert_records.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

// The service's rule and log forms as the alerts read them: strict types, no aliases.
TEST(AlertReading, RuleAndLogForms) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads; else a part of the error text
    };
    // Leaving a key out and sending null are different things: enabled may be absent but not null,
    // while notifyInApp may be null. A repeated unknown key is tolerated, a repeated known one is
    // not. In array form six elements are enough, because price, the last required value, sits
    // sixth; five fail.
    const Case alerts[] = {
        {R"({"id":"a","exchange":"x","symbol":"s","price":1})", nullptr},
        {R"({"id":"a","exchange":"x","symbol":"s","price":-1.5e3})", nullptr},
        {R"({"id":"a","exchange":"x","symbol":"s","price":"1"})", "invalid type"},
        {R"({"id":1,"exchange":"x","symbol":"s","price":1})", "invalid type"},
        {R"({"id":"a","exchange":"x","symbol":"s","price":1,"enabled":null})", "invalid type"},
        {R"({"id":"a","exchange":"x","symbol":"s","price":1,"notifyInApp":null})", nullptr},
        {R"({"id":"a","exchange":"x","symbol":"s","symbol":"t","price":1})", "duplicate field `symbol`"},
        {R"({"id":"a","exchange":"x","symbol":"s","price":1,"extra":1,"extra":2})", nullptr},
        {R"({"id":"a","symbol":"s"})", "missing field `exchange`"},
        {R"(["a","x","s","crossing",null,1])", nullptr},
        {R"(["a","x","s","crossing",null])", "struct Alert with 20 elements"},
        {R"("a")", "struct Alert"},
    };
    for (const Case& c : alerts) {
        const auto read = Alert::deserialize(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(read) << c.text << ": " << read.error().to_string();
        } else {
            ASSERT_FALSE(read) << c.text;
            // Compares a part of the text, as to_string may put more around the message.
            EXPECT_NE(read.error().to_string().find(c.error), std::string::npos) << read.error().to_string();
        }
    }

    const auto minimal = Alert::deserialize(R"({"id":"a","exchange":"x","symbol":"s","price":2})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->condition, "");
    EXPECT_FALSE(minimal->enabled);
    // The optional fields stay unset and are not turned into false or "", so later code can still
    // choose its own defaults.
    EXPECT_FALSE(minimal->originalCondition || minimal->triggerMode || minimal->playSound || minimal->created_at);

    EXPECT_NE(AlertLog::deserialize(R"({"id":"l","exchange":"x","symbol":"s","price":1})")
                  .error()
                  .to_string()
                  .find("missing field `triggered_at`"),
              std::string::npos);
    // The same text plus triggered_at reads, which shows that alertId and condition are not
    // required.
    const auto log = AlertLog::deserialize(R"({"id":"l","exchange":"x","symbol":"s","price":1,"triggered_at":"t"})");
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->alertId);
}

}  // namespace
}  // namespace orvane::data
