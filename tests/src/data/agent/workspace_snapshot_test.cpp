#include "src/data/agent/workspace_snapshot.hpp"

#include "tests/src/data/layout_workspace/workspace_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

using ActiveFile = testing::WorkspaceTest;

TEST(SnapshotTime, KeepsTheFewestFractionDigits) {
    const std::int64_t second = 1'766'000'000LL * 1'000'000'000LL;  // 2025-12-17T19:33:20Z
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "2025-12-17T19:33:20+00:00"},
        {500'000'000, "2025-12-17T19:33:20.500+00:00"},
        {120'000, "2025-12-17T19:33:20.000120+00:00"},
        {7, "2025-12-17T19:33:20.000000007+00:00"},
    };
    for (const auto& [fraction, text] : cases) EXPECT_EQ(snapshot_time_text(second + fraction), text);
}

TEST_F(ActiveFile, IsCutAt65536BytesAndReadAgainOnlyWhenItChanges) {
    std::optional<ActiveFileCache> cache;
    write("exact.md", std::string(kSnapshotFileBytes, 'a'));
    auto exact = active_file_text("exact.md", cache);
    EXPECT_EQ(exact.content->size(), kSnapshotFileBytes);
    EXPECT_FALSE(exact.truncated);

    // The cut falls inside "é": no replacement mark is left at the end.
    std::string long_text(kSnapshotFileBytes - 1, 'b');
    long_text += "é tail";
    write("long.md", long_text);
    auto cut = active_file_text("long.md", cache);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(*cut.content, std::string(kSnapshotFileBytes - 1, 'b'));

    write("blob.txt", std::string("x\0y", 3));
    auto binary = active_file_text("blob.txt", cache);
    EXPECT_FALSE(binary.content);
    EXPECT_FALSE(binary.truncated);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->path, "blob.txt") << "a binary read is remembered too";

    // Same length and time: the cache answers, even though the bytes on disk differ.
    const auto stamp = fs::last_write_time(at("blob.txt"));
    write("blob.txt", "abc");
    fs::last_write_time(at("blob.txt"), stamp);
    EXPECT_FALSE(active_file_text("blob.txt", cache).content);
    write("blob.txt", "abcd");
    EXPECT_EQ(active_file_text("blob.txt", cache).content, "abcd");

    // Nothing to read: a binary name, a folder, a link, a missing file, a path outside.
    write("image.PNG", "not really");
    fs::create_directories(at("folder"));
    fs::create_symlink(at("exact.md"), at("alias.md"));
    for (const char* path : {"image.PNG", "folder", "alias.md", "missing.md", "../outside.md"}) {
        const auto before = cache->path;
        EXPECT_FALSE(active_file_text(path, cache).content) << path;
        EXPECT_EQ(cache->path, before) << path;
    }
}

}  // namespace
}  // namespace orvane::data::agent
