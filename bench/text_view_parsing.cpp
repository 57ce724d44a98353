// The text view's documents and the code highlighter on large inputs.
//
//   Markdown: converting a 1 MB document into the text view's document (code blocks included,
//   highlighted) against the Markdown parser alone producing its syntax tree, which is the
//   floor any conversion pays.
//   JSON highlighting: highlighting a 1 MB JSON text over its whole range against parsing it
//   alone; and, after a one-character edit, the incremental update followed by highlighting
//   the visible window (what the code editor does per keystroke) and the whole text, against a
//   fresh parse of the edited text from scratch.
#include "platform/markup/markdown.hpp"
#include "platform/rope/rope.hpp"
#include "quenril/src/highlighter/highlighter.hpp"
#include "quenril/src/text/text_view.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

using namespace quenril;

std::string markdown_document(size_t bytes) {
    std::string out;
    for (size_t section = 0; out.size() < bytes; ++section) {
        out += fmt::format("## Section {}\n\n", section);
        out += fmt::format(
            "Prices moved **{}%** in *early* trading; see [the report](https://example.com/r/{}) and `ticker_{}`.\n"
            "A second line with ~~old~~ text and an autolink https://example.com/{}.\n\n",
            section % 17, section, section, section);
        out += "- [x] first item\n- [ ] second item with **bold**\n  1. nested one\n  2. nested two\n\n";
        out += "| pair | bid | ask |\n|:--|--:|:-:|\n| BTC | 1 | 2 |\n| ETH | 3 | 4 |\n\n";
        out += fmt::format("```json\n{{\"section\": {}, \"items\": [1, 2.5, true, null, \"x\"]}}\n```\n\n", section);
        out += "> quoted <b>html</b> text<br>with a break\n\n";
    }
    return out;
}

std::string json_document(size_t bytes) {
    std::string out = "[\n";
    for (size_t i = 0; out.size() < bytes; ++i) {
        out +=
            fmt::format("  {{\"id\": {}, \"symbol\": \"SYM{}\", \"price\": {}.{}, \"open\": {}, \"tags\": [\"a\\n\", null]}},\n",
                        i, i, i * 7, i % 100, i % 2 == 0 ? "true" : "false");
    }
    out += "  {}\n]\n";
    return out;
}

const std::string& markdown_1mb() {
    static const std::string text = markdown_document(1 << 20);
    return text;
}

const std::string& json_1mb() {
    static const std::string text = json_document(1 << 20);
    return text;
}

void BM_MarkdownParserAlone(benchmark::State& state) {
    for (auto _ : state) {
        auto tree = platform::markup::parse_markdown(markdown_1mb());
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown_1mb().size()));
}
BENCHMARK(BM_MarkdownParserAlone)->Unit(benchmark::kMillisecond);

void BM_MarkdownToDocument(benchmark::State& state) {
    auto theme = HighlightTheme::default_light();
    for (auto _ : state) {
        auto parsed = parse_source(TextViewFormat::Markdown, markdown_1mb(), TextViewStyle{}, theme);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown_1mb().size()));
}
BENCHMARK(BM_MarkdownToDocument)->Unit(benchmark::kMillisecond);

void BM_JsonParseAlone(benchmark::State& state) {
    platform::rope::Rope text(json_1mb());
    for (auto _ : state) {
        SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
        highlighter.update(std::nullopt, text);
        benchmark::DoNotOptimize(highlighter.has_tree());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json_1mb().size()));
}
BENCHMARK(BM_JsonParseAlone)->Unit(benchmark::kMillisecond);

void BM_JsonHighlightWhole(benchmark::State& state) {
    SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
    highlighter.update(std::nullopt, platform::rope::Rope(json_1mb()));
    auto theme = HighlightTheme::default_light();
    for (auto _ : state) {
        auto runs = highlighter.highlight({0, json_1mb().size()}, *theme);
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json_1mb().size()));
}
BENCHMARK(BM_JsonHighlightWhole)->Unit(benchmark::kMillisecond);

// One digit typed into a number in the middle of the text, and the edit that takes it back out.
struct DigitEdit {
    platform::rope::Rope original{json_1mb()};
    size_t at = json_1mb().find("\"price\": ", json_1mb().size() / 2) + 9;
    platform::rope::Rope edited = [this] {
        platform::rope::Rope text = original;
        text.insert(at, "9");
        return text;
    }();
    TextPoint point{static_cast<uint32_t>(original.line_of_offset(at)),
                    static_cast<uint32_t>(at - original.offset_of_line(original.line_of_offset(at)))};
    TextPoint after{point.row, point.column + 1};
    InputEdit insert{static_cast<uint32_t>(at), static_cast<uint32_t>(at), static_cast<uint32_t>(at + 1), point, point, after};
    InputEdit remove{static_cast<uint32_t>(at), static_cast<uint32_t>(at + 1), static_cast<uint32_t>(at), point, after, point};
};

// One character typed into (and then deleted from) a number in the middle of the text. `window`
// is the range highlighted afterwards: 0 for the whole text, else that many bytes around the edit.
void BM_JsonEditThenHighlight(benchmark::State& state) {
    const size_t window = static_cast<size_t>(state.range(0));
    const DigitEdit digit;
    const auto& [original, at, edited, point, after, insert, remove] = digit;

    SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
    highlighter.update(std::nullopt, original);
    auto theme = HighlightTheme::default_light();
    bool inserted = false;
    for (auto _ : state) {
        highlighter.update(inserted ? remove : insert, inserted ? original : edited);
        inserted = !inserted;
        ByteRange range = window == 0 ? ByteRange{0, highlighter.text().len()} : ByteRange{at - window / 2, at + window / 2};
        auto runs = highlighter.highlight(range, *theme);
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(BM_JsonEditThenHighlight)->Arg(4096)->Arg(0)->Unit(benchmark::kMillisecond);

// The same edit answered by parsing the edited text from scratch.
void BM_JsonEditThenFreshParse(benchmark::State& state) {
    platform::rope::Rope edited(json_1mb());
    edited.insert(json_1mb().size() / 2, " ");
    for (auto _ : state) {
        SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
        highlighter.update(std::nullopt, edited);
        benchmark::DoNotOptimize(highlighter.has_tree());
    }
}
BENCHMARK(BM_JsonEditThenFreshParse)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_JsonEditUpdateOnly(benchmark::State& state) {
    const DigitEdit digit;
    const auto& [original, at, edited, point, after, insert, remove] = digit;
    SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
    highlighter.update(std::nullopt, original);
    bool inserted = false;
    for (auto _ : state) {
        highlighter.update(inserted ? remove : insert, inserted ? original : edited);
        inserted = !inserted;
    }
}
BENCHMARK(BM_JsonEditUpdateOnly)->Unit(benchmark::kMillisecond);

void BM_JsonHighlightWindow(benchmark::State& state) {
    SyntaxHighlighter highlighter = SyntaxHighlighter::create("json");
    highlighter.update(std::nullopt, platform::rope::Rope(json_1mb()));
    auto theme = HighlightTheme::default_light();
    size_t at = json_1mb().size() * static_cast<size_t>(state.range(0)) / 100;
    for (auto _ : state) {
        auto runs = highlighter.highlight({at, at + 4096}, *theme);
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(BM_JsonHighlightWindow)->Arg(0)->Arg(50)->Arg(99)->Unit(benchmark::kMillisecond);

}  // namespace
