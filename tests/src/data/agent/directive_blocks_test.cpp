/*
 * Pins how fenced blocks in an agent reply are recognised, hidden from the shown text and
 * collected. The opening line decides the kind of a block, and both stripping and collecting build
 * on that decision. The two differ on a block that never closes: stripping hides it to the end of
 * the reply, while collecting drops it.
 */
#include "src/data/agent/directive_blocks.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

TEST(DirectiveKindOfFence, TagsAndTheirKinds) {
    struct Case {
        const char* line;
        std::optional<DirectiveKind> kind;
    };
    // The tag is the first word after exactly three backticks, in any case, with leading spaces
    // allowed and later words ignored. It must match as a whole, so "uix" is no "ui".
    const Case cases[] = {
        {"```chart\n", DirectiveKind::chart},
        {"```Trade json\n", DirectiveKind::trade},
        {"```orvane-agent-action", DirectiveKind::trade},
        {"   ```Orvane-Terminal\n", DirectiveKind::terminal},
        {"``` pane\n", DirectiveKind::ui},
        {"```orvane-file\n", DirectiveKind::file},
        {"````chart\n", std::nullopt},
        {"```uix\n", std::nullopt},
        {"```\n", std::nullopt},
        {"```text\n", std::nullopt},
        {"chart\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(directive_kind_of_fence(c.line), c.kind) << c.line;
    EXPECT_TRUE(is_terminal_fence("```TERMINAL x\n"));
    EXPECT_FALSE(is_terminal_fence("```terminals\n"));
}

TEST(StripDirectiveBlocks, RemovesBlocksAndKeepsOtherFences) {
    EXPECT_EQ(strip_directive_blocks("Done.\n```ui\n{\"action\":\"restore\"}\n```\nBye"), "Done.\nBye");
    EXPECT_EQ(strip_directive_blocks("a\n```text\nx\n```\nb\n"), "a\n```text\nx\n```\nb\n");
    // An open directive block hides everything after its fence, so half-received JSON is not
    // shown.
    EXPECT_EQ(strip_directive_blocks("before\n```trade\n{\"action\":"), "before\n");
    // A blank line around a removed block stays.
    EXPECT_EQ(strip_directive_blocks("a\n\n```chart\n{}\n```\n\nb"), "a\n\n\nb");
}

TEST(StripDirectiveBlocks, HidesAnUnfinishedLastLineThatMayBecomeAFence) {
    struct Case {
        const char* reply;
        const char* shown;
    };
    // "```ch" can still grow into "```chart" and is hidden, while "```sql" begins no known tag and
    // stays. A line feed settles the question, so "```ch\n" is shown.
    const Case cases[] = {
        {"x\n``", "x\n"},           {"x\n```", "x\n"},
        {"x\n```ch", "x\n"},        {"x\n```orvane-t", "x\n"},
        {"x\n```sql", "x\n```sql"}, {"x\n```ch\n", "x\n```ch\n"},
        {"x\n``\n", "x\n``\n"},     {"x\n````chart\n", "x\n````chart\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_directive_blocks(c.reply), c.shown) << c.reply;
}

TEST(ClosedBlocks, BodiesInOrderAndAnOpenBlockDropped) {
    // The first block holds A. The second holds one blank line and is closed by "``` python",
    // since text after the backticks does not stop a line from closing. The third never closes and
    // is dropped.
    const std::string reply = "```ui\nA\n```\ntext\n```ui\n\n``` python\n```ui\nC";
    const auto blocks = closed_blocks(reply, [](std::string_view l) { return directive_kind_of_fence(l) == DirectiveKind::ui; });
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].body, "A\n");
    EXPECT_EQ(blocks[1].body, "\n");
    EXPECT_EQ(blocks[1].closing, "``` python\n");
}

TEST(ClosedBlocksOfKind, FenceLinesInsideOtherBlocksDoNotOpen) {
    // The trade fence inside the chart block is that block's closing line.
    const std::string reply = "```chart\n{}\n```trade\n{\"x\":1}\n```\n```trade\nB\n```";
    const auto blocks = closed_blocks_of_kind(reply, DirectiveKind::trade);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].body, "B\n");
}

}  // namespace
}  // namespace orvane::data::agent
