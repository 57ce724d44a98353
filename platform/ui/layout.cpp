// The layout engine (layout.hpp). Sections, in file order:
//   lengths and boxes     Dim (a length with rems resolved), Box (a node's resolved box)
//   nodes                 Node (a node's resolved style), Cache (sizes kept per node), Placed
//   signatures            measure keys, style keys, node signatures (what lets a subtree keep
//                         its twin's layout from the last frame)
//   filling nodes         fill_node
//   resolving boxes       resolve_box, box_of (kept per parent size)
//   flex records          Item, Line, FlexInputs and FlexMemo (a measuring pass's sizing kept),
//                         Scratch (working storage, resolved styles, what each node kept, and
//                         the last frame's part of it that twins read)
//   requesting nodes      clear, request_layout, request_measured_layout
//   computing             compute_layout, matching twins, compute (the size cache, sizes and
//                         placings kept from twins, leaves and measured nodes)
//   block                 compute_block
//   absolute              layout_absolute_child
//   flex                  FlexPass, one member per step of a flex container's layout (its own
//                         index lists them)
#include "platform/ui/layout.hpp"

#include "platform/ui/measure_key.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform::ui {

namespace {

using OptF = OptionalFloat;
constexpr float kInf = std::numeric_limits<float>::infinity();
// The axes a computation sizes by content alone (see LayoutEngine::compute).
constexpr std::uint8_t kContentWidth = 1, kContentHeight = 2;

// A length with rems already resolved: auto, pixels or a fraction of some base.
struct Dim {
    enum class Kind : std::uint8_t { Auto, Px, Fraction };
    Kind kind = Kind::Auto;
    float value = 0.0f;

    // By table rather than by branch: a node converts some thirty lengths, mostly automatic.
    static Dim from(const Length& l, float rem) {
        static constexpr Kind kKinds[4] = {Kind::Auto, Kind::Px, Kind::Px, Kind::Fraction};
        const float scales[4] = {0.0f, 1.0f, rem, 1.0f};
        const auto k = static_cast<std::size_t>(l.kind) & 3;
        return {kKinds[k], l.value * scales[k]};
    }
    bool is_auto() const { return kind == Kind::Auto; }
    OptF resolve(OptF base) const {
        if (kind == Kind::Px) return value;
        if (kind == Kind::Fraction && base) return value * *base;
        return std::nullopt;
    }
    float resolve_or_zero(OptF base) const { return resolve(base).value_or(0.0f); }
};

float clampf(float v, OptF lo, OptF hi) {
    // max wins over min, as in CSS: min applies last.
    if (hi && v > *hi) v = *hi;
    if (lo && v < *lo) v = *lo;
    return v;
}

OptF sub(OptF a, float b) { return a ? OptF(std::max(0.0f, *a - b)) : std::nullopt; }

}  // namespace

// The resolved box of a node for one computation.
struct Box {
    Edges<float> padding, border;
    float pb_w = 0, pb_h = 0;
    OptF width, height;  // border box, when known
    OptF min_w, min_h, max_w, max_h;
    OptF inner_w() const { return sub(width, pb_w); }
    OptF inner_h() const { return sub(height, pb_h); }
};

// A resolved style's lengths, rems resolved.
struct NodeLengths {
    float grow = 0.0f, shrink = 1.0f;
    Dim basis;
    Size<Dim> size, min_size, max_size, gap;
    Edges<Dim> margin, padding, border, inset;
    std::optional<float> aspect_ratio;
    // The resolved box, when it does not depend on the parent's size: the same for every node of
    // the style, resolved by the first that needs it.
    mutable std::optional<Box> own_box;
};

struct LayoutEngine::Node {
    // User-provided, so that a new node is not zero-filled before its members are set.
    Node() {}  // NOLINT(modernize-use-equals-default)
    // Resolved style
    Display display = Display::Block;
    Position position = Position::Relative;
    BoxSizing box_sizing = BoxSizing::BorderBox;
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    AlignItems align_items = AlignItems::Stretch;
    std::optional<AlignItems> align_self;
    AlignContent align_content = AlignContent::Stretch;
    JustifyContent justify = JustifyContent::Start;
    Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;

    std::uint32_t first_child = 0, child_count = 0;
    std::int32_t measure = -1;
    float measured_baseline = NAN;

    // Flags, a bit each: with them a node is 40 bytes, and a frame's nodes take less of the cache.
    // Whether the box depends on the parent's size (a fraction in its size, min, max, padding or
    // border); when not, its resolved box is the same in every pass.
    bool uses_parent_size : 1 = false;
    bool margin_uses_parent_size : 1 = false;  // a fraction in its margin
    // Whether the node has a width, height or maximum of its own (else sizing its content alone
    // is sizing it).
    bool has_own_size : 1 = false;
    // No padding, border, size, minimum, maximum or ratio (text, plain boxes): the empty box.
    bool plain_box : 1 = false;
    bool no_padding_border : 1 = false;  // every padding and border edge 0
    bool no_margin : 1 = false;          // every margin 0 (none auto)
    bool no_inset : 1 = false;           // every inset auto
    // Whether the height it may take cannot change its layout: a block lays out across its width
    // only, and a flex row passes that height on to its items alone.
    bool height_free : 1 = false;
    bool box_cached : 1 = false;
    // Whether its content is never larger at its min-content size than at its max-content size
    // along either axis: text and boxes of fixed lengths hold it; a ratio, a fraction or a leaf
    // measured by other rules anywhere below may not (a size that follows a size it does not fix).
    bool content_bounded : 1 = false;
    // Whether the flex items of this container were kept from a measuring pass (see FlexMemo).
    bool flex_memo : 1 = false;
    // Whether it was requested as another node's child.
    bool has_parent : 1 = false;

    // The style's lengths, rems resolved (read less often than the above): shared by every node
    // of the frame with the same style, so that requesting a node copies a few words.
    const NodeLengths* l = nullptr;
};
static_assert(sizeof(LayoutEngine::Node) <= 40, "a node's flags take bits, not bytes");

// Sizes a node was measured at this compute, kept apart from the nodes so that the style reads
// of a layout pass touch less memory.
struct LayoutEngine::Cache {
    // The inputs of one computation, packed so that a lookup compares bytes: absent sizes are 0
    // with their bit clear in `flags`.
    struct Key {
        float kw = 0, kh = 0, pw = 0, ph = 0, aw = 0, ah = 0;
        std::uint32_t flags = 0;

        Key() = default;
        Key(Size<OptF> known, Size<OptF> parent, Size<AvailableSpace> avail, std::uint8_t content_only)
            : kw(known.width.value_or(0.0f)),
              kh(known.height.value_or(0.0f)),
              pw(parent.width.value_or(0.0f)),
              ph(parent.height.value_or(0.0f)),
              aw(avail.width.is_definite() ? avail.width.value : 0.0f),
              ah(avail.height.is_definite() ? avail.height.value : 0.0f),
              flags(static_cast<std::uint32_t>(known.width.has_value()) |
                    static_cast<std::uint32_t>(known.height.has_value()) << 1 |
                    static_cast<std::uint32_t>(parent.width.has_value()) << 2 |
                    static_cast<std::uint32_t>(parent.height.has_value()) << 3 |
                    static_cast<std::uint32_t>(avail.width.kind) << 4 | static_cast<std::uint32_t>(avail.height.kind) << 6 |
                    static_cast<std::uint32_t>(content_only) << 8) {}
        // Bytes, not values: a -0 against a 0 only misses the cache.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        bool same(const Key& o) const { return std::memcmp(this, &o, sizeof(Key)) == 0; }
    };
    static_assert(sizeof(Key) == 7 * sizeof(float), "a key has no padding");
    struct Entry {
        Key key;
        float w, h, baseline;
    };
    // Up to four sizes, the oldest giving way: the first here, the others in the frame's overflow
    // (Scratch::more_entries at `more`), made when a second is kept. Most nodes are sized once or
    // in one way a frame, and a node's cache stays small enough for a pass over the tree to find
    // it in few cache lines.
    static constexpr std::size_t kSizes = 4;
    Entry first;
    // The node's last placing, valid where its Scratch::Kept::performed is set: its key and size, its subtree
    // placed as that placing left it.
    Entry placed;
    // Valid while the node's Scratch::Kept::cache_size is above 1.
    std::uint32_t more = 0;
};

struct LayoutEngine::Result {
    float w = 0, h = 0;
    float baseline = NAN;  // from the top of the border box; NaN when the box has none
};

// A node's resolved box, for the parent size it was resolved in.
struct LayoutEngine::BoxSlot {
    Box box;
    OptF pw, ph;
};


LayoutEngine::~LayoutEngine() = default;


// ---- keeping layouts from the last frame ------------------------------------------------------------
//
// Each node gets a signature when it is requested: its resolved style, its measure key when it is
// a measured leaf, and its children's signatures, hashed; 0 when it cannot be kept (a leaf without
// a key, or a subtree whose nodes were not requested one after another). Each computed root is
// matched with one of the last frame's roots (the one of the same signature, else the one computed
// in the same turn), and each node below it with the node in the same place below the match: its
// twin. A node whose subtree has the same signature as its twin's, computed with the same inputs
// as the twin was, takes the twin's size or, when placing, the twin's placement of its whole
// subtree, without computing it: an unchanged root costs a copy, and a changed one computes only
// the nodes on the paths to what changed and their direct children.

namespace {

thread_local std::uint64_t next_measure_key = 0;
// Whether the measure function running now read more than its leaf's key covers.
thread_local bool measure_beyond_key = false;

std::uint64_t take_measure_key() { return std::exchange(next_measure_key, 0); }

std::uint64_t float_bits(float v) { return std::bit_cast<std::uint32_t>(v); }

}  // namespace

void set_next_measure_key(std::uint64_t key) { next_measure_key = key; }

void note_measure_beyond_key() { measure_beyond_key = true; }

std::uint64_t mix_measure_key(std::uint64_t h, std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = mix_measure_key(h, word);
    }
    // The last 1 to 7 bytes in two overlapping loads (or three bytes), which with the length
    // determine them.
    const char* rest = bytes.data() + i;
    const std::size_t n = bytes.size() - i;
    std::uint64_t tail = 0;
    if (n >= 4) {
        std::uint32_t head, last;
        std::memcpy(&head, rest, 4);
        std::memcpy(&last, rest + n - 4, 4);
        tail = static_cast<std::uint64_t>(head) << 32 | last;
    } else if (n > 0) {
        auto byte = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(rest[at])); };
        tail = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
    }
    return mix_measure_key(mix_measure_key(h, tail), bytes.size());
}

namespace {

// The two lanes of a style key's hash of a run of bytes `N` long, from `lanes`: a word costs a
// load, an add and a multiply, and the lanes' multiplications overlap. The bytes after the whole
// words are read as one word that ends where the run ends (overlapping the last whole one).
struct KeyLanes {
    std::uint64_t a = 0x51ED270B27A2D0C3ULL, b = 0x2545F4914F6CDD1DULL;
};
template <std::size_t N>
KeyLanes hash_run(KeyLanes lanes, const unsigned char* bytes) {
    static_assert(N >= sizeof(std::uint64_t));
    constexpr std::size_t kWords = N / sizeof(std::uint64_t);
    auto word = [bytes](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, bytes + at, sizeof(w));
        return w;
    };
    auto [a, b] = lanes;
#pragma GCC unroll 16
    for (std::size_t i = 0; i + 1 < kWords; i += 2) {
        a = (a + word(i * 8)) * 0x9E3779B97F4A7C15ULL;
        b = (b + word(i * 8 + 8)) * 0xC2B2AE3D27D4EB4FULL;
    }
    if (kWords % 2 != 0) a = (a + word((kWords - 1) * 8)) * 0x9E3779B97F4A7C15ULL;
    if (N % sizeof(std::uint64_t) != 0) b = (b + word(N - 8)) * 0xC2B2AE3D27D4EB4FULL;
    return {a, b};
}
// The lanes after a style's extents when it has none of its own: the default extents'.
const KeyLanes kDefaultExtentsLanes =
    hash_run<StyleExtents::kBytes>(KeyLanes{}, reinterpret_cast<const unsigned char*>(&StyleExtentsPart::kDefault));

// The layout fields of a style and the rem size they resolve with, so that two keys are equal
// only where the styles lay out alike: what a requested node's resolved style is looked up by,
// and hashed, its style signature. The lengths are read where they lie in the style (bytes that
// are their value), its extents where they are or as the default ones, and kept only by a slot
// that resolves them; the other fields are packed.
struct StyleKey {
    std::array<std::uint64_t, 3> packed;
    std::uint64_t hash = 0;

    StyleKey() : packed{} {}
    StyleKey(const Style& s, float rem) {
        auto u = [](auto e) { return static_cast<std::uint64_t>(e); };
        auto opt = [&u](const auto& o) { return o ? 0x80 | u(*o) : 0; };
        packed[0] = u(s.display) | u(s.position) << 8 | u(s.box_sizing) << 16 | u(s.flex_direction) << 24 | u(s.flex_wrap) << 32 |
                    u(s.overflow.x) << 40 | u(s.overflow.y) << 48;
        packed[1] = opt(s.align_items) | opt(s.align_self) << 8 | opt(s.align_content) << 16 | opt(s.justify_content) << 24 |
                    u(s.aspect_ratio.has_value()) << 32;
        packed[2] = (s.aspect_ratio ? float_bits(*s.aspect_ratio) : 0) | float_bits(rem) << 32;
        KeyLanes lanes = s.extents.has_value() ? hash_run<StyleExtents::kBytes>(
                                                     KeyLanes{}, reinterpret_cast<const unsigned char*>(&*s.extents))
                                               : kDefaultExtentsLanes;
        lanes = hash_run<StyleLengths::kBytes>(lanes, reinterpret_cast<const unsigned char*>(static_cast<const StyleLengths*>(&s)));
        auto [a, b] = lanes;
        a = (a + packed[0]) * 0x9E3779B97F4A7C15ULL;
        b = (b + packed[1]) * 0xC2B2AE3D27D4EB4FULL;
        a = (a + packed[2]) * 0x9E3779B97F4A7C15ULL;
        const std::uint64_t h = a ^ (b >> 31) ^ (b << 33);
        hash = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 32;
    }
};

// Signs the node just requested, of style signature `style` (its style key's hash); `key` is 0
// for a measured leaf without a key.
void sign_node(const LayoutEngine::Node& n, std::uint64_t style, LayoutId id, std::uint64_t key,
               std::span<const LayoutId> children, std::vector<std::uint64_t>& sigs, std::vector<LayoutId>& firsts) {
    bool keep = key != 0;
    std::uint64_t sig = 0;
    if (keep) {
        sig = mix_measure_key(style, float_bits(n.measured_baseline) << 32 | children.size());
        sig = mix_measure_key(sig, key);
    }
    LayoutId first = id;
    if (!children.empty()) {
        // Children are requested before their parent, one subtree after another, so that a
        // subtree is a run of nodes ending at its root.
        first = firsts[children.front()];
        LayoutId next = first;
        for (LayoutId c : children) {
            keep = keep && firsts[c] == next && sigs[c] != 0;
            next = c + 1;
            if (keep) sig = mix_measure_key(sig, sigs[c]);
        }
        keep = keep && next == id;
    }
    sigs.push_back(keep ? (sig == 0 ? 1 : sig) : 0);
    firsts.push_back(first);
}

constexpr std::uint64_t kBoxKey = 1;
constexpr LayoutId kNoTwin = std::numeric_limits<LayoutId>::max();

}  // namespace

namespace {
void fill_node(LayoutEngine::Node& n, NodeLengths& l, const Style& s, float rem);
}


namespace {
void fill_node(LayoutEngine::Node& n, NodeLengths& l, const Style& s, float rem) {
    n.l = &l;
    n.display = s.display;
    n.position = s.position;
    n.box_sizing = s.box_sizing;
    n.direction = s.flex_direction;
    n.wrap = s.flex_wrap;
    n.align_items = s.align_items.value_or(AlignItems::Stretch);
    n.align_self = s.align_self;
    n.align_content = s.align_content.value_or(AlignContent::Stretch);
    n.justify = s.justify_content.value_or(JustifyContent::Start);
    n.overflow_x = s.overflow.x;
    n.overflow_y = s.overflow.y;
    l.grow = s.flex_grow;
    l.shrink = s.flex_shrink;
    l.basis = Dim::from(s.flex_basis, rem);
    auto size = [rem](const Size<Length>& l) { return Size<Dim>{Dim::from(l.width, rem), Dim::from(l.height, rem)}; };
    auto edges = [rem](const Edges<Length>& l) {
        return Edges<Dim>{Dim::from(l.top, rem), Dim::from(l.right, rem), Dim::from(l.bottom, rem), Dim::from(l.left, rem)};
    };
    const StyleExtents& x = *s.extents;
    l.size = size(s.size);
    l.min_size = size(x.min_size);
    l.max_size = size(x.max_size);
    l.gap = size(s.gap);
    l.margin = edges(x.margin);
    l.padding = edges(s.padding);
    l.border = edges(x.border_widths);
    l.inset = edges(x.inset);
    l.aspect_ratio = s.aspect_ratio;
    n.has_own_size =
        !l.size.width.is_auto() || !l.size.height.is_auto() || !l.max_size.width.is_auto() || !l.max_size.height.is_auto();
    auto fraction = [](const Dim& d) { return d.kind == Dim::Kind::Fraction; };
    auto any_edge = [&](const Edges<Dim>& e) {
        return fraction(e.top) || fraction(e.right) || fraction(e.bottom) || fraction(e.left);
    };
    n.uses_parent_size = fraction(l.size.width) || fraction(l.size.height) || fraction(l.min_size.width) ||
                         fraction(l.min_size.height) || fraction(l.max_size.width) || fraction(l.max_size.height) ||
                         any_edge(l.padding) || any_edge(l.border);
    n.margin_uses_parent_size = any_edge(l.margin);
    // Every edge 0 px, tested without branches: most boxes have no margin, padding or border. A -0
    // does not count, which costs such a box only the general path.
    auto zero_edges = [](const Edges<Dim>& e) {
        constexpr auto kPx = Dim::Kind::Px;
        const bool px = (e.top.kind == kPx) & (e.right.kind == kPx) & (e.bottom.kind == kPx) & (e.left.kind == kPx);
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(e.top.value) | std::bit_cast<std::uint32_t>(e.right.value) |
                                   std::bit_cast<std::uint32_t>(e.bottom.value) | std::bit_cast<std::uint32_t>(e.left.value);
        return px & (bits == 0);
    };
    auto all_auto = [](const Size<Dim>& sz) { return sz.width.is_auto() && sz.height.is_auto(); };
    n.no_padding_border = zero_edges(l.padding) && zero_edges(l.border);
    n.no_margin = zero_edges(l.margin);
    n.no_inset = l.inset.top.is_auto() && l.inset.right.is_auto() && l.inset.bottom.is_auto() && l.inset.left.is_auto();
    // A box's own part of Node::content_bounded; its children's join it when it is requested.
    n.content_bounded = !l.aspect_ratio && !n.uses_parent_size && !n.margin_uses_parent_size && !fraction(l.basis) &&
                        !fraction(l.gap.width) && !fraction(l.gap.height);
    n.plain_box = n.no_padding_border && all_auto(l.size) && all_auto(l.min_size) && all_auto(l.max_size) && !l.aspect_ratio;
}

// Resolves the box of `n` inside a parent whose content box is `parent_inner`.
Box resolve_box(const LayoutEngine::Node& n, Size<OptF> parent_inner) {
    Box b;
    OptF pw = parent_inner.width;
    auto edges = [&](const Edges<Dim>& e) {
        return Edges<float>{std::max(0.0f, e.top.resolve_or_zero(pw)), std::max(0.0f, e.right.resolve_or_zero(pw)),
                            std::max(0.0f, e.bottom.resolve_or_zero(pw)), std::max(0.0f, e.left.resolve_or_zero(pw))};
    };
    if (n.no_padding_border) {
        b.padding = b.border = Edges<float>{0, 0, 0, 0};
    } else {
        b.padding = edges(n.l->padding);
        b.border = edges(n.l->border);
        b.pb_w = b.padding.left + b.padding.right + b.border.left + b.border.right;
        b.pb_h = b.padding.top + b.padding.bottom + b.border.top + b.border.bottom;
    }
    float add_w = n.box_sizing == BoxSizing::ContentBox ? b.pb_w : 0.0f;
    float add_h = n.box_sizing == BoxSizing::ContentBox ? b.pb_h : 0.0f;
    auto with = [](OptF v, float add) { return v ? OptF(*v + add) : std::nullopt; };
    b.width = with(n.l->size.width.resolve(parent_inner.width), add_w);
    b.height = with(n.l->size.height.resolve(parent_inner.height), add_h);
    b.min_w = with(n.l->min_size.width.resolve(parent_inner.width), add_w);
    b.min_h = with(n.l->min_size.height.resolve(parent_inner.height), add_h);
    b.max_w = with(n.l->max_size.width.resolve(parent_inner.width), add_w);
    b.max_h = with(n.l->max_size.height.resolve(parent_inner.height), add_h);
    if (n.l->aspect_ratio && *n.l->aspect_ratio > 0) {
        if (b.width && !b.height) b.height = *b.width / *n.l->aspect_ratio;
        else if (b.height && !b.width) b.width = *b.height * *n.l->aspect_ratio;
    }
    // A box is never smaller than its padding and border.
    b.min_w = std::max(b.min_w.value_or(0.0f), b.pb_w);
    b.min_h = std::max(b.min_h.value_or(0.0f), b.pb_h);
    if (b.width) b.width = clampf(*b.width, b.min_w, b.max_w);
    if (b.height) b.height = clampf(*b.height, b.min_h, b.max_h);
    return b;
}

// The box of a node without padding, border, sizes or ratio.
const Box kPlainBox = [] {
    Box b;
    b.padding = b.border = Edges<float>{0, 0, 0, 0};
    b.min_w = 0.0f;
    b.min_h = 0.0f;
    return b;
}();

}  // namespace

namespace {

[[gnu::noinline]] const Box& resolve_box_into(LayoutEngine::Node& n, LayoutEngine::BoxSlot& slot, Size<OptF> parent_inner) {
    slot.box = resolve_box(n, parent_inner);
    slot.pw = parent_inner.width;
    slot.ph = parent_inner.height;
    n.box_cached = true;
    return slot.box;
}

}  // namespace

inline const Box& LayoutEngine::box_of(LayoutId id, Size<OptF> parent_inner) {
    Node& n = nodes_[id];
    if (n.plain_box) return kPlainBox;
    if (!n.uses_parent_size && shortcuts_) {
        if (!n.l->own_box) [[unlikely]]
            n.l->own_box = resolve_box(n, {});
        return *n.l->own_box;
    }
    if (!n.uses_parent_size) parent_inner = {};
    BoxSlot& slot = boxes_[id];
    if (n.box_cached && shortcuts_ && slot.pw == parent_inner.width && slot.ph == parent_inner.height) return slot.box;
    return resolve_box_into(n, slot, parent_inner);
}

namespace {

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

AvailableSpace shrink_space(AvailableSpace a, float by) {
    if (a.is_definite()) a.value = std::max(0.0f, a.value - by);
    return a;
}

}  // namespace

namespace {

struct Item {
    // User-provided, so that a new item is not zero-filled before its members are set.
    Item() {}  // NOLINT(modernize-use-equals-default)
    LayoutId id = 0;
    // Margins along the main and the cross axis (start: left or top), their sums, and which of
    // them are auto.
    float m_main_start = 0, m_main_end = 0, m_cross_start = 0, m_cross_end = 0;
    float margin_main = 0, margin_cross = 0;
    bool auto_main_start = false, auto_main_end = false, auto_cross_start = false, auto_cross_end = false;
    float basis = 0, hyp = 0;
    OptF min_main, max_main, min_cross, max_cross;
    OptF size_cross;
    float pb_main = 0;
    float target = 0;
    bool frozen = false;
    float violation = 0;
    float cross = 0;
    float baseline = NAN;
    float main_pos = 0, cross_pos = 0;
    AlignItems align = AlignItems::Stretch;
    bool stretch = false;
    float grow = 0, shrink = 0;
    bool baseline_pending = false;
    // A column's item that is neither stretched nor sized across: its fit-content width.
    OptF fit_cross;
    // For the automatic minimum size, worked out only when needed.
    bool auto_min = false;
    // A minimum left unresolved because it cannot clamp the hypothetical size: the container's
    // fitted size takes it when that depends on it.
    bool min_deferred = false;
    OptF size_main, measure_cross;
    AvailableSpace avail_cross;
};

struct Line {
    std::size_t begin, end;
    float cross = 0;
    float max_baseline = 0;
    float pos = 0;
};

}  // namespace

// The inputs of a flex container's item sizing (FlexPass, collect_items to item_cross_sizes) that
// can differ between two computations of one node in one layout. The cross-axis inputs count only
// when the sizing read them.
struct FlexInputs {
    OptF inner_main, min_main, max_main;
    AvailableSpace avail_main;
    float pb_main = 0;
    OptF inner_cross;
    AvailableSpace avail_cross;

    bool same_main(const FlexInputs& o) const {
        return inner_main == o.inner_main && min_main == o.min_main && max_main == o.max_main && avail_main == o.avail_main &&
               pb_main == o.pb_main;
    }
    bool same_cross(const FlexInputs& o) const { return inner_cross == o.inner_cross && avail_cross == o.avail_cross; }
};

// A single-line container's sized items, kept from a measuring pass so that a later pass with the
// same inputs (typically the final one, or the one after measuring its automatic minimum size)
// goes straight to placing them.
struct FlexMemo {
    FlexInputs inputs;
    bool cross_read = false;
    std::uint32_t offset = 0, count = 0;  // in Scratch::memo_items
    float container_main = 0;
};

struct LayoutEngine::Scratch {
    // By depth, boxed: a deeper level adding its storage must not move a shallower level's.
    template <class T>
    using Levels = std::vector<std::unique_ptr<std::vector<T>>>;
    Levels<Item> items;
    Levels<Line> lines;
    Levels<LayoutId> absolutes;
    std::size_t depth = 0;
    std::vector<FlexMemo> memos;  // by node; valid where the node's `flex_memo` is set
    std::vector<Item> memo_items;
    // Keeping layouts from the last frame: by node, its subtree's signature and first node.
    std::vector<std::uint64_t> sigs;
    std::vector<LayoutId> firsts;
    // By node of this frame, its twin in the last frame (kNoTwin when none).
    std::vector<LayoutId> twins;
    struct Root {
        LayoutId id;
        std::uint64_t sig;
    };
    std::vector<Root> roots;  // this frame's computed roots, in turn
    // Whether this frame's placings may be kept: not when a node placed below some root was also
    // laid out as a root of its own, which moves its subtree after its ancestors' placing.
    bool placings_kept = true;
    // Whether some measure of this frame read more than its key covers.
    bool beyond_key = false;
    // Clears the signature of node `i` when its measure, or a measure below it, read more than its
    // key covers, so that no node of the next frame takes it for its twin. Called in node order,
    // children before parents (`clear`).
    inline void unsign_beyond_key(const LayoutEngine& e, std::size_t i);
    // Of each node, what its computations kept and what its twins read: apart from the nodes, so
    // that a frame hands these on to the next without going through the nodes.
    struct Kept {
        std::uint32_t first_child, child_count;
        std::uint32_t entries_at;  // in the last frame: its sizes, then its placing, in Last::entries
        std::uint8_t cache_size = 0, cache_next = 0;  // its sizes in its Cache
        // Whether its last placing is recorded (Cache::placed): its subtree is placed as that left it.
        bool performed = false;
        // Whether its measure read more than its key covers (note_measure_beyond_key), or a node
        // below it did: what it kept is not for the next frame.
        bool beyond_key = false;
    };
    std::vector<Kept> kept;  // by node
    // The sizes of this frame's nodes beyond their first (Cache::more), until `clear`.
    std::vector<std::array<LayoutEngine::Cache::Entry, LayoutEngine::Cache::kSizes - 1>> more_entries;
    LayoutEngine::Cache::Entry& entry(LayoutEngine::Cache& c, std::size_t i) {
        return i == 0 ? c.first : more_entries[c.more][i - 1];
    }
    // The last frame, as `clear` left it.
    struct Last {
        std::vector<Kept> nodes;
        std::vector<LayoutEngine::Cache::Entry> entries;
        std::vector<LayoutEngine::Placed> placed;
        std::vector<LayoutId> children;
        std::vector<std::uint64_t> sigs;
        std::vector<LayoutId> firsts;
        std::vector<Root> roots;
        bool placings_kept = false;
    } last;

    // Forgets what earlier computations of this frame kept of a subtree.
    static void forget_subtree(LayoutEngine& e, LayoutId id);
    // Resolved styles by their key, in two places a key may take (the older of the two gives way
    // to a new style): a window's boxes share a few dozen styles, which are resolved once rather
    // than once per box and frame, and two of them seldom want both places.
    struct ResolvedStyle {
        StyleKey key;
        StyleLengths lengths;
        StyleExtents extents;
        bool default_extents = false;  // `extents` are the default ones
        bool used = false;
        std::uint64_t last_use = 0;
        // The node as resolved, its lengths pointing at this frame's copy of `resolved_lengths`
        // once the frame has asked for it (`frame`).
        LayoutEngine::Node node;
        NodeLengths resolved_lengths;
        std::uint64_t frame = 0;
        // The packed fields inline (a call to memcmp for three words cost more than comparing
        // them), the lengths and extents by memcmp, which compares them a vector at a time; the
        // extents of a style that has none of its own (`x` null) are the default ones.
        bool holds(const StyleKey& k, const StyleLengths& l, const StyleExtents* x) const {
            if (!used || key.hash != k.hash) return false;
            if (((key.packed[0] ^ k.packed[0]) | (key.packed[1] ^ k.packed[1]) | (key.packed[2] ^ k.packed[2])) != 0)
                return false;
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bytes before the padding, see StyleLengths
            if (std::memcmp(&lengths, &l, StyleLengths::kBytes) != 0) return false;
            if (!x) return default_extents;
            return std::memcmp(&extents, x, StyleExtents::kBytes) == 0;
        }
    };
    static constexpr std::size_t kStyleSlots = 128;
    std::vector<ResolvedStyle> styles = std::vector<ResolvedStyle>(kStyleSlots);
    std::uint64_t style_uses = 0;
    // A new node of `style`, as resolved with `rem`; `signature` is set to its style signature.
    const Node& resolved(const Style& style, float rem, std::uint64_t& signature) {
        const StyleKey key(style, rem);
        signature = key.hash;
        const StyleLengths& lengths = style;
        const StyleExtents* extents = style.extents.has_value() ? &*style.extents : nullptr;
        ResolvedStyle& first = styles[signature >> 57];
        ResolvedStyle* slot = &first;
        if (!first.holds(key, lengths, extents)) {
            ResolvedStyle& second = styles[(signature >> 50) & (kStyleSlots - 1)];
            slot = &second;
            if (!second.holds(key, lengths, extents)) {
                slot = first.last_use <= second.last_use ? &first : &second;
                slot->key = key;
                slot->lengths = lengths;
                slot->extents = *style.extents;
                slot->default_extents = std::memcmp(&slot->extents, &StyleExtentsPart::kDefault, StyleExtents::kBytes) == 0;
                slot->used = true;
                slot->node = Node();
                fill_node(slot->node, slot->resolved_lengths, style, rem);
                slot->frame = 0;
            }
        }
        slot->last_use = ++style_uses;
        // A slot may take another style within the frame: the nodes it made keep their copy.
        if (slot->frame != frame) {
            slot->frame = frame;
            slot->node.l = &frame_lengths.add(slot->resolved_lengths);
        }
        return slot->node;
    }
    // The frames since the engine was made (0 for none), and the lengths of the styles this frame
    // resolved, in chunks that stay put as it adds to them.
    std::uint64_t frame = 1;
    struct LengthsStore {
        static constexpr std::size_t kChunk = 64;
        std::vector<std::unique_ptr<NodeLengths[]>> chunks;
        std::size_t size = 0;
        const NodeLengths& add(const NodeLengths& l) {
            if (size == chunks.size() * kChunk) chunks.push_back(std::make_unique<NodeLengths[]>(kChunk));
            NodeLengths& at = chunks[size / kChunk][size % kChunk];
            at = l;
            ++size;
            return at;
        }
    } frame_lengths;

    // Matches a root about to be computed with its twin.
    static void match_twins(LayoutEngine& e, LayoutId root);
    // Matches the children of a node about to be computed with its twin's: each with the child in
    // the same place.
    void match_children(const LayoutEngine& e, LayoutId id);
    // The twin of a node when its subtree is the same as the twin's, else kNoTwin.
    LayoutId same_twin(LayoutId id) const;
    // Adds an entry to a node's sizes, in place of its oldest when full.
    const Cache::Entry& remember(Kept& k, Cache& cache, const Cache::Entry& sized);
};

inline void LayoutEngine::Scratch::unsign_beyond_key(const LayoutEngine& e, std::size_t i) {
    // Children are requested before their parents: a walk in order reaches every ancestor.
    Kept& k = kept[i];
    for (std::uint32_t c = 0; c < k.child_count && !k.beyond_key; ++c)
        k.beyond_key = kept[e.children_pool_[k.first_child + c]].beyond_key;
    if (k.beyond_key) sigs[i] = 0;
}

void LayoutEngine::clear() {
    Scratch& sc = *scratch_;
    // This frame becomes the last one: what its nodes' twins will read is copied out, compactly,
    // so that the nodes and their caches keep one storage (warm) from frame to frame. The same
    // walk unsigns what read beyond its key.
    Scratch::Last& last = sc.last;
    last.entries.clear();
    const bool unsign = sc.beyond_key;
    for (std::size_t i = 0; i < sc.kept.size(); ++i) {
        if (unsign) sc.unsign_beyond_key(*this, i);
        Scratch::Kept& k = sc.kept[i];
        k.entries_at = static_cast<std::uint32_t>(last.entries.size());
        // A node with sizes or a placing was computed, which made room for its cache.
        if (k.cache_size > 0 || k.performed) {
            Cache& c = caches_[i];
            // Their order does not matter: a twin's sizes are searched whole.
            for (std::uint8_t e = 0; e < k.cache_size; ++e) last.entries.push_back(sc.entry(c, e));
            if (k.performed) last.entries.push_back(c.placed);
        }
    }
    if (unsign) {
        for (Scratch::Root& r : sc.roots)
            if (sc.sigs[r.id] == 0) r.sig = 0;
        sc.beyond_key = false;
    }
    std::swap(sc.kept, last.nodes);
    sc.kept.clear();
    sc.more_entries.clear();
    std::swap(placed_, last.placed);
    std::swap(children_pool_, last.children);
    std::swap(sc.sigs, last.sigs);
    std::swap(sc.firsts, last.firsts);
    std::swap(sc.roots, last.roots);
    last.placings_kept = sc.placings_kept && shortcuts_;
    sc.placings_kept = true;
    ++sc.frame;
    sc.frame_lengths.size = 0;
    nodes_.clear();
    placed_.clear();
    children_pool_.clear();
    measures_.clear();
    sc.sigs.clear();
    sc.firsts.clear();
    sc.roots.clear();
    sc.memo_items.clear();
    computed_since_clear_ = false;
}

LayoutId LayoutEngine::request_layout(const Style& style, Pixels rem_size, std::span<const LayoutId> children) {
    std::uint64_t style_sig;
    Node& n = nodes_.emplace_back(scratch_->resolved(style, rem_size.value, style_sig));
    placed_.emplace_back();
    n.first_child = static_cast<std::uint32_t>(children_pool_.size());
    n.child_count = static_cast<std::uint32_t>(children.size());
    children_pool_.insert(children_pool_.end(), children.begin(), children.end());
    // Children are requested before their parent.
    const bool flex = n.display == Display::Flex;
    bool height_free = !flex || n.direction == FlexDirection::Row || n.direction == FlexDirection::RowReverse;
    bool bounded = n.content_bounded;
    for (LayoutId c : children) {
        Node& child = nodes_[c];
        child.has_parent = true;
        bounded = bounded && child.content_bounded;
        if (flex && !child.height_free && child.display != Display::None && child.position != Position::Absolute)
            height_free = false;
    }
    n.height_free = height_free;
    n.content_bounded = bounded;
    const auto id = static_cast<LayoutId>(nodes_.size() - 1);
    sign_node(n, style_sig, id, kBoxKey, children, scratch_->sigs, scratch_->firsts);
    scratch_->kept.push_back({n.first_child, n.child_count, 0});
    return id;
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, Pixels rem_size, MeasureFunction measure,
                                               std::optional<Pixels> first_baseline) {
    std::uint64_t style_sig;
    Node& n = nodes_.emplace_back(scratch_->resolved(style, rem_size.value, style_sig));
    placed_.emplace_back();
    n.content_bounded = false;  // measured by rules of its own
    n.measure = static_cast<std::int32_t>(measures_.size());
    measures_.push_back(std::move(measure));
    n.measured_baseline = first_baseline ? first_baseline->value : NAN;
    const auto id = static_cast<LayoutId>(nodes_.size() - 1);
    sign_node(n, style_sig, id, take_measure_key(), {}, scratch_->sigs, scratch_->firsts);
    scratch_->kept.push_back({n.first_child, n.child_count, 0});
    return id;
}

LayoutId LayoutEngine::request_measured_layout(MeasureFunction measure, std::optional<Pixels> first_baseline) {
    // The default style has no lengths in rems: one conversion serves every engine.
    struct Default {
        Node node;
        NodeLengths lengths;
    };
    static const Default kDefaultParts = [] {
        Default d;
        fill_node(d.node, d.lengths, Style{}, 16.0f);  // text: narrower is only taller, so its content is bounded
        // Resolved here, so that engines on other threads only read it.
        if (!d.node.uses_parent_size) d.lengths.own_box = resolve_box(d.node, {});
        return d;
    }();
    static const Node kDefault = [] {
        Node n = kDefaultParts.node;
        n.l = &kDefaultParts.lengths;
        return n;
    }();
    static const std::uint64_t kDefaultSignature = StyleKey(Style{}, 16.0f).hash;
    Node& n = nodes_.emplace_back(kDefault);
    placed_.emplace_back();
    n.measure = static_cast<std::int32_t>(measures_.size());
    measures_.push_back(std::move(measure));
    n.measured_baseline = first_baseline ? first_baseline->value : NAN;
    const auto id = static_cast<LayoutId>(nodes_.size() - 1);
    sign_node(n, kDefaultSignature, id, take_measure_key(), {}, scratch_->sigs, scratch_->firsts);
    scratch_->kept.push_back({n.first_child, n.child_count, 0});
    return id;
}

void LayoutEngine::compute_layout(LayoutId root, Size<AvailableSpace> available) { compute_root(root, available, false); }

void LayoutEngine::relayout_owned(LayoutId node, Size<AvailableSpace> available) { compute_root(node, available, true); }

void LayoutEngine::compute_root(LayoutId root, Size<AvailableSpace> available, bool owned) {
    Scratch& sc = *scratch_;
    // New nodes start with nothing kept; only a second computation since `clear` must forget what
    // an earlier one kept of this subtree.
    if (computed_since_clear_) Scratch::forget_subtree(*this, root);
    computed_since_clear_ = true;
    if (nodes_[root].has_parent && !owned) sc.placings_kept = false;
    if (caches_.size() < nodes_.size()) caches_.resize(nodes_.size());
    if (boxes_.size() < nodes_.size()) boxes_.resize(nodes_.size());
    if (sc.memos.size() < nodes_.size()) sc.memos.resize(nodes_.size());
    if (shortcuts_) Scratch::match_twins(*this, root);
    Node& r = nodes_[root];
    Size<OptF> parent{available.width.is_definite() ? OptF(available.width.value) : std::nullopt,
                      available.height.is_definite() ? OptF(available.height.value) : std::nullopt};
    Box box = box_of(root, parent);
    Edges<float> margin{r.l->margin.top.resolve_or_zero(parent.width), r.l->margin.right.resolve_or_zero(parent.width),
                        r.l->margin.bottom.resolve_or_zero(parent.width), r.l->margin.left.resolve_or_zero(parent.width)};
    Size<AvailableSpace> avail{shrink_space(available.width, margin.left + margin.right),
                               shrink_space(available.height, margin.top + margin.bottom)};
    Result res = compute(root, {box.width, box.height}, parent, avail, true);
    Placed& rp = placed_[root];
    rp.w = res.w;
    rp.h = res.h;
    rp.x = margin.left + r.l->inset.left.resolve_or_zero(parent.width);
    rp.y = margin.top + r.l->inset.top.resolve_or_zero(parent.height);
    if (sc.sigs[root] == 0) {
        finish_positions(root, {0, 0});
        return;
    }
    // A signed subtree is the run of nodes ending at its root, each parent after its children:
    // walked back from the root, every node is placed before its children are.
    rp.abs_x = rp.x;
    rp.abs_y = rp.y;
    for (LayoutId id = root + 1; id-- > sc.firsts[root];) {
        const Node& n = nodes_[id];
        const Placed& p = placed_[id];
        for (std::uint32_t i = 0; i < n.child_count; ++i) {
            Placed& c = placed_[children_pool_[n.first_child + i]];
            c.abs_x = p.abs_x + c.x;
            c.abs_y = p.abs_y + c.y;
        }
    }
}

void LayoutEngine::Scratch::forget_subtree(LayoutEngine& e, LayoutId id) {
    Node& n = e.nodes_[id];
    Kept& k = e.scratch_->kept[id];
    k.cache_size = 0;
    k.cache_next = 0;
    k.performed = false;
    n.box_cached = false;
    n.flex_memo = false;
    for (std::uint32_t i = 0; i < n.child_count; ++i) forget_subtree(e, e.children_pool_[n.first_child + i]);
}

void LayoutEngine::Scratch::match_twins(LayoutEngine& e, LayoutId root) {
    Scratch& sc = *e.scratch_;
    const Scratch::Last& last = sc.last;
    if (sc.twins.size() < e.nodes_.size()) sc.twins.resize(e.nodes_.size());
    // The root: the last frame's root of the same signature, else the one computed in the same
    // turn (a root computed again this frame keeps its match).
    LayoutId twin = kNoTwin;
    const std::uint64_t sig = sc.sigs[root];
    std::size_t turn = sc.roots.size();
    for (std::size_t i = 0; i < sc.roots.size(); ++i)
        if (sc.roots[i].id == root) turn = i;
    if (turn == sc.roots.size()) sc.roots.push_back({root, sig});
    if (sig != 0)
        for (const auto& r : last.roots)
            if (r.sig == sig) twin = r.id;
    if (twin == kNoTwin && turn < last.roots.size()) twin = last.roots[turn].id;
    sc.twins[root] = twin;
}

void LayoutEngine::Scratch::match_children(const LayoutEngine& e, LayoutId id) {
    const Node& n = e.nodes_[id];
    const LayoutId twin = twins[id];
    const Kept* t = twin == kNoTwin ? nullptr : &last.nodes[twin];
    const std::uint32_t matched = t ? std::min(n.child_count, t->child_count) : 0;
    for (std::uint32_t i = 0; i < matched; ++i) twins[e.children_pool_[n.first_child + i]] = last.children[t->first_child + i];
    for (std::uint32_t i = matched; i < n.child_count; ++i) twins[e.children_pool_[n.first_child + i]] = kNoTwin;
}

void LayoutEngine::finish_positions(LayoutId id, Point<float> parent_origin) {
    const Node& n = nodes_[id];
    Placed& p = placed_[id];
    p.abs_x = parent_origin.x + p.x;
    p.abs_y = parent_origin.y + p.y;
    for (std::uint32_t i = 0; i < n.child_count; ++i) finish_positions(children_pool_[n.first_child + i], {p.abs_x, p.abs_y});
}

Bounds<Pixels> LayoutEngine::relative_bounds(LayoutId id) const {
    const Placed& p = placed_[id];
    return {{px(p.x), px(p.y)}, {px(p.w), px(p.h)}};
}

std::size_t LayoutEngine::node_count() const { return nodes_.size(); }

std::optional<Pixels> LayoutEngine::first_baseline(LayoutId id) const {
    const float baseline = placed_[id].baseline;
    if (std::isnan(baseline)) return std::nullopt;
    return px(baseline);
}

void LayoutEngine::hide_subtree(LayoutId id) {
    const Node& n = nodes_[id];
    Placed& p = placed_[id];
    p.x = p.y = p.w = p.h = 0;
    p.baseline = NAN;
    for (std::uint32_t i = 0; i < n.child_count; ++i) hide_subtree(children_pool_[n.first_child + i]);
}

LayoutId LayoutEngine::Scratch::same_twin(LayoutId id) const {
    const LayoutId t = twins[id];
    return t != kNoTwin && sigs[id] != 0 && last.sigs[t] == sigs[id] ? t : kNoTwin;
}

const LayoutEngine::Cache::Entry& LayoutEngine::Scratch::remember(Kept& k, Cache& cache, const Cache::Entry& sized) {
    // A second size makes the node's overflow (after `forget_subtree` a new one: the old stays
    // unused until `clear`).
    if (k.cache_size == 1 && k.cache_next == 1) {
        cache.more = static_cast<std::uint32_t>(more_entries.size());
        more_entries.emplace_back();
    }
    auto& c = entry(cache, k.cache_next);
    c = sized;
    k.cache_next = static_cast<std::uint8_t>((k.cache_next + 1) % Cache::kSizes);
    k.cache_size = static_cast<std::uint8_t>(std::min<std::size_t>(k.cache_size + 1, Cache::kSizes));
    return c;
}

LayoutEngine::Result LayoutEngine::compute(LayoutId id, Size<OptF> known, Size<OptF> parent_inner, Size<AvailableSpace> available,
                                           bool perform, std::uint8_t content_only) {
    // `content_only`: size the content alone along the axes it names (kContentWidth,
    // kContentHeight), ignoring the node's own size and maximum there (the
    // content size suggestion of the automatic minimum size).
    Node& n = nodes_[id];
    if (n.display == Display::None) {
        if (perform) hide_subtree(id);
        return {};
    }
    if (!n.has_own_size) content_only = 0;
    // A leaf has nothing to place, so laying it out is measuring it. An empty box is cheaper to
    // size again than to look up.
    const bool empty = n.child_count == 0 && n.measure < 0;
    const bool cacheable = shortcuts_ && (!perform || n.child_count == 0) && !empty;
    Cache::Key key;
    if (cacheable) {
        // The key leaves out what cannot change the result: the available space along a known
        // dimension, and the parent's size for a box that does not depend on it.
        Size<AvailableSpace> key_avail = available;
        if (known.width) key_avail.width = AvailableSpace::definite(px(*known.width));
        if (known.height) key_avail.height = AvailableSpace::definite(px(*known.height));
        if (n.height_free) key_avail.height = AvailableSpace::max_content();
        key = Cache::Key(known, n.uses_parent_size ? parent_inner : Size<OptF>{}, key_avail, content_only);
        const Cache::Entry* hit = nullptr;
        Scratch::Kept& kept_here = scratch_->kept[id];
        for (std::uint8_t i = 0; i < kept_here.cache_size && !hit; ++i)
            if (Cache::Entry& e = scratch_->entry(caches_[id], i); e.key.same(key)) hit = &e;
        if (!hit) {
            // Sized the same way in the last frame: kept for the frames after this one too.
            if (const LayoutId t = scratch_->same_twin(id); t != kNoTwin) {
                const Scratch::Kept& tn = scratch_->last.nodes[t];
                const Cache::Entry* kept = scratch_->last.entries.data() + tn.entries_at;
                for (std::uint8_t i = 0; i < tn.cache_size && !hit; ++i)
                    if (kept[i].key.same(key)) hit = &scratch_->remember(kept_here, caches_[id], kept[i]);
            }
        }
        if (hit) {
            if (perform) {
                Placed& p = placed_[id];
                p.w = hit->w;
                p.h = hit->h;
                p.baseline = hit->baseline;
            }
            return {hit->w, hit->h, hit->baseline};
        }
    }
    // Placing a box with children: kept from its twin when placed with the same inputs.
    const bool placing = shortcuts_ && perform && n.child_count > 0;
    Cache::Key placing_key;
    if (placing) {
        placing_key = Cache::Key(known, n.uses_parent_size ? parent_inner : Size<OptF>{}, available, content_only);
        const Scratch::Last& last = scratch_->last;
        if (const LayoutId t = scratch_->same_twin(id); t != kNoTwin && last.placings_kept && last.nodes[t].performed) {
            const Cache::Entry& kept = last.entries[last.nodes[t].entries_at + last.nodes[t].cache_size];
            const LayoutId first = scratch_->firsts[id], twin_first = scratch_->last.firsts[t];
            if (kept.key.same(placing_key) && id - first == t - twin_first) {
                std::copy(scratch_->last.placed.begin() + twin_first, scratch_->last.placed.begin() + t, placed_.begin() + first);
                Placed& p = placed_[id];
                p.w = kept.w;
                p.h = kept.h;
                p.baseline = kept.baseline;
                caches_[id].placed = kept;
                scratch_->kept[id].performed = true;
                return {kept.w, kept.h, kept.baseline};
            }
        }
    }

    // Computed anew: its children may still be kept from their twins.
    if (shortcuts_ && n.child_count > 0) scratch_->match_children(*this, id);
    Box box = box_of(id, parent_inner);
    // Only along the main axis: the content is still sized within the item's cross size and
    // maximum.
    if (content_only & kContentWidth) box.width = box.max_w = std::nullopt;
    if (content_only & kContentHeight) box.height = box.max_h = std::nullopt;
    if (known.width) box.width = known.width;
    if (known.height) box.height = known.height;
    // Equal min and max fix the size.
    if (!box.width && box.max_w && box.min_w && *box.min_w >= *box.max_w) box.width = *box.min_w;
    if (!box.height && box.max_h && box.min_h && *box.min_h >= *box.max_h) box.height = *box.min_h;

    Result result;
    if (n.child_count == 0 && n.measure < 0) {
        // An empty box: its own size, else filling the available width (block) or its padding.
        if (box.width) result.w = *box.width;
        else if (n.display == Display::Block && available.width.is_definite())
            result.w = clampf(available.width.value, box.min_w, box.max_w);
        else result.w = clampf(box.pb_w, box.min_w, box.max_w);
        result.h = box.height ? *box.height : clampf(box.pb_h, box.min_h, box.max_h);
    } else if (n.measure >= 0) {
        Size<std::optional<Pixels>> inner_known;
        if (auto w = box.inner_w()) inner_known.width = px(*w);
        if (auto h = box.inner_h()) inner_known.height = px(*h);
        Size<AvailableSpace> inner_avail{shrink_space(available.width, box.pb_w), shrink_space(available.height, box.pb_h)};
        if (inner_known.width) inner_avail.width = AvailableSpace::definite(*inner_known.width);
        else if (box.max_w && inner_avail.width.kind != AvailableSpace::Kind::MinContent)
            inner_avail.width = AvailableSpace::definite(
                px(std::min(inner_avail.width.is_definite() ? inner_avail.width.value : kInf, *box.max_w - box.pb_w)));
        if (inner_known.height) inner_avail.height = AvailableSpace::definite(*inner_known.height);
        Size<Pixels> content{};
        if (!inner_known.width || !inner_known.height) {
            content = measures_[n.measure](inner_known, inner_avail);
            if (std::exchange(measure_beyond_key, false)) {
                scratch_->kept[id].beyond_key = true;
                scratch_->beyond_key = true;
            }
        }
        result.w = box.width ? *box.width : clampf(content.width.value + box.pb_w, box.min_w, box.max_w);
        result.h = box.height ? *box.height : clampf(content.height.value + box.pb_h, box.min_h, box.max_h);
        result.baseline = std::isnan(n.measured_baseline) ? NAN : n.measured_baseline + box.padding.top + box.border.top;
    } else if (n.display == Display::Flex) {
        // The automatic minimum size reads a content size, never its baseline.
        result = compute_flex(n, box, available, perform, content_only == 0);
    } else {
        result = compute_block(n, box, available, perform);
    }
    // `n` may have moved if nodes were added meanwhile; they are not (the tree is fixed here).
    if (perform) {
        Placed& p = placed_[id];
        p.w = result.w;
        p.h = result.h;
        p.baseline = result.baseline;
    }
    if (cacheable) scratch_->remember(scratch_->kept[id], caches_[id], {key, result.w, result.h, result.baseline});
    if (placing) {
        caches_[id].placed = {placing_key, result.w, result.h, result.baseline};
        scratch_->kept[id].performed = true;
    }
    return result;
}

// ---- block ------------------------------------------------------------------------------------

LayoutEngine::Result LayoutEngine::compute_block(Node& n, const Box& box, Size<AvailableSpace> available, bool perform) {
    Result result;
    // Width: known, else fill the available width, else the widest child.
    OptF width = box.width;
    if (!width && available.width.is_definite()) width = clampf(available.width.value, box.min_w, box.max_w);
    OptF inner_w = sub(width, box.pb_w);
    OptF inner_h = box.inner_h();
    const float content_left = box.padding.left + box.border.left;
    const float content_top = box.padding.top + box.border.top;

    float widest = 0.0f;
    float cursor = 0.0f;
    bool has_absolute = false;
    for (std::uint32_t i = 0; i < n.child_count; ++i) {
        LayoutId cid = children_pool_[n.first_child + i];
        Node& c = nodes_[cid];
        if (c.display == Display::None) {
            if (perform) hide_subtree(cid);
            continue;
        }
        if (c.position == Position::Absolute) {
            has_absolute = true;
            if (perform) placed_[cid].y = cursor;  // remembered as the static position, placed below
            continue;
        }
        Edges<float> m{0, 0, 0, 0};
        if (!c.no_margin)
            m = {c.l->margin.top.resolve_or_zero(inner_w), c.l->margin.right.resolve_or_zero(inner_w),
                 c.l->margin.bottom.resolve_or_zero(inner_w), c.l->margin.left.resolve_or_zero(inner_w)};
        const Box& cb = box_of(cid, {inner_w, inner_h});  // read before the child is computed
        Size<OptF> child_known{cb.width, cb.height};
        AvailableSpace child_avail_w = inner_w ? AvailableSpace::definite(px(std::max(0.0f, *inner_w - m.left - m.right)))
                                               : shrink_space(available.width, box.pb_w + m.left + m.right);
        // Blocks stretch across the content box (flex children of a block do too).
        if (!child_known.width && inner_w)
            child_known.width = clampf(std::max(0.0f, *inner_w - m.left - m.right), cb.min_w, cb.max_w);
        Result r = compute(cid, child_known, {inner_w, inner_h}, {child_avail_w, AvailableSpace::max_content()}, perform);
        cursor += m.top;
        if (perform) {
            const Node& cn = nodes_[cid];
            Placed& p = placed_[cid];
            p.x = content_left + m.left;
            p.y = content_top + cursor;
            if (!cn.no_inset) {
                if (auto l = cn.l->inset.left.resolve(inner_w)) p.x += *l;
                else if (auto r = cn.l->inset.right.resolve(inner_w)) p.x -= *r;
                if (auto t = cn.l->inset.top.resolve(inner_h)) p.y += *t;
                else if (auto b = cn.l->inset.bottom.resolve(inner_h)) p.y -= *b;
            }
        }
        if (std::isnan(result.baseline) && !std::isnan(r.baseline)) result.baseline = content_top + cursor + r.baseline;
        cursor += r.h + m.bottom;
        widest = std::max(widest, r.w + m.left + m.right);
    }
    result.w = width ? *width : clampf(widest + box.pb_w, box.min_w, box.max_w);
    result.h = box.height ? *box.height : clampf(cursor + box.pb_h, box.min_h, box.max_h);
    if (has_absolute && perform) {
        for (std::uint32_t i = 0; i < n.child_count; ++i) {
            LayoutId cid = children_pool_[n.first_child + i];
            Node& c = nodes_[cid];
            if (c.display == Display::None || c.position != Position::Absolute) continue;
            layout_absolute_child(cid, box, result.w, result.h, Point<float>{content_left, content_top + placed_[cid].y},
                                  perform);
        }
    }
    return result;
}

// ---- absolute ---------------------------------------------------------------------------------

void LayoutEngine::layout_absolute_child(LayoutId cid, const Box& box, float node_w, float node_h,
                                         std::optional<Point<float>> static_position, bool perform) {
    if (!perform) return;  // absolute children do not size their parent
    Node& c = nodes_[cid];
    // The containing block is the parent's padding box.
    float pw = std::max(0.0f, node_w - box.border.left - box.border.right);
    float ph = std::max(0.0f, node_h - box.border.top - box.border.bottom);
    Size<OptF> cbox{pw, ph};
    const Box cb = box_of(cid, cbox);
    Edges<float> m{c.l->margin.top.resolve_or_zero(pw), c.l->margin.right.resolve_or_zero(pw),
                   c.l->margin.bottom.resolve_or_zero(pw), c.l->margin.left.resolve_or_zero(pw)};
    OptF l = c.l->inset.left.resolve(pw), r = c.l->inset.right.resolve(pw);
    OptF t = c.l->inset.top.resolve(ph), b = c.l->inset.bottom.resolve(ph);
    OptF w = cb.width, h = cb.height;
    if (!w && l && r) w = clampf(std::max(0.0f, pw - *l - *r - m.left - m.right), cb.min_w, cb.max_w);
    if (!h && t && b) h = clampf(std::max(0.0f, ph - *t - *b - m.top - m.bottom), cb.min_h, cb.max_h);
    if (c.l->aspect_ratio && *c.l->aspect_ratio > 0) {
        if (w && !h) h = *w / *c.l->aspect_ratio;
        else if (h && !w) w = *h * *c.l->aspect_ratio;
    }
    Size<AvailableSpace> avail{
        AvailableSpace::definite(px(std::max(0.0f, pw - l.value_or(0) - r.value_or(0) - m.left - m.right))),
        AvailableSpace::definite(px(std::max(0.0f, ph - t.value_or(0) - b.value_or(0) - m.top - m.bottom)))};
    if (!w) {
        // Without a width and a pair of horizontal insets, the box shrinks to fit its content: its
        // max-content width, capped by the space, but never below its min-content width.
        float fit = compute(cid, {std::nullopt, h}, cbox, {AvailableSpace::max_content(), avail.height}, false).w;
        if (fit > avail.width.value)
            fit = std::max(compute(cid, {std::nullopt, h}, cbox, {AvailableSpace::min_content(), avail.height}, false).w,
                           avail.width.value);
        w = clampf(fit, cb.min_w, cb.max_w);
    }
    if (!h) h = clampf(compute(cid, {w, h}, cbox, avail, false).h, cb.min_h, cb.max_h);
    compute(cid, {w, h}, cbox, avail, true);
    Placed& cn = placed_[cid];
    Point<float> sp =
        static_position.value_or(Point<float>{box.padding.left + box.border.left, box.padding.top + box.border.top});
    if (l) cn.x = box.border.left + *l + m.left;
    else if (r) cn.x = node_w - box.border.right - *r - m.right - *w;
    else cn.x = sp.x + m.left;
    if (t) cn.y = box.border.top + *t + m.top;
    else if (b) cn.y = node_h - box.border.bottom - *b - m.bottom - *h;
    else cn.y = sp.y + m.top;
}

// ---- flex -------------------------------------------------------------------------------------

LayoutEngine::LayoutEngine() : scratch_(std::make_unique<Scratch>()) {}

namespace {

AvailableSpace content_space_of(AvailableSpace main) {
    return main.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content() : AvailableSpace::max_content();
}

float outer_main(const Item& it, float size) { return size + it.margin_main; }
float outer_cross(const Item& it, float size) { return size + it.margin_cross; }

// Where `free` space puts the first item and the gap between items (space-* spreads only what is
// left over).
struct Spread {
    float offset = 0, between = 0;
};

Spread justify_spread(JustifyContent justify, float free, std::size_t count) {
    const float n = static_cast<float>(count);
    switch (justify) {
        case JustifyContent::Start: break;
        case JustifyContent::End: return {free, 0};
        case JustifyContent::Center: return {free / 2, 0};
        case JustifyContent::SpaceBetween:
            if (free > 0 && count > 1) return {0, free / (n - 1)};
            break;
        case JustifyContent::SpaceAround:
            if (free > 0) return {free / n / 2, free / n};
            break;
        case JustifyContent::SpaceEvenly:
            if (free > 0) return {free / (n + 1), free / (n + 1)};
            break;
    }
    return {};
}

}  // namespace

// One flex container's layout in one computation. The steps, in the order `run` takes them:
//   restore_kept              a measuring pass's sizing of the items, when the inputs are the same
//   collect_items             the items, their bases and hypothetical main sizes
//   break_lines               the items into lines
//   container_main_size       the container's inner main size
//   resolve_flexible_lengths  each item's main size: growing or shrinking, line by line
//   item_cross_sizes          each item's hypothetical cross size and baseline
//   keep_sizing               the sizing kept for a later pass with the same inputs
//   line_cross_sizes          each line's cross size
//   container_cross_size      the container's inner cross size, and the lines spread across it
//   place_in_lines            stretch, main-axis and cross-axis positions within the lines
//   container_result          the container's size and baseline
//   place_items, place_absolutes  (a performing pass) the children's final layout and places
struct LayoutEngine::FlexPass {
    LayoutEngine& engine;
    Node& node;
    const Box& box;
    const bool perform;
    bool need_baseline;

    // The container's style, read once.
    const bool row, reverse;
    const FlexWrap wrap;
    const AlignItems align_items;
    const AlignContent align_content;
    const JustifyContent justify;
    const std::uint32_t first_child, child_count;

    // Its box along the main and the cross axis.
    const float pb_main, pb_cross;
    const OptF min_main, max_main, min_cross, max_cross;
    const OptF inner_main, inner_cross;
    const Size<OptF> inner;
    AvailableSpace avail_main, avail_cross;
    float gap_main = 0, gap_cross = 0;

    // The per-depth working storage: a child's flex pass uses the next level.
    std::vector<Item>& items;
    std::vector<Line>& lines;
    std::vector<LayoutId>& absolutes;

    // Whether sizing the items read the cross-axis inputs (the container's inner cross size and
    // the cross space): only then must a kept sizing match them too.
    bool cross_read = false;
    float container_main = 0, container_cross = 0;
    // The item that gives the container its baseline (`lines[0].end` when none).
    std::size_t chosen = 0;

    FlexPass(LayoutEngine& e, Node& n, const Box& b, Size<AvailableSpace> available, bool perform_, bool need_baseline_)
        : engine(e),
          node(n),
          box(b),
          perform(perform_),
          need_baseline(need_baseline_),
          row(is_row(n.direction)),
          reverse(is_reverse(n.direction)),
          wrap(n.wrap),
          align_items(n.align_items),
          align_content(n.align_content),
          justify(n.justify),
          first_child(n.first_child),
          child_count(n.child_count),
          pb_main(main_of(b.pb_w, b.pb_h)),
          pb_cross(cross_of(b.pb_w, b.pb_h)),
          min_main(main_of(b.min_w, b.min_h)),
          max_main(main_of(b.max_w, b.max_h)),
          min_cross(cross_of(b.min_w, b.min_h)),
          max_cross(cross_of(b.max_w, b.max_h)),
          inner_main(main_of(b.inner_w(), b.inner_h())),
          inner_cross(cross_of(b.inner_w(), b.inner_h())),
          inner{b.inner_w(), b.inner_h()},
          avail_main(shrink_space(main_of(available.width, available.height), pb_main)),
          avail_cross(shrink_space(cross_of(available.width, available.height), pb_cross)),
          items(level(e.scratch_->items, e.scratch_->depth)),
          lines(level(e.scratch_->lines, e.scratch_->depth)),
          absolutes(level(e.scratch_->absolutes, e.scratch_->depth)) {
        ++engine.scratch_->depth;
        if (inner_main) avail_main = AvailableSpace::definite(px(*inner_main));
        else if (avail_main.is_definite() && max_main) avail_main.value = std::min(avail_main.value, *max_main - pb_main);
        if (inner_cross) avail_cross = AvailableSpace::definite(px(*inner_cross));
        gap_main = std::max(0.0f, (row ? node.l->gap.width : node.l->gap.height).resolve_or_zero(inner_main));
        gap_cross = std::max(0.0f, (row ? node.l->gap.height : node.l->gap.width).resolve_or_zero(inner_cross));
        items.clear();
        lines.clear();
        absolutes.clear();
        items.reserve(child_count);
    }
    ~FlexPass() { --engine.scratch_->depth; }
    FlexPass(const FlexPass&) = delete;
    FlexPass& operator=(const FlexPass&) = delete;

    Result run() {
        const FlexInputs inputs{inner_main, min_main, max_main, avail_main, pb_main, inner_cross, avail_cross};
        const bool keepable = engine.shortcuts_ && wrap == FlexWrap::NoWrap;
        if (!keepable || !restore_kept(inputs)) {
            collect_items();
            break_lines();
            container_main_size();
            resolve_flexible_lengths();
            item_cross_sizes();
            if (keepable && !perform) keep_sizing(inputs);
        }
        line_cross_sizes();
        container_cross_size();
        place_in_lines();
        const Result result = container_result();
        if (perform) {
            place_items(result);
            place_absolutes(result);
        }
        return result;
    }

private:
    template <class T>
    static std::vector<T>& level(Scratch::Levels<T>& levels, std::size_t depth) {
        while (levels.size() <= depth) levels.push_back(std::make_unique<std::vector<T>>());
        return *levels[depth];
    }
    template <class T>
    T main_of(T w, T h) const {
        return row ? w : h;
    }
    template <class T>
    T cross_of(T w, T h) const {
        return row ? h : w;
    }
    Size<OptF> make_known(OptF main, OptF cross) const { return row ? Size<OptF>{main, cross} : Size<OptF>{cross, main}; }
    Size<AvailableSpace> make_avail(AvailableSpace main, AvailableSpace cross) const {
        return row ? Size<AvailableSpace>{main, cross} : Size<AvailableSpace>{cross, main};
    }
    const Node& node_of(LayoutId id) const { return engine.nodes_[id]; }
    LayoutId node_id() const { return static_cast<LayoutId>(&node - engine.nodes_.data()); }

    // The automatic minimum size of an item that has one, worked out once and only when needed.
    void resolve_auto_min(Item& it) {
        if (!it.auto_min) return;
        it.auto_min = false;
        if (!it.measure_cross && !(row && node_of(it.id).height_free)) cross_read = true;
        Result r = engine.compute(it.id, make_known(std::nullopt, it.measure_cross), inner,
                                  make_avail(AvailableSpace::min_content(), it.avail_cross), false,
                                  row ? kContentWidth : kContentHeight);
        float content_min = main_of(r.w, r.h);
        if (it.size_main) content_min = std::min(content_min, *it.size_main);
        if (it.max_main) content_min = std::min(content_min, *it.max_main);
        it.min_main = std::max(content_min, it.min_main.value_or(0.0f));
    }

    // A single-line container's items as a measuring pass sized them, when the inputs are the
    // same: then only placing is left.
    bool restore_kept(const FlexInputs& inputs) {
        if (!node.flex_memo) return false;
        const FlexMemo& memo = engine.scratch_->memos[node_id()];
        if (!memo.inputs.same_main(inputs) || (memo.cross_read && !memo.inputs.same_cross(inputs))) return false;
        for (std::uint32_t i = 0; i < child_count; ++i) {
            LayoutId cid = engine.children_pool_[first_child + i];
            const Node& c = node_of(cid);
            if (c.display == Display::None) {
                if (perform) engine.hide_subtree(cid);
            } else if (c.position == Position::Absolute) {
                absolutes.push_back(cid);
            }
        }
        const auto first = engine.scratch_->memo_items.begin() + memo.offset;
        items.assign(first, first + memo.count);
        lines.push_back({0, items.size()});
        container_main = memo.container_main;
        return true;
    }

    void collect_items() {
        for (std::uint32_t i = 0; i < child_count; ++i) {
            LayoutId cid = engine.children_pool_[first_child + i];
            const Node& c = node_of(cid);
            if (c.display == Display::None) {
                if (perform) engine.hide_subtree(cid);
                continue;
            }
            if (c.position == Position::Absolute) {
                absolutes.push_back(cid);
                continue;
            }
            // Built in place: the storage was reserved for every child.
            collect_item(items.emplace_back(), cid, c);
        }
    }

    void collect_item(Item& it, LayoutId cid, const Node& c) {
        it.id = cid;
        if (!c.no_margin) {
            const Dim& main_start = row ? c.l->margin.left : c.l->margin.top;
            const Dim& main_end = row ? c.l->margin.right : c.l->margin.bottom;
            const Dim& cross_start = row ? c.l->margin.top : c.l->margin.left;
            const Dim& cross_end = row ? c.l->margin.bottom : c.l->margin.right;
            it.m_main_start = main_start.resolve_or_zero(inner.width);
            it.m_main_end = main_end.resolve_or_zero(inner.width);
            it.m_cross_start = cross_start.resolve_or_zero(inner.width);
            it.m_cross_end = cross_end.resolve_or_zero(inner.width);
            it.auto_main_start = main_start.is_auto();
            it.auto_main_end = main_end.is_auto();
            it.auto_cross_start = cross_start.is_auto();
            it.auto_cross_end = cross_end.is_auto();
            it.margin_main = it.m_main_start + it.m_main_end;
            it.margin_cross = it.m_cross_start + it.m_cross_end;
        }
        // Every computation of this item below uses the same parent size: the box stays put.
        const Box& cb = engine.box_of(cid, inner);
        // Its box, or its margins in a column, depend on the container's cross size.
        if (c.uses_parent_size || (!row && c.margin_uses_parent_size)) cross_read = true;
        it.pb_main = main_of(cb.pb_w, cb.pb_h);
        OptF size_main = main_of(cb.width, cb.height);
        it.size_cross = cross_of(cb.width, cb.height);
        it.min_cross = cross_of(cb.min_w, cb.min_h);
        it.max_cross = cross_of(cb.max_w, cb.max_h);
        it.max_main = main_of(cb.max_w, cb.max_h);
        it.align = c.align_self.value_or(align_items);
        if (it.align == AlignItems::Baseline && !row) it.align = AlignItems::Start;
        it.stretch = it.align == AlignItems::Stretch && !it.size_cross && !it.auto_cross_start && !it.auto_cross_end;
        if (it.stretch || (!row && !it.size_cross)) cross_read = true;
        it.grow = c.l->grow;
        it.shrink = c.l->shrink;
        const float margin_cross = it.margin_cross;

        // The cross size the item is measured with, when known up front.
        OptF measure_cross = it.size_cross;
        if (it.stretch && inner_cross && wrap == FlexWrap::NoWrap)
            measure_cross = clampf(std::max(0.0f, *inner_cross - margin_cross), it.min_cross, it.max_cross);
        AvailableSpace item_avail_cross = inner_cross ? AvailableSpace::definite(px(std::max(0.0f, *inner_cross - margin_cross)))
                                                      : shrink_space(avail_cross, margin_cross);
        if (!row && !it.stretch && !it.size_cross && item_avail_cross.is_definite()) {
            // Not stretched across a column, a box of auto width shrinks to fit its content:
            // its max-content width, capped by the space, but never below its min-content width.
            float fit = engine
                            .compute(cid, make_known(size_main, std::nullopt), inner,
                                     make_avail(AvailableSpace::max_content(), AvailableSpace::max_content()), false)
                            .w;
            if (fit > item_avail_cross.value) {
                const float floor = engine
                                        .compute(cid, make_known(size_main, std::nullopt), inner,
                                                 make_avail(AvailableSpace::max_content(), AvailableSpace::min_content()), false)
                                        .w;
                fit = std::max(floor, item_avail_cross.value);
            }
            it.fit_cross = clampf(fit, it.min_cross, it.max_cross);
            measure_cross = it.fit_cross;
        }

        OptF basis = c.l->basis.resolve(inner_main);
        if (basis && c.box_sizing == BoxSizing::ContentBox) *basis += it.pb_main;
        if (!basis) basis = size_main;
        const bool basis_definite = basis.has_value();
        if (!basis) {
            if (!measure_cross && !(row && c.height_free)) cross_read = true;
            Result r = engine.compute(cid, make_known(std::nullopt, measure_cross), inner,
                                      make_avail(content_space_of(avail_main), item_avail_cross), false);
            basis = main_of(r.w, r.h);
        }
        it.basis = std::max(*basis, it.pb_main);

        OptF style_min = main_of(cb.min_w, cb.min_h);
        const Dim& min_dim = row ? c.l->min_size.width : c.l->min_size.height;
        const Overflow main_overflow = row ? c.overflow_x : c.overflow_y;
        it.min_main = style_min;
        if (min_dim.is_auto() && main_overflow == Overflow::Visible) {
            // The automatic minimum size: the min-content size, capped by a definite size. A
            // basis taken from the content is never below it, so it only matters when shrinking;
            // it is worked out then (see resolve_auto_min).
            it.auto_min = true;
            it.size_main = size_main;
            it.measure_cross = measure_cross;
            it.avail_cross = item_avail_cross;
            // With a definite size no larger than the basis, or a basis from the content of a
            // measured leaf (text) or of a box whose content is bounded (Node::content_bounded),
            // the minimum cannot raise the hypothetical size; then it is only needed when
            // shrinking or when the container fits its content (container_main_size), which must
            // not read it unworked. Other boxes' content can be taller or wider at its min-content
            // size than at its max-content size (a ratio or percentage below it that follows a
            // size it does not fix), so their minimum is worked out now.
            const bool content_basis_bounded = !basis_definite && (c.measure >= 0 || c.content_bounded);
            const bool cannot_clamp = content_basis_bounded || (size_main && *basis >= *size_main);
            if (!engine.shortcuts_ || !cannot_clamp) resolve_auto_min(it);
            else it.min_deferred = true;
        }
        it.hyp = clampf(it.basis, it.min_main, it.max_main);
    }

    void break_lines() {
        const float limit = avail_main.is_definite() ? avail_main.value : kInf;
        const bool one_per_line = wrap != FlexWrap::NoWrap && avail_main.kind == AvailableSpace::Kind::MinContent;
        std::size_t start = 0;
        float used = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            float add = outer_main(items[i], items[i].hyp) + (i > start ? gap_main : 0.0f);
            if (wrap != FlexWrap::NoWrap && i > start && (one_per_line || used + add > limit + 1e-3f)) {
                lines.push_back({start, i});
                start = i;
                used = outer_main(items[i], items[i].hyp);
            } else {
                used += add;
            }
        }
        if (start < items.size() || lines.empty()) lines.push_back({start, items.size()});
    }

    // The items' outer main size on one line, and the least the container can take: the widest
    // item when wrapping, every unshrinkable item otherwise. `floor_is_bound`: an item's minimum
    // was left unworked, so the floor counts its hypothetical size, an upper bound of it.
    struct ContentMain {
        float one_line = 0, floor = 0;
        bool floor_is_bound = false;
    };

    ContentMain content_main() const {
        ContentMain c;
        for (const auto& it : items) {
            c.one_line += outer_main(it, it.hyp);
            if (wrap != FlexWrap::NoWrap) {
                c.floor = std::max(c.floor, outer_main(it, it.hyp));
            } else if (it.shrink > 0 && it.auto_min && it.min_deferred) {
                // Its minimum is at most its hypothetical size.
                c.floor += outer_main(it, it.hyp);
                c.floor_is_bound = true;
            } else {
                c.floor += outer_main(it, it.shrink > 0 ? it.min_main.value_or(0.0f) : it.hyp);
            }
        }
        if (items.size() > 1) {
            c.one_line += gap_main * static_cast<float>(items.size() - 1);
            if (wrap == FlexWrap::NoWrap) c.floor += gap_main * static_cast<float>(items.size() - 1);
        }
        // Never above the size on one line: with negative margins the widest item can be wider
        // than all of them in a row, and an automatic minimum taken from this size must not
        // exceed the basis taken from the content.
        c.floor = std::min(c.floor, c.one_line);
        return c;
    }

    void container_main_size() {
        if (inner_main) {
            container_main = *inner_main;
            return;
        }
        // Fit the content: its size on one line, within the available space, but no smaller than
        // the items allow.
        ContentMain c = content_main();
        const bool floor_matters = avail_main.kind == AvailableSpace::Kind::MinContent ||
                                   (avail_main.is_definite() && c.floor > std::min(c.one_line, avail_main.value));
        if (c.floor_is_bound && floor_matters) {
            for (auto& it : items)
                if (it.min_deferred && it.shrink > 0) resolve_auto_min(it);
            c = content_main();
        }
        float fit = c.one_line;
        if (avail_main.is_definite()) fit = std::max(c.floor, std::min(c.one_line, avail_main.value));
        else if (avail_main.kind == AvailableSpace::Kind::MinContent) fit = c.floor;
        container_main = std::max(0.0f, clampf(fit + pb_main, min_main, max_main) - pb_main);
    }

    void resolve_flexible_lengths() {
        for (const auto& line : lines) resolve_flexible_lengths(line);
    }

    void resolve_flexible_lengths(const Line& line) {
        // Growing or shrinking follows the hypothetical sizes: an item its minimum holds above
        // its basis can leave less room than the bases suggest.
        float sum_hyp = 0;
        const float gaps = line.end > line.begin ? gap_main * static_cast<float>(line.end - line.begin - 1) : 0.0f;
        for (std::size_t i = line.begin; i < line.end; ++i) sum_hyp += outer_main(items[i], items[i].hyp);
        const bool growing = sum_hyp + gaps < container_main;
        if (!growing)
            for (std::size_t i = line.begin; i < line.end; ++i)
                if (items[i].shrink > 0) resolve_auto_min(items[i]);
        const float space = container_main - gaps;
        float initial_free = space;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            it.target = it.hyp;
            it.frozen =
                (growing ? it.grow == 0 : it.shrink == 0) || (growing && it.basis > it.hyp) || (!growing && it.basis < it.hyp);
            initial_free -= it.frozen ? outer_main(it, it.hyp) : outer_main(it, it.basis);
        }
        for (int guard = 0; guard < 64; ++guard) {
            bool any = false;
            float free = space, factors = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                free -= it.frozen ? outer_main(it, it.target) : outer_main(it, it.basis);
                if (!it.frozen) {
                    any = true;
                    factors += growing ? it.grow : it.shrink * (it.basis - it.pb_main);
                }
            }
            if (!any) break;
            if (growing && factors < 1.0f && factors > 0.0f) {
                float scaled = initial_free * factors;
                if (std::fabs(scaled) < std::fabs(free)) free = scaled;
            }
            float total_violation = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                float t = it.basis;
                // With no factor (only padding and border are left to shrink) nothing can go.
                if (factors > 0) {
                    if (growing) t += free * it.grow / factors;
                    else t += free * (it.shrink * (it.basis - it.pb_main)) / factors;
                }
                float clamped = std::max(clampf(t, it.min_main, it.max_main), it.pb_main);
                it.violation = clamped - t;
                total_violation += it.violation;
                it.target = clamped;
            }
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                if (std::fabs(total_violation) < 1e-4f || (total_violation > 0 && it.violation > 0) ||
                    (total_violation < 0 && it.violation < 0))
                    it.frozen = true;
            }
        }
    }

    void item_cross_sizes() {
        for (auto& it : items) {
            const float margin_cross = it.margin_cross;
            const Node& c = node_of(it.id);
            OptF known_cross = it.size_cross;
            if (it.stretch && inner_cross && wrap == FlexWrap::NoWrap)
                known_cross = clampf(std::max(0.0f, *inner_cross - margin_cross), it.min_cross, it.max_cross);
            if (!known_cross) known_cross = it.fit_cross;
            if (engine.shortcuts_ && known_cross && c.child_count == 0 && c.measure < 0 && c.display != Display::None) {
                // An empty box of known size: nothing to measure; its baseline is its bottom edge.
                it.cross = clampf(*known_cross, it.min_cross, it.max_cross);
                it.baseline = row ? it.cross : it.target;
                continue;
            }
            if (engine.shortcuts_ && known_cross && !(row && it.align == AlignItems::Baseline)) {
                // Both sizes are known and the line does not align this item by its baseline: the
                // baseline is measured later only if this container's own baseline needs it.
                it.cross = clampf(*known_cross, it.min_cross, it.max_cross);
                it.baseline = NAN;
                it.baseline_pending = true;
                continue;
            }
            if (!known_cross && !(row && c.height_free)) cross_read = true;
            Result r = engine.compute(
                it.id, make_known(it.target, known_cross), inner,
                make_avail(AvailableSpace::definite(px(it.target)), shrink_space(avail_cross, margin_cross)), false);
            it.cross = clampf(cross_of(r.w, r.h), it.min_cross, it.max_cross);
            it.baseline = std::isnan(r.baseline) ? r.h : r.baseline;
        }
    }

    void keep_sizing(const FlexInputs& inputs) {
        FlexMemo& m = engine.scratch_->memos[node_id()];
        auto& pool = engine.scratch_->memo_items;
        if (!node.flex_memo) {
            // A node has the same items in every pass: the room taken now fits them later.
            m.offset = static_cast<std::uint32_t>(pool.size());
            pool.insert(pool.end(), items.begin(), items.end());
        } else {
            std::copy(items.begin(), items.end(), pool.begin() + m.offset);
        }
        m.count = static_cast<std::uint32_t>(items.size());
        m.inputs = inputs;
        m.cross_read = cross_read;
        m.container_main = container_main;
        node.flex_memo = true;
    }

    void line_cross_sizes() {
        for (auto& line : lines) {
            float above = 0, below = 0, tallest = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                if (it.align == AlignItems::Baseline && row && !it.auto_cross_start && !it.auto_cross_end) {
                    above = std::max(above, it.baseline + it.m_cross_start);
                    below = std::max(below, it.cross + it.m_cross_end - it.baseline);
                } else {
                    tallest = std::max(tallest, outer_cross(it, it.cross));
                }
            }
            line.max_baseline = above;
            line.cross = std::max(tallest, above + below);
        }
        if (wrap == FlexWrap::NoWrap && !lines.empty()) {
            if (inner_cross) lines[0].cross = *inner_cross;
            else lines[0].cross = std::max(0.0f, clampf(lines[0].cross + pb_cross, min_cross, max_cross) - pb_cross);
        }
    }

    void container_cross_size() {
        float lines_cross = 0;
        for (const auto& line : lines) lines_cross += line.cross;
        if (lines.size() > 1) lines_cross += gap_cross * static_cast<float>(lines.size() - 1);
        float content_cross = lines_cross;
        if (!row && wrap != FlexWrap::NoWrap && avail_cross.kind == AvailableSpace::Kind::MinContent) {
            // The min-content width of a multi-line column is its widest item's, as in CSS; the
            // sum of its lines there could exceed its max-content width (narrower items are
            // taller, so they wrap into more lines), which an automatic minimum must never do. (A
            // height has no min-content size of its own: a row's lines stay summed.)
            content_cross = 0;
            for (const auto& it : items) content_cross = std::max(content_cross, outer_cross(it, it.cross));
        }
        container_cross =
            inner_cross ? *inner_cross : std::max(0.0f, clampf(content_cross + pb_cross, min_cross, max_cross) - pb_cross);

        // align-content spreads the lines of a multi-line container.
        const float cross_free = container_cross - lines_cross;
        float cross_offset = 0, cross_between = 0;
        if (wrap != FlexWrap::NoWrap) {
            const float n_lines = static_cast<float>(lines.size());
            switch (align_content) {
                case AlignContent::Start: break;
                case AlignContent::End: cross_offset = cross_free; break;
                case AlignContent::Center: cross_offset = cross_free / 2; break;
                case AlignContent::Stretch:
                    if (cross_free > 0)
                        for (auto& line : lines) line.cross += cross_free / n_lines;
                    break;
                case AlignContent::SpaceBetween:
                    if (cross_free > 0 && lines.size() > 1) cross_between = cross_free / (n_lines - 1);
                    break;
                case AlignContent::SpaceAround:
                    if (cross_free > 0) {
                        cross_between = cross_free / n_lines;
                        cross_offset = cross_between / 2;
                    }
                    break;
                case AlignContent::SpaceEvenly:
                    if (cross_free > 0) {
                        cross_between = cross_free / (n_lines + 1);
                        cross_offset = cross_between;
                    }
                    break;
            }
        }
        float cursor = cross_offset;
        for (auto& line : lines) {
            line.pos = cursor;
            cursor += line.cross + gap_cross + cross_between;
        }
    }

    // The item that gives the container its baseline: the first baseline-aligned item of the
    // first line, else its first item.
    void choose_baseline_item() {
        chosen = lines.empty() ? 0 : lines[0].end;
        if (lines.empty() || lines[0].end == lines[0].begin) return;
        chosen = lines[0].begin;
        for (std::size_t i = lines[0].begin; i < lines[0].end; ++i)
            if (items[i].align == AlignItems::Baseline) {
                chosen = i;
                return;
            }
    }

    // A measuring pass places only what the baseline needs: the first line, up to the chosen item.
    void place_in_lines() {
        choose_baseline_item();
        need_baseline = need_baseline || perform || !engine.shortcuts_;
        if (!need_baseline) return;
        const bool every_item = perform || !engine.shortcuts_;
        for (const auto& line : lines) {
            place_in_line(line, every_item ? line.end : std::min(line.end, chosen + 1));
            if (!every_item) break;
        }
    }

    void place_in_line(const Line& line, std::size_t placed_end) {
        for (std::size_t i = line.begin; i < placed_end; ++i) {
            Item& it = items[i];
            if (it.stretch) it.cross = clampf(std::max(0.0f, line.cross - it.margin_cross), it.min_cross, it.max_cross);
        }
        const std::size_t count = line.end - line.begin;
        float used = 0;
        int auto_margins = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Item& it = items[i];
            used += outer_main(it, it.target);
            auto_margins += it.auto_main_start + it.auto_main_end;
        }
        if (count > 1) used += gap_main * static_cast<float>(count - 1);
        const float free = container_main - used;
        // Auto margins take the free space before justify-content sees any.
        Spread spread;
        float auto_size = 0;
        if (auto_margins > 0) {
            if (free > 0) auto_size = free / static_cast<float>(auto_margins);
        } else {
            spread = justify_spread(justify, free, count);
        }
        float cursor = spread.offset;
        for (std::size_t i = line.begin; i < placed_end; ++i) {
            Item& it = items[i];
            const float m_start = it.auto_main_start ? auto_size : it.m_main_start;
            const float m_end = it.auto_main_end ? auto_size : it.m_main_end;
            cursor += m_start;
            it.main_pos = cursor;
            cursor += it.target + m_end + gap_main + spread.between;
            it.cross_pos = cross_position(it, line);
        }
    }

    // An item's position across the container, from its line's position and its alignment there.
    float cross_position(const Item& it, const Line& line) const {
        const float c_start = it.m_cross_start, c_end = it.m_cross_end;
        const bool auto_start = it.auto_cross_start, auto_end = it.auto_cross_end;
        const float space = line.cross - it.cross - c_start - c_end;
        float pos;
        if (auto_start || auto_end) {
            float s = std::max(0.0f, space);
            pos = c_start + (auto_start && auto_end ? s / 2 : auto_start ? s : 0.0f);
        } else {
            switch (it.align) {
                case AlignItems::End: pos = line.cross - it.cross - c_end; break;
                case AlignItems::Center: pos = c_start + space / 2; break;
                case AlignItems::Baseline: pos = line.max_baseline - it.baseline; break;
                case AlignItems::Start:
                case AlignItems::Stretch:
                default: pos = c_start; break;
            }
        }
        if (wrap == FlexWrap::WrapReverse) {
            pos = line.cross - pos - it.cross;
            return container_cross - line.pos - line.cross + pos;
        }
        return line.pos + pos;
    }

    float main_start() const { return row ? box.padding.left + box.border.left : box.padding.top + box.border.top; }
    float cross_start() const { return row ? box.padding.top + box.border.top : box.padding.left + box.border.left; }

    Result container_result() {
        Result result;
        result.w = row ? container_main + pb_main : container_cross + pb_cross;
        result.h = row ? container_cross + pb_cross : container_main + pb_main;
        if (box.width) result.w = *box.width;
        if (box.height) result.h = *box.height;
        if (need_baseline && !lines.empty() && chosen < lines[0].end) {
            Item& it = items[chosen];
            if (it.baseline_pending) {
                Result r = engine.compute(
                    it.id, make_known(it.target, it.cross), inner,
                    make_avail(AvailableSpace::definite(px(it.target)), AvailableSpace::definite(px(it.cross))), false);
                it.baseline = std::isnan(r.baseline) ? r.h : r.baseline;
                it.baseline_pending = false;
            }
            result.baseline = row ? cross_start() + it.cross_pos + it.baseline : main_start() + it.main_pos + it.baseline;
        }
        return result;
    }

    void place_items(const Result& result) {
        const float final_inner_main = main_of(result.w, result.h) - pb_main;
        for (const auto& it : items) {
            engine.compute(it.id, make_known(it.target, it.cross), inner,
                           make_avail(AvailableSpace::definite(px(it.target)), AvailableSpace::definite(px(it.cross))), true);
            const Node& c = node_of(it.id);
            const float main_pos = reverse ? final_inner_main - it.main_pos - it.target : it.main_pos;
            float x = row ? main_start() + main_pos : cross_start() + it.cross_pos;
            float y = row ? cross_start() + it.cross_pos : main_start() + main_pos;
            if (c.position == Position::Relative && !c.no_inset) {
                if (auto l = c.l->inset.left.resolve(inner.width)) x += *l;
                else if (auto r = c.l->inset.right.resolve(inner.width)) x -= *r;
                if (auto t = c.l->inset.top.resolve(inner.height)) y += *t;
                else if (auto b = c.l->inset.bottom.resolve(inner.height)) y -= *b;
            }
            engine.placed_[it.id].x = x;
            engine.placed_[it.id].y = y;
        }
    }

    // An absolute child without insets along an axis sits where it would as the only flex item.
    void place_absolutes(const Result& result) {
        const float inner_main_final = main_of(result.w, result.h) - pb_main;
        const float inner_cross_final = cross_of(result.w, result.h) - pb_cross;
        for (LayoutId cid : absolutes) {
            const Node& c = node_of(cid);
            const AlignItems align = c.align_self.value_or(align_items);
            engine.layout_absolute_child(cid, box, result.w, result.h, std::nullopt, true);
            Placed& placed = engine.placed_[cid];
            const bool has_main_inset = row ? (!c.l->inset.left.is_auto() || !c.l->inset.right.is_auto())
                                            : (!c.l->inset.top.is_auto() || !c.l->inset.bottom.is_auto());
            const bool has_cross_inset = row ? (!c.l->inset.top.is_auto() || !c.l->inset.bottom.is_auto())
                                             : (!c.l->inset.left.is_auto() || !c.l->inset.right.is_auto());
            Edges<float> m{c.l->margin.top.resolve_or_zero(inner.width), c.l->margin.right.resolve_or_zero(inner.width),
                           c.l->margin.bottom.resolve_or_zero(inner.width), c.l->margin.left.resolve_or_zero(inner.width)};
            const float size_main = main_of(placed.w, placed.h);
            const float size_cross = cross_of(placed.w, placed.h);
            const float outer_m = size_main + (row ? m.left + m.right : m.top + m.bottom);
            const float outer_c = size_cross + (row ? m.top + m.bottom : m.left + m.right);
            if (!has_main_inset) {
                float free = inner_main_final - outer_m, pos = 0;
                switch (justify) {
                    case JustifyContent::End: pos = free; break;
                    case JustifyContent::Center:
                    case JustifyContent::SpaceAround:
                    case JustifyContent::SpaceEvenly: pos = free / 2; break;
                    default: break;
                }
                if (reverse) pos = free - pos;
                pos += row ? m.left : m.top;
                (row ? placed.x : placed.y) = main_start() + pos;
            }
            if (!has_cross_inset) {
                float free = inner_cross_final - outer_c, pos = 0;
                switch (align) {
                    case AlignItems::End: pos = free; break;
                    case AlignItems::Center: pos = free / 2; break;
                    default: break;
                }
                if (wrap == FlexWrap::WrapReverse) pos = free - pos;
                pos += row ? m.top : m.left;
                (row ? placed.y : placed.x) = cross_start() + pos;
            }
        }
    }
};

LayoutEngine::Result LayoutEngine::compute_flex(Node& node, const Box& box, Size<AvailableSpace> available, bool perform,
                                                bool need_baseline) {
    return FlexPass(*this, node, box, available, perform, need_baseline).run();
}

}  // namespace platform::ui
