// Index
//   [Summary]     counting bytes, UTF-16 units, characters and line feeds of a chunk
//   [Nodes]       the tree's node, copy-on-write access, building and packing nodes
//   [Rebalance]   merging underfull neighbours
//   [Edit]        the one recursive replace that every edit and slice goes through
//   [Queries]     descents by one of the counts, chunk lookup
//   [Rope]        the public operations
//   [Iteration]   characters forward and backward
#include "platform/rope/rope.hpp"

#include "platform/rope/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::rope {

// ---------------------------------------------------------------------------------------------
// [Summary]

// Several bytes at a time: each count is kept as byte-wide sums, one per byte of a word (or of a
// vector register), which are folded into the totals before any of them can pass 255. A
// byte-by-byte loop costs several times as much on a large text. In the word loop, a count's
// flag is the top bit of a byte, moved to the byte's low bit.
TextSummary TextSummary::of(std::string_view text) {
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t line_feed = 0x0A0A0A0A0A0A0A0AULL;
    const auto fold = [](std::uint64_t sums) {
        // The eight byte-wide sums of a word, added up.
        std::uint64_t pairs = (sums & 0x00FF00FF00FF00FFULL) + ((sums >> 8) & 0x00FF00FF00FF00FFULL);
        return static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    };

    TextSummary summary;
    summary.bytes = text.size();
    std::size_t continuation = 0;
    std::size_t four_byte = 0;
    std::size_t line_feeds = 0;
    const char* at = text.data();
    std::size_t left = text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has the vector registers (every x86-64 one):
    // each count is a byte-wide sum per lane, -1 added for every matching byte.
    const __m128i zero = _mm_setzero_si128();
    const auto total = [&](__m128i sums) {
        const __m128i halves = _mm_sad_epu8(sums, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
    };
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i top_two = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i continuation_bits = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i top_four = _mm_set1_epi8(static_cast<char>(0xF0));
    while (left >= 16) {
        __m128i continuation_sums = zero;
        __m128i four_byte_sums = zero;
        __m128i line_feed_sums = zero;
        for (int round = 0; round < 255 && left >= 16; ++round, at += 16, left -= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            line_feed_sums = _mm_sub_epi8(line_feed_sums, _mm_cmpeq_epi8(bytes, lf));
            if (_mm_movemask_epi8(bytes) == 0) continue;
            continuation_sums = _mm_sub_epi8(continuation_sums, _mm_cmpeq_epi8(_mm_and_si128(bytes, top_two), continuation_bits));
            four_byte_sums = _mm_sub_epi8(four_byte_sums, _mm_cmpeq_epi8(_mm_and_si128(bytes, top_four), top_four));
        }
        continuation += total(continuation_sums);
        four_byte += total(four_byte_sums);
        line_feeds += total(line_feed_sums);
    }
#endif
    while (left >= 8) {
        std::uint64_t continuation_sums = 0;
        std::uint64_t four_byte_sums = 0;
        std::uint64_t line_feed_sums = 0;
        for (int round = 0; round < 255 && left >= 8; ++round, at += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            // A byte equal to '\n' is a zero byte of word ^ line_feed.
            const std::uint64_t x = word ^ line_feed;
            const std::uint64_t is_line_feed = ~(((x & low7) + low7) | x) & high;
            line_feed_sums += is_line_feed >> 7;
            if ((word & high) == 0) continue;
            // 10xxxxxx: the top bit set, the next one clear; 11110xxx and above: the top four set.
            continuation_sums += ((word & ~(word << 1)) & high) >> 7;
            four_byte_sums += ((word & (word << 1) & (word << 2) & (word << 3)) & high) >> 7;
        }
        continuation += fold(continuation_sums);
        four_byte += fold(four_byte_sums);
        line_feeds += fold(line_feed_sums);
    }
    for (; left > 0; ++at, --left) {
        const auto byte = static_cast<unsigned char>(*at);
        continuation += (byte & 0xC0) == 0x80;
        four_byte += byte >= 0xF0;
        line_feeds += byte == '\n';
    }
    summary.chars = text.size() - continuation;
    summary.utf16 = summary.chars + four_byte;
    summary.line_feeds = line_feeds;
    return summary;
}

TextSummary& TextSummary::operator+=(const TextSummary& other) {
    bytes += other.bytes;
    utf16 += other.utf16;
    chars += other.chars;
    line_feeds += other.line_feeds;
    return *this;
}

TextSummary& TextSummary::operator-=(const TextSummary& other) {
    bytes -= other.bytes;
    utf16 -= other.utf16;
    chars -= other.chars;
    line_feeds -= other.line_feeds;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// [Nodes]
//
// A leaf holds 1..kMaxChunk bytes cut at character boundaries; an internal node 2..kMaxChildren
// children of equal height. Below the root, leaves hold at least kMinChunk bytes and internal
// nodes at least kMinChildren children, which keeps the height logarithmic whatever the edits.
// 1 KiB chunks keep an in-place insert to a short memmove while a 10 MB text stays 4 levels deep.

namespace {

constexpr std::size_t kMaxChunk = 1024;
constexpr std::size_t kMinChunk = kMaxChunk / 4;
constexpr std::size_t kMaxChildren = 16;
constexpr std::size_t kMinChildren = kMaxChildren / 2;

}  // namespace

struct Node {
    TextSummary summary;
    std::size_t height = 0;
    std::string text;
    std::vector<std::shared_ptr<Node>> children;

    bool is_leaf() const { return height == 0; }
};

namespace {

using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

// A node held by another rope is copied before it is changed. The copy shares the children.
// When this rope is the only holder, another thread may just have dropped its clone; the fence
// orders that thread's last reads of the node before the writes that follow here.
Node& make_mut(NodePtr& node) {
    if (node.use_count() != 1) {
        node = std::make_shared<Node>(*node);
    } else {
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *node;
}

NodePtr make_leaf(std::string text) {
    auto node = std::make_shared<Node>();
    node->summary = TextSummary::of(text);
    node->text = std::move(text);
    return node;
}

void sum_children(Node& node) {
    node.summary = {};
    for (const auto& child : node.children) node.summary += child->summary;
}

NodePtr make_internal(std::size_t height, NodeList::const_iterator first, NodeList::const_iterator last) {
    auto node = std::make_shared<Node>();
    node->height = height;
    node->children.reserve(kMaxChildren);
    node->children.assign(first, last);
    sum_children(*node);
    return node;
}

bool underfull(const Node& node) { return node.is_leaf() ? node.text.size() < kMinChunk : node.children.size() < kMinChildren; }

// Moves `cut` back to the start of the character it falls in.
std::size_t char_floor(std::string_view text, std::size_t cut) {
    while (cut > 0 && cut < text.size() && utf8::is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    return cut;
}

// Cuts `text` into leaves of nearly equal size, none above kMaxChunk, at character boundaries.
void push_leaves(std::string_view text, NodeList& out) {
    if (text.empty()) return;
    const std::size_t count = (text.size() + kMaxChunk - 1) / kMaxChunk;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        std::size_t cut = i == count ? text.size() : char_floor(text, text.size() * i / count);
        if (cut <= start) continue;
        out.push_back(make_leaf(std::string(text.substr(start, cut - start))));
        start = cut;
    }
    if (start < text.size()) out.push_back(make_leaf(std::string(text.substr(start))));
}

// Groups nodes of equal height under parents of nearly equal fill, none above kMaxChildren.
NodeList pack(const NodeList& nodes, std::size_t parent_height) {
    NodeList parents;
    const std::size_t count = (nodes.size() + kMaxChildren - 1) / kMaxChildren;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t cut = nodes.size() * i / count;
        parents.push_back(make_internal(parent_height, nodes.begin() + static_cast<std::ptrdiff_t>(start),
                                        nodes.begin() + static_cast<std::ptrdiff_t>(cut)));
        start = cut;
    }
    return parents;
}

// ---------------------------------------------------------------------------------------------
// [Rebalance]

void normalize(NodeList& list);

// Two neighbours of equal height, one of them underfull, become one node or two well-filled ones.
NodeList merge_pair(const NodePtr& a, const NodePtr& b) {
    if (a->is_leaf()) {
        const std::size_t total = a->text.size() + b->text.size();
        if (total <= kMaxChunk) return {make_leaf(a->text + b->text)};
        const std::string joined = a->text + b->text;
        const std::size_t cut = char_floor(joined, joined.size() / 2);
        return {make_leaf(joined.substr(0, cut)), make_leaf(joined.substr(cut))};
    }
    NodeList children;
    children.reserve(a->children.size() + b->children.size());
    children.insert(children.end(), a->children.begin(), a->children.end());
    children.insert(children.end(), b->children.begin(), b->children.end());
    // Only the two children that meet here can be underfull: the rest of each side was
    // already balanced within it.
    normalize(children);
    if (children.size() <= kMaxChildren) return {make_internal(a->height, children.begin(), children.end())};
    return pack(children, a->height);
}

// Merges every underfull node of `list` (all of one height) into a neighbour. A single node
// cannot be merged here; its parent's own normalisation reaches it through `merge_pair`.
void normalize(NodeList& list) {
    std::size_t k = 0;
    while (k < list.size() && list.size() > 1) {
        if (!underfull(*list[k])) {
            ++k;
            continue;
        }
        const std::size_t left = k + 1 < list.size() ? k : k - 1;
        NodeList merged = merge_pair(list[left], list[left + 1]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(left), list.begin() + static_cast<std::ptrdiff_t>(left + 2));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(left), merged.begin(), merged.end());
        k = left;
    }
}

// ---------------------------------------------------------------------------------------------
// [Edit]

// Replaces bytes start..end of the subtree in `slot` with `text` and appends the nodes, of the
// subtree's height, that take its place: none when its text is gone, several when it overflowed.
void replace_in(NodePtr& slot, std::size_t start, std::size_t end, std::string_view text, NodeList& out) {
    if (slot->is_leaf()) {
        const std::size_t length = slot->text.size() - (end - start) + text.size();
        if (length == 0) return;
        if (length <= kMaxChunk) {
            Node& leaf = make_mut(slot);
            leaf.summary -= TextSummary::of(std::string_view(leaf.text).substr(start, end - start));
            leaf.summary += TextSummary::of(text);
            leaf.text.replace(start, end - start, text);
            out.push_back(slot);
            return;
        }
        if (slot->text.empty()) {
            // A text given to an empty rope is cut into leaves where it lies.
            push_leaves(text, out);
            return;
        }
        std::string joined;
        joined.reserve(length);
        joined.append(slot->text, 0, start).append(text).append(slot->text, end);
        push_leaves(joined, out);
        return;
    }

    Node& node = make_mut(slot);
    auto& children = node.children;
    const std::size_t n = children.size();
    std::size_t first = 0;
    std::size_t first_start = 0;
    if (start == end) {
        // An insertion at a boundary between two children goes to the end of the earlier one.
        while (first + 1 < n && first_start + children[first]->summary.bytes < start) {
            first_start += children[first++]->summary.bytes;
        }
    } else {
        while (first + 1 < n && first_start + children[first]->summary.bytes <= start) {
            first_start += children[first++]->summary.bytes;
        }
    }
    std::size_t last = first;
    std::size_t last_start = first_start;
    while (last + 1 < n && last_start + children[last]->summary.bytes < end) {
        last_start += children[last++]->summary.bytes;
    }

    NodeList replacement;
    if (first == last) {
        replace_in(children[first], start - first_start, end - first_start, text, replacement);
    } else {
        const std::size_t first_length = children[first]->summary.bytes;
        replace_in(children[first], start - first_start, first_length, text, replacement);
        replace_in(children[last], 0, end - last_start, {}, replacement);
    }

    NodeList list;
    list.reserve(n + replacement.size());
    list.insert(list.end(), children.begin(), children.begin() + static_cast<std::ptrdiff_t>(first));
    list.insert(list.end(), replacement.begin(), replacement.end());
    list.insert(list.end(), children.begin() + static_cast<std::ptrdiff_t>(last + 1), children.end());
    normalize(list);

    if (list.empty()) return;
    if (list.size() <= kMaxChildren) {
        children = std::move(list);
        sum_children(node);
        out.push_back(slot);
        return;
    }
    const NodeList parents = pack(list, node.height);
    out.insert(out.end(), parents.begin(), parents.end());
}

// ---------------------------------------------------------------------------------------------
// [Queries]

// Descends to the leaf holding byte `offset` (the last leaf at the end); adds the counts of
// everything before that leaf to `before`.
const Node* leaf_at(const Node* node, std::size_t offset, TextSummary& before) {
    while (!node->is_leaf()) {
        const auto& children = node->children;
        std::size_t i = 0;
        while (i + 1 < children.size() && before.bytes + children[i]->summary.bytes <= offset) {
            before += children[i++]->summary;
        }
        node = children[i].get();
    }
    return node;
}

// Descends to the leaf that holds the unit `target` of one count (`count` picks the count). A
// target at a leaf's end moves on to the next leaf, so a scan within the leaf starts at its start.
template <typename Count>
const Node* leaf_by(const Node* node, std::size_t target, TextSummary& before, Count count) {
    while (!node->is_leaf()) {
        const auto& children = node->children;
        std::size_t i = 0;
        while (i + 1 < children.size() && count(before) + count(children[i]->summary) <= target) {
            before += children[i++]->summary;
        }
        node = children[i].get();
    }
    return node;
}

std::size_t count_line_feeds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

const std::shared_ptr<Node>& empty_leaf() {
    static const std::shared_ptr<Node> leaf = std::make_shared<Node>();
    return leaf;
}

std::optional<std::string> check_node(const Node& node, bool is_root, std::size_t expected_height) {
    if (node.height != expected_height) return fmt::format("node at height {} expected {}", node.height, expected_height);
    if (node.is_leaf()) {
        if (!node.children.empty()) return std::string("leaf with children");
        if (node.summary != TextSummary::of(node.text)) return std::string("leaf counts differ from its text");
        if (node.text.size() > kMaxChunk) return fmt::format("leaf of {} bytes", node.text.size());
        if (!is_root && node.text.size() < kMinChunk) return fmt::format("underfull leaf of {} bytes", node.text.size());
        if (!utf8::is_valid(node.text)) return std::string("leaf not cut at character boundaries");
        return std::nullopt;
    }
    if (!node.text.empty()) return std::string("internal node with text");
    const std::size_t n = node.children.size();
    if (n > kMaxChildren || n < 2 || (!is_root && n < kMinChildren)) return fmt::format("internal node with {} children", n);
    TextSummary sum;
    for (const auto& child : node.children) {
        if (auto fault = check_node(*child, false, expected_height - 1)) return fault;
        sum += child->summary;
    }
    if (sum != node.summary) return std::string("internal counts differ from its children");
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [Rope]

Rope::Rope() : root_(empty_leaf()) {}

Rope::Rope(std::string_view text) : Rope() { replace(0, 0, text); }

Rope::Rope(std::shared_ptr<Node> root) : root_(std::move(root)) {}

std::size_t Rope::len() const { return root_->summary.bytes; }
std::size_t Rope::len_utf16() const { return root_->summary.utf16; }
std::size_t Rope::len_chars() const { return root_->summary.chars; }
const TextSummary& Rope::summary() const { return root_->summary; }
std::size_t Rope::line_count() const { return root_->summary.line_feeds + 1; }
std::size_t Rope::height() const { return root_->height; }

std::size_t Rope::line_of_offset(std::size_t offset) const {
    offset = std::min(offset, len());
    TextSummary before;
    const Node* leaf = leaf_at(root_.get(), offset, before);
    return before.line_feeds + count_line_feeds(std::string_view(leaf->text).substr(0, offset - before.bytes));
}

std::size_t Rope::offset_of_line(std::size_t row) const {
    if (row == 0) return 0;
    if (row >= line_count()) return len();
    // The start of `row` is just after line feed number `row` (counted from 1).
    TextSummary before;
    const Node* leaf = leaf_by(root_.get(), row - 1, before, [](const TextSummary& s) { return s.line_feeds; });
    std::size_t wanted = row - before.line_feeds;
    const char* data = leaf->text.data();
    std::size_t at = 0;
    while (true) {
        const void* hit = std::memchr(data + at, '\n', leaf->text.size() - at);
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1;
        if (--wanted == 0) return before.bytes + at;
    }
}

Rope Rope::line(std::size_t row) const {
    if (row >= line_count()) return Rope();
    const std::size_t start = offset_of_line(row);
    const std::size_t end = row + 1 < line_count() ? offset_of_line(row + 1) - 1 : len();
    return *slice(start, end);
}

std::size_t Rope::offset_to_utf16(std::size_t offset) const {
    offset = std::min(offset, len());
    TextSummary before;
    const Node* leaf = leaf_at(root_.get(), offset, before);
    return before.utf16 + TextSummary::of(std::string_view(leaf->text).substr(0, offset - before.bytes)).utf16;
}

std::size_t Rope::utf16_to_offset(std::size_t utf16) const {
    if (utf16 >= len_utf16()) return len();
    TextSummary before;
    const Node* leaf = leaf_by(root_.get(), utf16, before, [](const TextSummary& s) { return s.utf16; });
    const std::string_view text = leaf->text;
    std::size_t units = before.utf16;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t width = utf8::utf16_length(lead);
        // A target between the two halves of a surrogate pair stays at the character's start.
        if (units + width > utf16) break;
        units += width;
        at += utf8::sequence_length(lead);
    }
    return before.bytes + at;
}

std::size_t Rope::offset_to_char_index(std::size_t offset) const {
    offset = std::min(offset, len());
    TextSummary before;
    const Node* leaf = leaf_at(root_.get(), offset, before);
    return before.chars + TextSummary::of(std::string_view(leaf->text).substr(0, offset - before.bytes)).chars;
}

std::size_t Rope::char_index_to_offset(std::size_t char_index) const {
    if (char_index >= len_chars()) return len();
    TextSummary before;
    const Node* leaf = leaf_by(root_.get(), char_index, before, [](const TextSummary& s) { return s.chars; });
    const std::string_view text = leaf->text;
    std::size_t at = 0;
    for (std::size_t chars = before.chars; chars < char_index; ++chars) {
        at += utf8::sequence_length(static_cast<unsigned char>(text[at]));
    }
    return before.bytes + at;
}

Chunk Rope::chunk_at(std::size_t offset) const {
    TextSummary before;
    const Node* leaf = leaf_at(root_.get(), std::min(offset, len()), before);
    return {leaf->text, before.bytes};
}

Chunk Rope::chunk_before(std::size_t offset) const {
    offset = std::min(offset, len());
    TextSummary before;
    const Node* leaf = leaf_at(root_.get(), offset == 0 ? 0 : offset - 1, before);
    return {leaf->text, before.bytes};
}

bool Rope::is_char_boundary(std::size_t offset) const {
    if (offset >= len()) return offset == len();
    const Chunk chunk = chunk_at(offset);
    return !utf8::is_continuation(static_cast<unsigned char>(chunk.text[offset - chunk.start]));
}

std::optional<char32_t> Rope::char_at(std::size_t offset) const {
    if (offset >= len()) return std::nullopt;
    const Chunk chunk = chunk_at(offset);
    std::size_t at = offset - chunk.start;
    return utf8::decode(chunk.text, at);
}

std::size_t Rope::snap_left(std::size_t offset) const {
    if (offset >= len()) return len();
    const Chunk chunk = chunk_at(offset);
    return chunk.start + char_floor(chunk.text, offset - chunk.start);
}

std::size_t Rope::snap_right(std::size_t offset) const {
    if (offset >= len()) return len();
    const Chunk chunk = chunk_at(offset);
    std::size_t at = offset - chunk.start;
    while (at < chunk.text.size() && utf8::is_continuation(static_cast<unsigned char>(chunk.text[at]))) ++at;
    return chunk.start + at;
}

tl::expected<Rope, std::string> Rope::slice(std::size_t start, std::size_t end) const {
    if (start > end) return tl::unexpected(fmt::format("slice start {} is after its end {}", start, end));
    if (end > len()) return tl::unexpected(fmt::format("slice end {} is past the length {}", end, len()));
    if (!is_char_boundary(start) || !is_char_boundary(end)) {
        return tl::unexpected(fmt::format("slice {}..{} is not on character boundaries", start, end));
    }
    Rope part = *this;
    part.replace_valid(end, len(), {});
    part.replace_valid(0, start, {});
    return part;
}

void Rope::insert(std::size_t offset, std::string_view text) {
    if (text.empty()) return;
    if (!utf8::is_valid(text)) {
        const std::size_t at = snap_left(offset);
        replace_valid(at, at, utf8::sanitize(text));
        return;
    }
    if (insert_in_place(offset, text)) return;
    const std::size_t at = snap_left(offset);
    replace_valid(at, at, text);
}

void Rope::remove(std::size_t start, std::size_t end) { replace(start, end, {}); }

void Rope::replace(std::size_t start, std::size_t end, std::string_view text) {
    if (start > end) std::swap(start, end);
    start = snap_left(start);
    end = snap_right(end);
    if (start == end) {
        insert(start, text);
        return;
    }
    if (!utf8::is_valid(text)) {
        replace_valid(start, end, utf8::sanitize(text));
        return;
    }
    replace_valid(start, end, text);
}

// Typing lands here: when the leaf that takes the text has room for it, the text goes straight
// in and the counts on the path grow by the text's counts; no node is built or rebalanced.
// `offset` may be anywhere: it is clamped and moved to the start of its character here.
bool Rope::insert_in_place(std::size_t offset, std::string_view text) {
    // Look first, so that no shared node is copied when the leaf turns out to be full. The
    // child choice is the one `replace_in` makes for an insertion: at a boundary between two
    // children, the end of the earlier one.
    std::array<std::uint8_t, 64> route{};
    std::size_t depth = 0;
    std::size_t at = std::min(offset, len());
    const Node* probe = root_.get();
    while (!probe->is_leaf()) {
        if (depth == route.size()) return false;
        std::size_t i = 0;
        while (i + 1 < probe->children.size() && probe->children[i]->summary.bytes < at) {
            at -= probe->children[i++]->summary.bytes;
        }
        route[depth++] = static_cast<std::uint8_t>(i);
        probe = probe->children[i].get();
    }
    if (probe->text.size() + text.size() > kMaxChunk) return false;
    at = char_floor(probe->text, at);

    const TextSummary added = TextSummary::of(text);
    NodePtr* slot = &root_;
    for (std::size_t level = 0; level < depth; ++level) {
        Node& node = make_mut(*slot);
        node.summary += added;
        slot = &node.children[route[level]];
    }
    Node& leaf = make_mut(*slot);
    leaf.text.insert(at, text);
    leaf.summary += added;
    return true;
}

void Rope::replace_valid(std::size_t start, std::size_t end, std::string_view text) {
    if (start == end && text.empty()) return;
    NodeList out;
    std::size_t height = root_->height;
    replace_in(root_, start, end, text, out);
    normalize(out);
    while (out.size() > 1) out = pack(out, ++height);
    NodePtr root = out.empty() ? empty_leaf() : out.front();
    while (!root->is_leaf() && root->children.size() == 1) {
        NodePtr child = root->children.front();
        root = std::move(child);
    }
    root_ = std::move(root);
}

std::string Rope::to_string() const {
    std::string out;
    append_to(out);
    return out;
}

void Rope::append_to(std::string& out) const {
    out.reserve(out.size() + len());
    for_each_chunk([&](const Chunk& chunk) {
        out.append(chunk.text);
        return true;
    });
}

std::string Rope::substr(std::size_t start, std::size_t end) const {
    end = std::min(end, len());
    std::string out;
    if (start >= end) return out;
    out.reserve(end - start);
    ChunkWalk walk(*this, start);
    while (const auto chunk = walk.next()) {
        if (chunk->start >= end) break;
        const std::size_t from = std::max(start, chunk->start) - chunk->start;
        const std::size_t to = std::min(chunk->text.size(), end - chunk->start);
        out.append(chunk->text.substr(from, to - from));
    }
    return out;
}

bool operator==(const Rope& a, const Rope& b) {
    if (a.root_ == b.root_) return true;
    if (a.summary() != b.summary()) return false;
    // Chunk boundaries differ between ropes of equal text; walk both in step.
    ChunkWalk walk_b(b, 0);
    std::optional<Chunk> other = walk_b.next();
    bool equal = true;
    a.for_each_chunk([&](const Chunk& chunk) {
        std::size_t done = 0;
        while (done < chunk.text.size()) {
            const std::size_t at = chunk.start + done;
            while (at >= other->end()) other = walk_b.next();
            const std::size_t count = std::min(chunk.text.size() - done, other->end() - at);
            if (chunk.text.substr(done, count) != other->text.substr(at - other->start, count)) {
                equal = false;
                return false;
            }
            done += count;
        }
        return true;
    });
    return equal;
}

bool operator==(const Rope& a, std::string_view b) {
    if (a.len() != b.size()) return false;
    bool equal = true;
    a.for_each_chunk([&](const Chunk& chunk) {
        equal = chunk.text == b.substr(chunk.start, chunk.text.size());
        return equal;
    });
    return equal;
}

std::optional<std::string> Rope::check_invariants() const { return check_node(*root_, true, root_->height); }

// ---------------------------------------------------------------------------------------------
// [Iteration]

ChunkWalk::ChunkWalk(const Rope& rope, std::size_t offset) {
    if (offset >= rope.len()) return;
    const Node* node = rope.root_.get();
    TextSummary before;
    while (!node->is_leaf()) {
        const auto& children = node->children;
        std::size_t i = 0;
        while (i + 1 < children.size() && before.bytes + children[i]->summary.bytes <= offset) {
            before += children[i++]->summary;
        }
        path_[depth_++] = {node, i};
        node = children[i].get();
    }
    leaf_ = node;
    start_ = before.bytes;
}

std::optional<Chunk> ChunkWalk::next() {
    if (!leaf_) return std::nullopt;
    const Chunk chunk{leaf_->text, start_};
    start_ += leaf_->text.size();
    // Up to the nearest node with a child to the right, then down its leftmost side.
    while (depth_ > 0 && path_[depth_ - 1].child + 1 >= path_[depth_ - 1].node->children.size()) --depth_;
    if (depth_ == 0) {
        leaf_ = nullptr;
        return chunk;
    }
    Step& turn = path_[depth_ - 1];
    const Node* node = turn.node->children[++turn.child].get();
    while (!node->is_leaf()) {
        path_[depth_++] = {node, 0};
        node = node->children.front().get();
    }
    leaf_ = node;
    // The leaf after this one is asked for next: fetch it while this chunk is read, and this
    // leaf's bytes, which the caller reads now.
    const Step& parent = path_[depth_ - 1];
    if (parent.child + 1 < parent.node->children.size()) __builtin_prefetch(parent.node->children[parent.child + 1].get());
    __builtin_prefetch(leaf_->text.data());
    return chunk;
}

Chars::Chars(Rope rope, std::size_t offset)
    : rope_(std::move(rope)), chunk_(rope_.chunk_at(offset)), offset_(std::min(offset, rope_.len())) {}

std::optional<char32_t> Chars::next() {
    if (offset_ >= rope_.len()) return std::nullopt;
    if (offset_ < chunk_.start || offset_ >= chunk_.end()) chunk_ = rope_.chunk_at(offset_);
    std::size_t at = offset_ - chunk_.start;
    const char32_t c = utf8::decode(chunk_.text, at);
    offset_ = chunk_.start + at;
    return c;
}

ReversedChars::ReversedChars(Rope rope, std::size_t offset)
    : rope_(std::move(rope)), chunk_(rope_.chunk_before(offset)), offset_(std::min(offset, rope_.len())) {}

std::optional<char32_t> ReversedChars::next() {
    if (offset_ == 0) return std::nullopt;
    if (offset_ <= chunk_.start || offset_ > chunk_.end()) chunk_ = rope_.chunk_before(offset_);
    std::size_t at = offset_ - chunk_.start;
    const char32_t c = utf8::decode_before(chunk_.text, at);
    offset_ = chunk_.start + at;
    return c;
}

}  // namespace platform::rope
