// `PaneNode::from_text` reads a layout straight from its text, and `PaneNode::from_value` from
// its parsed tree, and each hands anything out of the ordinary to the general record reader;
// they must give exactly what that reader gives: the same tree, or the same error at the same
// place, on layouts of every shape, broken ones included. `PaneNode::check_value`, which builds
// nothing, must give the same verdict.
#include "src/data/pane_layout/pane_node.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace orvane::data {
namespace {

class LayoutText {
public:
    explicit LayoutText(std::mt19937& rng) : rng_(rng) {}

    // A node of at most `depth` levels of splits, written as the program writes it most of the
    // time, and now and then with its members shuffled, repeated, dropped or joined by others,
    // of another kind, in a positional form, or under an escaped key.
    std::string node(int depth) {
        if (pick(40) == 0) return positional(depth);
        const bool is_split = depth > 0 && pick(3) != 0;
        Members members;
        members.emplace_back("kind", pick(15) != 0 ? (is_split ? R"("split")" : R"("pane")")
                                                   : one_of({R"("Pane")", "1", "0", "null", R"("split")", R"("pane")"}));
        if (is_split) {
            members.emplace_back("id", id());
            members.emplace_back("axis", pick(10) != 0 ? one_of({R"("horizontal")", R"("vertical")"})
                                                       : one_of({R"("Vertical")", "0", "1", R"({"vertical":null})", "null"}));
            members.emplace_back("ratio", pick(8) != 0 ? one_of({"0.5", "0.25", "0.6180339887"})
                                                       : one_of({"1", R"("0.5")", "-0", "1e40", "true", "null"}));
            members.emplace_back("a", child(depth - 1));
            members.emplace_back("b", child(depth - 1));
        } else {
            members.emplace_back("id", id());
            members.emplace_back("data", data());
        }
        change(members, {"kind", "id", "data", "axis", "ratio", "a", "b"});
        return object(members);
    }

    // One in eight broken by a byte cut out or put in, or followed by more than blanks.
    std::string layout() {
        std::string text = node(static_cast<int>(pick(5)));
        if (pick(8) == 0) {
            const std::size_t at = pick(text.size());
            if (pick(2) == 0) text.erase(at, 1);
            else text.insert(at, 1, "x,]}\"\\:1"[pick(8)]);
        } else if (pick(20) == 0) {
            text += one_of({" {}", "x", " ", "\n"});
        }
        return text;
    }

private:
    using Members = std::vector<std::pair<std::string, std::string>>;

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    std::string one_of(std::initializer_list<const char*> list) { return list.begin()[pick(list.size())]; }

    std::string id() {
        if (pick(12) == 0) return one_of({"7", "null", R"("caf\u00e9")", R"("")", R"("a\"b")"});
        return fmt::format("\"n{}\"", next_id_++);
    }

    std::string child(int depth) {
        if (pick(25) == 0) return one_of({"null", "5", "{}", "[]"});
        return node(depth);
    }

    std::string data() {
        if (pick(25) == 0) return one_of({R"(["chart",{"x":1}])", "null", "5", R"([])"});
        Members members;
        if (pick(6) != 0) members.emplace_back("type", pick(8) != 0 ? one_of({R"("chart")", R"("orderbook")"})
                                                                     : one_of({"null", "3", R"(["chart"])"}));
        if (pick(6) != 0) members.emplace_back("config", config());
        change(members, {"type", "config", "kind"});
        return object(members);
    }

    std::string config() {
        return one_of({R"({"symbol":"BTC/USDT","indicators":[{"kind":"ma","params":{"period":20}}],"show_grid":true})",
                       R"({})", R"(null)", R"([1,2])", R"({"a":1,"a":{"b":2},"c":[{"d":1,"d":2}]})", R"("text")",
                       R"({"deep":[[[[{"x":-1.5e3}]]]]})"});
    }

    // Shuffled, a member repeated or dropped, others added; `keys` are the record's own.
    void change(Members& members, std::initializer_list<const char*> keys) {
        if (!members.empty() && pick(12) == 0) members.erase(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size())));
        if (!members.empty() && pick(12) == 0) members.push_back(members[pick(members.size())]);
        if (pick(8) == 0) {
            members.emplace_back(pick(3) == 0 ? one_of(keys) : one_of({"extra", "Kind", "ids", "c"}),
                                 one_of({"1", R"([1,{"x":null}])", R"({"kind":"pane"})", "null"}));
        }
        if (pick(6) == 0) std::shuffle(members.begin(), members.end(), rng_);
    }

    std::string object(const Members& members) {
        const std::string gap = pick(12) == 0 ? " " : "";
        std::string text = "{" + gap;
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::string key = members[i].first;
            if (pick(30) == 0) key = fmt::format("\\u{:04x}{}", static_cast<unsigned char>(key[0]), key.substr(1));
            text += fmt::format("{}\"{}\"{}:{}{}", i ? "," + gap : "", key, gap, gap, members[i].second);
        }
        return text + gap + "}";
    }

    std::string positional(int depth) {
        if (depth > 0 && pick(2) == 0) {
            return fmt::format(R"(["split",{},"vertical",0.5,{},{}])", id(), child(depth - 1), child(depth - 1));
        }
        return fmt::format(R"(["pane",{},{}])", id(), pick(2) == 0 ? R"(["chart",{}])" : data());
    }

    std::mt19937& rng_;
    int next_id_ = 0;
};

std::string outcome(const json::Result<PaneNode>& read) {
    return read ? "tree " + json::to_text(read->to_value()) : "error " + read.error().to_string();
}

// The same tree from the tree's own reader and the record reader, or the same error, for the
// layout `what`; true for a tree.
bool same(const std::string& what, const json::Result<PaneNode>& fast, const json::Result<PaneNode>& general) {
    EXPECT_EQ(fast.has_value(), general.has_value()) << what << "\n" << outcome(fast) << "\n" << outcome(general);
    if (general && fast) {
        EXPECT_TRUE(*fast == *general) << what;
        EXPECT_EQ(outcome(fast), outcome(general)) << what;
    } else if (!general && !fast) {
        EXPECT_EQ(fast.error(), general.error()) << what << "\n" << outcome(fast) << "\n" << outcome(general);
    }
    return general.has_value();
}

// `PaneNode::check_value` says of `value` what the record reader says: it reads, or the same error.
void checks_as_read(const std::string& what, const json::Value& value) {
    const auto checked = PaneNode::check_value(value);
    const auto general = json::from_value<PaneNode>(value);
    EXPECT_EQ(checked.has_value(), general.has_value()) << what;
    if (!checked && !general) {
        EXPECT_EQ(checked.error(), general.error()) << what;
    }
}

TEST(PaneNodeText, ReadsAsTheRecordReaderDoesOnLayoutsOfEveryShape) {
    std::vector<std::string> layouts = {
        // Nested past the depth limit, each level in the written form.
        [] {
            std::string text;
            for (int i = 0; i < 130; ++i) text += R"({"kind":"split","id":"s","axis":"vertical","ratio":0.5,"a":)";
            text += R"({"kind":"pane","id":"p","data":{}})";
            for (int i = 0; i < 130; ++i) text += R"(,"b":{"kind":"pane","id":"q","data":{}}})";
            return text;
        }(),
        "",
        " ",
        R"({"kind":"pane","id":"p","data":{"type":"chart","config":{"a":1,"a":2}}})",
        R"({"kind":"split","id":"s","axis":"vertical","ratio":0.5,"a":{"kind":"pane","id":"a","data":{}},"b":{"id":"b","kind":"pane","data":{}}})",
        R"({"kind":"split","id":"s","axis":1,"ratio":0.5,"a":{"kind":"pane","id":"a","data":{}},"b":{"id":"b","kind":"pane","data":{}}})",
    };
    std::mt19937 rng(20261220);
    LayoutText random(rng);
    for (int i = 0; i < 4000; ++i) layouts.push_back(random.layout());

    int trees = 0;
    for (const std::string& text : layouts) trees += same(text, PaneNode::from_text(text), json::from_text<PaneNode>(text));
    // Both outcomes are well represented.
    EXPECT_GT(trees, 1000);
    EXPECT_GT(static_cast<int>(layouts.size()) - trees, 1000);

    // From the tree of each text that parses, as a layout file's tree or a directive's layout
    // reaches the grid.
    int values = 0, value_trees = 0;
    for (const std::string& text : layouts) {
        const auto value = json::parse(text);
        if (!value) continue;
        ++values;
        value_trees += same(text, PaneNode::from_value(*value), json::from_value<PaneNode>(*value));
        checks_as_read(text, *value);
    }
    EXPECT_GT(value_trees, 1000);
    EXPECT_GT(values - value_trees, 500);
}

// A tree made in the program may hold a key twice, which no parsed text does: the tree is read
// as the record reader reads it, a tag or field given twice refused, a config's keys merged.
TEST(PaneNodeText, ATreeHoldingAKeyTwiceReadsAsTheRecordReaderReadsIt) {
    using Members = std::vector<std::pair<const char*, json::Value>>;
    const auto object = [](Members members) {
        json::Object o;
        for (auto& [key, value] : members) o.push_back(key, std::move(value));
        return json::Value(std::move(o));
    };
    const auto data = [&] { return object({{"type", "chart"}}); };
    const auto pane = [&](const char* id) { return object({{"kind", "pane"}, {"id", id}, {"data", data()}}); };
    const std::vector<json::Value> trees = {
        object({{"kind", "pane"}, {"kind", "pane"}, {"id", "p"}, {"data", data()}}),
        object({{"kind", "pane"}, {"id", "p"}, {"id", "q"}, {"data", data()}}),
        object({{"kind", "pane"}, {"id", "p"}, {"data", object({{"type", "chart"}, {"type", "tape"}})}}),
        object({{"id", "p"}, {"data", object({{"config", object({{"a", 1}, {"b", 2}, {"a", object({{"c", 3}, {"c", 4}})}})}})}, {"kind", "pane"}}),
        object({{"kind", "split"}, {"id", "s"}, {"axis", "vertical"}, {"ratio", 0.5}, {"a", pane("a")}, {"b", pane("b")}, {"a", pane("c")}}),
        object({{"kind", "split"}, {"id", "s"}, {"axis", "vertical"}, {"ratio", 0.5}, {"a", pane("a")}, {"b", pane("b")}}),
    };
    for (const json::Value& tree : trees) {
        (void)same(json::to_text(tree), PaneNode::from_value(tree), json::from_value<PaneNode>(tree));
        checks_as_read(json::to_text(tree), tree);
    }
}

// The tree's own reader takes each field under its one key, and leaves a module's type and config
// not given as they are made: a schema giving a field another key too, or a module's field a
// default of its own, would be read otherwise there.
TEST(PaneNodeText, TheSchemasGiveEachFieldOneKeyAndAModuleNoDefaultsOfItsOwn) {
    const auto key_counts = [](const auto& schema) {
        return std::apply([](const auto&... field) { return std::vector<int>{field.key_count...}; }, schema.fields);
    };
    EXPECT_EQ(key_counts(json::schema_of<PaneNode::Pane>()), std::vector<int>(2, 1));
    EXPECT_EQ(key_counts(json::schema_of<ModuleData>()), std::vector<int>(2, 1));
    EXPECT_EQ(key_counts(json::schema_of<PaneNode::Split>()), std::vector<int>(5, 1));
    const auto& module = json::schema_of<ModuleData>().fields;
    EXPECT_FALSE(std::get<0>(module).default_value);
    EXPECT_TRUE(std::get<1>(module).default_value.is_null());
}

// A read's result is a value like any other: it moves into a list that grows, and out of it,
// its tree or its error with it.
TEST(PaneNodeText, AReadsResultMoves) {
    const std::string text =
        R"({"kind":"split","id":"s","axis":"vertical","ratio":0.25,"a":{"kind":"pane","id":"a","data":{"type":"chart"}},)"
        R"("b":{"kind":"pane","id":"b","data":{}}})";
    std::vector<json::Result<PaneNode>> reads;
    for (int i = 0; i < 9; ++i) reads.push_back(PaneNode::from_text(i % 2 ? "{" : text));
    json::Result<PaneNode> tree = std::move(reads[4]);
    json::Result<PaneNode> error = std::move(reads[5]);
    const auto again = json::from_text<PaneNode>(text);
    ASSERT_TRUE(tree && again);
    EXPECT_TRUE(*tree == *again);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error(), json::from_text<PaneNode>("{").error());
}

// A tree far deeper than any text may nest, made by the program's own edits, is torn down
// without a recursion as deep as the tree.
TEST(PaneNodeText, ATreeOfAnyDepthIsTornDown) {
    // Deep on the second side, on the first, and zigzag, past the teardown list's room.
    for (const int shape : {0, 1, 2}) {
        PaneNode tree = make_pane_node("p", {});
        for (int i = 0; i < 300000; ++i) {
            const bool deep_first = shape == 1 || (shape == 2 && i % 2);
            tree = deep_first ? make_split_node("s", Axis::Vertical, 0.5f, std::move(tree), make_pane_node("q", {}))
                              : make_split_node("s", Axis::Vertical, 0.5f, make_pane_node("q", {}), std::move(tree));
        }
        tree = PaneNode{};
        EXPECT_TRUE(std::holds_alternative<PaneNode::Pane>(tree.node)) << shape;
    }
}

}  // namespace
}  // namespace orvane::data
