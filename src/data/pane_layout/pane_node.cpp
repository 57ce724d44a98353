#include "src/data/pane_layout/pane_node.hpp"

#include <cstring>

namespace orvane::data {

namespace {

// A subtree freed without recursion and without taking memory: while the node on top is a split
// with a first child, that child is turned up into its place (the child's second child becomes
// the node's first, the node the child's second); a node on top without a first child is freed,
// and its second child goes on top.
void free_by_turning(PaneNode* node) noexcept {
    while (node) {
        auto* split = std::get_if<PaneNode::Split>(&node->node);
        if (!split) {
            delete node;  // a pane holds no nodes
            return;
        }
        if (split->a) {
            PaneNode* first = split->a.release();
            if (auto* below = std::get_if<PaneNode::Split>(&first->node)) {
                split->a = std::move(below->b);
                below->b.reset(node);
                node = first;
            } else {
                delete first;
            }
            continue;
        }
        PaneNode* second = split->b.release();
        delete node;  // its children are gone or taken: it frees only itself
        node = second;
    }
}

// A large tree is cold by the time it is torn down, and each node read is a miss. Each split's
// children go on a list, the first to be taken before the second, and the next 16 taken from it
// are asked for from memory while the one before them is freed, so that their misses overlap
// instead of following one another. The list has a fixed room: a child met when it is full (in a
// tree far deeper than text may nest) is freed at once by `free_by_turning`. Nothing is
// allocated, so a teardown cannot fail.
void tear_down(PaneNode::Split& top) noexcept {
    constexpr std::size_t ahead = 16;
    constexpr std::size_t room = 64;
    PaneNode* found[room];  // not yet asked for, the next last
    std::size_t found_count = 0;
    const auto keep = [&](std::unique_ptr<PaneNode>& child) {
        if (!child) return;
        if (found_count < room) found[found_count++] = child.release();
        else free_by_turning(child.release());
    };
    const auto take = [&](PaneNode::Split& split) {
        keep(split.b);
        keep(split.a);
    };
    PaneNode* asked[ahead];  // asked for, the next first
    std::size_t first = 0;
    std::size_t count = 0;
    take(top);
    for (;;) {
        while (count < ahead && found_count != 0) {
            PaneNode* node = found[--found_count];
            const char* bytes = reinterpret_cast<const char*>(node);
            __builtin_prefetch(bytes);
            __builtin_prefetch(bytes + 64);
            __builtin_prefetch(bytes + sizeof(PaneNode) - 1);
            asked[(first + count++) % ahead] = node;
        }
        if (count == 0) return;
        PaneNode* node = asked[first];
        first = (first + 1) % ahead;
        --count;
        if (auto* split = std::get_if<PaneNode::Split>(&node->node)) take(*split);
        delete node;  // its children are in the list: it frees only itself
    }
}

}  // namespace

PaneNode::~PaneNode() {
    if (auto* split = std::get_if<Split>(&node); split && (split->a || split->b)) tear_down(*split);
}

PaneNode PaneNode::clone() const {
    if (const auto* pane = std::get_if<Pane>(&node)) return PaneNode{Pane{pane->id, pane->data}};
    const auto& split = std::get<Split>(node);
    Split copy{split.id, split.axis, split.ratio, nullptr, nullptr};
    if (split.a) copy.a = std::make_unique<PaneNode>(split.a->clone());
    if (split.b) copy.b = std::make_unique<PaneNode>(split.b->clone());
    return PaneNode{std::move(copy)};
}

bool PaneNode::operator==(const PaneNode& other) const {
    if (node.index() != other.node.index()) return false;
    if (const auto* pane = std::get_if<Pane>(&node)) {
        const auto& o = std::get<Pane>(other.node);
        return pane->id == o.id && pane->data == o.data;
    }
    const auto& s = std::get<Split>(node);
    const auto& o = std::get<Split>(other.node);
    const auto same_child = [](const std::unique_ptr<PaneNode>& x, const std::unique_ptr<PaneNode>& y) {
        return (!x && !y) || (x && y && *x == *y);
    };
    return s.id == o.id && s.axis == o.axis && s.ratio == o.ratio && same_child(s.a, o.a) && same_child(s.b, o.b);
}

namespace {

// The pane tree read straight from its text, in the shape it is written in: each node an object
// whose first member is its tag. Members in the order the writer gives them are taken as they
// come; others are told apart by their keys. Each member is read where it is kept. Anything else
// it meets (the tag elsewhere in a node, a positional form, a member of another type, a key given
// twice, a missing member, a fault of the text) makes it give up, and the whole text is read
// again by the general record reader, which alone decides what is reported; success here means
// that reader would succeed with the same tree. Where it gives up on a form that the record
// reader's straight reading takes (a module or a child in its positional form, an axis written
// as a map) it says so, and that reading is tried first, as it may read the text quicker; on
// anything else that reading would give up too, and only the buffered reading is asked.
//
// Its keys, tags and axis words are those the schemas are written with (`layout_text`), and it
// takes as many fields as each schema gives it, none catching the rest: a field added to a
// schema and not to the reader would be skipped as unknown.
template <typename T>
using SchemaOf = decltype(json_schema(json::tag<T>{}));
static_assert(SchemaOf<PaneNode::Pane>::field_count == 2 && !SchemaOf<PaneNode::Pane>::has_rest,
              "the pane reader takes a pane's id and data");
static_assert(SchemaOf<ModuleData>::field_count == 2 && !SchemaOf<ModuleData>::has_rest,
              "the pane reader takes a module's type and config");
static_assert(SchemaOf<PaneNode::Split>::field_count == 5 && !SchemaOf<PaneNode::Split>::has_rest,
              "the pane reader takes a split's id, axis, ratio and children");

namespace t = layout_text;

template <std::size_t N>
bool is(std::string_view key, const char (&word)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), word, N - 1) == 0;
}

// Each record's fields, by their keys: one bit each, 0 for a key the record does not hold. The
// node's tag gives `tag`: the text reader gives up on it (it stands first, where it was read),
// the tree reader passes over it (it was lifted out first).
constexpr unsigned pane_id = 1, pane_data = 2;
constexpr unsigned module_type = 1, module_config = 2;
constexpr unsigned split_id = 1, split_axis = 2, split_ratio = 4, split_a = 8, split_b = 16;

unsigned pane_field(std::string_view key, unsigned tag) {
    if (is(key, t::id)) return pane_id;
    if (is(key, t::data)) return pane_data;
    return is(key, t::kind) ? tag : 0;
}

unsigned module_field(std::string_view key) {
    if (is(key, t::type)) return module_type;
    return is(key, t::config) ? module_config : 0;
}

unsigned split_field(std::string_view key, unsigned tag) {
    if (is(key, t::first)) return split_a;
    if (is(key, t::second)) return split_b;
    if (is(key, t::id)) return split_id;
    if (is(key, t::axis)) return split_axis;
    if (is(key, t::ratio)) return split_ratio;
    return is(key, t::kind) ? tag : 0;
}

bool axis_named(std::string_view word, Axis& out) {
    if (is(word, t::horizontal)) out = Axis::Horizontal;
    else if (is(word, t::vertical)) out = Axis::Vertical;
    else return false;
    return true;
}

// A split's ratio: a number a float holds.
bool ratio_of(const json::Number& n, float& out) {
    const std::optional<float> held = n.as_floating<float>();
    if (!held) return false;
    out = *held;
    return true;
}

class PaneTextReader {
public:
    explicit PaneTextReader(json::Reader& src) : src_(src) {}

    // A node whose object is about to be read.
    bool node(PaneNode& out) { return src_.begin_object() && members(out); }

    // Whether it gave up on a form the record reader may yet read straight from the text.
    bool met_another_form() const { return another_form_; }

private:
    // The members of a node whose object is open.
    bool members(PaneNode& out) {
        using Pane = PaneNode::Pane;
        using Split = PaneNode::Split;
        if (!src_.next_key_is(t::kind)) {
            std::string_view key;
            if (member(key) != 1 || !is(key, t::kind)) return false;
        }
        if (src_.string_is(t::pane)) return pane(out.node.emplace<Pane>());
        if (src_.string_is(t::split)) return split(out.node.emplace<Split>());
        auto name = src_.string();
        if (!name) return false;
        if (is(*name, t::pane)) return pane(out.node.emplace<Pane>());
        if (is(*name, t::split)) return split(out.node.emplace<Split>());
        return false;
    }

    bool another_form() {
        another_form_ = true;
        return false;
    }
    // Gives up, saying so where the value ahead is in `form`: on a fault, or a value of a third
    // kind, the straight reading would give up too.
    bool another_form_if(json::Kind form) {
        auto next = src_.peek();
        return next && *next == form ? another_form() : false;
    }

    // The object's end or its next key: 1 a key, 0 the end, -1 a fault.
    int member(std::string_view& key) {
        auto more = src_.next_key(key);
        if (!more) return -1;
        return *more ? 1 : 0;
    }

    // The member `key` read with `read` when it comes next as written and so did every member
    // before it (`going`); false only when reading it fails.
    template <std::size_t N, typename Read>
    bool in_order(bool& going, unsigned& seen, unsigned field, const char (&key)[N], Read read) {
        if (!going || !(going = src_.next_key_is(key))) return true;
        seen |= field;
        return read();
    }

    // The members after those read in order: `field_of` names a key's field (0 for a key the
    // record does not hold, which is skipped; ~0u for one that may not occur), `read` reads one;
    // true at the object's end with every field of `required` given.
    template <typename FieldOf, typename Read>
    bool rest(unsigned seen, unsigned required, FieldOf field_of, Read read) {
        std::string_view key;
        for (;;) {
            const int more = member(key);
            if (more < 0) return false;
            if (more == 0) return (seen & required) == required;
            const unsigned field = field_of(key);
            if (field == ~0u) return false;
            if (field == 0) {
                if (!src_.skip()) return false;
                continue;
            }
            if (seen & field) return false;
            seen |= field;
            if (!read(field)) return false;
        }
    }

    // Each step below gives up on a value of another kind, as on a fault of the text: the record
    // reader then says which it is.
    bool text(std::string& out) {
        auto s = src_.string();
        if (!s) return false;
        out.assign(s->data(), s->size());
        return true;
    }

    bool pane(PaneNode::Pane& out) {
        const auto read = [&](unsigned field) { return field == pane_id ? text(out.id) : module_data(out.data); };
        unsigned seen = 0;
        bool going = true;
        if (!in_order(going, seen, pane_id, t::id, [&] { return read(pane_id); }) ||
            !in_order(going, seen, pane_data, t::data, [&] { return read(pane_data); }))
            return false;
        return rest(seen, pane_id | pane_data, [](std::string_view key) { return pane_field(key, ~0u); }, read);
    }

    bool module_data(ModuleData& out) {
        if (!src_.begin_object()) return another_form_if(json::Kind::array);
        const auto read = [&](unsigned field) {
            if (field == module_config) {
                auto value = src_.value(json::Duplicates::merge);
                if (!value) return false;
                out.config = std::move(*value);
                return true;
            }
            auto next = src_.peek();
            if (!next) return false;
            if (*next != json::Kind::null) return text(out.type.emplace());
            out.type.reset();
            return static_cast<bool>(src_.null());
        };
        unsigned seen = 0;
        bool going = true;
        if (!in_order(going, seen, module_type, t::type, [&] { return read(module_type); }) ||
            !in_order(going, seen, module_config, t::config, [&] { return read(module_config); }))
            return false;
        return rest(seen, 0, module_field, read);  // both may be left off: they keep their defaults
    }

    bool split(PaneNode::Split& out) {
        const auto read = [&](unsigned field) {
            switch (field) {
                case split_id: return text(out.id);
                case split_axis: return axis_word(out.axis);
                case split_ratio: return number(out.ratio);
                case split_a: return child(out.a);
                default: return child(out.b);
            }
        };
        unsigned seen = 0;
        bool going = true;
        if (!in_order(going, seen, split_id, t::id, [&] { return read(split_id); }) ||
            !in_order(going, seen, split_axis, t::axis, [&] { return read(split_axis); }) ||
            !in_order(going, seen, split_ratio, t::ratio, [&] { return read(split_ratio); }) ||
            !in_order(going, seen, split_a, t::first, [&] { return read(split_a); }) ||
            !in_order(going, seen, split_b, t::second, [&] { return read(split_b); }))
            return false;
        return rest(seen, split_id | split_axis | split_ratio | split_a | split_b,
                    [](std::string_view key) { return split_field(key, ~0u); }, read);
    }

    bool axis_word(Axis& out) {
        if (src_.string_is(t::horizontal)) {
            out = Axis::Horizontal;
            return true;
        }
        if (src_.string_is(t::vertical)) {
            out = Axis::Vertical;
            return true;
        }
        auto word = src_.string();
        if (!word) return another_form_if(json::Kind::object);
        return axis_named(*word, out);
    }

    bool number(float& out) {
        auto n = src_.number();
        return n && ratio_of(*n, out);
    }

    bool child(std::unique_ptr<PaneNode>& out) {
        out = std::make_unique<PaneNode>();
        if (!src_.begin_object()) return another_form_if(json::Kind::array);
        return members(*out);
    }

    json::Reader& src_;
    bool another_form_ = false;
};

}  // namespace

json::Result<PaneNode> PaneNode::from_text(std::string_view text) {
    json::Reader reader(text);
    PaneTextReader own(reader);
    {
        PaneNode tree;
        if (own.node(tree)) {
            // The record reader reads the same tree to the same place, and says the same of what follows.
            auto end = reader.finish();
            if (!end) return tl::unexpected(std::move(end).error());
            return tree;
        }
    }
    if (own.met_another_form()) return json::from_text<PaneNode>(text);
    return json::from_text_buffered<PaneNode>(text);
}

namespace {

// The pane tree read from a tree already parsed, as the general record reader reads it there: a
// node's tag may stand anywhere among its members, the others are told apart by their keys, and
// keys a record does not hold are skipped. Anything else (a tag or a field given twice, a
// positional form, a variant named by its index, a member of another type, a missing member)
// makes it give up, and the general reader, which alone decides what is reported, reads the
// whole tree again. It reads each node where it stands: the general reader takes each node's
// members apart from its tag before it reads them, and so copies every subtree once for each
// split above it. A reader that does not keep what it reads only checks that the tree reads: it
// walks the same way and copies nothing.
class PaneValueReader {
public:
    explicit PaneValueReader(bool keep = true) : keep_(keep) {}

    bool node(const json::Value& value, PaneNode& out) {
        const json::Object* members = value.as_object();
        if (!members) return false;
        const json::Value* tag = nullptr;
        for (const json::Member& m : *members) {
            if (!is(m.key, t::kind)) continue;
            if (tag) return false;
            tag = &m.value;
        }
        const std::string* name = tag ? tag->as_string() : nullptr;
        if (!name) return false;
        if (is(*name, t::pane)) return pane(*members, out.node.emplace<PaneNode::Pane>());
        if (is(*name, t::split)) return split(*members, out.node.emplace<PaneNode::Split>());
        return false;
    }

private:
    // Each member but the tag, read with `read` when `field_of` names its field (0 for a key the
    // record does not hold, which is skipped); true with every field of `required` given once.
    template <typename FieldOf, typename Read>
    static bool fields(const json::Object& members, unsigned required, FieldOf field_of, Read read) {
        unsigned seen = 0;
        for (const json::Member& m : members) {
            const unsigned field = field_of(m.key);
            if (field == 0) continue;
            if (seen & field) return false;
            seen |= field;
            if (!read(field, m.value)) return false;
        }
        return (seen & required) == required;
    }

    bool text(const json::Value& value, std::string& out) const {
        const std::string* s = value.as_string();
        if (!s) return false;
        if (keep_) out = *s;
        return true;
    }

    bool pane(const json::Object& members, PaneNode::Pane& out) {
        const auto field_of = [](std::string_view key) { return pane_field(key, 0); };
        return fields(members, pane_id | pane_data, field_of, [&](unsigned field, const json::Value& value) {
            return field == pane_id ? text(value, out.id) : module_data(value, out.data);
        });
    }

    bool module_data(const json::Value& value, ModuleData& out) const {
        const json::Object* members = value.as_object();
        if (!members) return false;
        // Both may be left off: they keep their defaults.
        return fields(*members, 0, module_field, [&](unsigned field, const json::Value& member) {
            if (field == module_config) {
                if (keep_) out.config = json::merge_duplicate_keys(json::Value(member));
                return true;
            }
            if (member.is_null()) {
                out.type.reset();
                return true;
            }
            return text(member, out.type.emplace());
        });
    }

    bool split(const json::Object& members, PaneNode::Split& out) {
        const auto field_of = [](std::string_view key) { return split_field(key, 0); };
        return fields(members, split_id | split_axis | split_ratio | split_a | split_b, field_of,
                      [&](unsigned field, const json::Value& value) {
                          switch (field) {
                              case split_id: return text(value, out.id);
                              case split_axis: {
                                  const std::string* word = value.as_string();
                                  return word && axis_named(*word, out.axis);
                              }
                              case split_ratio: {
                                  const json::Number* n = value.as_number();
                                  return n && ratio_of(*n, out.ratio);
                              }
                              case split_a: return child(value, out.a);
                              default: return child(value, out.b);
                          }
                      });
    }

    bool child(const json::Value& value, std::unique_ptr<PaneNode>& out) {
        if (!keep_) {
            PaneNode checked;
            return node(value, checked);
        }
        out = std::make_unique<PaneNode>();
        return node(value, *out);
    }

    bool keep_;
};

}  // namespace

json::Result<PaneNode> PaneNode::from_value(const json::Value& value) {
    {
        PaneNode tree;
        if (PaneValueReader().node(value, tree)) return tree;
    }
    return json::from_value<PaneNode>(value);
}

json::Result<void> PaneNode::check_value(const json::Value& value) {
    {
        PaneNode checked;
        if (PaneValueReader(false).node(value, checked)) return {};
    }
    // Only the general reader says why a tree does not read.
    auto tree = json::from_value<PaneNode>(value);
    if (!tree) return tl::unexpected(std::move(tree).error());
    return {};
}

json::Value PaneNode::to_value() const { return json::to_value(*this); }

std::string PaneNode::to_pretty() const { return json::to_pretty(*this); }

}  // namespace orvane::data
