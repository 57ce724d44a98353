/*
 * Checks how HTML becomes a document tree and how an image's width is read from its attributes.
 * The first test sends each HTML snippet through the parser and compares the short text form of
 * the resulting tree with the expected string. That form does not show every detail of a length,
 * so the second test calls the width function directly on attribute lists and compares the values.
 */
#include "quenril/src/text/format/html.hpp"

#include "describe.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

using test::describe;

// Uses EXPECT because ASSERT would need a function that returns void. A failed parse therefore
// yields the word error, and the table carries on with its other cases.
std::string converted(std::string_view html) {
    auto node = parse_html(html);
    EXPECT_TRUE(node.has_value());
    return node ? describe(*node) : "error";
}

TEST(HtmlConversion, Table) {
    struct Case {
        std::string_view html;
        std::string_view document;
    };
    // Inline elements at the top level share one run, and the innermost mark is listed first: the
    // i at 2-3 comes before the b that covers 0-5. Inside a p each piece is a run of its own, with
    // offsets that start again at 0. An image with a src splits the paragraph around it, whereas
    // one without a src vanishes and the text on both sides stays in one paragraph.
    const Case cases[] = {
        {"<p>a <b>b</b> c</p>", R"(p("a "[0-2 -] "b"[0-1 b] " c"[0-2 -]))"},
        {"<b>x <i>y</i> z</b>", R"(p("x y z"[2-3 i][0-5 b]))"},
        {"<span><i>x <b>y</b> z</i></span>", R"(p("x y z"[2-3 b][0-5 i]))"},
        {"<a>x</a>", R"(p("x"[0-1 link(||)]))"},
        {"<a href='u' title='t'><code>c</code> d</a>", R"(p("c d"[0-1 c][0-3 link(u||t)]))"},
        {"<s>a</s><del>b</del><em>c</em><strong>d</strong>", R"(p("a"[0-1 s] "b"[0-1 s] "c"[0-1 i] "d"[0-1 b]))"},
        {"<p>a<br>b</p>", R"(root(root(p("a"[0-1 -]) br) p("b"[0-1 -])))"},
        {"x<img alt='y'>z", R"(p("x"[0-1 -] "z"[0-1 -]))"},
        // The space before the image is kept, so the one after it goes.
        {"<p>t <img src='u'> v</p>", R"(root(root(p("t "[0-2 -]) p(img(u))) p("v"[0-1 -])))"},
        {"<img src='u' alt='a' title='t' width='50%'>", "p(img(u alt=a title=t w=0.5fr))"},
        {"<img src='u' width='120px'>", "p(img(u w=120px))"},
        {"<img src='u' width='abc' style='height: 2px; WIDTH : 3px'>", "p(img(u w=3px))"},
        {"<img src='u' width='nan'>", "p(img(u))"},
        {"<h2>t <i>x</i></h2>", R"(h2("t "[0-2 -] "x"[0-1 i]))"},
        {"a<h1>t</h1>", R"(root(p("a"[0-1 -]) h1("t"[0-1 -])))"},
        {"<table><tr><td></td><td>x</td></tr><tfoot><tr><td>f</td></tr></tfoot></table>", R"(table[](row("x"[0-1 -])))"},
        {"<table><thead><tr><th>h</th><th>i</th></tr></thead><tr><td><p>a</p>b</td></tr></table>",
         R"(table[](row("h"[0-1 -] | "i"[0-1 -]) row("a" "b"[0-1 -])))"},
        {"<ul><li>a<ul><li>b</li></ul></li></ul>", R"(ul(li(p("a"[0-1 -]) ul(li(p("b"[0-1 -]))))))"},
        {"<ol><li><p>a</p>b</li><li>c</li></ol>", R"(ol(li(root(p("a"[0-1 -])) p("b"[0-1 -])) li(p("c"[0-1 -]))))"},
        {"<blockquote>q</blockquote>", R"(quote(p("q"[0-1 -])))"},
        {"<hr>", "root()"},
        {"<script>x</script><style>y</style>", "root()"},
        // Generic block containers nest: each gives a root of its content.
        {"<title>T</title><p>b</p>", R"(root(root(p("T")) root(root(p("b"[0-1 -])))))"},
        {"<p>  a   b  </p>", R"(p("a b"[0-3 -]))"},
        {"<!-- c -->", "root()"},
        {"<div>a<div>b</div>c</div>", R"(root(root(p("a"[0-1 -]) p("b"[0-1 -])) p("c"[0-1 -])))"},
    };
    for (const Case& c : cases) EXPECT_EQ(converted(c.html), c.document) << c.html;
}

TEST(HtmlConversion, ImageWidth) {
    using platform::markup::HtmlAttribute;
    struct Case {
        std::vector<HtmlAttribute> attributes;
        std::optional<platform::ui::Length> width;
    };
    // A percentage is divided by 100, so 25 gives 0.25, which a float holds exactly and can be
    // compared for equality. Repeated units and a leading plus are accepted, but a space between
    // number and unit gives no width, as does a number that is not finite. When a style sets width
    // twice, the later declaration wins.
    const Case cases[] = {
        {{{"", "width", "25%%"}}, platform::ui::relative(0.25f)},
        {{{"", "width", "+7pxpx"}}, platform::ui::Length(platform::ui::px(7))},
        {{{"", "width", "7 px"}}, std::nullopt},
        {{{"", "style", "width:1px;width:2px"}}, platform::ui::Length(platform::ui::px(2))},
        {{{"", "style", "color: red"}}, std::nullopt},
        {{{"", "width", "inf"}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(html_image_width(c.attributes), c.width);
}

}  // namespace
}  // namespace quenril
