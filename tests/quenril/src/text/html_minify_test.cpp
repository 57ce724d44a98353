/*
 * Checks the writer that turns a parsed HTML document back into the shortest markup the cases
 * expect. Both tests parse a snippet, write the tree into a string and compare it with the
 * expected output. One table covers tags, whitespace and text, the other the quoting of attribute
 * values.
 */
#include "quenril/src/text/format/html5minify.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

// The output follows the tree the parser built and not the source text. That is why a table
// written without a tbody comes back with one.
std::string minified(std::string_view html) {
    auto document = platform::markup::parse_html_document(html);
    EXPECT_TRUE(document.has_value());
    std::string out;
    minify(out, *document);
    return out;
}

TEST(HtmlMinify, Table) {
    struct Case {
        std::string_view html;
        std::string_view out;
    };
    // End tags go where a parser would put them back by itself, as for p before another p or li
    // before another li; inline elements such as b keep theirs. Whitespace runs shrink to one
    // space and vanish between blocks, but pre keeps its text untouched apart from escaping.
    // Script text is trimmed at its ends and not escaped.
    const Case cases[] = {
        {"<p>a</p><p>b</p>", "<p>a<p>b"},
        {"<ul><li>a</li><li>b</li></ul>", "<ul><li>a<li>b</ul>"},
        {"<div>\n  <p>x</p>\n</div>", "<div><p>x</div>"},
        {"<p>a <b>b</b> c</p>", "<p>a <b>b</b> c"},
        {"<p>a   b</p>", "<p>a b"},
        {"<p>line\none\r\ntwo</p>", "<p>line one two"},
        {"<pre>a  b\n<</pre>", "<pre>a  b\n&lt;</pre>"},
        {"<script> x < y </script>", "<script>x < y</script>"},
        {"<br/>", "<br>"},
        {"<!-- c --><p>x</p>", "<p>x"},
        {"<!DOCTYPE html><title>t</title>", "<title>t</title>"},
        {"<html lang=en><p>x</p></html>", "<html lang=en><p>x"},
        {"<body><script>s</script></body>", "<body><script>s</script>"},
        {"<p>1 &amp; 2 &lt; 3</p>", "<p>1 &#38; 2 &lt; 3"},
        {"<table><tr><td>a</td><td>b</td></tr></table>", "<table><tbody><tr><td>a<td>b</table>"},
        // A paragraph followed by text keeps its end tag, so the text stays outside it.
        {"<div><p>a</p>b</div>", "<div><p>a</p>b</div>"},
        {"<p>a</p><span>b</span>", "<p>a</p><span>b</span>"},
    };
    for (const Case& c : cases) EXPECT_EQ(minified(c.html), c.out) << c.html;
}

TEST(HtmlMinify, AttributeQuoting) {
    struct Case {
        std::string_view html;
        std::string_view out;
    };
    // Quotes are left out when the value can stand without them. A space or > calls for double
    // quotes, and a value that itself holds double quotes goes into single ones, with its own
    // single quote written as &#39;. An empty value loses its equals sign too.
    const Case cases[] = {
        {R"(<a title="a b">x</a>)", R"(<a title="a b">x</a>)"},
        {R"(<a title='say "hi" it&#39;s'>x</a>)", R"(<a title='say "hi" it&#39;s'>x</a>)"},
        {R"(<a title="ab">x</a>)", "<a title=ab>x</a>"},
        {R"(<a title="a>b">x</a>)", R"(<a title="a&gt;b">x</a>)"},
        {R"(<a title="">x</a>)", "<a title>x</a>"},
        {R"(<a title="  a    b  ">x</a>)", R"(<a title="a b">x</a>)"},
        {R"(<svg><a xlink:href="u">x</a></svg>)", "<svg><a xlink:href=u>x</a></svg>"},
    };
    for (const Case& c : cases) EXPECT_EQ(minified(c.html), c.out) << c.html;
}

}  // namespace
}  // namespace quenril
