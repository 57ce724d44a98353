#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "tests/support/required_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace json = platform::json;

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::filesystem::path suite_folder() {
    if (const char* env = std::getenv("ORVANE_JSON_SUITE"); env && *env) return env;
    return std::filesystem::path(ORVANE_SHARED_FIXTURES) / "json-test-suite";
}

TEST(JsonConformance, AcceptsEveryYRefusesEveryNAndSurvivesEveryI) {
    const auto folder = suite_folder();
    ORVANE_REQUIRE_FOLDER(folder, "conformance suite");
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json") continue;
        const std::string text = read_file(entry.path());
        const auto result = json::parse(text);
        ++documents;
        if (name.starts_with("y_")) {
            EXPECT_TRUE(result.has_value()) << name << ": " << result.error().to_string();
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(result.has_value()) << name << " was accepted";
        }
        // i_ documents: either way is fine, as long as the reader returns.
    }
    EXPECT_GT(documents, 0);
}

// The implementation-defined documents, and which way this reader goes.
TEST(JsonConformance, ImplementationDefinedChoices) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"[123123e100000]", false},          // overflows to infinity: "number out of range"
        {"[123e-10000000]", true},           // underflows to zero
        {"[0.5e-400]", true},                // underflows to zero
        {"[-123123123123123123123123123123]", true},  // beyond 64 bits: a floating number
        {"[\"\\uDFAA\"]", false},            // lone trailing surrogate
        {"[\"\\uD800\"]", false},            // lone leading surrogate
        {"[\"\xff\"]", false},               // invalid UTF-8
        {"\xef\xbb\xbf{}", false},           // a byte order mark is not whitespace
    };
    for (const auto& c : cases) EXPECT_EQ(json::parse(c.text).has_value(), c.accepted) << c.text;
}

TEST(JsonReader, SyntaxErrorsNameWhatAndWhere) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   x", "expected value at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"{}\n x", "trailing characters at line 2 column 2"},
        {"1e400", "number out of range at line 1 column 1"},
        {"0.5e400", "number out of range at line 1 column 1"},
        {"[0.001e312]", "number out of range at line 1 column 2"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\uD83D x\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\xc3\x28\"", "invalid unicode code point at line 1 column 2"},
        {"[\n  \"é\", ?]", "expected value at line 2 column 8"},
    };
    for (const auto& c : cases) {
        const auto result = json::parse(c.text);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().to_string(), c.error) << c.text;
    }
    // A negative exponent does not make a long integer part small.
    const auto huge = json::parse("1" + std::string(400, '0') + "e-5");
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().message, "number out of range");
}

// The place is counted alike in long texts, their lines and columns past what is counted a
// block at a time, a column in characters, not bytes.
TEST(JsonReader, SyntaxErrorsNameTheirPlaceInLongTexts) {
    std::string lines = "[\n";
    for (int i = 0; i < 3000; ++i) lines += "\"ab\",\n";
    std::string last = "\"";
    for (int i = 0; i < 5000; ++i) last += "\u00e9";
    const auto bad = json::parse(lines + last + "\",?]");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().to_string(), "expected value at line 3002 column 5004");
    const auto cut = json::parse(lines + last);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().to_string(), "EOF while parsing a string at line 3002 column 5001");
}

// The tree builder reads containers with loops of its own; the pull protocol's skip walks the
// same text through next_key/next_element. On any text both must accept or refuse alike, with
// the same message at the same place.
TEST(JsonReader, TreeBuilderAndPullProtocolAgreeOnMutatedText) {
    const std::string seeds[] = {
        R"({"op":"delta","feed":"book:x:BTC/USDT","seq":12,"data":{"bids":[[65000.5,0.125],[64999,1e-3]],"asks":[],"ts":-17}})",
        R"([{"id":"t1","p":1.5,"s":"buy","ok":true,"n":null},{"k":"\u00e9\n","e":2.5E+3,"z":0}, [], {}])",
        "{ \"a\" : [ 1 , 2 ] ,\n \"b\" : { \"c\" : false } }",
    };
    const std::string alphabet = "{}[],:\" \n0123456789-+.eEtrufalsn\\x";
    std::mt19937 rng(39);
    int refused = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string text = seeds[round % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0: text.erase(at, 1); break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: text[at] = c;
            }
        }
        const auto tree = json::parse(text);
        json::Reader pull(text);
        auto skipped = pull.skip();
        if (skipped) skipped = pull.finish();
        ASSERT_EQ(tree.has_value(), skipped.has_value()) << text;
        if (!tree) {
            ++refused;
            EXPECT_EQ(tree.error().to_string(), skipped.error().to_string()) << text;
        }
    }
    EXPECT_GT(refused, 1000);  // the mutations do reach the error paths
}

// The tree as the pull protocol reads it, one step at a time: what the tree builder's own loops,
// and their shortcut for lists of number pairs, are held to.
json::Result<json::Value> pulled_tree(json::Reader& reader) {
    ORVANE_TRY_BIND(const json::Kind kind, reader.peek());
    switch (kind) {
        case json::Kind::null: ORVANE_TRY(reader.null()); return json::Value();
        case json::Kind::boolean: {
            ORVANE_TRY_BIND(const bool b, reader.boolean());
            return json::Value(b);
        }
        case json::Kind::number: {
            ORVANE_TRY_BIND(const json::Number n, reader.number());
            return json::Value(n);
        }
        case json::Kind::string: {
            ORVANE_TRY_BIND(const std::string_view s, reader.string());
            return json::Value(s);
        }
        case json::Kind::array: {
            ORVANE_TRY(reader.begin_array());
            json::Array elements;
            for (;;) {
                ORVANE_TRY_BIND(const bool more, reader.next_element());
                if (!more) return json::Value(std::move(elements));
                ORVANE_TRY_BIND(json::Value element, pulled_tree(reader));
                elements.push_back(std::move(element));
            }
        }
        case json::Kind::object: {
            ORVANE_TRY(reader.begin_object());
            json::Object members;
            std::string_view key;
            for (;;) {
                ORVANE_TRY_BIND(const bool more, reader.next_key(key));
                if (!more) return json::Value(std::move(members));
                std::string owned(key);
                ORVANE_TRY_BIND(json::Value value, pulled_tree(reader));
                members.insert(std::move(owned), std::move(value));
            }
        }
    }
    return json::Value();
}

// Book sides and their near misses, read one document after another (the builder reads a list's
// elements as pairs once the last list one level down was a pair, so the order matters): every
// tree equals the pulled one, number kinds included, and every refusal is the same.
TEST(JsonReader, ListsOfNumberPairsReadAsThePullProtocolReadsThem) {
    const std::string numbers[] = {"0",
                                   "-0",
                                   "7",
                                   "-12",
                                   "65000.5",
                                   "0.000125",
                                   "1e-3",
                                   "2E+2",
                                   "-1.5",
                                   "123456789012345678901234",
                                   "18446744073709551615",
                                   "-9223372036854775808",
                                   "0.1234567890123",
                                   "1.7976931348623157e308"};
    const std::string pairs[] = {"[%,%]",     "[ % , % ]", "[\n%\t,\r%]", "[%,%,%]",   "[%]",       "[]",
                                 "[%,\"x\"]", "[\"x\",%]", "[%,null]",    "[[%,%],%]", "[%,[%,%]]", "[%,%",
                                 "[%,]",      "[%,%}",     "[%;%]",       "[%,-]",     "[01,%]",    "[%,%]]"};
    std::mt19937 rng(53);
    const auto pick_number = [&] { return numbers[rng() % std::size(numbers)]; };
    const auto element = [&] {
        // Mostly plain pairs, so that the shortcut is taken; every other shape now and then.
        const std::string& shape = rng() % 4 ? pairs[0] : pairs[rng() % std::size(pairs)];
        std::string out;
        for (char c : shape) out += c == '%' ? pick_number() : std::string(1, c);
        return out;
    };
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string side;
        const int levels = 1 + static_cast<int>(rng() % 30);
        for (int k = 0; k < levels; ++k) side += (k ? "," : "") + element();
        const std::string text = round % 3 == 0   ? "[" + side + "]"
                                 : round % 3 == 1 ? R"({"bids":[)" + side + R"(],"asks":[)" + element() + "]}"
                                                  : "[[[" + side + "]]]";
        const auto tree = json::parse(text);
        json::Reader reader(text);
        auto pulled = pulled_tree(reader);
        if (pulled) {
            if (auto end = reader.finish(); !end) pulled = tl::unexpected(end.error());
        }
        ASSERT_EQ(tree.has_value(), pulled.has_value()) << text;
        if (tree) {
            EXPECT_EQ(*tree, *pulled) << text;
        } else {
            ++refused;
            EXPECT_EQ(tree.error().to_string(), pulled.error().to_string()) << text;
        }
    }
    EXPECT_GT(refused, 300);  // near misses reach the error paths
    EXPECT_LT(refused, 2700); // and whole sides are read
}

TEST(JsonReader, NestingStopsAtTheLimit) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(127)).has_value());
    const auto too_deep = json::parse(nested(128));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
    // Far deeper input must fail the same way, not exhaust the stack.
    EXPECT_FALSE(json::parse(std::string(100000, '[')).has_value());
    EXPECT_FALSE(json::parse(std::string(100000, '{')).has_value());
}

TEST(JsonReader, NumbersKeepTheirKind) {
    using K = json::Number::Kind;
    struct Case {
        const char* text;
        K kind;
        double value;
    };
    const Case cases[] = {
        {"2", K::unsigned_integer, 2},
        {"-2", K::negative_integer, -2},
        {"2.0", K::floating, 2},
        {"2e0", K::floating, 2},
        {"18446744073709551615", K::unsigned_integer, 18446744073709551615.0},
        {"18446744073709551616", K::floating, 18446744073709551616.0},
        {"-9223372036854775808", K::negative_integer, -9223372036854775808.0},
        {"-9223372036854775809", K::floating, -9223372036854775809.0},
        {"-0", K::floating, -0.0},
        {"0.1", K::floating, 0.1},
    };
    for (const auto& c : cases) {
        const auto v = json::parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        ASSERT_TRUE(v->as_number()) << c.text;
        EXPECT_EQ(v->as_number()->kind, c.kind) << c.text;
        EXPECT_EQ(v->as_number()->as_double(), c.value) << c.text;
    }
    EXPECT_EQ(json::parse("18446744073709551615")->as_number()->u, 18446744073709551615ull);
}

// A number is read the same at the end of its text (read from a padded copy) and far from it,
// across the lengths where the first step hands it on to the full reading: integers of 8, 15
// and 16 digits, a point or an exponent after them, 15 to 17 significant digits.
TEST(JsonReader, NumbersReadAlikeAtTheEndOfTheTextAndBeforeIt) {
    using N = json::Number;
    struct Case {
        const char* text;
        N number;
    };
    const Case cases[] = {
        {"12345678", N::from_unsigned(12345678)},
        {"1700000000037", N::from_unsigned(1700000000037)},
        {"-1700000000037", N::from_signed(-1700000000037)},
        {"123456789012345", N::from_unsigned(123456789012345)},
        {"-999999999999999", N::from_signed(-999999999999999)},
        {"1234567890123456", N::from_unsigned(1234567890123456)},
        {"9007199254740993", N::from_unsigned(9007199254740993)},
        {"18446744073709551615", N::from_unsigned(18446744073709551615u)},
        {"12345678.5", N::from_double(12345678.5)},
        {"1700000000037.25", N::from_double(1700000000037.25)},
        {"1234567890123e2", N::from_double(1234567890123e2)},
        {"1234567890123E-3", N::from_double(1234567890123E-3)},
        {"12345678e0", N::from_double(12345678.0)},
        {"-0", N::from_double(-0.0)},
        {"-0.0", N::from_double(-0.0)},
        {"-0e5", N::from_double(-0.0)},
        {"0", N::from_unsigned(0)},
        {"65432.12", N::from_double(65432.12)},
        {"2999.9999", N::from_double(2999.9999)},
        {"0.00012", N::from_double(0.00012)},
        {"123456789.012345", N::from_double(123456789.012345)},
        {"1234567890.1234567", N::from_double(1234567890.1234567)},
        {"0.12345678901234567", N::from_double(0.12345678901234567)},
        {"12345678901234567", N::from_unsigned(12345678901234567)},
    };
    // Kind and bits alike (the bits tell -0.0 from 0.0).
    const auto same = [](const N& a, const N& b) { return a.kind == b.kind && a.u == b.u; };
    for (const auto& c : cases) {
        const std::string text = c.text;
        for (const std::string& in : {text, "[" + text + "]", "[" + text + ",                  0]", text + std::string(20, ' ')}) {
            const auto v = json::parse(in);
            ASSERT_TRUE(v.has_value()) << in;
            const json::Value& root = *v;
            const json::Value& number = root.as_array() ? (*root.as_array())[0] : root;
            ASSERT_TRUE(number.as_number()) << in;
            EXPECT_TRUE(same(*number.as_number(), c.number)) << in;
        }
    }
    // Faults are placed in the text itself, whether the number ends it or not.
    struct Fault {
        const char* text;
        const char* alone;   // the number ends the text
        const char* before;  // blanks follow it
    };
    const Fault faults[] = {
        {"0123", "invalid number at line 1 column 2", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3", "invalid number at line 1 column 3"},
        {"01234567890123456", "invalid number at line 1 column 2", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1", "invalid number at line 1 column 2"},
        {"1234567890123e", "EOF while parsing a value at line 1 column 14", "invalid number at line 1 column 15"},
        {"12345678.e5", "invalid number at line 1 column 10", "invalid number at line 1 column 10"},
        {"1e400", "number out of range at line 1 column 1", "number out of range at line 1 column 1"},
    };
    for (const auto& f : faults) {
        const auto alone = json::parse(f.text);
        ASSERT_FALSE(alone.has_value()) << f.text;
        EXPECT_EQ(alone.error().to_string(), f.alone) << f.text;
        const auto before = json::parse(std::string(f.text) + std::string(20, ' '));
        ASSERT_FALSE(before.has_value()) << f.text;
        EXPECT_EQ(before.error().to_string(), f.before) << f.text;
    }
}

// Every floating number reads to the double nearest its decimal text, on the fast path or off it.
TEST(JsonReader, FloatingNumbersRoundCorrectly) {
    std::mt19937_64 rng(42);
    const char* fixed[] = {"0.1",
                           "1e22",
                           "1e23",
                           "1.7976931348623157e308",
                           "5e-324",
                           "2.2250738585072014e-308",
                           "9007199254740993.0",
                           "0.30000000000000004",
                           "123456789012345678901234567890.5",
                           "1.00000000000000000000000000001",
                           "65432.12",
                           "-0.000123",
                           "1E-7",
                           "4.9e-324"};
    std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t digits = rng() % 100000000000000000ull;
        const int point = static_cast<int>(rng() % 18);
        std::string t = std::to_string(digits);
        if (point == 0) t += ".0";
        else if (point < static_cast<int>(t.size())) t.insert(t.size() - static_cast<std::size_t>(point), ".");
        else t += ".5";
        if (t.front() == '.') t.insert(0, "0");
        if (rng() % 3 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
        texts.push_back(t);
    }
    // Signs, zeros after the point, and digit counts around the 19 a 64-bit sum holds.
    for (int i = 0; i < 20000; ++i) {
        std::string t = rng() % 2 ? "-" : "";
        const int zeros = static_cast<int>(rng() % 4) == 0 ? static_cast<int>(rng() % 25) : -1;
        if (zeros >= 0) t += "0." + std::string(static_cast<std::size_t>(zeros), '0');
        const int digits = 1 + static_cast<int>(rng() % 24);
        for (int k = 0; k < digits; ++k) t += static_cast<char>('0' + (k == 0 && zeros < 0 ? 1 + rng() % 9 : rng() % 10));
        if (zeros < 0 && rng() % 2) t.insert(1 + (t[0] == '-') + rng() % static_cast<std::size_t>(digits), ".");
        if (t.back() == '.') t += "0";
        if (rng() % 2) t += (rng() % 2 ? "E" : "e") + std::to_string(static_cast<int>(rng() % 700) - 350);
        texts.push_back(t);
    }
    // Long mantissas and exponents across the whole range, subnormals and the largest doubles
    // included: shortest, 17- and 30-digit forms of random doubles, and random digit runs.
    for (int i = 0; i < 20000; ++i) {
        const double d = std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFull);
        char buffer[80];
        const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, d);
        texts.emplace_back(buffer, shortest.ptr);
        texts.push_back(fmt::format("{:.16e}", d));
        texts.push_back(fmt::format("{:.29e}", d));
        std::string t = std::to_string(1 + rng() % 9);
        const int digits = 19 + static_cast<int>(rng() % 30);
        for (int k = 0; k < digits; ++k) t += static_cast<char>('0' + rng() % 10);
        t.insert(1 + rng() % t.size(), ".");
        if (t.back() == '.') t += "0";
        texts.push_back(t + "e" + std::to_string(static_cast<int>(rng() % 700) - 360));
    }
    // Halfway between two doubles, written out exactly (ties go to the even neighbour), and just
    // above and below such a tie. Every eighth reaches down to the smallest normal doubles, whose
    // midpoints take hundreds of digits, and is also written with an exponent of six digits
    // (the point moved across a hundred thousand zeros).
    for (int i = 0; i < 2000; ++i) {
        const bool wide = i % 8 == 0;
        const int shift = 1 + static_cast<int>(rng() % (wide ? 1075 : 60));
        // 2m + 1 over a 53-bit m: the midpoint of 2m and 2m + 2, both doubles at any scale.
        const std::uint64_t odd = ((std::uint64_t{1} << 52) | (rng() & ((std::uint64_t{1} << 52) - 1))) * 2 + 1;
        // odd / 2^shift in decimal: the digits of odd * 5^shift, the point `shift` places from the end.
        std::vector<int> digits;
        for (std::uint64_t n = odd; n; n /= 10) digits.push_back(static_cast<int>(n % 10));
        for (int k = 0; k < shift; ++k) {
            int carry = 0;
            for (int& digit : digits) {
                const int product = digit * 5 + carry;
                digit = product % 10;
                carry = product / 10;
            }
            while (carry) {
                digits.push_back(carry % 10);
                carry /= 10;
            }
        }
        std::string t;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) t += static_cast<char>('0' + *it);
        if (t.size() <= static_cast<std::size_t>(shift)) t.insert(0, static_cast<std::size_t>(shift) + 1 - t.size(), '0');
        t.insert(t.size() - static_cast<std::size_t>(shift), ".");
        texts.push_back(t);
        texts.push_back(t + "000000000000000000001");
        std::string below = t;
        std::size_t last = below.size() - 1;
        while (below[last] == '0' || below[last] == '.') --last;
        below[last] = static_cast<char>(below[last] - 1);
        texts.push_back(below + "9999");
        if (wide) {
            // Past the 800th significant digit only whether a digit is not zero counts.
            texts.push_back(t + std::string(60, '0') + "1");
            const std::size_t point = t.find('.');
            const std::string whole = t.substr(0, point);
            const std::string fraction = t.substr(point + 1);
            const auto zeros = 100000 + static_cast<std::size_t>(rng() % 100000);
            texts.push_back("0." + std::string(zeros, '0') + whole + fraction + "e" + std::to_string(whole.size() + zeros));
            std::string digits = whole + fraction;
            digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
            texts.push_back(digits + std::string(zeros, '0') + "e-" + std::to_string(fraction.size() + zeros));
        }
    }
    for (const auto& t : texts) {
        double expected = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), expected);
        if (ec != std::errc()) continue;  // out of range: the reader's own rule, tested with the errors
        const auto v = json::parse(t);
        ASSERT_TRUE(v.has_value()) << t;
        ASSERT_TRUE(v->as_number()) << t;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v->as_number()->as_double()), std::bit_cast<std::uint64_t>(expected)) << t;
        // The reader of number pairs (order book levels) takes its own first step.
        const std::string pair = "[" + t + ", " + t + "]";
        json::Reader pair_reader(pair);
        double first = 0, second = 0;
        ASSERT_TRUE(pair_reader.number_pair(first, second)) << t;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(first), std::bit_cast<std::uint64_t>(expected)) << t;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(second), std::bit_cast<std::uint64_t>(expected)) << t;
    }
}

TEST(JsonReader, StringsAreUnescapedToUtf8) {
    const auto v = json::parse(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20AC\uD83D\uDE00", "\u0000"])");
    ASSERT_TRUE(v.has_value()) << v.error().to_string();
    const auto& a = *v->as_array();
    EXPECT_EQ(*a[0].as_string(), "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(*a[1].as_string(), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(*a[2].as_string(), std::string(1, '\0'));
}

// The scan of a string looks at many bytes at once: whatever byte ends the plain run, and wherever
// it falls against those steps (and against the end of the text), it is found and read as alone.
TEST(JsonReader, EveryByteThatEndsAPlainRunIsFoundWhereverItFalls) {
    struct Case {
        const char* byte;
        const char* read;   // what follows the plain run in the value read
        const char* error;  // or the error, placed after the run
    };
    const Case cases[] = {
        {"", "", nullptr},
        {"\\n", "\n", nullptr},
        {"\xc3\xa9", "\xc3\xa9", nullptr},
        {"\x01", nullptr, "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\x7f", "\x7f", nullptr},
        {"\xff", nullptr, "invalid unicode code point"},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        for (std::size_t run = 0; run < 40; ++run) {
            const std::string plain(run, 'a');
            for (const char* after : {"", "]", "           ]"}) {
                const std::string text = std::string(*after ? "[" : "") + "\"" + plain + c.byte + "\"" + after;
                const auto v = json::parse(text);
                const std::string where = fmt::format("case {} after {} plain bytes, then \"{}\"", index, run, after);
                if (c.error) {
                    ASSERT_FALSE(v.has_value()) << where;
                    EXPECT_EQ(v.error().message, c.error) << where;
                    ASSERT_TRUE(v.error().position) << where;
                    EXPECT_EQ(v.error().position->column, run + 2 + (*after ? 1 : 0)) << where;
                    continue;
                }
                ASSERT_TRUE(v.has_value()) << where << ": " << v.error().to_string();
                const json::Value* s = *after ? &(*v->as_array())[0] : &*v;
                ASSERT_TRUE(s->as_string()) << where;
                EXPECT_EQ(*s->as_string(), plain + c.read) << where;
            }
        }
    }
}

TEST(JsonValue, ObjectsKeepOrderAndARepeatedKeyKeepsItsFirstPlaceWithTheLastValue) {
    const auto v = json::parse(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(json::to_text(*v), R"({"b":3,"a":2})");
}

TEST(JsonValue, AValueMayBeGivenOneOfItsOwnMembers) {
    auto v = json::parse(R"({"a":{"b":[1,"two",{"c":null}]}})");
    ASSERT_TRUE(v.has_value());
    *v = std::move(*v->as_object()->find("a"));
    EXPECT_EQ(json::to_text(*v), R"({"b":[1,"two",{"c":null}]})");
    *v = (*v->as_object()->find("b")->as_array())[1];
    EXPECT_EQ(json::to_text(*v), R"("two")");
}

TEST(JsonValue, RepeatedKeysAreFoundWhateverTheyShareWithOthers) {
    struct Case {
        const char* text;
        const char* merged;
    };
    const Case cases[] = {
        {R"({"":1,"":2})", R"({"":2})"},
        {R"({"abcdefgh1":1,"abcdefgh2":2})", R"({"abcdefgh1":1,"abcdefgh2":2})"},
        {R"({"ab":1,"abc":2,"ab":3})", R"({"ab":3,"abc":2})"},
        {R"({"a":1,"a\u0000":2,"a":3})", R"({"a":3,"a\u0000":2})"},
        {R"({"a":1,"bc":2,"\u0061":3,"b\u0063":4})", R"({"a":3,"bc":4})"},  // one spelt with an escape
        {R"({"timestamp_ms":1,"timestamp_mt":2,"timestamp_ms":3})", R"({"timestamp_ms":3,"timestamp_mt":2})"},
        {R"({"x":1,"y":2,"z":3,"w":4})", R"({"x":1,"y":2,"z":3,"w":4})"},
    };
    for (const auto& c : cases) {
        const auto v = json::parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(json::to_text(*v), c.merged) << c.text;
    }
    // Objects of 15 to 18 members whose last key repeats one near either end: whether a key was
    // seen is told member by member up to a point and by the whole object past it.
    for (int size = 15; size <= 18; ++size) {
        for (const int repeated : {0, size - 2}) {
            std::string text = "{";
            std::string merged = "{";
            for (int i = 0; i < size - 1; ++i) {
                text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
                merged += "\"k" + std::to_string(i) + "\":" + std::to_string(i == repeated ? 99 : i) + ",";
            }
            text += "\"k" + std::to_string(repeated) + "\":99}";
            merged.back() = '}';
            const auto v = json::parse(text);
            ASSERT_TRUE(v.has_value()) << text;
            EXPECT_EQ(json::to_text(*v), merged) << text;
        }
    }
}

// A tree read from text gives its blocks back without reading its content again wherever none
// of it needs releasing on its own. Whatever is done to it first, every block comes back once:
// none while a part taken out of it still lives (trees read next would be cut over that part),
// and none is kept (the thread then cuts from the start of its slab again). Each case runs on a
// thread of its own, whose slab holds nothing else.
TEST(JsonValue, ATreeGivesBackEveryBlockOnceWhateverWasDoneToItFirst) {
    const std::string text =
        R"({"channel":"orderbook","symbol":"BTC/USDT","data":{"bids":[[65000.5,0.125],[64999,2]],"asks":[[65001,1]],)"
        R"("meta":{"venue":"x","tags":["a","b",{"deep":[1,2]}]}},"seq":12})";
    const auto data_of = [](json::Value& tree) { return tree.as_object()->find("data")->as_object(); };
    struct Case {
        const char* name;
        // Does something to the tree; gives back a part to keep past it.
        std::function<json::Value(json::Value&)> act;
    };
    const Case cases[] = {
        {"nothing", [](json::Value&) { return json::Value(); }},
        {"a part moved out", [&](json::Value& tree) { return std::move(*data_of(tree)->find("meta")); }},
        {"a part deep inside moved out",
         [&](json::Value& tree) {
             json::Array& tags = *data_of(tree)->find("meta")->as_object()->find("tags")->as_array();
             return std::move(tags[2]);
         }},
        {"a part copied", [](json::Value& tree) { return *std::as_const(tree).find("data"); }},
        {"a part given a long text",
         [&](json::Value& tree) {
             data_of(tree)->find("meta")->as_object()->insert("note", json::Value(std::string(100, 'n')));
             return json::Value();
         }},
        {"a part replaced",
         [&](json::Value& tree) {
             *data_of(tree)->find("bids") = json::Value(std::string(40, 'b'));
             return json::Value();
         }},
        {"a list grown past its block",
         [&](json::Value& tree) {
             json::Array& asks = *data_of(tree)->find("asks")->as_array();
             for (int i = 0; i < 40; ++i) asks.push_back(json::Value(i));
             return json::Value();
         }},
        {"the tree moved whole", [](json::Value& tree) { return std::move(tree); }},
        {"the tree read as owned content",
         [](json::Value& tree) {
             json::ValueReader reader(tree, true);
             json::Value taken;
             std::string_view key;
             EXPECT_TRUE(reader.begin_object().has_value());
             for (;;) {
                 const auto more = reader.next_key(key);
                 if (!more || !*more) break;
                 if (key == "data") taken = std::move(reader.value(json::Duplicates::keep).value());
             }
             return taken;
         }},
    };
    const std::string noise = R"({"z":[[9,9],[9,9],[9,9]],"zz":{"zzz":"zzzzzzzz","zzzz":[9,9,9,9,9,9,9,9]}})";
    for (const Case& c : cases) {
        std::thread([&] {
            // Containers read in a shape met before are made at their size; the first reading
            // of a shape grows them, and seals none.
            ASSERT_TRUE(json::parse(text).has_value());
            void* const first = json::take_tree_block(16);
            json::give_tree_block(first, 16);
            {
                json::Value kept;
                std::string kept_text;
                {
                    auto tree = json::parse(text);
                    ASSERT_TRUE(tree.has_value());
                    kept = c.act(*tree);
                    kept_text = json::to_text(kept);
                }
                std::vector<json::Value> others;
                for (int i = 0; i < 8; ++i) others.push_back(json::parse(noise).value());
                EXPECT_EQ(json::to_text(kept), kept_text) << c.name;
            }
            void* const again = json::take_tree_block(16);
            json::give_tree_block(again, 16);
            EXPECT_EQ(again, first) << c.name;
        }).join();
    }
}

TEST(JsonValue, LargeObjectsWithRepeatedKeysMergeInLinearTime) {
    std::string text = "{";
    for (int i = 0; i < 200000; ++i) text += "\"k" + std::to_string(i % 1000) + "\":" + std::to_string(i) + ",";
    text.back() = '}';
    const auto v = json::parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->as_object()->size(), 1000u);
    EXPECT_EQ(v->find("k0")->as_number()->u, 199000u);
}

TEST(JsonPullReader, SkipsWhatItDoesNotNeed) {
    json::Reader r(R"({"skip":[1,{"x":[true,null]}],"want":"yes"})");
    ASSERT_TRUE(r.begin_object());
    std::string_view key;
    std::string got;
    while (*r.next_key(key)) {
        if (key == "want") got = std::string(*r.string());
        else ASSERT_TRUE(r.skip());
    }
    EXPECT_TRUE(r.finish());
    EXPECT_EQ(got, "yes");
}

// The compact-text steps take exactly what they name and otherwise leave the reader as it was, so
// an object read with them first reads as it reads with the pull steps alone, faults included.
TEST(JsonPullReader, CompactStepsTakeOnlyWhatTheyNameAndReadAsThePullSteps) {
    // Each member's key and string value, or where the reading stopped.
    const auto transcript = [](std::string_view text, bool compact, int& taken) -> std::string {
        json::Reader r(text);
        std::string out;
        const auto step = [&]() -> json::Result<void> {
            ORVANE_TRY(r.begin_object());
            for (;;) {
                std::string_view key = "id";
                if (compact && r.next_key_is("id")) {
                    taken += 10;
                } else {
                    ORVANE_TRY_BIND(const bool more, r.next_key(key));
                    if (!more) return r.finish();
                }
                out += std::string(key) + "=";
                if (compact && r.string_is("p")) {
                    out += "p;";
                    taken += 1;
                } else {
                    ORVANE_TRY_BIND(const auto kind, r.peek());
                    if (kind == json::Kind::string) {
                        ORVANE_TRY_BIND(const auto value, r.string());
                        out += std::string(value) + ";";
                    } else {
                        ORVANE_TRY(r.skip());
                    }
                }
            }
        };
        if (auto done = step(); !done) out += "error " + done.error().to_string();
        return out;
    };
    // The text, then how many keys and values the compact steps take (tens: keys).
    const std::pair<const char*, int> cases[] = {
        {R"({"id":"p"})", 11},
        {R"({"a":1,"id":"p","id":"pq"})", 21},
        {R"({ "id":"p"})", 1},
        {R"({"id" :"p"})", 1},
        {R"({"id": "p"})", 10},
        {R"({"i\u0064":"p"})", 1},
        {R"({"idx":"p","i":"p"})", 2},
        {R"({"a":1 ,"id":"p"})", 1},
        {R"({"id":"p\"","id":"p)", 20},
        {R"({"id":"p)", 10},
        {R"({"id":)", 10},
        {R"({"id")", 0},
        {R"({"id":"p",})", 11},
        {R"({"id":"p"} x)", 11},
    };
    for (const auto& [text, expected] : cases) {
        int taken = 0, none = 0;
        EXPECT_EQ(transcript(text, true, taken), transcript(text, false, none)) << text;
        EXPECT_EQ(taken, expected) << text;
    }
}

}  // namespace
