// The text rope against a plain std::string, edit for edit and query for query.
//
// Inserts: one character at a random offset per iteration; whenever a text has doubled, both
// sides cut it back to its first length, so a small text stays small. On a 10 MB text the rope runs the
// full 1 000 000 inserts; the string runs fewer, because each of its inserts moves about 5 MB
// (a million of them would take minutes) — compare the time per insert.
// Conversions: a byte offset to UTF-16 units, back, and to a line, at random positions. The
// string has no index, so it counts from the start each time.
#include "platform/rope/rope.hpp"
#include "platform/rope/utf8.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using platform::rope::Rope;

// Mostly ASCII lines of about 80 bytes, with a two-byte and a four-byte character now and then.
std::string sample_text(std::size_t bytes) {
    std::mt19937_64 rng(42);
    std::string text;
    text.reserve(bytes + 8);
    while (text.size() < bytes) {
        const auto roll = rng() % 100;
        if (roll == 0) {
            text += "\xF0\x9F\x98\x80";
        } else if (roll < 3) {
            text += "\xC3\xA9";
        } else if (roll < 4) {
            text += '\n';
        } else {
            text += static_cast<char>('a' + rng() % 26);
        }
    }
    return text;
}

// A rope made from a whole text (a file opened, a field given its value), and read back whole.
void BM_RopeBuild(benchmark::State& state) {
    const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Rope rope(text);
        benchmark::DoNotOptimize(rope.len());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RopeBuild)->Arg(1 << 20)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_RopeToString(benchmark::State& state) {
    const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    const Rope rope(text);
    for (auto _ : state) benchmark::DoNotOptimize(rope.to_string());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RopeToString)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Random offsets of ASCII bytes, so that both sides insert at the same character boundaries.
std::size_t ascii_offset(const std::string& text, std::mt19937_64& rng) {
    std::size_t at = rng() % text.size();
    while (at > 0 && static_cast<unsigned char>(text[at]) >= 0x80) --at;
    return at;
}

void BM_RopeInsert(benchmark::State& state) {
    const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    Rope rope(text);
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        // The rope grows as it goes; offsets within the original length stay valid boundaries
        // only approximately, so the rope snaps them, as it does for every caller.
        rope.insert(rng() % text.size(), "x");
        if (rope.len() >= 2 * text.size()) rope.remove(text.size(), rope.len());
    }
    benchmark::DoNotOptimize(rope.len());
    state.SetItemsProcessed(state.iterations());
}

void BM_StringInsert(benchmark::State& state) {
    std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    const std::size_t original = text.size();
    std::mt19937_64 rng(1);
    for (auto _ : state) {
        std::size_t at = rng() % original;
        while (at > 0 && platform::rope::utf8::is_continuation(static_cast<unsigned char>(text[at]))) --at;
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), 'x');
        if (text.size() >= 2 * original) text.resize(original);
    }
    benchmark::DoNotOptimize(text.data());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RopeInsert)->Arg(1 << 10)->Arg(64 << 10);
BENCHMARK(BM_StringInsert)->Arg(1 << 10)->Arg(64 << 10);
BENCHMARK(BM_RopeInsert)->Arg(10'000'000)->Iterations(1'000'000);
BENCHMARK(BM_StringInsert)->Arg(10'000'000)->Iterations(2'000);

std::size_t string_offset_to_utf16(const std::string& text, std::size_t offset) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!platform::rope::utf8::is_continuation(byte)) units += platform::rope::utf8::utf16_length(byte);
    }
    return units;
}

std::size_t string_utf16_to_offset(const std::string& text, std::size_t target) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (units + platform::rope::utf8::utf16_length(byte) > target) break;
        units += platform::rope::utf8::utf16_length(byte);
        at += platform::rope::utf8::sequence_length(byte);
    }
    return at;
}

void BM_RopeConversions(benchmark::State& state) {
    const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    const Rope rope(text);
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        const std::size_t offset = ascii_offset(text, rng);
        const std::size_t units = rope.offset_to_utf16(offset);
        benchmark::DoNotOptimize(rope.utf16_to_offset(units));
        benchmark::DoNotOptimize(rope.line_of_offset(offset));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StringConversions(benchmark::State& state) {
    const std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        const std::size_t offset = ascii_offset(text, rng);
        const std::size_t units = string_offset_to_utf16(text, offset);
        benchmark::DoNotOptimize(string_utf16_to_offset(text, units));
        benchmark::DoNotOptimize(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RopeConversions)->Arg(1 << 10)->Arg(64 << 10)->Arg(10'000'000);
BENCHMARK(BM_StringConversions)->Arg(1 << 10)->Arg(64 << 10)->Arg(10'000'000);

}  // namespace
