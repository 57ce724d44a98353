// Writes a parsed HTML document back out as HTML text without what the parsing algorithm
// restores by itself or what does not change the displayed text: comments, the doctype,
// optional start and end tags, and insignificant whitespace (runs inside text collapse to one
// character; whitespace between blocks goes). Parsing the output again gives the same text
// content with whitespace collapsed, which is what the HTML conversion walks.
#pragma once

#include "platform/markup/html.hpp"

#include <string>

namespace quenril {

// Appends the minified document to `out`. Writing into memory cannot fail.
void minify(std::string& out, const platform::markup::HtmlNode& document);

}  // namespace quenril
