// A differential check of the layout engine's shortcuts. Within one computation the engine keeps
// sizes from earlier passes and skips steps a pass does not need; across computations a window
// keeps one engine for its whole life: every frame it clears it, requests the frame's nodes again
// (children first) and computes the root; while prepainting it may request a detached tree and lay
// that out alone, or lay a root out again in other space. An engine used that way must place
// every node exactly where a new engine with its shortcuts off, computing the same tree once,
// places it.
//
// Trees are random but valid (seeded, so every run checks the same ones): block and flex boxes
// with most style features, absolute children, text-like leaves that wrap to the width they get,
// and leaves of a fixed ratio. Between frames a few nodes change style. A mismatch is shrunk to a
// small tree and printed with its seed; shrunk faults join the table of fixed cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/layout.hpp"
#include "platform/ui/measure_key.hpp"

namespace {

using namespace platform::ui;

// ---- trees ------------------------------------------------------------------------------------

enum class Leaf : std::uint8_t { None, Text, Ratio };

// One struct serves the three kinds of node: build reads the fields of the node's own kind and
// ignores the rest, and children holds indices into Tree::nodes, not pointers, so a tree can be
// copied, cut and renumbered freely.
struct NodeDraft {
    Style style;
    Leaf leaf = Leaf::None;
    std::vector<float> words;  // Text: word widths, wrapped greedily with a 4 px space
    float line_height = 10;
    // Text keyed as a one-line text element keys itself: by its width on one line and its longest
    // word, not its words, saying so when it breaks into rows.
    bool keyed_by_measures = false;
    float ratio_w = 40, ratio_h = 20;  // Ratio: natural size, the height following a given width
    std::vector<std::size_t> children;
};

// Node 0 is the root; a node's children come after it.
struct Tree {
    // Indices here are a node's identity throughout: build returns its ids in this order,
    // difference and describe print these numbers, and the shrinker removes by them.
    std::vector<NodeDraft> nodes;
};

// Wraps words greedily and returns the size in whole rows. For words {20, 20} of line height 12 in
// width 50, 20 + 4 + 20 = 44 fits, giving 44 x 12; for {30, 30} the sum is 64, so the second word
// opens a row and the size is 30 x 24.
Size<Pixels> measure_text(const std::vector<float>& words, float line_height, bool keyed_by_measures,
                          Size<std::optional<Pixels>> known, Size<AvailableSpace> available) {
    // Max-content space matches none of the branches below, so the limit stays infinite and the
    // words stay on one row. A known width wins over the available one, since the result must have
    // that width.
    float limit = std::numeric_limits<float>::infinity();
    if (known.width) limit = known.width->value;
    else if (available.width.kind == AvailableSpace::Kind::MinContent) limit = 0;
    else if (available.width.is_definite()) limit = available.width.value;
    // No words means no rows and a height of zero, while one word or more starts with one row
    // already open.
    float widest = 0, line = 0;
    int lines = words.empty() ? 0 : 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The first word is placed without a look at the limit. Otherwise a word wider than the
        // limit, or a limit of 0 for min-content, would open an empty row before it.
        if (i == 0) line = words[i];
        else if (line + 4 + words[i] <= limit) line += 4 + words[i];
        else {
            widest = std::max(widest, line);
            ++lines;
            line = words[i];
        }
    }
    // The loop records a row's width when the next row opens, so the last row has to be counted
    // here.
    widest = std::max(widest, line);
    // On one row the size follows from the widths and line height in the key. Once the text wraps,
    // the number of rows depends on the order of the words, which that key leaves out, so it has
    // to be reported.
    if (keyed_by_measures && lines > 1) note_measure_beyond_key();
    // Known sides are returned as given, even when the words are wider or the rows taller. Just
    // the unknown sides come from the wrapping.
    return {known.width.value_or(px(widest)), known.height.value_or(px(line_height * static_cast<float>(lines)))};
}

// A leaf's measure key, as a text element gives one: what its measure reads, hashed.
std::uint64_t leaf_key(const NodeDraft& s) {
    // The key starts from the leaf's kind and from whether its style is the default one, because
    // build requests a default-styled text through a different overload.
    std::uint64_t key = mix_measure_key(static_cast<std::uint64_t>(s.leaf) + 1, static_cast<std::uint64_t>(s.style == Style{}));
    // The bit pattern is hashed rather than the rounded number, so widths that differ in their
    // last bit give different input. At 32 bits, two of them fit side by side in one 64-bit word.
    auto bits = [](float v) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)); };
    if (s.keyed_by_measures) {
        // The sum follows measure_text's spacing, so for words of positive width it equals the
        // width of the unwrapped line. {30, 30, 60} gives 30, then 64, then 128, with 60 as the
        // longest; {30, 60, 30} gives the same two numbers and so the same key.
        float one_line = 0, longest = 0;
        for (float w : s.words) {
            one_line += (one_line > 0 ? 4 : 0) + w;
            longest = std::max(longest, w);
        }
        key = mix_measure_key(key, bits(one_line) << 32 | bits(longest));
        // The low half holds all ones where the other branch puts its word count, which keeps the
        // last input of the two forms of key apart.
        key = mix_measure_key(key, bits(s.line_height) << 32 | 0xFFFFFFFFu);
    } else {
        for (float w : s.words) key = mix_measure_key(key, bits(w));
        // The word count closes the list, so that lists of different length also differ in this
        // last input.
        key = mix_measure_key(key, bits(s.line_height) << 32 | s.words.size());
    }
    // The ratio sizes go in for text leaves too. There they are the same defaults in the trees
    // made here, so they do not tell two texts apart.
    key = mix_measure_key(key, bits(s.ratio_w) << 32 | bits(s.ratio_h));
    // Zero is replaced, so a leaf's key is nonzero whatever the hash gives.
    return key == 0 ? 1 : key;
}

// Requests the tree bottom up and returns the ids in node order, not request order, so that ids[i]
// belongs to nodes[i] and two engines can be compared index by index. It does not clear the
// engine: replay relies on that to add a detached tree beside the first one.
std::vector<LayoutId> build(LayoutEngine& e, const Tree& t) {
    std::vector<LayoutId> ids(t.nodes.size());
    // A std::function rather than a plain lambda, because it has to call itself. It captures by
    // reference, which holds because it does not outlive this call.
    std::function<void(std::size_t)> request = [&](std::size_t i) {
        const NodeDraft& s = t.nodes[i];
        std::vector<LayoutId> kids;
        // The children's ids must exist before their parent's request, which takes them as its
        // list. The vector is local to this level of the recursion, so nested calls do not mix
        // their lists.
        for (std::size_t c : s.children) {
            request(c);
            kids.push_back(ids[c]);
        }
        // The key is set for the request that follows, so no other request may come between the
        // two. The children were requested above for that reason, and a plain box sets no key.
        if (s.leaf != Leaf::None) set_next_measure_key(leaf_key(s));
        switch (s.leaf) {
            case Leaf::Text:
                // A text of the default style is requested as text elements request it.
                if (s.style == Style{}) {
                    // The closures hold copies of the words and sizes, as measuring happens later,
                    // during the computation, and must not depend on the draft still being there.
                    ids[i] = e.request_measured_layout(
                        [words = s.words, lh = s.line_height, m = s.keyed_by_measures](
                            Size<std::optional<Pixels>> k, Size<AvailableSpace> a) { return measure_text(words, lh, m, k, a); },
                        px(s.line_height * 0.8f));
                    break;
                }
                ids[i] = e.request_measured_layout(
                    s.style, px(16),
                    [words = s.words, lh = s.line_height, m = s.keyed_by_measures](
                        Size<std::optional<Pixels>> k, Size<AvailableSpace> a) { return measure_text(words, lh, m, k, a); },
                    px(s.line_height * 0.8f));
                break;
            case Leaf::Ratio:
                // A ratio leaf ignores the available space and follows whichever side is known.
                // With a natural size of 40 x 20, a known width of 100 gives a height of 100 * 20
                // / 40 = 50, and a known height of 50 gives a width of 100.
                ids[i] = e.request_measured_layout(
                    s.style, px(16), [w = s.ratio_w, h = s.ratio_h](Size<std::optional<Pixels>> k, Size<AvailableSpace>) {
                        // The width is looked at first, so when both sides are known they are
                        // returned as they are and the ratio is not applied.
                        if (k.width) return Size<Pixels>{*k.width, k.height.value_or(px(k.width->value * h / w))};
                        if (k.height) return Size<Pixels>{px(k.height->value * w / h), *k.height};
                        return Size<Pixels>{px(w), px(h)};
                    });
                break;
            case Leaf::None: ids[i] = e.request_layout(s.style, px(16), kids); break;
        }
    };
    request(0);
    return ids;
}

// ---- random trees -----------------------------------------------------------------------------

class Random {
public:
    // The generator's raw output is reduced by hand instead of through the standard distributions,
    // whose results may differ between libraries; mt19937's sequence is fixed by the standard. The
    // order of draws is part of a tree: adding or moving one changes what the seeds produce from
    // there on.
    explicit Random(std::uint32_t seed) : rng_(seed) {}
    // Gives 0 to n - 1, so n must not be zero.
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool chance(int percent) { return pick(100) < static_cast<std::uint32_t>(percent); }
    // Both ends are included and the results are whole numbers: between(-10, 10) picks one of 21
    // values and adds it to -10. Callers divide for finer steps, as in between(1, 4) / 2.0f for
    // 0.5, 1, 1.5 or 2.
    float between(int lo, int hi) {
        return static_cast<float>(lo + static_cast<int>(pick(static_cast<std::uint32_t>(hi - lo + 1))));
    }

    // A quarter of the results are fractions from 0.1 to 1, a quarter are 1 to 4 rems and half are
    // whole pixels, zero included. Auto is not drawn here; callers get it by leaving the field
    // alone.
    Length length(int max_px) {
        switch (pick(4)) {
            case 0: return relative(between(1, 10) / 10.0f);
            case 1: return rems(between(1, 4));
            default: return px(between(0, max_px));
        }
    }
    // The checks short-circuit, so the flags also decide how many numbers are drawn. The fractions
    // are 0.05, 0.1 and 0.15.
    Length edge(int max_px, bool can_be_auto, bool can_be_negative) {
        if (can_be_auto && chance(15)) return Length();
        if (chance(8)) return relative(between(1, 3) / 20.0f);
        // A negative edge widens the range to -max_px up to max_px, so the value drawn may still
        // be positive.
        return px(between(can_be_negative && chance(15) ? -max_px : 0, max_px));
    }
    Edges<Length> edges(int max_px, bool can_be_auto, bool can_be_negative) {
        // Draws inside braces run from left to right, unlike function arguments, whose order is
        // open. The four sides therefore take the same draws with any compiler.
        return {edge(max_px, can_be_auto, can_be_negative), edge(max_px, can_be_auto, can_be_negative),
                edge(max_px, can_be_auto, can_be_negative), edge(max_px, can_be_auto, can_be_negative)};
    }
    template <typename E>
    std::optional<E> maybe(int percent, int count) {
        // The count has to match the enum by hand: the cast assumes values running from 0 to count
        // - 1, and an enumerator added beyond that would not be drawn.
        if (!chance(percent)) return std::nullopt;
        return static_cast<E>(pick(static_cast<std::uint32_t>(count)));
    }

    // Draws one node's style. The root is kept in flow, displayed, and without inset or margin,
    // because it is computed directly in the given space. A container is flex a little over half
    // the time; a leaf is flex in one case out of ten, to exercise flex boxes without children.
    Style style(bool is_root, bool container) {
        Style s;
        s.display = container ? (chance(55) ? Display::Flex : Display::Block) : (chance(10) ? Display::Flex : Display::Block);
        if (!is_root && chance(5)) s.display = Display::None;
        if (!is_root && chance(12)) {
            // An absolute node gets each inset side with a 40 % chance, so none, one, or two
            // opposite sides can be set, and the cases where size follows from the insets come up
            // too.
            s.position = Position::Absolute;
            Edges<Length>& inset = s.extents.edit().inset;
            for (Length* side : {&inset.top, &inset.right, &inset.bottom, &inset.left})
                if (chance(40)) *side = chance(20) ? relative(between(0, 5) / 10.0f) : px(between(0, 40));
        } else if (!is_root && chance(5)) {
            // The position stays as it was, so this gives an in-flow node an offset of up to 10 px
            // on two sides.
            s.extents.edit().inset.left = px(between(-10, 10));
            s.extents.edit().inset.top = px(between(-10, 10));
        }
        s.flex_direction = static_cast<FlexDirection>(pick(4));
        if (chance(35)) s.flex_wrap = chance(75) ? FlexWrap::Wrap : FlexWrap::WrapReverse;
        s.align_items = maybe<AlignItems>(50, 5);
        s.align_self = maybe<AlignItems>(20, 5);
        s.align_content = maybe<AlignContent>(30, 7);
        s.justify_content = maybe<JustifyContent>(40, 6);
        if (chance(25)) s.gap = {chance(15) ? relative(0.05f) : px(between(0, 12)), px(between(0, 12))};
        // Half of these are 1 and the others 0, 0.5, 1 or 1.5. Sums below 1 matter in flexbox, as
        // they hand out just that part of the free space.
        if (chance(30)) s.flex_grow = chance(50) ? 1.0f : between(0, 3) / 2.0f;
        if (chance(20)) s.flex_shrink = chance(50) ? 0.0f : between(1, 4) / 2.0f;
        if (chance(20)) s.flex_basis = length(150);
        if (chance(25)) s.size.width = length(300);
        if (chance(25)) s.size.height = length(200);
        if (chance(10)) s.extents.edit().min_size.width = length(150);
        if (chance(10)) s.extents.edit().min_size.height = length(100);
        if (chance(10)) s.extents.edit().max_size.width = length(250);
        if (chance(10)) s.extents.edit().max_size.height = length(150);
        if (chance(30)) s.padding = edges(12, false, false);
        if (chance(20)) s.extents.edit().border_widths = edges(4, false, false);
        if (!is_root && chance(25)) s.extents.edit().margin = edges(12, true, true);
        if (chance(20)) s.overflow.x = Overflow::Hidden;
        if (chance(20)) s.overflow.y = Overflow::Hidden;
        // The ratio runs from 0.5 to 2 and cannot be zero.
        if (chance(5)) s.aspect_ratio = between(1, 4) / 2.0f;
        if (chance(10)) s.box_sizing = BoxSizing::ContentBox;
        return s;
    }

    void fill_leaf(NodeDraft& s) {
        // Six leaves in ten are text and two are ratio leaves. The last two stay Leaf::None: empty
        // boxes that have nothing to measure.
        const std::uint32_t kind = pick(10);
        if (kind < 6) {
            s.leaf = Leaf::Text;
            s.words.resize(pick(6) + 1);
            for (float& w : s.words) w = between(5, 60);
            s.line_height = between(8, 20);
            // Half the texts use the coarser key, so that leaves which may report a measure beyond
            // their key and leaves which do not are mixed in one tree.
            s.keyed_by_measures = chance(50);
        } else if (kind < 8) {
            s.leaf = Leaf::Ratio;
            s.ratio_w = between(10, 80);
            s.ratio_h = between(10, 80);
        }
    }

    // Appends a node and its subtree in pre-order and returns its index. The place is taken before
    // the children are made, which is what puts parents ahead of their children.
    std::size_t node(Tree& t, int depth, int max_depth) {
        const std::size_t i = t.nodes.size();
        t.nodes.emplace_back();
        // The root is a container whenever max_depth is above zero. Below it a node has a 55 %
        // chance, until the depth limit makes the rest leaves.
        const bool container = depth < max_depth && (depth == 0 || chance(55));
        t.nodes[i].style = style(depth == 0, container);
        if (!container) {
            // The style drawn above is thrown away here on purpose of variety alone: a default
            // style is unlikely to come out of the draws, and build has a request path of its own
            // for texts that have it.
            if (chance(30)) t.nodes[i].style = Style{};
            fill_leaf(t.nodes[i]);
            return i;
        }
        // Zero to five children, so a container may be empty.
        const std::uint32_t count = pick(6);
        for (std::uint32_t c = 0; c < count; ++c) {
            const std::size_t child = node(t, depth + 1, max_depth);
            // The child's index is stored in a step of its own and the parent is looked up again
            // by index. Building the child grows t.nodes, which can move the nodes, so a reference
            // to the parent held across the recursion would dangle.
            t.nodes[i].children.push_back(child);
        }
        return i;
    }

    Tree tree() {
        Tree t;
        // Mostly small trees; a deep one now and then, where passes nest.
        node(t, 0, chance(15) ? 5 : 3);
        return t;
    }

    // A frame later: a few nodes restyled, a text changed.
    Tree changed(Tree t) {
        // One to three edits, which may hit the same node twice. The nodes and their links stay as
        // they are, so node i of one frame matches node i of the next.
        const std::uint32_t changes = pick(3) + 1;
        for (std::uint32_t c = 0; c < changes; ++c) {
            const std::size_t i = pick(static_cast<std::uint32_t>(t.nodes.size()));
            NodeDraft& s = t.nodes[i];
            // A text keyed by its measures is reordered in 40 % of its edits, gets new words in 24
            // % (40 % of the rest) and a new style in the remaining 36 %. Other texts get new
            // words in 40 % and a new style in 60 %.
            if (s.leaf == Leaf::Text && s.keyed_by_measures && chance(40)) {
                // Other words of the same measures (its key): only its rows differ.
                std::rotate(s.words.begin(), s.words.begin() + 1, s.words.end());
            } else if (s.leaf == Leaf::Text && chance(40)) {
                for (float& w : s.words) w = between(5, 60);
            } else {
                // Whether a node counts as a container is read from its children here, so an empty
                // box is restyled with the odds of a leaf.
                s.style = style(i == 0, !s.children.empty());
            }
        }
        return t;
    }

    AvailableSpace space() {
        // One draw in six is min-content, one in six max-content, and the other four a definite
        // size from 0 to 600 px.
        switch (pick(6)) {
            case 0: return AvailableSpace::min_content();
            case 1: return AvailableSpace::max_content();
            default: return AvailableSpace::definite(px(between(0, 600)));
        }
    }
    Size<AvailableSpace> available() { return {space(), space()}; }

private:
    std::mt19937 rng_;
};

// ---- frames -----------------------------------------------------------------------------------

// One frame of a window: its tree computed in each of `spaces` in turn, then, if present, a
// detached tree laid out alone.
struct Frame {
    Tree tree;
    // Must hold at least one space: replay compares against the last one after a detached tree,
    // and placements reads the first. The shrinker keeps one for that reason.
    std::vector<Size<AvailableSpace>> spaces;
    std::optional<Tree> detached;
    Size<AvailableSpace> detached_space;
    bool twice = true;  // drawn again unchanged
};

// What the two engines must agree on for a node. The baseline is optional, and having one or not
// is part of the comparison.
struct Placement {
    Bounds<Pixels> bounds;
    std::optional<Pixels> baseline;
};

std::vector<Placement> read(const LayoutEngine& e, const std::vector<LayoutId>& ids) {
    std::vector<Placement> out;
    for (LayoutId id : ids) out.push_back({e.layout_bounds(id), e.first_baseline(id)});
    return out;
}

// A new engine with its shortcuts off: the reference.
std::vector<Placement> reference(const Tree& t, Size<AvailableSpace> space) {
    // The engine is new for each call, so nothing carries over from an earlier tree or space. That
    // makes this slow but independent of what replay's engine has kept.
    LayoutEngine e;
    e.set_shortcuts(false);
    std::vector<LayoutId> ids = build(e, t);
    e.compute_layout(ids[0], space);
    return read(e, ids);
}

// The tolerance of a thousandth of a pixel absorbs rounding where sums are taken in another order.
// NaN is unequal even to itself, so two NaN results need the second test to count as a match.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-3f || (std::isnan(a) && std::isnan(b)); }

// The first node placed differently, as text; empty when all match.
std::string difference(const std::vector<Placement>& got, const std::vector<Placement>& want) {
    // Both lists must come from the same tree, as want is indexed by got's size without a check of
    // its own.
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto& g = got[i].bounds;
        const auto& w = want[i].bounds;
        // The values are compared just when both sides have a baseline; one that is present on one
        // side alone is a difference by itself.
        const bool same_baseline = got[i].baseline.has_value() == want[i].baseline.has_value() &&
                                   (!got[i].baseline || near(got[i].baseline->value, want[i].baseline->value));
        if (!near(g.origin.x.value, w.origin.x.value) || !near(g.origin.y.value, w.origin.y.value) ||
            !near(g.size.width.value, w.size.width.value) || !near(g.size.height.value, w.size.height.value) || !same_baseline) {
            std::ostringstream o;
            auto put = [&](const Placement& p) {
                o << "(" << p.bounds.origin.x.value << ", " << p.bounds.origin.y.value << ") " << p.bounds.size.width.value
                  << " x " << p.bounds.size.height.value;
                if (p.baseline) o << " baseline " << p.baseline->value;
            };
            o << "node " << i << ": reused ";
            put(got[i]);
            o << ", reference ";
            put(want[i]);
            return o.str();
        }
    }
    return {};
}

// Runs the frames through one engine; returns the first difference from the reference. Each frame
// is drawn twice unless it says otherwise, the second time as an unchanged frame that may keep the
// first one's layouts.
std::string replay(const std::vector<Frame>& frames) {
    // This one engine lives through all the frames, which is the point: what it keeps from a frame
    // is what the next one may wrongly reuse.
    LayoutEngine e;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        // The reference results are made in the first pass and used again in the second, whose
        // tree and spaces are the same. This saves half of the reference computations.
        std::vector<std::vector<Placement>> wanted;
        std::vector<Placement> detached_wanted;
        for (int pass = 0; pass < (frame.twice ? 2 : 1); ++pass) {
            const std::string at = "frame " + std::to_string(f) + (pass == 0 ? "" : " again");
            // Each pass clears first and then builds, so it gets ids of its own and does not use
            // those of the pass before.
            e.clear();
            std::vector<LayoutId> ids = build(e, frame.tree);
            for (std::size_t k = 0; k < frame.spaces.size(); ++k) {
                // The same ids are computed in each space without a clear in between, so a later
                // space must not be answered with sizes kept from an earlier one. Positions are
                // read straight after each computation, before the next one replaces them.
                e.compute_layout(ids[0], frame.spaces[k]);
                if (pass == 0) wanted.push_back(reference(frame.tree, frame.spaces[k]));
                std::string d = difference(read(e, ids), wanted[k]);
                if (!d.empty()) return at + ", computation " + std::to_string(k) + ": " + d;
            }
            if (frame.detached) {
                // Requested without a clear, so the main tree's nodes are still in the engine and
                // its ids are read again below.
                std::vector<LayoutId> detached_ids = build(e, *frame.detached);
                e.compute_layout(detached_ids[0], frame.detached_space);
                if (pass == 0) detached_wanted = reference(*frame.detached, frame.detached_space);
                std::string d = difference(read(e, detached_ids), detached_wanted);
                if (!d.empty()) return at + ", detached tree: " + d;
                // Laying out the detached tree must leave the main tree where its last computation
                // put it, hence the last of the wanted results.
                d = difference(read(e, ids), wanted.back());
                if (!d.empty()) return at + ", tree after the detached one: " + d;
            }
        }
    }
    return {};
}

std::vector<Frame> frames_for(std::uint32_t seed) {
    // One generator feeds the trees, the changes and the spaces in turn, so the seed alone
    // rebuilds the whole sequence.
    Random r(seed);
    std::vector<Frame> frames;
    Tree t = r.tree();
    for (int f = 0; f < 4; ++f) {
        // Each frame edits the one before it, so changes pile up over the four frames and
        // neighbouring frames share most of their nodes.
        if (f > 0) t = r.changed(t);
        Frame frame{t, {r.available()}, std::nullopt, {}};
        if (r.chance(30)) frame.spaces.push_back(r.available());
        if (r.chance(30)) {
            // The detached tree is drawn anew and has nothing to do with the main one, so in the
            // next frame the engine meets leftovers from two unrelated trees.
            frame.detached = r.tree();
            frame.detached_space = r.available();
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// ---- shrinking --------------------------------------------------------------------------------

void remove_subtree(Tree& t, std::size_t victim) {
    // Marks the victim and its descendants, copies the others in order and renumbers the links.
    // With nodes 0 to 4, where 2 is the child of 1, removing 1 turns 3 into 1 and 4 into 2.
    // Parents stay ahead of their children, and node 0 must not be the victim, as the tree needs a
    // root.
    std::vector<bool> gone(t.nodes.size(), false);
    std::function<void(std::size_t)> mark = [&](std::size_t i) {
        gone[i] = true;
        for (std::size_t c : t.nodes[i].children) mark(c);
    };
    mark(victim);
    // Maps old numbers to new ones. The entries of removed nodes keep a meaningless 0, so gone has
    // to be asked before this is read.
    std::vector<std::size_t> index(t.nodes.size());
    Tree out;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
        if (gone[i]) continue;
        index[i] = out.nodes.size();
        out.nodes.push_back(t.nodes[i]);
    }
    // The copied nodes still hold old numbers. Filtering by gone also drops the link from the
    // victim's parent, so that needs no step of its own.
    for (NodeDraft& s : out.nodes) {
        std::vector<std::size_t> kids;
        for (std::size_t c : s.children)
            if (!gone[c]) kids.push_back(index[c]);
        s.children = kids;
    }
    t = std::move(out);
}

// Resets one group of style fields to the default; false when already default.
using Reset = std::function<bool(NodeDraft&)>;

template <typename F>
Reset reset_field(F field) {
    // The accessor returns a reference, so the same one serves to compare and to assign. The
    // shrinker calls this on a trial copy and drops the copy when the answer is false.
    return [field](NodeDraft& s) {
        Style defaults;
        if (field(s.style) == field(defaults)) return false;
        field(s.style) = field(defaults);
        return true;
    };
}

std::vector<Reset> resets() {
    // The order is the order of trying. A reset that hides the fault is tried again in the next
    // round, when other fields may have gone.
    return {
        reset_field([](Style& s) -> auto& { return s.display; }),
        reset_field([](Style& s) -> auto& { return s.position; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().inset; }),
        reset_field([](Style& s) -> auto& { return s.size.width; }),
        reset_field([](Style& s) -> auto& { return s.size.height; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().min_size.width; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().min_size.height; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().max_size.width; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().max_size.height; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().margin; }),
        reset_field([](Style& s) -> auto& { return s.padding; }),
        reset_field([](Style& s) -> auto& { return s.extents.edit().border_widths; }),
        reset_field([](Style& s) -> auto& { return s.gap; }),
        reset_field([](Style& s) -> auto& { return s.flex_direction; }),
        reset_field([](Style& s) -> auto& { return s.flex_wrap; }),
        reset_field([](Style& s) -> auto& { return s.flex_grow; }),
        reset_field([](Style& s) -> auto& { return s.flex_shrink; }),
        reset_field([](Style& s) -> auto& { return s.flex_basis; }),
        reset_field([](Style& s) -> auto& { return s.align_items; }),
        reset_field([](Style& s) -> auto& { return s.align_self; }),
        reset_field([](Style& s) -> auto& { return s.align_content; }),
        reset_field([](Style& s) -> auto& { return s.justify_content; }),
        reset_field([](Style& s) -> auto& { return s.overflow; }),
        reset_field([](Style& s) -> auto& { return s.aspect_ratio; }),
        reset_field([](Style& s) -> auto& { return s.box_sizing; }),
        [](NodeDraft& s) {
            // The last entry shortens a text by one word for each call and keeps at least one.
            // Long texts shrink over several rounds.
            if (s.leaf != Leaf::Text || s.words.size() <= 1) return false;
            s.words.pop_back();
            return true;
        },
    };
}

// Greedy shrinking: drop frames, computations and subtrees, then reset style fields, keeping
// each step that still fails.
std::vector<Frame> shrink(std::vector<Frame> frames) {
    // Any difference counts as a failure, not just the one first seen, so the shrunk frames may
    // show another mismatch than the original ones. That is why the test prints both.
    auto fails = [](const std::vector<Frame>& fs) { return !replay(fs).empty(); };
    bool progress = true;
    // Rounds repeat until one of them changes nothing, since a later removal can make an earlier
    // one possible. Accepted steps remove or reset something and none adds anything, so this ends.
    while (progress) {
        progress = false;
        for (std::size_t f = 0; f < frames.size() && frames.size() > 1; ++f) {
            auto trial = frames;
            trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(f));
            if (fails(trial)) {
                frames = trial;
                progress = true;
                // The next frame has moved into this place and must be tried too. At f == 0 the
                // unsigned index wraps round and the loop's ++f brings it back to 0.
                --f;
            }
        }
        for (std::size_t f = 0; f < frames.size(); ++f) {
            if (frames[f].detached) {
                auto trial = frames;
                trial[f].detached.reset();
                if (fails(trial)) frames = trial, progress = true;
            }
            // Keeps one space at least. After a removal the space that moved into place k is
            // passed over, but the progress flag brings another round that tries it.
            for (std::size_t k = 0; frames[f].spaces.size() > 1 && k < frames[f].spaces.size(); ++k) {
                auto trial = frames;
                trial[f].spaces.erase(trial[f].spaces.begin() + static_cast<std::ptrdiff_t>(k));
                if (fails(trial)) frames = trial, progress = true;
            }
        }
        // Subtrees, by position in each frame's trees (which may differ between frames).
        for (std::size_t f = 0; f < frames.size(); ++f) {
            for (int which = 0; which < 2; ++which) {
                // Starts at 1 because the root has to stay. Parents come before their children, so
                // whole branches are tried before their parts, which saves replays.
                for (std::size_t i = 1;; ++i) {
                    // Fetched anew in each turn, together with its size: an accepted trial
                    // replaces frames, so a pointer or a bound from the turn before would be
                    // stale.
                    Tree* t = which == 0 ? &frames[f].tree : frames[f].detached ? &*frames[f].detached : nullptr;
                    if (!t || i >= t->nodes.size()) break;
                    auto trial = frames;
                    remove_subtree(which == 0 ? trial[f].tree : *trial[f].detached, i);
                    if (fails(trial)) {
                        frames = trial;
                        progress = true;
                        // The nodes behind the removed subtree have moved up, so the same position
                        // is tried again. i is at least 1 here and cannot wrap.
                        --i;
                    }
                }
            }
        }
        for (const Reset& reset : resets()) {
            for (std::size_t f = 0; f < frames.size(); ++f) {
                for (int which = 0; which < 2; ++which) {
                    for (std::size_t i = 0;; ++i) {
                        Tree* t = which == 0 ? &frames[f].tree : frames[f].detached ? &*frames[f].detached : nullptr;
                        if (!t || i >= t->nodes.size()) break;
                        auto trial = frames;
                        Tree& tt = which == 0 ? trial[f].tree : *trial[f].detached;
                        // A field already at its default skips the costly replay. It also must not
                        // count as progress: the trial would still fail, and the rounds would go
                        // on without end.
                        if (!reset(tt.nodes[i])) continue;
                        if (fails(trial)) frames = trial, progress = true;
                    }
                }
            }
        }
    }
    return frames;
}

// ---- describing -------------------------------------------------------------------------------

std::string text(const Length& l) {
    // Lengths are written as the calls that make them, px(7) or relative(0.05), so a printed tree
    // can be turned into a fixed case by hand.
    std::ostringstream o;
    switch (l.kind) {
        case Length::Kind::Auto: return "auto";
        case Length::Kind::Pixels: o << "px(" << l.value << ")"; break;
        case Length::Kind::Rems: o << "rems(" << l.value << ")"; break;
        case Length::Kind::Fraction: o << "relative(" << l.value << ")"; break;
    }
    return o.str();
}

std::string text(const Edges<Length>& e) {
    return "{" + text(e.top) + ", " + text(e.right) + ", " + text(e.bottom) + ", " + text(e.left) + "}";
}

std::string text(AvailableSpace a) {
    if (a.kind == AvailableSpace::Kind::MinContent) return "min-content";
    if (a.kind == AvailableSpace::Kind::MaxContent) return "max-content";
    std::ostringstream o;
    o << a.value;
    return o.str();
}

// Prints a node and then its subtree, indented by two spaces a level. Style fields appear just
// when they differ from the default, which keeps a shrunk tree down to what matters for the fault.
void describe(std::ostream& o, const Tree& t, std::size_t i, int depth) {
    const NodeDraft& n = t.nodes[i];
    const Style& s = n.style;
    const Style d;
    o << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "node " << i << ":";
    if (n.leaf == Leaf::Text) {
        o << " text words";
        for (float w : n.words) o << " " << w;
        o << " line " << n.line_height;
        if (n.keyed_by_measures) o << " keyed by its measures";
    }
    if (n.leaf == Leaf::Ratio) o << " ratio leaf " << n.ratio_w << " x " << n.ratio_h;
    auto field = [&](const char* name, auto value, auto def, auto show) {
        if (!(value == def)) o << " " << name << "=" << show(value);
    };
    // Enums come out as their numeric values and have to be looked up in their declarations.
    auto num = [](auto v) { return std::to_string(static_cast<int>(v)); };
    auto opt = [](auto v) { return v ? std::to_string(static_cast<int>(*v)) : std::string("none"); };
    auto len = [](const Length& l) { return text(l); };
    auto edges = [](const Edges<Length>& e) { return text(e); };
    auto flt = [](float v) { return std::to_string(v); };
    field("display", s.display, d.display, num);
    field("position", s.position, d.position, num);
    // Read through the const arrow, not edit(), so describing a style does not change it.
    field("inset", s.extents->inset, d.extents->inset, edges);
    field("width", s.size.width, d.size.width, len);
    field("height", s.size.height, d.size.height, len);
    field("min_width", s.extents->min_size.width, d.extents->min_size.width, len);
    field("min_height", s.extents->min_size.height, d.extents->min_size.height, len);
    field("max_width", s.extents->max_size.width, d.extents->max_size.width, len);
    field("max_height", s.extents->max_size.height, d.extents->max_size.height, len);
    field("margin", s.extents->margin, d.extents->margin, edges);
    field("padding", s.padding, d.padding, edges);
    field("border", s.extents->border_widths, d.extents->border_widths, edges);
    field("gap_x", s.gap.width, d.gap.width, len);
    field("gap_y", s.gap.height, d.gap.height, len);
    field("direction", s.flex_direction, d.flex_direction, num);
    field("wrap", s.flex_wrap, d.flex_wrap, num);
    field("grow", s.flex_grow, d.flex_grow, flt);
    field("shrink", s.flex_shrink, d.flex_shrink, flt);
    field("basis", s.flex_basis, d.flex_basis, len);
    field("align_items", s.align_items, d.align_items, opt);
    field("align_self", s.align_self, d.align_self, opt);
    field("align_content", s.align_content, d.align_content, opt);
    field("justify", s.justify_content, d.justify_content, opt);
    field("overflow_x", s.overflow.x, d.overflow.x, num);
    field("overflow_y", s.overflow.y, d.overflow.y, num);
    field("box_sizing", s.box_sizing, d.box_sizing, num);
    // Printed by itself because opt casts to int and would show a ratio of 0.5 as 0.
    if (s.aspect_ratio) o << " aspect_ratio=" << *s.aspect_ratio;
    o << "\n";
    // The numbers printed are the indices in t.nodes, the same ones that difference names.
    for (std::size_t c : n.children) describe(o, t, c, depth + 1);
}

std::string describe(const std::vector<Frame>& frames) {
    std::ostringstream o;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        o << "frame " << f << ", computed in";
        for (auto s : frames[f].spaces) o << " [" << text(s.width) << ", " << text(s.height) << "]";
        o << "\n";
        describe(o, frames[f].tree, 0, 1);
        if (frames[f].detached) {
            o << " then a detached tree in [" << text(frames[f].detached_space.width) << ", "
              << text(frames[f].detached_space.height) << "]\n";
            describe(o, *frames[f].detached, 0, 1);
        }
    }
    return o.str();
}

// Every node's placement in the first frame's first computation (and its detached tree), with
// shortcuts on and off, each in a new engine.
std::string placements(const std::vector<Frame>& frames) {
    // Just the first frame is shown. If its two listings differ, the fault needs no earlier
    // computation to appear; if they agree, the frames that follow or the state kept between them
    // are the place to look.
    const Frame& f = frames.front();
    std::ostringstream o;
    auto dump = [&](const Tree& t, Size<AvailableSpace> space, const char* what) {
        for (bool shortcuts : {true, false}) {
            LayoutEngine e;
            e.set_shortcuts(shortcuts);
            std::vector<LayoutId> ids = build(e, t);
            e.compute_layout(ids[0], space);
            o << what << (shortcuts ? ", shortcuts on:" : ", shortcuts off:") << "\n";
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const auto b = e.layout_bounds(ids[i]);
                o << "  node " << i << ": (" << b.origin.x.value << ", " << b.origin.y.value << ") " << b.size.width.value
                  << " x " << b.size.height.value << "\n";
            }
        }
    };
    dump(f.tree, f.spaces.front(), "tree");
    if (f.detached) dump(*f.detached, f.detached_space, "detached tree");
    return o.str();
}

// ---- fixed cases ------------------------------------------------------------------------------

// A tree written out: a node draft and its children.
struct Sketch {
    // The draft's own children list is not used: the nesting below gives the links, and tree_of
    // fills in the indices.
    NodeDraft draft;
    std::vector<Sketch> children;
};

Tree tree_of(const Sketch& root) {
    Tree t;
    std::function<std::size_t(const Sketch&)> add = [&](const Sketch& s) {
        // Numbers the nodes in pre-order, as the random trees are. The index is kept instead of a
        // reference, since adding the children can move the nodes.
        const std::size_t i = t.nodes.size();
        t.nodes.push_back(s.draft);
        t.nodes[i].children.clear();
        for (const Sketch& c : s.children) {
            const std::size_t child = add(c);
            t.nodes[i].children.push_back(child);
        }
        return i;
    };
    add(root);
    return t;
}

Sketch box(Style style, std::vector<Sketch> children = {}) { return {NodeDraft{std::move(style)}, std::move(children)}; }

Sketch text_leaf(std::vector<float> words, float line_height, Style style = {}) {
    NodeDraft s{std::move(style), Leaf::Text, std::move(words), line_height};
    return {s, {}};
}

Sketch ratio_leaf(float w, float h, Style style = {}) {
    NodeDraft s{std::move(style), Leaf::Ratio};
    s.ratio_w = w;
    s.ratio_h = h;
    return {s, {}};
}

template <typename F>
Style styled(F f) {
    // Lets a style be filled in inside an expression, so that a whole tree can be written as one
    // nested initializer.
    Style s;
    f(s);
    return s;
}

Style flex(FlexDirection direction = FlexDirection::Row) {
    return styled([&](Style& s) {
        s.display = Display::Flex;
        s.flex_direction = direction;
    });
}

struct FixedCase {
    const char* name;
    Sketch tree;
    Size<AvailableSpace> space;
};

// Faults the random trees found, shrunk.
TEST(LayoutReuse, FixedCasesPlaceAsTheReferenceDoes) {
    // Each entry is one tree in one space, replayed on an engine of its own, and its name states
    // the layout rule that the shortcuts must respect.
    const FixedCase cases[] = {
        {"a flex row's min-content width holds its text's longest word",
         box(flex(), {text_leaf({41}, 14)}),
         {AvailableSpace::min_content(), AvailableSpace::max_content()}},
        {"the automatic minimum of a flex item inside a narrower flex item",
         box({}, {box(styled([](Style& s) {
                          // flex() returns a complete style, so assigning it replaces whatever was
                          // set before and has to come first. The box is 7 px wide while the
                          // text's single word needs 28, so the inner item is wider than the box
                          // around it.
                          s = flex();
                          s.size.width = px(7);
                      }),
                      {box(flex(), {text_leaf({28}, 20)})})}),
         {AvailableSpace::definite(px(133)), AvailableSpace::definite(px(378))}},
        {"an item at its minimum beside a growing one leaves it less room than the bases say",
         box(styled([](Style& s) { s.size.width = px(118); }),
             {box(flex(), {ratio_leaf(44, 63, styled([](Style& s) { s.flex_grow = 0.5f; })),
                           text_leaf({31, 8, 60}, 10, styled([](Style& s) {
                                         // In the 118 px row the margins take 5.9 + 11.8 = 17.7
                                         // and the basis is 1 rem, 16 px. The bases 44 + 16 with
                                         // the margins make 77.7 and seem to leave 40.3 to share.
                                         // By the flexbox rules the text cannot go below its
                                         // longest word, 60, and then the sum is 121.7, more than
                                         // the row has.
                                         s.extents.edit().margin.right = relative(0.05f);
                                         s.extents.edit().margin.left = relative(0.1f);
                                         s.flex_basis = rems(1);
                                     }))})}),
         {AvailableSpace::definite(px(476)), AvailableSpace::definite(px(251))}},
        {"a growing text in an overfull column keeps its minimum height",
         box(flex(FlexDirection::Column), {text_leaf({29}, 9, styled([](Style& s) {
                                                         s.flex_grow = 1;
                                                         s.flex_shrink = 0;
                                                     })),
                                           box(styled([](Style& s) {
                                                   // Measured at a known width of 122, the 21 x 66 leaf
                                                   // is 122 * 66 / 21, about 383 px high. That is far
                                                   // above the 4 rem basis of 64 px, so the minimum and
                                                   // the basis of this box pull apart.
                                                   s.size.width = px(122);
                                                   s.flex_basis = rems(4);
                                               }),
                                               {ratio_leaf(21, 66)}),
                                           box(styled([](Style& s) { s.size.height = rems(3); }))}),
         {AvailableSpace::max_content(), AvailableSpace::definite(px(392))}},
        {"a box's minimum can exceed its content basis when a ratio below it follows a percentage",
         box({}, {box(flex(),
                      {box(flex(), {box(flex(FlexDirection::ColumnReverse),
                                        {box({}, {ratio_leaf(33, 15, styled([](Style& s) { s.size.height = relative(0.5f); })),
                                                  text_leaf({23, 29}, 20)})})})})}),
         {AvailableSpace::min_content(), AvailableSpace::max_content()}},
        {"a column item's minimum height is measured within its maximum width",
         box(flex(FlexDirection::ColumnReverse),
             {box(styled([](Style& s) { s.extents.edit().max_size.width = px(107); }), {box({}, {ratio_leaf(77, 80)})})}),
         {AvailableSpace::definite(px(322)), AvailableSpace::definite(px(424))}},
        {"a wrapping column's min-content width is its widest item's, not its lines'",
         box(flex(), {box(styled([](Style& s) {
                              // The second item is 189 px wide and the text's longest word is 52.
                              // The column's min-content width is that of the 189 px item, though
                              // wrapping at 58 px of height can set the two items side by side.
                              s = flex(FlexDirection::Column);
                              s.size.height = px(58);
                              s.flex_wrap = FlexWrap::Wrap;
                          }),
                          {box({}, {text_leaf({22, 9, 44, 8, 30, 52}, 9)}), box(styled([](Style& s) {
                               s.size.width = px(189);
                               s.extents.edit().border_widths = {px(3), relative(0.05f), px(4), px(0)};
                           }))})}),
         {AvailableSpace::definite(px(321)), AvailableSpace::definite(px(368))}},
        {"a wrapping row's lines stay summed when its height is measured",
         box(styled([](Style& s) {
                 // The limit of 2 rem is 32 px. The two innermost boxes have no content, so their
                 // padding alone gives them a size.
                 s = flex(FlexDirection::Column);
                 s.extents.edit().max_size.height = rems(2);
             }),
             {box(styled([](Style& s) {
                      s = flex();
                      s.flex_wrap = FlexWrap::Wrap;
                      s.padding = {px(3), relative(0.15f), px(11), px(9)};
                  }),
                  {box(styled([](Style& s) {
                       s.padding = {px(11), px(5), px(9), px(2)};
                   })),
                   box(styled([](Style& s) {
                       s.padding = {px(2), px(10), px(1), px(6)};
                   }))})}),
         {AvailableSpace::min_content(), AvailableSpace::definite(px(265))}},
        {"a negative margin makes a wrapping row narrower on one line than its widest item",
         box(flex(), {box(styled([](Style& s) {
                              s = flex();
                              s.flex_wrap = FlexWrap::WrapReverse;
                          }),
                          {ratio_leaf(23, 46, styled([](Style& s) {
                                          // The first item's outer width is 1 + 2 - 4 = -1, so
                                          // with the 11 px leaf one line comes to 10, less than
                                          // the 11 of the widest item alone. A shortcut that takes
                                          // the one-line width as the upper bound would be wrong
                                          // here.
                                          s.size.width = px(1);
                                          s.extents.edit().margin = {px(0), px(2), relative(0.05f), px(-4)};
                                      })),
                           box({}, {ratio_leaf(11, 16)})})}),
         {AvailableSpace::definite(px(428)), AvailableSpace::definite(px(157))}},
    };
    for (const FixedCase& c : cases) {
        // The frame keeps its default of being drawn twice, so each case also covers an unchanged
        // second frame.
        const std::vector<Frame> frames{{tree_of(c.tree), {c.space}, std::nullopt, {}}};
        EXPECT_EQ(replay(frames), "") << c.name << "\n" << describe(frames);
    }
}

// A window's frames where only part of the tree changes: the unchanged subtrees may keep the last
// frame's layout, and every node must still land where the reference puts it.
TEST(LayoutReuse, PartlyChangedTreesPlaceAsTheReferenceDoes) {
    const Size<AvailableSpace> window{AvailableSpace::definite(px(300)), AvailableSpace::definite(px(200))};
    auto row = [](std::vector<Sketch> children, float width = 300) {
        // Centred items make the row's height matter: when one cell grows taller, its unchanged
        // neighbours have to move down although their own size stays the same.
        return box(styled([&](Style& s) {
                       s = flex();
                       s.size.width = px(width);
                       s.gap = {px(4), px(0)};
                       s.align_items = AlignItems::Center;
                   }),
                   std::move(children));
    };
    auto cell = [](std::vector<float> words, float width) {
        // The fixed width shields the neighbours: a change of the text inside can alter the cell's
        // height but not the horizontal place of what follows.
        return box(styled([&](Style& s) { s.size.width = px(width); }), {text_leaf(std::move(words), 12)});
    };
    auto column = [](std::vector<Sketch> children) { return box(flex(FlexDirection::Column), std::move(children)); };
    // Words of the same width on one line and the same longest word, wrapped in a narrow cell.
    auto measured_cell = [](std::vector<float> words) {
        // At 64 px, {30, 30, 60} puts 30 + 4 + 30 = 64 on the first row and needs two rows. {30,
        // 60, 30} cannot pair any neighbours, as 94 is too wide, and needs three. The key is the
        // same for both, so just the report from measure_text tells that the height may differ.
        Sketch text = text_leaf(std::move(words), 12);
        text.draft.keyed_by_measures = true;
        return box(styled([](Style& s) { s.size.width = px(64); }), {std::move(text)});
    };
    struct Case {
        const char* name;
        std::vector<Sketch> frames;
        std::vector<Size<AvailableSpace>> spaces;
    };
    // The trees of a case differ in one small part. In the first, the word grows from 20 to 90 and
    // the cells after it move by 70, with 90 + 4 + 60 + 4 + 40 = 198 still inside the 300 px row.
    // In the narrower parent, 120 - 40 - 4 = 76 px are left, too few for two words of 40 with
    // their space, so the text takes three rows.
    const Case cases[] = {
        {"a text that grows moves its unchanged siblings",
         {column({row({text_leaf({20}, 12), cell({30}, 60), box(styled([](Style& s) { s.size.width = px(40); }))}),
                  row({cell({8}, 50)})}),
          column({row({text_leaf({90}, 12), cell({30}, 60), box(styled([](Style& s) { s.size.width = px(40); }))}),
                  row({cell({8}, 50)})})},
         {window}},
        {"a text that changes within a fixed cell leaves its row's other cells in place",
         {column({row({cell({20}, 70), cell({25}, 70), cell({30}, 70)})}),
          column({row({cell({45}, 70), cell({25}, 70), cell({30}, 70)})})},
         {window}},
        {"a text that wraps to another line makes its unchanged row taller",
         {column({row({cell({20, 20}, 50), cell({10}, 50)}), row({cell({5}, 50)})}),
          column({row({cell({30, 30}, 50), cell({10}, 50)}), row({cell({5}, 50)})})},
         {window}},
        {"an unchanged subtree in a parent that became narrower wraps anew",
         {column({row({cell({10}, 40), column({text_leaf({40, 40, 40}, 10)})}, 300)}),
          column({row({cell({10}, 40), column({text_leaf({40, 40, 40}, 10)})}, 120)})},
         {window}},
        {"a child added in front shifts every child's twin",
         {column({row({cell({10}, 40)}), row({cell({20}, 40), text_leaf({7}, 9)})}),
          column({row({cell({12}, 30)}), row({cell({10}, 40)}), row({cell({20}, 40), text_leaf({7}, 9)})})},
         {window}},
        {"a text keyed by its measures that wraps into other rows, its measures unchanged",
         {column({row({measured_cell({30, 30, 60}), cell({10}, 40)}), row({cell({5}, 50)})}),
          column({row({measured_cell({30, 60, 30}), cell({10}, 40)}), row({cell({5}, 50)})})},
         {window}},
        {"a root laid out twice a frame in other space",
         {column({row({cell({10}, 40), text_leaf({30}, 12)})}), column({row({cell({10}, 40), text_leaf({60}, 12)})})},
         {window, {AvailableSpace::min_content(), AvailableSpace::max_content()}}},
    };
    for (const Case& c : cases) {
        // Drawn once, each frame directly follows a different tree. Drawn twice, it follows an
        // unchanged one, and what was kept has then passed through a frame that may have reused
        // it.
        for (bool twice : {false, true}) {
            std::vector<Frame> frames;
            // Forth and back, so that each tree also follows the other.
            for (int round = 0; round < 2; ++round)
                for (const Sketch& f : c.frames) frames.push_back({tree_of(f), c.spaces, std::nullopt, {}, twice});
            EXPECT_EQ(replay(frames), "") << c.name << (twice ? ", each frame drawn twice" : "") << "\n" << describe(frames);
        }
    }
}

// Boxes of one style share its resolution: a style must still resolve with the rem size of the
// frame, and many styles at once (more than are kept resolved) each keep their own lengths.
TEST(LayoutReuse, StylesResolveWithTheFramesRemSizeAndApart) {
    LayoutEngine e;
    Style in_rems;
    in_rems.size = {rems(2), rems(1)};
    // The return to 16 matters as much as the change to 10: a resolution kept from either earlier
    // frame must be used for its own rem size alone. At 10 the box is 20 x 10.
    for (float rem : {16.0f, 10.0f, 16.0f}) {
        e.clear();
        const LayoutId box = e.request_layout(in_rems, px(rem), {});
        const LayoutId root = e.request_layout(Style{}, px(rem), std::vector<LayoutId>{box});
        e.compute_layout(root, {AvailableSpace::definite(px(400)), AvailableSpace::definite(px(400))});
        EXPECT_EQ(e.layout_bounds(box).size, (Size<Pixels>{px(2 * rem), px(rem)})) << "rem " << rem;
    }
    // The second frame asks for the same 400 styles again, when some of their resolutions may
    // still be kept and others not.
    for (int frame = 0; frame < 2; ++frame) {
        e.clear();
        std::vector<LayoutId> boxes;
        // The boxes are 1 px high and stacked in a block root, so box w lies at y = w - 1 and is w
        // wide. A style that got another one's lengths shows up in the width, and a wrong height
        // moves the boxes after it.
        for (int w = 1; w <= 400; ++w) {
            Style s;
            s.size = {px(static_cast<float>(w)), px(1)};
            boxes.push_back(e.request_layout(s, px(16), {}));
        }
        const LayoutId root = e.request_layout(Style{}, px(16), boxes);
        e.compute_layout(root, {AvailableSpace::definite(px(500)), AvailableSpace::max_content()});
        for (int w = 1; w <= 400; ++w) {
            const auto b = e.layout_bounds(boxes[static_cast<std::size_t>(w - 1)]);
            // Exact comparison works because these are small whole numbers, which floats hold
            // exactly. ASSERT stops at the first bad box instead of printing hundreds that follow
            // from it.
            ASSERT_EQ(b.size.width, px(static_cast<float>(w))) << "frame " << frame;
            ASSERT_EQ(b.origin.y, px(static_cast<float>(w - 1))) << "frame " << frame;
        }
    }
}

// A style keeps every length it holds exactly, its value to the bit and its kind, each in a place
// of its own: whatever a length is (huge, tiny, subnormal, negative, a signed zero, a fraction,
// automatic), setting it changes that one length and no other.
TEST(LayoutReuse, AStyleKeepsEachLengthExactlyAndApart) {
    using Limits = std::numeric_limits<float>;
    // The second entry is an automatic length that carries a number. It must come back with the
    // number intact, like the others.
    const Length values[] = {Length(),
                             Length(Length::Kind::Auto, 3.0f),
                             px(0),
                             px(-0.0f),
                             px(Limits::denorm_min()),
                             px(Limits::min()),
                             px(Limits::max()),
                             px(-Limits::max()),
                             px(Limits::infinity()),
                             px(-12.5f),
                             px(1e-7f),
                             rems(0.875f),
                             rems(-1e30f),
                             relative(7.0f / 24.0f),
                             relative(-0.5f),
                             relative(1e-38f),
                             relative(1.0f)};
    // Accessors to the lengths of a style: three listed here, sixteen from the four groups of
    // edges and eight from the four sizes, 27 in all. A length added to the style has to be added
    // here to be covered.
    std::vector<std::function<Length&(Style&)>> places = {
        [](Style& s) -> Length& { return s.flex_basis; },
        [](Style& s) -> Length& { return s.paint.edit().corner_radii.top_left; },
        [](Style& s) -> Length& { return s.paint.edit().corner_radii.bottom_left; },
    };
    // A style's extents (made on first use) and its other lengths.
    const std::function<Edges<Length>&(Style&)> all_edges[] = {
        [](Style& s) -> Edges<Length>& { return s.extents.edit().inset; },
        [](Style& s) -> Edges<Length>& { return s.extents.edit().margin; },
        [](Style& s) -> Edges<Length>& { return s.padding; },
        [](Style& s) -> Edges<Length>& { return s.extents.edit().border_widths; },
    };
    for (const auto& edges : all_edges) {
        // The accessor is captured by value, so the stored function does not refer to the loop
        // variable.
        places.push_back([edges](Style& s) -> Length& { return edges(s).top; });
        places.push_back([edges](Style& s) -> Length& { return edges(s).right; });
        places.push_back([edges](Style& s) -> Length& { return edges(s).bottom; });
        places.push_back([edges](Style& s) -> Length& { return edges(s).left; });
    }
    const std::function<Size<Length>&(Style&)> all_sizes[] = {
        [](Style& s) -> Size<Length>& { return s.size; },
        [](Style& s) -> Size<Length>& { return s.extents.edit().min_size; },
        [](Style& s) -> Size<Length>& { return s.extents.edit().max_size; },
        [](Style& s) -> Size<Length>& { return s.gap; },
    };
    for (const auto& size : all_sizes) {
        places.push_back([size](Style& s) -> Length& { return size(s).width; });
        places.push_back([size](Style& s) -> Length& { return size(s).height; });
    }
    // Compares bits because == treats 0 and -0 as equal and would miss a lost sign.
    auto same = [](const Length& a, const Length& b) {
        return a.kind == b.kind && std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
    };
    for (std::size_t at = 0; at < places.size(); ++at) {
        for (const Length& v : values) {
            Style s;
            // Set before the length, to a value other than the default, so that a length written
            // over its neighbour would be noticed at the end of the loop.
            s.flex_grow = 2.0f;
            places[at](s) = v;
            // The checks read the copy, so copying a style has to carry over the parts that are
            // made on first use as well.
            Style copy = s;
            Style fresh;
            for (std::size_t other = 0; other < places.size(); ++other) {
                // At the place that was set the value itself is expected; elsewhere, whatever a
                // new style holds there, so the test does not spell out the defaults.
                const Length want = other == at ? v : places[other](fresh);
                ASSERT_TRUE(same(places[other](copy), want))
                    << "place " << other << " after setting place " << at << " to " << v.value << " of kind "
                    << static_cast<int>(v.kind);
            }
            ASSERT_EQ(copy.flex_grow, 2.0f);
            ASSERT_EQ(copy.flex_shrink, 1.0f);
        }
    }
}

// Boxes whose styles differ in one length alone, by its kind or by the last bit of its value, lay
// out apart in one frame and the next, whichever length it is: the right inset begins and the left
// border ends the bytes of a style's extents that its key reads, and the basis ends its other
// lengths'.
TEST(LayoutReuse, StylesThatDifferInOneLengthAloneLayOutApart) {
    // Describes where a length sits in the style and how its effect can be read from the finished
    // layout. The accessor is a plain function pointer, which lambdas without captures convert to.
    struct Place {
        const char* name;
        Length& (*of)(Style&);
        int offset;  // 0: read as the box's width; 1 or -1: as its offset in its row, or against it
    };
    const Place places[] = {
        {"width", [](Style& s) -> Length& { return s.size.width; }, 0},
        {"min width", [](Style& s) -> Length& { return s.extents.edit().min_size.width; }, 0},
        {"basis", [](Style& s) -> Length& { return s.flex_basis; }, 0},
        {"left padding", [](Style& s) -> Length& { return s.padding.left; }, 0},
        {"left border", [](Style& s) -> Length& { return s.extents.edit().border_widths.left; }, 0},
        {"left margin", [](Style& s) -> Length& { return s.extents.edit().margin.left; }, 1},
        {"right inset", [](Style& s) -> Length& { return s.extents.edit().inset.right; }, -1},
        {"left inset", [](Style& s) -> Length& { return s.extents.edit().inset.left; }, 1},
    };
    // Each pair would collide if a key dropped part of a length: three pairs share the number and
    // differ in kind, and one differs by the smallest step above 5. The results are far apart for
    // the kinds: 5 px against 80, 250 against 0.25, 14 against 875.
    const std::pair<Length, Length> pairs[] = {
        {px(5), rems(5)},
        {relative(0.25f), px(0.25f)},
        {px(5), px(std::nextafter(5.0f, 6.0f))},
        {rems(0.875f), relative(0.875f)},
    };
    // The width is the base for fractions and the rem the base for rems, in the layout and in the
    // expected values alike.
    constexpr float kRem = 16, kWidth = 1000;
    LayoutEngine e;
    for (int frame = 0; frame < 2; ++frame) {
        e.clear();
        struct Box {
            LayoutId box;
            float want;
            std::string what;
        };
        std::vector<Box> boxes;
        // Each box gets a row to itself, so its offset is measured from the row's start and no
        // other box can push or squeeze it.
        std::vector<LayoutId> rows;
        Style row_style;
        row_style.display = Display::Flex;
        row_style.size.height = px(10);
        for (const Place& place : places) {
            for (const auto& [a, b] : pairs) {
                for (const Length& l : {a, b}) {
                    Style s;
                    // Without shrinking, a box keeps the width its length asks for.
                    s.flex_shrink = 0;
                    place.of(s) = l;
                    const LayoutId box = e.request_layout(s, px(kRem), {});
                    rows.push_back(e.request_layout(row_style, px(kRem), std::vector<LayoutId>{box}));
                    std::ostringstream what;
                    what << place.name << " " << l.value << " of kind " << static_cast<int>(l.kind) << ", frame " << frame;
                    // The boxes are stored in the order of these nested loops, and the reading
                    // loop below walks the places and lengths in the same order.
                    boxes.push_back({box, l.to_pixels(px(kWidth), px(kRem)).value, what.str()});
                }
            }
        }
        const LayoutId root = e.request_layout(Style{}, px(kRem), rows);
        // The rows are blocks in a 1000 px root and fill its width, so a fraction inside them is
        // taken of 1000 as well.
        e.compute_layout(root, {AvailableSpace::definite(px(kWidth)), AvailableSpace::max_content()});
        std::size_t i = 0;
        for (const Place& place : places) {
            // Two lengths for each of the four pairs make eight boxes a place, and i runs on over
            // the eight places to 64.
            for (std::size_t n = 0; n < std::size(pairs) * 2; ++n, ++i) {
                const Bounds<Pixels> got = e.relative_bounds(boxes[i].box);
                // A right inset of 5 moves the box to x = -5, and the factor -1 turns that back
                // into 5. The comparison below is exact, since near's tolerance would hide a
                // difference in the last bit.
                const float read = place.offset != 0 ? got.origin.x.value * static_cast<float>(place.offset) : got.size.width.value;
                EXPECT_EQ(read, boxes[i].want) << boxes[i].what;
            }
        }
    }
}

// A node laid out below its root and then again as a root of its own in other space: the next
// frame, whose root is the same again, places that node's subtree as its root does.
TEST(LayoutReuse, ASubtreeLaidOutAgainAsARootIsPlacedByItsRootNextFrame) {
    // In node order: 0 is the column, 1 the padded box, 2 the row and 3 and 4 its texts. Node 1 is
    // the one laid out again below.
    const Tree tree =
        tree_of(box(flex(FlexDirection::Column), {box(styled([](Style& s) { s.padding = Edges<Length>::all(px(5)); }),
                                                      {box(flex(), {text_leaf({30, 40}, 10), text_leaf({20}, 12)})})}));
    const Size<AvailableSpace> window{AvailableSpace::definite(px(300)), AvailableSpace::definite(px(200))};
    // One reference serves the three frames, because the tree and the window stay the same.
    const std::vector<Placement> wanted = reference(tree, window);
    LayoutEngine e;
    for (int frame = 0; frame < 3; ++frame) {
        e.clear();
        const std::vector<LayoutId> ids = build(e, tree);
        e.compute_layout(ids[0], window);
        EXPECT_EQ(difference(read(e, ids), wanted), "") << "frame " << frame;
        // Done after the frame was checked, and in the first frame alone. Its narrow layout is
        // thus the last thing the engine knows of this subtree when frame 1 begins, while frame 2
        // follows an ordinary frame.
        if (frame == 0) e.compute_layout(ids[1], {AvailableSpace::min_content(), AvailableSpace::min_content()});
    }
}

// A text's measure key is a hash of its bytes: texts that differ in one byte anywhere, or only in
// length, get different keys.
TEST(LayoutReuse, TextsThatDifferGiveDifferentKeys) {
    // Collects the prefixes of a sample text, runs of zero bytes of the same lengths, and each
    // prefix with one byte altered at each position in turn. Zero bytes show whether the length
    // itself takes part in the hash.
    std::vector<std::string> texts;
    const std::string base = "64123.5 -0.25 BTC";
    for (std::size_t len = 0; len <= base.size(); ++len) {
        texts.push_back(base.substr(0, len));
        texts.push_back(std::string(len, '\0'));
        for (std::size_t at = 0; at < len; ++at) {
            std::string changed = base.substr(0, len);
            // Flips the lowest bit, the smallest change a byte can have.
            changed[at] = static_cast<char>(changed[at] ^ 0x01);
            texts.push_back(changed);
        }
    }
    // Equal texts rightly have equal keys, so duplicates must go before keys are compared, or they
    // would be counted as collisions.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::vector<std::uint64_t> keys;
    // The same starting value is used for the texts, so a difference between two keys can come
    // from the text alone.
    for (const std::string& t : texts) keys.push_back(mix_measure_key(7, t));
    // Sorting brings equal keys side by side, so one pass over neighbours finds a collision.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << texts.size() << " texts";
}

// ---- random trees -----------------------------------------------------------------------------

TEST(LayoutReuse, RandomTreesFrameAfterFramePlaceAsTheReferenceDoes) {
    constexpr std::uint32_t kTrees = 4000;
    int failures = 0;
    // Stops after three failing seeds, because shrinking one replays its frames many times over
    // and one fault tends to fail many seeds.
    for (std::uint32_t seed = 1; seed <= kTrees && failures < 3; ++seed) {
        std::vector<Frame> frames = frames_for(seed);
        const std::string d = replay(frames);
        if (d.empty()) continue;
        ++failures;
        std::vector<Frame> small = shrink(frames);
        // Gives the mismatch as first found and then the one left after shrinking, which need not
        // be the same, followed by the small tree and its placements.
        ADD_FAILURE() << "seed " << seed << ": " << d << "\nshrunk: " << replay(small) << "\n"
                      << describe(small) << placements(small);
    }
}

// A node below the root that its owner lays out again, alone, after every computation of the root
// (a fit row's growing item): frame after frame, changed or not, it lands where a new engine puts
// the node laid out alone, and the rest where the reference puts the tree, though the frames keep
// their placings for the next.
TEST(LayoutReuse, ANodeItsOwnerLaysOutAgainPlacesAsTheReferenceDoes) {
    const Size<AvailableSpace> window{AvailableSpace::definite(px(300)), AvailableSpace::definite(px(200))};
    // Not the space the item gets inside the tree, where its parent is 80 px wide, so the second
    // layout really differs from the first.
    const Size<AvailableSpace> room{AvailableSpace::definite(px(150)), AvailableSpace::definite(px(20))};
    auto fixed = [](float width, std::vector<Sketch> children) {
        // A box of fixed width around the item, so that the item's changes do not shift the cells
        // beside it sideways.
        return box(styled([&](Style& s) { s.size.width = px(width); }), std::move(children));
    };
    auto item = [](float word) { return box(flex(), {text_leaf({word, 30, 30}, 12), box(flex(), {text_leaf({8}, 12)})}); };
    auto tree = [&](float first, float word) {
        return box(flex(FlexDirection::Column),
                   {box(flex(), {fixed(60, {text_leaf({first}, 12)}), fixed(80, {item(word)})}), fixed(50, {text_leaf({8}, 12)})});
    };
    // Nodes in order: the column, the row, its first cell and text, the item's box, the item (5,
    // then its text, its inner box and that one's text), then the second cell and its text.
    constexpr std::size_t kItem = 5;
    // The frames cover an unchanged tree, a change outside the item, a change inside it and the
    // return to the first tree, so the item's own layout is met both with and without a change of
    // its words.
    const Sketch frames[] = {tree(20, 30), tree(20, 30), tree(40, 30), tree(40, 50), tree(20, 30)};
    LayoutEngine e;
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        const Tree t = tree_of(frames[f]);
        std::vector<Placement> wanted = reference(t, window);
        // Follows the sketch down to the item: the row, its second cell, that cell's content. The
        // item becomes node 0 of a tree of its own, laid out in the room its owner gives it.
        const std::vector<Placement> alone = reference(tree_of(frames[f].children[0].children[1].children[0]), room);
        // The lone tree's four placements replace nodes 5 to 8. Their origins come along, so the
        // item is expected where it lands as a root, not at its place in the window.
        std::copy(alone.begin(), alone.end(), wanted.begin() + kItem);
        for (int pass = 0; pass < 2; ++pass) {
            e.clear();
            const std::vector<LayoutId> ids = build(e, t);
            e.compute_layout(ids[0], window);
            // Must follow the computation of the whole tree, which places the item by its parent's
            // rules first. The next pass then starts from an engine that has seen both layouts.
            e.relayout_owned(ids[kItem], room);
            EXPECT_EQ(difference(read(e, ids), wanted), "") << "frame " << f << (pass ? " again" : "");
        }
    }
}

}  // namespace
