/*
 * Pins down how JSON text is read into C++ structs, how those structs are written back, and the
 * exact wording and position of the errors. The fixture types are described by `json_schema`
 * overloads taking a `json::tag` of the type; they sit in the types' own namespace, where
 * argument-dependent lookup finds them. Error tests turn a read into one string and compare it
 * with a table, while the others look into the record or its written text. Field order, names and
 * aliases in the schemas show up in the expected strings, so a schema and its expectations change
 * together.
 */
#include "platform/json/error_without_values.hpp"
#include "platform/json/json.hpp"

#include <gtest/gtest.h>

namespace json = platform::json;

namespace fixture {

struct Envelope {
    bool success = false;
    // A missing key and an explicit null both end as an empty optional, so the record cannot tell
    // them apart afterwards.
    std::optional<std::string> data;
    std::optional<std::string> error;
    std::optional<std::string> message;
};
// `required_in_array` matters only for the array form: `{"success":true}` reads without `data`,
// but `[true]` fails with "invalid length 1", while `[true,"d"]` is enough because `error` and
// `message` may be left off the end.
inline auto json_schema(json::tag<Envelope>) {
    return json::record<Envelope>("Envelope", json::required("success", &Envelope::success),
                                  json::optional("data", &Envelope::data).required_in_array(),
                                  json::optional("error", &Envelope::error), json::optional("message", &Envelope::message));
}

struct Trade {
    std::optional<std::string> id;
    std::int64_t timestamp = 0;
    double price = 0;
    // The width of the member sets the accepted range: 2147483648 is one past the largest
    // `std::int32_t` and is refused as "expected i32", just as -1 is for the unsigned `count`.
    std::int32_t digits = 0;
    std::uint32_t count = 0;
    std::string type;
    std::map<std::string, double> params;
};
// No field is required, so both `{}` and `[]` describe a whole Trade. Aliases lead to the same
// field and count as the same key: `{"T":1,"t":2}` is a duplicate of `timestamp`, named by its
// main name. A missing `type` becomes "spot", the other defaulted fields zero or empty.
inline auto json_schema(json::tag<Trade>) {
    return json::record<Trade>("Trade", json::optional("id", &Trade::id).alias("a").omit_if_absent(),
                               json::defaulted("timestamp", &Trade::timestamp).alias("T").alias("t"),
                               json::defaulted("price", &Trade::price).alias("p"), json::defaulted("digits", &Trade::digits),
                               json::defaulted("count", &Trade::count), json::defaulted("type", &Trade::type, "spot"),
                               json::defaulted("params", &Trade::params));
}

struct Settings {
    std::optional<std::string> first;
    // Collects the keys the schema does not name, where the other records skip them.
    json::Object extra;
    std::optional<bool> last;
};
// The position of `rest` among the fields decides where the collected keys are written: after
// `first` and before `last`, wherever they stood in the input.
inline auto json_schema(json::tag<Settings>) {
    return json::record<Settings>("Settings", json::optional("first", &Settings::first), json::rest(&Settings::extra),
                                  json::optional("last", &Settings::last))
        .without_array_form();
}

enum class Axis { horizontal, vertical };
// Besides its name, a value reads from its index in this list or from an object with that name as
// its single key. Here 1, `"vertical"` and `{"vertical":null}` all give `Axis::vertical`, and 2 is
// refused because the index must be below 2. Reordering the list changes what the numbers mean.
inline auto json_schema(json::tag<Axis>) {
    return json::names<Axis>("Axis", {{"horizontal", Axis::horizontal}, {"vertical", Axis::vertical}});
}

struct Action {
    struct Close {
        std::optional<std::string> dashboard;
        std::string pane;
    };
    struct Resize {
        std::string split;
        float ratio = 0;
    };
    struct Restore {
        std::optional<std::string> dashboard;
    };
    struct Split {
        Axis axis = Axis::horizontal;
        // Action is still incomplete here, so the child has to be held through a pointer; null
        // means no child. It also makes Action movable but not copyable.
        std::unique_ptr<Action> a;
    };
    // The order of the alternatives must match the tag names given to `json::tagged` below, since
    // the two are paired by position.
    std::variant<Close, Resize, Restore, Split> value;
};
// In the array form the tag comes first and the fields follow in this order, so
// `["close",null,"p1"]` leaves `dashboard` empty and sets `pane` to "p1".
inline auto json_schema(json::tag<Action::Close>) {
    return json::variant_record<Action::Close>("Action::Close", json::optional("dashboard", &Action::Close::dashboard),
                                               json::required("pane", &Action::Close::pane));
}
// `pane` and `node` are both other names for `split`, so an object holding the two of them is a
// duplicate field, not two values to choose from.
inline auto json_schema(json::tag<Action::Resize>) {
    return json::variant_record<Action::Resize>("Action::Resize",
                                                json::required("split", &Action::Resize::split).alias("pane").alias("node"),
                                                json::required("ratio", &Action::Resize::ratio));
}
inline auto json_schema(json::tag<Action::Restore>) {
    return json::variant_record<Action::Restore>("Action::Restore", json::optional("dashboard", &Action::Restore::dashboard));
}
// The schema refers back to Action through `a`, which is what lets records nest; an absent or null
// `a` ends the nesting.
inline auto json_schema(json::tag<Action::Split>) {
    return json::variant_record<Action::Split>("Action::Split", json::required("axis", &Action::Split::axis),
                                               json::optional("a", &Action::Split::a));
}
inline auto json_schema(json::tag<Action>) {
    // "action" is the key that holds the tag, and the names line up with Close, Resize, Restore
    // and Split in the variant. Matching is by exact case: "Close" is an unknown variant.
    return json::tagged<Action>("Action", "action", &Action::value, "close", "resize", "restore", "split");
}

}  // namespace fixture

namespace {

using fixture::Action;
using fixture::Envelope;
using fixture::Trade;

// Gives "<read>" on success, which no expected error equals, so a case that wrongly reads fails
// with a clear difference instead of touching an absent error.
template <typename T>
std::string text_error(std::string_view text) {
    auto r = json::from_text<T>(text);
    return r ? std::string("<read>") : r.error().to_string();
}

// Goes through a parsed tree instead of straight from the text. The tree carries no positions, so
// the same mistake is expected without "at line ... column ...".
template <typename T>
std::string value_error(std::string_view text) {
    auto v = json::parse(text);
    // A text that is not JSON at all gets its own marker, so a slip in a test case is not taken
    // for an error of the record reader.
    if (!v) return "<bad fixture>";
    auto r = json::from_value<T>(*v);
    return r ? std::string("<read>") : r.error().to_string();
}

TEST(JsonRecord, PlainRecordErrors) {
    struct Case {
        const char* name;
        std::string actual;
        const char* expected;
    };
    // Columns count from 1. A missing field is reported at the closing brace, a duplicate at the
    // second key's opening quote, a wrong type at the start of the value: in `{"success":null}`
    // the null begins at column 12. Text and tree differ on a long array: the text reader stops at
    // the fifth element as trailing characters, while the tree reader knows the full length, 5.
    const Case cases[] = {
        {"missing required", text_error<Envelope>(R"({"data":"x"})"), "missing field `success` at line 1 column 12"},
        {"missing, from a value", value_error<Envelope>(R"({"data":"x"})"), "missing field `success`"},
        {"case differs", text_error<Envelope>(R"({"Success":true})"), "missing field `success` at line 1 column 16"},
        {"duplicate key", text_error<Envelope>(R"({"success":true,"success":true})"),
         "duplicate field `success` at line 1 column 17"},
        {"two keys of one field", text_error<Trade>(R"({"T":1,"t":2})"), "duplicate field `timestamp` at line 1 column 8"},
        {"null for a flag", text_error<Envelope>(R"({"success":null})"),
         "invalid type: null, expected a boolean at line 1 column 12"},
        {"text for a flag", text_error<Envelope>(R"({"success":"true"})"),
         "invalid type: string \"true\", expected a boolean at line 1 column 12"},
        {"number for a text", text_error<Envelope>(R"({"success":true,"data":5})"),
         "invalid type: integer `5`, expected a string at line 1 column 24"},
        {"not a record", text_error<Envelope>("\"x\""),
         "invalid type: string \"x\", expected struct Envelope at line 1 column 1"},
        {"array too short", text_error<Envelope>("[true]"),
         "invalid length 1, expected struct Envelope with 4 elements at line 1 column 6"},
        {"array too long, text", text_error<Envelope>(R"([true,"d",null,null,1])"), "trailing characters at line 1 column 21"},
        {"array too long, value", value_error<Envelope>(R"([true,"d",null,null,1])"),
         "invalid length 5, expected fewer elements in array"},
        {"malformed unknown value", text_error<Envelope>(R"({"x":[1,,2],"success":true})"), "expected value at line 1 column 9"},
        {"trailing characters", text_error<Envelope>(R"({"success":true} x)"), "trailing characters at line 1 column 18"},
        {"fraction for an integer", text_error<Trade>(R"({"t":1.5})"),
         "invalid type: floating point `1.5`, expected i64 at line 1 column 6"},
        {"i32 out of range", value_error<Trade>(R"({"digits":2147483648})"), "invalid value: integer `2147483648`, expected i32"},
        {"negative unsigned", value_error<Trade>(R"({"count":-1})"), "invalid value: integer `-1`, expected u32"},
        {"beyond a float", text_error<std::vector<float>>("[3.4e38, 1e39]"),
         "invalid value: floating point `1e39`, expected f32 at line 1 column 10"},
        {"beyond a float, value", value_error<float>("-1e39"), "invalid value: floating point `-1e39`, expected f32"},
        {"within a float and a double", text_error<std::vector<float>>("[3.4e38, -3.4e38, 1e-50]") +
                                            text_error<double>("1e300"),
         "<read><read>"},
        {"text for a number", value_error<Trade>(R"({"p":"1.5"})"), "invalid type: string \"1.5\", expected f64"},
        {"map of numbers", value_error<Trade>(R"({"params":{"a":"x"}})"), "invalid type: string \"x\", expected f64"},
        {"map given a list", value_error<Trade>(R"({"params":[]})"), "invalid type: sequence, expected a map"},
    };
    // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it; the name
    // tells which case failed.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(JsonRecord, UnknownKeysAreSkippedAndDefaultsFillTheRest) {
    // `zz` appears twice on purpose: repeating an unknown key is no error, unlike repeating a
    // named one. `p` reaches `price` through its alias.
    auto t = json::from_text<Trade>(R"({"zz":{"deep":[1,2,{"x":null}]},"p":2.5,"zz":1,"params":{"b":1,"a":2}})");
    ASSERT_TRUE(t.has_value()) << t.error().to_string();
    EXPECT_FALSE(t->id);
    EXPECT_EQ(t->timestamp, 0);
    EXPECT_EQ(t->price, 2.5);
    EXPECT_EQ(t->type, "spot");
    // Declared order, the absent optional left out, the map sorted by key.
    EXPECT_EQ(json::to_text(*t), R"({"timestamp":0,"price":2.5,"digits":0,"count":0,"type":"spot","params":{"a":2.0,"b":1.0}})");
}

TEST(JsonRecord, ArrayFormFillsFieldsInOrder) {
    // Two elements fill `success` and `data`; the fields past the end stay empty.
    auto e = json::from_text<Envelope>(R"([true,"d"])");
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->success);
    EXPECT_EQ(e->data, "d");
    EXPECT_FALSE(e->error);
    // An empty array is accepted because each field of Trade is optional or defaulted, and the
    // "spot" default applies here as it does for objects.
    auto t = json::from_text<Trade>("[]");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->type, "spot");
}

TEST(JsonRecord, NullReadsAsAbsentForOptionalsAndIsWrittenAsNull) {
    auto e = json::from_text<Envelope>(R"({"success":true,"data":null,"error":"e"})");
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->data);
    // The absent `data` and `message` are written as null because their schema lacks
    // `omit_if_absent`, which Trade uses for `id`.
    EXPECT_EQ(json::to_text(*e), R"({"success":true,"data":null,"error":"e","message":null})");
    EXPECT_EQ(json::to_pretty(Envelope{true, "x", "y", "z"}),
              "{\n  \"success\": true,\n  \"data\": \"x\",\n  \"error\": \"y\",\n  \"message\": \"z\"\n}");
}

TEST(JsonRecord, RestKeepsUnnamedKeysInTheirPlace) {
    // `foo` comes twice, and the later value `[1]` replaces the object read before it. The named
    // keys are given in reverse to show that output order follows the schema.
    auto s = json::from_text<fixture::Settings>(R"({"last":true,"foo":{"b":1,"a":2},"first":"x","foo":[1]})");
    ASSERT_TRUE(s.has_value()) << s.error().to_string();
    EXPECT_EQ(json::to_text(*s), R"({"first":"x","foo":[1],"last":true})");
    // Neither named field is required, so only `without_array_form` makes an empty array an error
    // here.
    EXPECT_EQ(text_error<fixture::Settings>("[]"), "invalid type: sequence, expected struct Settings at line 1 column 1");
}

TEST(JsonRecord, TaggedRecordErrors) {
    struct Case {
        const char* name;
        std::string actual;
        const char* expected;
    };
    // Problems with the tag or the syntax carry a position; problems with a variant's fields do
    // not. Syntax also wins over a field problem: with `"pane":5` followed by a broken list, the
    // error is the one at column 33. An unknown tag, however, is reported at once, even when the
    // text after it is cut short. Too many array elements are counted without the tag, so
    // `["close",null,"p1",5]` has length 3.
    const Case cases[] = {
        {"missing tag", text_error<Action>(R"({"pane":"p1"})"), "missing field `action` at line 1 column 13"},
        {"duplicate tag", text_error<Action>(R"({"action":"close","action":"close","pane":"p1"})"),
         "duplicate field `action` at line 1 column 19"},
        {"unknown tag", text_error<Action>(R"({"action":"Close","pane":"p1"})"),
         "unknown variant `Close`, expected one of `close`, `resize`, `restore`, `split` at line 1 column 11"},
        {"wrong tag before malformed text", text_error<Action>(R"({"action":"nope",)"),
         "unknown variant `nope`, expected one of `close`, `resize`, `restore`, `split` at line 1 column 11"},
        {"syntax before the tag", text_error<Action>(R"({"x":[,],"action":"close"})"), "expected value at line 1 column 7"},
        {"numeric tag at the top", text_error<Action>(R"({"action":1})"),
         "invalid type: integer `1`, expected variant identifier at line 1 column 11"},
        {"not an object", text_error<Action>("null"),
         "invalid type: null, expected internally tagged enum Action at line 1 column 1"},
        {"missing field has no position", text_error<Action>(R"({"action":"close"})"), "missing field `pane`"},
        {"tag first, again at the end", text_error<Action>(R"({"action":"close","pane":"p","action":"close"})"),
         "duplicate field `action` at line 1 column 30"},
        {"tag first, nested failure", text_error<Action>(R"({"action":"split","axis":0,"a":{"action":"close"}})"),
         "missing field `pane`"},
        {"tag first, syntax after a field problem", text_error<Action>(R"({"action":"close","pane":5,"x":[})"),
         "expected value at line 1 column 33"},
        {"alias duplicate", text_error<Action>(R"({"action":"resize","pane":"a","node":"b","ratio":0.5})"),
         "duplicate field `split`"},
        {"array too short", text_error<Action>(R"(["close"])"),
         "invalid length 1, expected struct variant Action::Close with 2 elements"},
        {"array too long", text_error<Action>(R"(["close",null,"p1",5])"), "invalid length 3, expected 2 elements in sequence"},
        {"empty array", text_error<Action>("[]"), "missing field `action` at line 1 column 2"},
        {"ratio as text", text_error<Action>(R"({"action":"resize","node":"p","ratio":"0.5"})"),
         "invalid type: string \"0.5\", expected f32"},
        {"axis case", text_error<Action>(R"({"action":"split","axis":"Vertical"})"),
         "unknown variant `Vertical`, expected `horizontal` or `vertical`"},
        {"axis unit", text_error<Action>(R"({"action":"split","axis":{"vertical":1}})"),
         "invalid type: integer `1`, expected unit"},
        {"axis index", text_error<Action>(R"({"action":"split","axis":2})"),
         "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {"axis two keys", text_error<Action>(R"({"action":"split","axis":{"vertical":null,"horizontal":null}})"),
         "invalid value: map, expected map with a single key"},
        {"axis other", text_error<Action>(R"({"action":"split","axis":true})"),
         "invalid type: boolean `true`, expected string or map"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(JsonRecord, ErrorsWithoutValuesKeepTheirKindAndPosition) {
    const json::Position at{2, 7};
    struct Case {
        const char* message;
        const char* shown;
    };
    // What was read is cut out, while the kind, the expectation and names from the schema stay.
    // Two values contain ", expected" themselves: cutting at its first occurrence would leave part
    // of the value behind, as in `"x, expected y"", expected unit`, which must shrink to "string,
    // expected unit".
    const Case cases[] = {
        {R"(invalid type: string "sk-secret", expected f32)", "invalid type: string, expected f32 at line 2 column 7"},
        {"invalid value: integer `4242`, expected u16", "invalid value: integer, expected u16 at line 2 column 7"},
        {"unknown variant `Vertical`, expected `horizontal` or `vertical`",
         "unknown variant, expected `horizontal` or `vertical` at line 2 column 7"},
        {"unknown variant `a, expected b`, there are no variants", "unknown variant, there are no variants at line 2 column 7"},
        {R"(invalid type: string "x, expected y"", expected unit)", "invalid type: string, expected unit at line 2 column 7"},
        // Nothing of the text read: the message as it is.
        {"invalid type: null, expected f32", "invalid type: null, expected f32 at line 2 column 7"},
        {"expected `,` or `]`", "expected `,` or `]` at line 2 column 7"},
        {"missing field `refresh_token`", "missing field `refresh_token` at line 2 column 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::to_string_without_values(json::Error{c.message, at}), c.shown) << c.message;
    // Without a position nothing is appended after the message.
    EXPECT_EQ(json::to_string_without_values(json::Error{"unknown variant `x`, expected `y`", std::nullopt}),
              "unknown variant, expected `y`");

    auto read = json::from_text<Envelope>("{\"data\":\"x\",\n  \"success\":\"hunter2\"}");
    ASSERT_FALSE(read);
    EXPECT_EQ(json::to_string_without_values(read.error()), "invalid type: string, expected a boolean at line 2 column 13");
}

TEST(JsonRecord, TaggedRecordForms) {
    // Returns an empty string when the read fails, so the comparison with "p1" fails as well.
    // `a.error()` is evaluated only when the expectation fails, as the streamed message is built
    // only then.
    const auto close = [](std::string_view text) {
        auto a = json::from_text<Action>(text);
        EXPECT_TRUE(a.has_value()) << text << ": " << a.error().to_string();
        return a ? std::get<Action::Close>(a->value).pane : std::string();
    };
    // The tag may come after the fields it governs, so a reader cannot decide on the variant from
    // the first key alone.
    EXPECT_EQ(close(R"({"pane":"p1","action":"close"})"), "p1");
    EXPECT_EQ(close(R"({"action":"close","pane":"p1","note":[1,{"x":true}]})"), "p1");
    EXPECT_EQ(close(R"(["close",null,"p1"])"), "p1");

    auto restore = json::from_text<Action>(R"({"action":"restore"})");
    ASSERT_TRUE(restore.has_value());
    EXPECT_FALSE(std::get<Action::Restore>(restore->value).dashboard);

    // A nested node may name its variant by position; every axis form reads.
    for (const char* axis : {R"("vertical")", "1", R"({"vertical":null})", R"({"vertical":{}})"}) {
        // The inner `"action":0` selects `close`, the first tag name. This holds for the nested
        // record only: at the top level, read from text, a numeric tag is refused with "expected
        // variant identifier".
        const std::string text = std::string(R"({"action":"split","axis":)") + axis + R"(,"a":{"action":0,"pane":"x"}})";
        auto split = json::from_text<Action>(text);
        ASSERT_TRUE(split.has_value()) << text << ": " << split.error().to_string();
        const auto& s = std::get<Action::Split>(split->value);
        EXPECT_EQ(s.axis, fixture::Axis::vertical) << text;
        // Must stop the test on a null child, because the next line dereferences it.
        ASSERT_TRUE(s.a);
        EXPECT_EQ(std::get<Action::Close>(s.a->value).pane, "x");
    }
}

// Read only the buffered way, a tagged record gives what the reading that first tries it straight
// from the text gives: the same record, or the same error at the same place.
TEST(JsonRecord, TaggedRecordsReadBufferedAsFromText) {
    // Covers both outcomes: tag first, tag last and array form that read, then field errors, an
    // unknown tag, trailing characters, text cut short and empty input.
    for (const char* text : {R"({"action":"close","pane":"p1","note":[1,{"x":true}]})", R"(["close",null,"p1"])",
                             R"({"pane":"p1","action":"close"})", R"({"action":"split","axis":1,"a":{"action":0,"pane":"x"}})",
                             R"({"action":"resize","pane":"a","node":"b","ratio":0.5})", R"({"action":"close"})",
                             R"({"action":"open","pane":"p"})", R"({"action":"close","pane":"p"} x)",
                             R"({"action":"close","pane":)", "[]", ""}) {
        const auto direct = json::from_text<Action>(text);
        const auto buffered = json::from_text_buffered<Action>(text);
        // Has to be an ASSERT: once both results are known to agree, checking `direct` alone is
        // enough to use the value or the error of either.
        ASSERT_EQ(direct.has_value(), buffered.has_value()) << text;
        // Records are compared by their written text, which follows the child pointers into nested
        // actions; errors are compared directly.
        if (direct) EXPECT_EQ(json::to_text(*direct), json::to_text(*buffered)) << text;
        else EXPECT_EQ(direct.error(), buffered.error()) << text;
    }
}

TEST(JsonRecord, TaggedRecordsWriteTheTagFirst) {
    Action a;
    a.value = Action::Resize{"s1", 0.72f};
    // The float is written with the digits of its value as a double: 0.72f is not exactly 0.72,
    // and the digits show it.
    EXPECT_EQ(json::to_text(a), R"({"action":"resize","split":"s1","ratio":0.7200000286102295})");
    auto back = json::from_text<Action>(json::to_text(a));
    ASSERT_TRUE(back.has_value());
    // Exact equality is intended: the digits written must lead back to the very same float.
    EXPECT_EQ(std::get<Action::Resize>(back->value).ratio, 0.72f);
}

TEST(JsonRecord, DeepRecordNestingHitsTheLimit) {
    std::string text;
    // Each round opens one more object inside `a`. With null innermost and 200 closing braces the
    // text is well formed, so depth is the only thing left to refuse.
    for (int i = 0; i < 200; ++i) text += R"({"action":"split","axis":0,"a":)";
    text += "null" + std::string(200, '}');
    auto r = json::from_text<Action>(text);
    ASSERT_FALSE(r.has_value());
    // Only the message is compared, so the test does not depend on the level at which reading
    // stops, beyond its being reached within 200.
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
}

}  // namespace
