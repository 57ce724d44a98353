// A flex container is often sized twice in one layout: measured first (for its automatic minimum
// size, or its baseline) and then laid out at its final size. What the measuring pass worked out
// may be reused only where the final pass's inputs could not change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/ui/layout.hpp"
#include "tests/platform/ui_core/words_leaf.hpp"

namespace {

using namespace platform::ui;

struct Case {
    const char* name;
    FlexDirection direction;
    AlignItems align;
    // Requests the container's items (their ids are compared between the two layouts).
    std::function<std::vector<LayoutId>(LayoutEngine&)> items;
};

// Lays the container out at 200 x 100 either directly (its size given) or as the growing item of
// a parent of that size, which first measures its minimum size with no cross size known. Returns
// the container's and its items' bounds relative to their parents.
std::vector<Bounds<Pixels>> lay_out(const Case& c, bool measured_first) {
    LayoutEngine e;
    std::vector<LayoutId> items = c.items(e);
    Style container;
    container.display = Display::Flex;
    container.flex_direction = c.direction;
    container.align_items = c.align;
    Style parent;
    parent.size = {px(200), px(100)};
    if (measured_first) {
        container.flex_grow = 1;
        container.flex_basis = px(0);
        parent.display = Display::Flex;
        // Across the container's direction, so that its cross size is unknown while measured.
        parent.flex_direction = c.direction == FlexDirection::Row ? FlexDirection::Column : FlexDirection::Row;
    } else {
        container.size = {px(200), px(100)};
    }
    LayoutId box = e.request_layout(container, px(16), items);
    std::vector<LayoutId> kids{box};
    LayoutId root = e.request_layout(parent, px(16), kids);
    e.compute_layout(root, {AvailableSpace::definite(px(500)), AvailableSpace::definite(px(500))});
    std::vector<Bounds<Pixels>> out{e.relative_bounds(box)};
    for (LayoutId id : items) out.push_back(e.relative_bounds(id));
    return out;
}

Style sized(float w, float h) {
    Style s;
    s.size = {px(w), px(h)};
    return s;
}

TEST(LayoutPasses, AContainerMeasuredFirstLaysOutAsIfLaidOutDirectly) {
    const std::vector<Case> cases = {
        {"sizes kept from measuring, placed in the final cross size", FlexDirection::Row, AlignItems::Center,
         [](LayoutEngine& e) {
             Style grows = sized(30, 20);
             grows.size.width = Length();
             grows.flex_grow = 1;
             return std::vector<LayoutId>{e.request_layout(sized(20, 10), px(16), {}), e.request_layout(grows, px(16), {})};
         }},
        {"an item sized by a percentage of the cross size", FlexDirection::Row, AlignItems::Start,
         [](LayoutEngine& e) {
             Style half = sized(20, 0);
             half.size.height = relative(0.5f);
             return std::vector<LayoutId>{e.request_layout(half, px(16), {})};
         }},
        {"an item whose height follows the cross space", FlexDirection::Row, AlignItems::Start,
         [](LayoutEngine& e) {
             Style tall = sized(20, 200);
             tall.extents.edit().min_size.height = px(0);
             std::vector<LayoutId> inner{e.request_layout(tall, px(16), {})};
             Style column;
             column.display = Display::Flex;
             column.flex_direction = FlexDirection::Column;
             return std::vector<LayoutId>{e.request_layout(column, px(16), inner)};
         }},
        {"a margin that is a percentage of a column's width", FlexDirection::Column, AlignItems::Start,
         [](LayoutEngine& e) {
             Style indented = sized(20, 10);
             indented.extents.edit().margin.left = relative(0.1f);
             return std::vector<LayoutId>{e.request_layout(indented, px(16), {})};
         }},
        {"stretched across the final cross size", FlexDirection::Row, AlignItems::Stretch,
         [](LayoutEngine& e) {
             Style free = sized(20, 0);
             free.size.height = Length();
             return std::vector<LayoutId>{e.request_layout(free, px(16), {}), e.request_layout(sized(20, 10), px(16), {})};
         }},
    };
    for (const Case& c : cases) {
        const auto direct = lay_out(c, false);
        const auto measured = lay_out(c, true);
        ASSERT_EQ(direct.size(), measured.size()) << c.name;
        EXPECT_EQ(measured[0].size, (Size<Pixels>{px(200), px(100)})) << c.name;
        for (std::size_t i = 1; i < direct.size(); ++i) EXPECT_EQ(measured[i], direct[i]) << c.name << ", item " << i;
    }
}

TEST(LayoutPasses, ASecondComputationOfTheSameNodesMatchesAFreshOne) {
    auto words = platform::ui::testing::sixty_px_of_words;
    auto build = [&](LayoutEngine& e) {
        Style grows;
        grows.flex_grow = 1;
        std::vector<LayoutId> kids{e.request_measured_layout(grows, px(16), words), e.request_layout(sized(20, 10), px(16), {})};
        Style row;
        row.display = Display::Flex;
        return e.request_layout(row, px(16), kids);
    };
    auto bounds = [](const LayoutEngine& e) {
        std::vector<Bounds<Pixels>> out;
        for (LayoutId id = 0; id < e.node_count(); ++id) out.push_back(e.layout_bounds(id));
        return out;
    };
    LayoutEngine again;
    const LayoutId root = build(again);
    again.compute_layout(root, {AvailableSpace::definite(px(200)), AvailableSpace::definite(px(100))});
    const auto wide = bounds(again);
    again.compute_layout(root, {AvailableSpace::definite(px(40)), AvailableSpace::definite(px(100))});
    LayoutEngine fresh;
    fresh.compute_layout(build(fresh), {AvailableSpace::definite(px(40)), AvailableSpace::definite(px(100))});
    EXPECT_EQ(bounds(again), bounds(fresh));
    EXPECT_NE(bounds(again), wide);
    EXPECT_EQ(again.layout_bounds(root).size, (Size<Pixels>{px(40), px(20)}));  // the leaf shrinks to 30 px: two lines
}

}  // namespace
