/*
 * Checks the news feed code by handing literal input to free functions and comparing the exact
 * text that comes back. The cases cover string work (cleaning HTML, shortening, source labels,
 * clock times), reading and writing article records and the subscription message, and picking the
 * API and socket addresses. The string and record tests share nothing, while the address test
 * depends on the process environment, which its fixture resets before and after the test.
 */
#include "src/data/newsfeed.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace orvane::data;
namespace json = platform::json;

Article article(std::string id, std::int32_t priority) {
    return Article{.id = std::move(id), .title = "t", .url = "https://x", .source = "s", .category = "c", .priority = priority};
}

TEST(NewsText, CleanHtml) {
    // A tag runs from `<` to the next `>`, so "a<b<c>d" loses "<b<c>" and the gap becomes one
    // space; an unclosed tag takes the rest of the text with it. `&amp;` is decoded before
    // `&quot;`, which is why "&amp;quot;" ends as a plain quote, while `&lt;` and `&gt;` stay
    // encoded.
    const std::pair<const char*, const char*> cases[] = {
        {"  A&amp;B <b>bold</b>&nbsp;x  ", "A&B bold x"},
        {"a<b", "a"},
        {"x > y", "x y"},
        {"&amp;quot;", "\""},
        {"<p>It&#39;s <a href=\"u\">here</a></p>", "It's here"},
        {"a<b<c>d", "a d"},
        {"&lt;kept&gt;", "&lt;kept&gt;"},
        {"\u00e9t\u00e9\t\n<br/>fin", "\u00e9t\u00e9 fin"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(clean_html_text(in), out) << in;
}

TEST(NewsText, TruncateCountsCharacters) {
    // The limit includes the ellipsis: 4 leaves three letters plus the mark. A limit of 0 still
    // yields the mark for text that isn't empty.
    EXPECT_EQ(truncate_with_ellipsis("abcdef", 4), "abc\u2026");
    EXPECT_EQ(truncate_with_ellipsis("abcdef", 6), "abcdef");
    EXPECT_EQ(truncate_with_ellipsis("ab", 0), "\u2026");
    EXPECT_EQ(truncate_with_ellipsis("", 0), "");
    // Each é takes two bytes in UTF-8, so a byte count would already find three of them too long
    // for a limit of 3.
    EXPECT_EQ(truncate_with_ellipsis("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u2026");
    EXPECT_EQ(truncate_with_ellipsis("\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
}

TEST(NewsText, DedupThenStableSortByPriority) {
    // The id alone makes a duplicate, since the two "a" entries differ in priority. Larger
    // priority numbers come first.
    std::vector<Article> list = {article("a", 1), article("b", 5), article("c", 1), article("a", 5)};
    dedup_and_sort_articles(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "b");
    EXPECT_EQ(list[1].id, "a");
    EXPECT_EQ(list[2].id, "c");
}

TEST(NewsText, SourceLabelAndTime) {
    // The leading part is dropped when it equals the category, ignoring case, and a spaced
    // separator follows; "Crypto-Wire" has no spaces around its dash and stays whole.
    EXPECT_EQ(format_source_label("Crypto - Wire Desk", "crypto"), "WIRE DESK");
    EXPECT_EQ(format_source_label("Crypto - Wire Desk", "markets"), "CRYPTO - WIRE DESK");
    // Tags go before the prefix is compared, and upper-casing turns ß into SS, so a label can
    // grow.
    EXPECT_EQ(format_source_label("<b>markets</b> | stra\u00dfe", "Markets"), "STRASSE");
    EXPECT_EQ(format_source_label("Crypto-Wire", "crypto"), "CRYPTO-WIRE");

    const std::optional<std::string> at = "2024-05-01T10:05:00Z";
    EXPECT_EQ(format_article_time(at, "UTC"), "10:05");
    // Berlin is on summer time in May, two hours ahead of UTC.
    EXPECT_EQ(format_article_time(at, "Europe/Berlin"), "12:05");
    EXPECT_EQ(format_article_time(at, "utc"), "10:05");
    // With an unknown zone the time is shown as written in its own offset; converted to UTC it
    // would read 13:35.
    EXPECT_EQ(format_article_time(std::string("2024-05-01T10:05:00-03:30"), "nowhere"), "10:05");
    EXPECT_EQ(format_article_time(std::nullopt, "UTC"), "--:--");
    EXPECT_EQ(format_article_time(std::string("yesterday"), "UTC"), "--:--");
}

TEST(NewsRecords, ArticleReadingAndWriting) {
    // Lacks `priority` and the closing brace, so each case below adds its own ending.
    const std::string base = R"("id":"1","title":"T","url":"https://x","source":"S","category":"c")";
    // Unknown keys are ignored, and a null summary reads as an absent one. Writing puts null back
    // for both absent fields, in a fixed key order.
    auto good = json::from_text<Article>("{" + base + R"(,"priority":3,"summary":null,"extra":[1]})");
    ASSERT_TRUE(good);
    EXPECT_FALSE(good->summary);
    EXPECT_EQ(json::to_text(article_to_json(*good)),
              R"({"id":"1","title":"T","url":"https://x","source":"S","published_at":null,"summary":null,)"
              R"("category":"c","priority":3})");

    // Refused in turn: no priority, a fraction, one more than a 32-bit signed integer holds, and a
    // repeated key.
    for (const std::string& bad : {"{" + base + "}", "{" + base + R"(,"priority":1.5})",
                                   "{" + base + R"(,"priority":2147483648})", "{" + base + R"(,"priority":1,"id":"2"})"}) {
        EXPECT_FALSE(json::from_text<Article>(bad)) << bad;
    }
    // One bad article spoils the whole answer.
    EXPECT_FALSE(json::from_text<ArticlesResponse>(R"({"articles":[{)" + base + R"(}]})"));

    auto ping = json::from_text<NewsEvent>(R"({"event":"article.created","article":null})");
    ASSERT_TRUE(ping);
    EXPECT_FALSE(ping->article);
}

TEST(NewsRecords, SubscriptionMessage) {
    // Exactly "latest" means no category filter; "Latest" and the empty string are sent as
    // category names. Keywords are split at commas, trimmed, and dropped when blank.
    EXPECT_EQ(newsfeed_subscription("latest", " btc, ,eth ,,"),
              R"({"action":"subscribe","categories":[],"keywords":["btc","eth"]})");
    EXPECT_EQ(newsfeed_subscription("Latest", "   "), R"({"action":"subscribe","categories":["Latest"],"keywords":[]})");
    EXPECT_EQ(newsfeed_subscription("", ""), R"({"action":"subscribe","categories":[""],"keywords":[]})");
}

class NewsAddress : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // The environment belongs to the whole process, so values from the shell or an earlier test
    // would otherwise decide the result. APPDATA is replaced, not removed, and keeps this value
    // after the test.
    static void clear() {
        for (const char* name : {"ORVANE_NEWS_API_URL", "ORVANE_NEWS_WS_URL", "ORVANE_REST_URL", "ORVANE_API_URL"}) {
            unsetenv(name);
        }
        setenv("APPDATA", "/nonexistent-orvane-test", 1);
    }
};

TEST_F(NewsAddress, FromTheEnvironmentOrTheServiceBase) {
    EXPECT_EQ(news_api_url(), "");
    EXPECT_EQ(news_ws_url(), "");

    // The steps below build on each other, because each variable keeps its value until it is set
    // again.
    setenv("ORVANE_NEWS_API_URL", "https://feed.example.com///", 1);
    EXPECT_EQ(news_api_url(), "https://feed.example.com/api/newsfeed/articles?limit=50");
    setenv("ORVANE_NEWS_API_URL", "https://news.vandrel.app/", 1);
    EXPECT_EQ(news_api_url(), "https://news.vandrel.app/api/articles?limit=50");
    // Nothing is left once the slashes are stripped, so the value counts as unset; no service base
    // exists yet to fall back on.
    setenv("ORVANE_NEWS_API_URL", "///", 1);
    EXPECT_EQ(news_api_url(), "");

    // The slash-only news address is still in place, so both addresses now come from the service
    // base, with http turned into ws and https into wss.
    setenv("ORVANE_REST_URL", "http://127.0.0.1:9000/", 1);
    EXPECT_EQ(news_api_url(), "http://127.0.0.1:9000/api/newsfeed/articles?limit=50");
    EXPECT_EQ(news_ws_url(), "ws://127.0.0.1:9000/ws");
    setenv("ORVANE_REST_URL", "https://svc.example.com", 1);
    EXPECT_EQ(news_ws_url(), "wss://svc.example.com/ws");

    // A blank socket address counts as unset, but one with content is used exactly as given,
    // leading space included.
    setenv("ORVANE_NEWS_WS_URL", "   ", 1);
    EXPECT_EQ(news_ws_url(), "wss://svc.example.com/ws");
    setenv("ORVANE_NEWS_WS_URL", " wss://stream.example.com/live", 1);
    EXPECT_EQ(news_ws_url(), " wss://stream.example.com/live");
}

}  // namespace
