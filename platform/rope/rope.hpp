// The text rope: UTF-8 text in a balanced tree of chunks.
//
// Every node keeps the byte, UTF-16, character and line-feed counts of its text, so offset and
// line queries reach the right chunk in O(log n) and then scan only within it. Nodes are
// immutable once shared: copying a `Rope` copies one pointer, and an edit copies only the nodes
// on its path that another rope still holds (the rest stays shared). Slices share storage too.
//
// Offsets are byte offsets. Lines end at a line feed only; a carriage return stays in its line.
// The text is always valid UTF-8: ill-formed input is stored with U+FFFD in place of each
// ill-formed sequence, and edit offsets that fall inside a character are moved to its boundary.
//
// A `Rope` is a value: one thread at a time may use a given object, but clones may be read and
// edited on other threads freely (shared nodes are never written).
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::rope {

struct TextSummary {
    std::size_t bytes = 0;
    std::size_t utf16 = 0;
    std::size_t chars = 0;
    std::size_t line_feeds = 0;

    static TextSummary of(std::string_view text);

    TextSummary& operator+=(const TextSummary& other);
    TextSummary& operator-=(const TextSummary& other);
    friend bool operator==(const TextSummary&, const TextSummary&) = default;
};

// A chunk: contiguous bytes of the rope and the offset of its first byte.
struct Chunk {
    std::string_view text;
    std::size_t start = 0;

    std::size_t end() const { return start + text.size(); }
};

struct Node;
class Rope;

// The chunks of a rope in text order, from the one holding `offset`: one step from a chunk to
// the next instead of a descent from the root for each. It reads the rope's tree in place, so
// the rope must outlive the walk and stay unedited while it runs.
class ChunkWalk {
public:
    ChunkWalk(const Rope& rope, std::size_t offset);
    // The next chunk; none past the last.
    std::optional<Chunk> next();

private:
    struct Step {
        const Node* node = nullptr;
        std::size_t child = 0;
    };
    std::array<Step, 64> path_{};  // from the root to the current leaf's parent
    std::size_t depth_ = 0;
    const Node* leaf_ = nullptr;
    std::size_t start_ = 0;
};

class Rope {
public:
    Rope();
    explicit Rope(std::string_view text);

    std::size_t len() const;
    std::size_t len_utf16() const;
    std::size_t len_chars() const;
    bool empty() const { return len() == 0; }
    const TextSummary& summary() const;

    // Line feeds plus one: the empty text has one line.
    std::size_t line_count() const;
    // The line that holds `offset` (the number of line feeds before it); offsets past the end clamp.
    std::size_t line_of_offset(std::size_t offset) const;
    // Offset of the first byte of `row`; the length for a row at or past the line count.
    std::size_t offset_of_line(std::size_t row) const;
    // The text of `row` without its line feed, sharing storage; empty for a row past the end.
    Rope line(std::size_t row) const;

    // Offset conversions. Past the end they give the length in the target unit. A UTF-16 offset
    // between the halves of a surrogate pair maps to the start of that character.
    std::size_t offset_to_utf16(std::size_t offset) const;
    std::size_t utf16_to_offset(std::size_t utf16) const;
    std::size_t offset_to_char_index(std::size_t offset) const;
    std::size_t char_index_to_offset(std::size_t char_index) const;

    // The chunk holding byte `offset`, or the last chunk when `offset` is at or past the end.
    Chunk chunk_at(std::size_t offset) const;
    // The chunk that ends at or after `offset` and starts before it (the first chunk for 0).
    Chunk chunk_before(std::size_t offset) const;
    bool is_char_boundary(std::size_t offset) const;
    // The character that starts at `offset`; none at or past the end. Expects a boundary.
    std::optional<char32_t> char_at(std::size_t offset) const;

    // Calls `visit(Chunk)` for every chunk in text order, until it returns false.
    template <typename Visit>
    void for_each_chunk(Visit&& visit) const {
        ChunkWalk walk(*this, 0);
        while (const auto chunk = walk.next())
            if (!visit(*chunk)) return;
    }

    // Calls `visit(Chunk)` for every chunk from the last to the first, until it returns false.
    template <typename Visit>
    void for_each_chunk_reversed(Visit&& visit) const {
        std::size_t offset = len();
        while (offset > 0) {
            const Chunk chunk = chunk_before(offset);
            if (!visit(chunk)) return;
            offset = chunk.start;
        }
    }

    // A rope of bytes start..end sharing this rope's storage. Fails when start > end, when the
    // range passes the end or when either end falls inside a character.
    tl::expected<Rope, std::string> slice(std::size_t start, std::size_t end) const;

    // Edits. Offsets past the end clamp to it and offsets inside a character move to its start
    // (the end of a removed range to its end); a reversed range is ordered first.
    void insert(std::size_t offset, std::string_view text);
    void remove(std::size_t start, std::size_t end);
    void replace(std::size_t start, std::size_t end, std::string_view text);

    std::string to_string() const;
    void append_to(std::string& out) const;
    // Bytes start..end as a string; the range is clamped to the text.
    std::string substr(std::size_t start, std::size_t end) const;

    friend bool operator==(const Rope& a, const Rope& b);
    friend bool operator==(const Rope& a, std::string_view b);

    // Describes the first broken tree invariant (fill, heights, counts, chunk boundaries), if any.
    std::optional<std::string> check_invariants() const;
    // Tree height: 0 for a single chunk.
    std::size_t height() const;

private:
    friend class ChunkWalk;
    explicit Rope(std::shared_ptr<Node> root);
    void replace_valid(std::size_t start, std::size_t end, std::string_view text);
    bool insert_in_place(std::size_t offset, std::string_view text);
    std::size_t snap_left(std::size_t offset) const;
    std::size_t snap_right(std::size_t offset) const;

    std::shared_ptr<Node> root_;
};

// Forward character iteration from a byte offset (expected on a boundary).
class Chars {
public:
    Chars(Rope rope, std::size_t offset);
    // The character at the current offset, advancing past it; none at the end.
    std::optional<char32_t> next();
    std::size_t offset() const { return offset_; }

private:
    Rope rope_;
    Chunk chunk_;
    std::size_t offset_;
};

// Backward character iteration from a byte offset (expected on a boundary).
class ReversedChars {
public:
    ReversedChars(Rope rope, std::size_t offset);
    // The character that ends at the current offset, moving to its start; none at offset 0.
    std::optional<char32_t> next();
    std::size_t offset() const { return offset_; }

private:
    Rope rope_;
    Chunk chunk_;
    std::size_t offset_;
};

}  // namespace platform::rope
