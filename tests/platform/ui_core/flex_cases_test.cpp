// Checks the layout engine against a folder of flexbox cases computed by a browser (see the
// folder's README for the format). ORVANE_FLEX_CASES names another folder in the same format.
#include "tests/support/required_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/layout.hpp"

namespace {

using namespace platform::ui;
using nlohmann::json;

// Features no view of this program uses; cases that need them are left out.
const std::set<std::string> kUnusedFeatures = {
    "position: static",   // views position boxes relative or absolute only
    "display: contents",  // every element here generates a box
};

// Any value of the variable is returned as it stands; the shared fixtures' flex folder serves only
// when the variable is unset.
std::filesystem::path cases_folder() {
    if (const char* env = std::getenv("ORVANE_FLEX_CASES")) return env;
    return std::filesystem::path(ORVANE_SHARED_FIXTURES) / "flex";
}

// Numbers are pixels, "auto" is the default Length, and a trailing % makes a fraction of the
// containing size. Other text goes through std::stof, which stops at the first character that is
// not part of a number, so "12px" gives 12. Text that does not begin with a number throws and ends
// the test with a failure.
Length length(const json& v) {
    if (v.is_number()) return px(v.get<float>());
    std::string s = v.get<std::string>();
    if (s == "auto") return Length();
    // For "50%" the sign is cut off, 50 is parsed and divided by 100, and the result is
    // relative(0.5).
    if (!s.empty() && s.back() == '%') return relative(std::stof(s.substr(0, s.size() - 1)) / 100.0f);
    return px(std::stof(s));
}

// Returns the first unused feature the node tree needs, or empty.
std::string unused_feature(const json& node) {
    // The node is const, so operator[] cannot add a missing key: each node must carry both "style"
    // and "children", with an empty array for a leaf.
    const json& s = node["style"];
    // value() falls back to an empty string, so a node that does not name the property counts as
    // not needing the feature.
    if (s.value("position", "") == "static") return "position: static";
    if (s.value("display", "") == "contents") return "display: contents";
    // The search goes depth first and stops at the first hit. Called on a root, it therefore rules
    // out the whole case for one node at any depth.
    for (const auto& c : node["children"]) {
        auto f = unused_feature(c);
        if (!f.empty()) return f;
    }
    return {};
}

// Starts from a default Style, so a property the case leaves out keeps the engine's own default.
// An unknown key is reported as a failure and the loop goes on. Values are not checked in that
// way: in the chains of alternatives, one that is not named takes the last, so a new keyword in
// the cases needs its own branch.
Style style_of(const json& js) {
    Style s;
    for (const auto& [key, v] : js.items()) {
        if (key == "display") s.display = v == "none" ? Display::None : Display::Flex;
        else if (key == "position") s.position = v == "absolute" ? Position::Absolute : Position::Relative;
        else if (key == "box-sizing") s.box_sizing = v == "content-box" ? BoxSizing::ContentBox : BoxSizing::BorderBox;
        else if (key == "flex-direction") {
            s.flex_direction = v == "row"           ? FlexDirection::Row
                               : v == "row-reverse" ? FlexDirection::RowReverse
                               : v == "column"      ? FlexDirection::Column
                                                    : FlexDirection::ColumnReverse;
        } else if (key == "flex-wrap") {
            s.flex_wrap = v == "wrap" ? FlexWrap::Wrap : v == "wrap-reverse" ? FlexWrap::WrapReverse : FlexWrap::NoWrap;
        } else if (key == "flex-grow") s.flex_grow = v.get<float>();
        else if (key == "flex-shrink") s.flex_shrink = v.get<float>();
        else if (key == "flex-basis") s.flex_basis = length(v);
        else if (key == "align-items" || key == "align-self") {
            // Both properties take the same keywords, so they share one mapping; the key then
            // picks which of the two members is assigned.
            AlignItems a = v == "flex-start" ? AlignItems::Start
                           : v == "flex-end" ? AlignItems::End
                           : v == "center"   ? AlignItems::Center
                           : v == "baseline" ? AlignItems::Baseline
                                             : AlignItems::Stretch;
            (key == "align-items" ? s.align_items : s.align_self) = a;
        } else if (key == "align-content") {
            s.align_content = v == "flex-start"      ? AlignContent::Start
                              : v == "flex-end"      ? AlignContent::End
                              : v == "center"        ? AlignContent::Center
                              : v == "stretch"       ? AlignContent::Stretch
                              : v == "space-between" ? AlignContent::SpaceBetween
                              : v == "space-around"  ? AlignContent::SpaceAround
                                                     : AlignContent::SpaceEvenly;
        } else if (key == "justify-content") {
            // Unlike align-content above, this chain has no stretch branch, so the two cannot
            // share a mapping even though their other keywords agree.
            s.justify_content = v == "flex-start"      ? JustifyContent::Start
                                : v == "flex-end"      ? JustifyContent::End
                                : v == "center"        ? JustifyContent::Center
                                : v == "space-between" ? JustifyContent::SpaceBetween
                                : v == "space-around"  ? JustifyContent::SpaceAround
                                                       : JustifyContent::SpaceEvenly;
        } else if (key == "width") s.size.width = length(v);
        else if (key == "height") s.size.height = length(v);
        else if (key == "min-width") s.extents.edit().min_size.width = length(v);
        else if (key == "min-height") s.extents.edit().min_size.height = length(v);
        else if (key == "max-width") s.extents.edit().max_size.width = length(v);
        else if (key == "max-height") s.extents.edit().max_size.height = length(v);
        else if (key == "margin-left") s.extents.edit().margin.left = length(v);
        else if (key == "margin-right") s.extents.edit().margin.right = length(v);
        else if (key == "margin-top") s.extents.edit().margin.top = length(v);
        else if (key == "margin-bottom") s.extents.edit().margin.bottom = length(v);
        else if (key == "padding-left") s.padding.left = length(v);
        else if (key == "padding-right") s.padding.right = length(v);
        else if (key == "padding-top") s.padding.top = length(v);
        else if (key == "padding-bottom") s.padding.bottom = length(v);
        else if (key == "border-left") s.extents.edit().border_widths.left = length(v);
        else if (key == "border-right") s.extents.edit().border_widths.right = length(v);
        else if (key == "border-top") s.extents.edit().border_widths.top = length(v);
        else if (key == "border-bottom") s.extents.edit().border_widths.bottom = length(v);
        else if (key == "left") s.extents.edit().inset.left = length(v);
        else if (key == "right") s.extents.edit().inset.right = length(v);
        else if (key == "top") s.extents.edit().inset.top = length(v);
        else if (key == "bottom") s.extents.edit().inset.bottom = length(v);
        else if (key == "column-gap") s.gap.width = length(v);
        else if (key == "row-gap") s.gap.height = length(v);
        else if (key == "overflow")
            s.overflow.x = s.overflow.y = v == "hidden" ? Overflow::Hidden : v == "scroll" ? Overflow::Scroll : Overflow::Visible;
        else if (key == "aspect-ratio") s.aspect_ratio = v.get<float>();
        else ADD_FAILURE() << "unknown style key " << key;
    }
    return s;
}

// Mirrors the shape of the case's JSON tree, so that compare can walk the ids and the expected
// boxes in step, by child index. The ids belong to the engine that issued them and are used only
// until its next clear().
struct BuiltNode {
    LayoutId id;
    std::vector<BuiltNode> children;
};

// Works from the leaves up, because request_layout takes the ids of children that were already
// requested. The root comes last, and its id is what compute_layout starts from.
BuiltNode build_node(LayoutEngine& engine, const json& node) {
    BuiltNode b;
    std::vector<LayoutId> ids;
    for (const auto& c : node["children"]) {
        b.children.push_back(build_node(engine, c));
        ids.push_back(b.children.back().id);
    }
    b.id = engine.request_layout(style_of(node["style"]), px(16), ids);
    return b;
}

// Compares one node; returns a description of the first difference.
std::string compare(const LayoutEngine& engine, const BuiltNode& b, const json& expected, float parent_x, float parent_y,
                    const std::string& path) {
    // These bounds are absolute. They are used for rounding the sizes, while the offsets come from
    // the relative bounds.
    Bounds<Pixels> bounds = engine.layout_bounds(b.id);
    float ax = bounds.origin.x.value, ay = bounds.origin.y.value;
    // Offsets round relative to the parent; sizes round in absolute coordinates.
    Bounds<Pixels> rel = engine.relative_bounds(b.id);
    // Rounding comes before the cast, which alone would cut 2.7 down to 2. Halves go away from
    // zero, so -2.5 becomes -3.
    int left = static_cast<int>(std::round(rel.origin.x.value));
    int top = static_cast<int>(std::round(rel.origin.y.value));
    (void)parent_x;
    (void)parent_y;
    // The size is the distance between the two rounded edges, not the rounded size. With x = 10.4
    // and a width of 20.3, the right edge 30.7 rounds to 31 and the left to 10, giving 21, where
    // rounding the width alone would give 20.
    int width = static_cast<int>(std::round(ax + bounds.size.width.value) - std::round(ax));
    int height = static_cast<int>(std::round(ay + bounds.size.height.value) - std::round(ay));
    // The expected values are read as ints, so the match below is exact and has no tolerance.
    int el = expected["left"], et = expected["top"], ew = expected["width"], eh = expected["height"];
    // A node is checked before its children, so a wrong parent is reported rather than the
    // children it may have displaced.
    if (left != el || top != et || width != ew || height != eh) {
        return fmt::format("{}: got ({}, {}, {}x{}), expected ({}, {}, {}x{})", path, left, top, width, height, el, et, ew, eh);
    }
    // The count comes from the built tree, so the expected tree must list at least as many
    // children, in the same order.
    for (std::size_t i = 0; i < b.children.size(); ++i) {
        // The path grows by one index a level: a name ending in "/0/2" is the third child of the
        // root's first child.
        auto diff = compare(engine, b.children[i], expected["children"][i], ax, ay, fmt::format("{}/{}", path, i));
        if (!diff.empty()) return diff;
    }
    return {};
}

// Each case goes through the same steps: filter, build, compute, compare. Differences are
// collected and reported after the loop, so one wrong case does not hide the others.
TEST(FlexCases, MatchTheBrowser) {
    auto folder = cases_folder();
    // This has to come before the directory_iterator below, whose constructor throws when the
    // folder does not exist.
    ORVANE_REQUIRE_FOLDER(folder, "flex cases");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // The iteration order of a directory is unspecified; sorting gives the failures the same order
    // on each run.
    std::sort(files.begin(), files.end());
    int run = 0, left_out = 0;
    std::vector<std::string> failures;
    LayoutEngine engine;
    for (const auto& file : files) {
        std::ifstream in(file);
        // Malformed or empty input throws here, so an unreadable file fails the test instead of
        // being passed over.
        json cases = json::parse(in);
        for (const auto& c : cases) {
            // A case "a" in wrap.json is called "wrap/a", which is also where the node path in
            // compare begins.
            std::string name = fmt::format("{}/{}", file.stem().string(), c["name"].get<std::string>());
            if (!unused_feature(c["root"]).empty()) {
                ++left_out;
                continue;
            }
            ++run;
            // One engine serves all the cases, so it is emptied before each build. Nothing still
            // needs the old ids, as the previous BuiltNode went out of scope with its pass of the
            // loop.
            engine.clear();
            BuiltNode root = build_node(engine, c["root"]);
            const json& a = c["available"];
            // Each axis is decided on its own: null means no given space, laid out at max-content,
            // and a number is a definite size in pixels.
            Size<AvailableSpace> available{
                a["width"].is_null() ? AvailableSpace::max_content() : AvailableSpace::definite(px(a["width"].get<float>())),
                a["height"].is_null() ? AvailableSpace::max_content() : AvailableSpace::definite(px(a["height"].get<float>()))};
            // Has to run between build_node and compare, which reads the bounds worked out here.
            engine.compute_layout(root.id, available);
            auto diff = compare(engine, root, c["expected"], 0, 0, name);
            if (!diff.empty()) failures.push_back(diff);
        }
    }
    for (const auto& f : failures) ADD_FAILURE() << f;
    // Without this, a folder with no cases, or with only cases that are left out, would pass
    // having checked nothing.
    EXPECT_GT(run, 0);
    std::printf("flex cases: %d run, %zu failed, %d left out (unused features)\n", run, failures.size(), left_out);
}

}  // namespace
