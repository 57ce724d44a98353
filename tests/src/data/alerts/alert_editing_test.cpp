/*
 * Follows an alert through its edit form: stored alert to form, form and typed price to a save
 * request, and a paused copy for the toggle. The price text is cleaned and parsed at save time,
 * and an edited alert is looked up in the current list to recover settings the form does not hold.
 * The last test matches a sent request against a listed alert. The tests work on plain values,
 * without a server or shared state.
 */
#include "src/data/alerts/alert_editing.hpp"

#include "platform/json/json.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

// Starts from the new-alert defaults, so the tests depend on those for exchange, condition and
// trigger mode.
AlertForm form_for(std::string symbol, std::string price) {
    AlertForm form = AlertForm::new_alert();
    form.symbol = std::move(symbol);
    form.price = std::move(price);
    return form;
}

TEST(AlertEditing, PriceTextRules) {
    EXPECT_EQ(clean_price_text(" $1,250.50\t"), "1250.50");
    EXPECT_EQ(clean_price_text("1\u00a0250 . 5"), "1250.5");  // no-break space
    // The text for the input box has no separators and no exponent. A price smaller than the
    // decimals it keeps, such as 0.000000001, becomes "0".
    const struct {
        double price;
        const char* text;
    } inputs[] = {{65000, "65000"}, {0.1, "0.1"}, {1234.5678, "1234.5678"}, {0.000000001, "0"}, {0.00012, "0.00012"}};
    for (const auto& c : inputs) EXPECT_EQ(price_input_text(c.price), c.text);
}

TEST(AlertEditing, SaveValidationMessages) {
    // The price is checked before the symbol: with an empty symbol and "zero" as price, the price
    // message is the one returned. A symbol of blanks counts as empty. A plus sign, an exponent
    // and a leading dot are accepted; inf, NaN, hex and an unfinished exponent are not.
    const struct {
        const char* symbol;
        const char* price;
        std::optional<double> accepted;
        const char* message;
    } cases[] = {
        {"BTC/USDT", " $1,250.50 ", 1250.5, ""},
        {"BTC/USDT", "+2e3", 2000, ""},
        {"BTC/USDT", ".5", 0.5, ""},
        {"BTC/USDT", "0", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "-5", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "abc", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "inf", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "NaN", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "1e", std::nullopt, "Enter a target price greater than zero."},
        {"BTC/USDT", "0x10", std::nullopt, "Enter a target price greater than zero."},
        {"   ", "100", std::nullopt, "Choose a symbol for this alert."},
        {"", "zero", std::nullopt, "Enter a target price greater than zero."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " / " + c.price);
        // The form's own price is set to a word on purpose: the request must take its price from
        // the second argument.
        const auto request = build_save_request(form_for(c.symbol, "ignored"), c.price, {});
        if (c.accepted) {
            ASSERT_TRUE(request);
            EXPECT_EQ(request->price, *c.accepted);
        } else {
            ASSERT_FALSE(request);
            EXPECT_EQ(request.error(), c.message);
        }
    }
}

// "every_time" also sets soundRepeat to "Every time", and the form's condition fills both
// condition and originalCondition.
TEST(AlertEditing, NewAlertRepeatingBody) {
    AlertForm form = form_for("ETH/USDT", "");
    form.trigger_mode = "every_time";
    form.condition = "below";
    const auto request = build_save_request(form, "3000", {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body(),
              R"({"exchange":"binance","symbol":"ETH/USDT","condition":"below","originalCondition":"below",)"
              R"("price":3000.0,"enabled":true,"triggerMode":"every_time","notifyInApp":true,"showToast":true,)"
              R"("sendEmail":false,"webhookEnabled":false,"playSound":true,"soundStyle":"Thin","soundRepeat":"Every time"})");
}

TEST(AlertEditing, EditedAlertKeepsWhatTheFormDoesNotHold) {
    Alert alert;
    alert.id = "a1";
    alert.exchange = "bybit";
    alert.symbol = "BTC/USDT";
    // The two conditions differ so that the test shows which one the form takes: the original,
    // "above".
    alert.condition = "crossing_up";
    alert.originalCondition = "above";
    alert.price = 60000;
    alert.enabled = true;
    alert.message = "breakout";
    alert.expiration = "2030-01-01T00:00:00Z";
    alert.sendEmail = true;
    alert.soundStyle = "Bold";
    alert.playSound = false;

    AlertForm form = AlertForm::from_alert(alert);
    EXPECT_EQ(form.condition, "above");
    EXPECT_EQ(form.price, "60000");
    // The alert has no trigger mode, so the form shows "once".
    EXPECT_EQ(form.trigger_mode, "once");
    EXPECT_FALSE(form.play_sound);
    EXPECT_EQ(form.editing_id, "a1");

    // A different alert stands first in the list, so a lookup that took the first entry, not the
    // one whose id is editing_id, would bring back "wrong one".
    Alert other = alert;
    other.id = "a0";
    other.message = "wrong one";
    const std::vector<Alert> alerts = {other, alert};
    const auto request = build_save_request(form, "61000", alerts);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->price, 61000);
    // The stored "crossing_up" is not carried over; both conditions come from the form.
    EXPECT_EQ(request->condition, "above");
    EXPECT_EQ(request->originalCondition, "above");
    // From here to soundStyle the values come from the listed alert, as the form has no place for
    // them.
    EXPECT_EQ(request->message, "breakout");
    EXPECT_EQ(request->expiration, "2030-01-01T00:00:00Z");
    EXPECT_TRUE(request->sendEmail);
    EXPECT_EQ(request->soundStyle, "Bold");
    EXPECT_EQ(request->soundRepeat, "Once");

    // No longer listed: the new-rule defaults fill what the form does not hold.
    const auto orphan = build_save_request(form, "61000", {});
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->message);
    EXPECT_FALSE(orphan->sendEmail);
    EXPECT_EQ(orphan->soundStyle, "Thin");
    // The exchange lives in the form, so it survives even when the alert is gone from the list.
    EXPECT_EQ(orphan->exchange, "bybit");
}

// The toggle sends a whole rule with enabled inverted, so each unset option needs a value: email
// and webhook become false, sound, in-app notice and toast become true, and originalCondition is
// copied from condition.
TEST(AlertEditing, PauseBodyFillsAbsentOptions) {
    Alert alert;
    alert.id = "a1";
    alert.exchange = "binance";
    alert.symbol = "SOL/USDT";
    alert.condition = "crossing";
    alert.price = 150;
    alert.enabled = true;
    const AlertRuleRequest request = toggle_request(alert);
    EXPECT_FALSE(request.enabled);
    EXPECT_FALSE(request.sendEmail);
    EXPECT_FALSE(request.webhookEnabled);
    EXPECT_TRUE(request.playSound);
    EXPECT_TRUE(request.notifyInApp);
    EXPECT_TRUE(request.showToast);
    EXPECT_EQ(request.originalCondition, "crossing");
    EXPECT_EQ(request.triggerMode, "once");
    EXPECT_EQ(request.soundRepeat, "Once");
}

// Which listed alert a create whose answer never came became: only one the panel did not know,
// and only the market, condition, price and trigger mode that were sent.
TEST(AlertEditing, TheAlertACreateBecame) {
    // Built from the form defaults, which must be "crossing" on binance with "once" for the first
    // row below to match.
    const AlertRuleRequest sent = *build_save_request(form_for("BTC/USDT", "65000"), "65000", {});
    Alert landed;
    landed.id = "alert-9";
    landed.exchange = "binance";
    landed.symbol = "BTC/USDT";
    landed.condition = "crossing";
    landed.originalCondition = "crossing";
    landed.price = 65000;
    landed.triggerMode = "once";
    landed.enabled = true;
    const std::vector<std::string> known = {"alert-1"};
    // Starting from a match, each row changes at most one field. enabled is not compared, since a
    // one-time alert may have fired and paused before it was listed, and an unset trigger mode
    // passes as "once". The changed condition is originalCondition; condition itself still matches
    // there.
    const struct {
        const char* name;
        void (*change)(Alert&);
        bool found;
    } cases[] = {
        {"as sent", [](Alert&) {}, true},
        {"paused by its own firing", [](Alert& a) { a.enabled = false; }, true},
        {"no trigger mode stored", [](Alert& a) { a.triggerMode.reset(); }, true},
        {"an alert known before the create", [](Alert& a) { a.id = "alert-1"; }, false},
        {"another price", [](Alert& a) { a.price = 65001; }, false},
        {"another exchange", [](Alert& a) { a.exchange = "okx"; }, false},
        {"another condition", [](Alert& a) { a.originalCondition = "above"; }, false},
        {"repeating", [](Alert& a) { a.triggerMode = "every_time"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per row keeps one change from leaking into the next.
        Alert listed = landed;
        c.change(listed);
        const std::vector<Alert> alerts = {listed};
        EXPECT_EQ(find_created_alert(sent, known, alerts) != nullptr, c.found);
    }
}

}  // namespace
}  // namespace orvane::data
