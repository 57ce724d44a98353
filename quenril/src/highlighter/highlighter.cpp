/*
 * Turns a text and a theme into consecutive styled runs by running Tree-sitter highlight queries
 * over a parse tree. A highlighter is built from a registry entry; its tree then comes either from
 * update, which parses in place, or from edit, start_reparse, run and finish_reparse, called in
 * that order so that the parse can happen apart from the highlighter. The reading side, highlight,
 * drops matches whose text predicates fail, collects the rest as records in match order, and
 * flattens overlapping records with a sweep in which the later record wins for each style field.
 * Node offsets are used to slice text_, so tree_ and text_ have to move together.
 */
#include "quenril/src/highlighter/highlighter.hpp"

#include <atomic>

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "quenril/src/input/rope_ext.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>

namespace quenril {

namespace markup = platform::markup;

namespace {

constexpr std::string_view kHighlighterLog = "quenril::highlighter";

// A text predicate of one pattern, evaluated on the text of the captured nodes.
struct TextPredicate {
    // The kind decides which operand is read: EqString uses value, EqCapture uses other_capture,
    // Match uses regex and AnyOf uses values.
    enum class Kind : uint8_t { EqString, EqCapture, Match, AnyOf };
    Kind kind = Kind::EqString;
    // False for the "not-" forms. The test itself is evaluated the same way and its result is then
    // compared with this flag.
    bool positive = true;
    uint32_t capture = 0;
    uint32_t other_capture = 0;
    std::string value;
    std::vector<std::string> values;
    // Set for Match only. The evaluation dereferences it without a check, so a Match predicate may
    // be stored only after its regex has compiled.
    std::optional<std::regex> regex;
};

// One "set!" directive. The value is optional because a key can carry its meaning alone:
// "injection.self" is acted on without a value, while "injection.language" is ignored unless it
// has one.
struct Property {
    std::string key;
    std::optional<std::string> value;
};

// Declared early because CompiledQuery::accepts names it before the class is defined.
class NodeText;

struct PatternInfo {
    std::vector<TextPredicate> predicates;
    std::vector<Property> properties;  // from "set!", in source order
};

}  // namespace

// A Tree-sitter query together with the predicates and properties that Tree-sitter itself only
// stores and does not evaluate.
struct SyntaxHighlighter::CompiledQuery {
    markup::QueryHandle query;
    // Indexed by the pattern_index of a match, so entries must be in the query's own pattern order
    // with none left out, even for patterns without predicates.
    std::vector<PatternInfo> patterns;

    // Compiled queries are immutable and shared by every highlighter of the process: a code
    // block builds a highlighter for one pass, and compiling the query would cost more than
    // highlighting a short block.
    static tl::expected<std::shared_ptr<const CompiledQuery>, std::string> shared(const TSLanguage* language,
                                                                                  const std::string& source);

    static tl::expected<std::unique_ptr<CompiledQuery>, std::string> compile(const TSLanguage* language, std::string_view source);

    // Whether the match passes its pattern's text predicates.
    bool accepts(const TSQueryMatch& match, const NodeText& text) const;
};

namespace {

// The text a captured node covers, for the text predicates; only patterns with predicates
// read it, so a query without them copies nothing.
class NodeText {
public:
    // Neither constructor copies the text, so the rope or the string has to outlive this object.
    explicit NodeText(const platform::rope::Rope& rope) : rope_(&rope) {}
    explicit NodeText(std::string_view text) : text_(text) {}

    // Covers the half-open byte range of the node. In the string form both ends are clamped: on a
    // 10-byte text a node at 8 to 14 gives bytes 8 to 10, and a node wholly past the end gives an
    // empty string.
    std::string operator()(const TSNode& node) const {
        size_t start = ts_node_start_byte(node);
        size_t end = std::max<size_t>(ts_node_end_byte(node), start);
        // The rope's substr takes an end offset, whereas the string_view one below takes a length,
        // hence the subtraction there.
        if (rope_) return rope_->substr(start, end);
        start = std::min(start, text_.size());
        return std::string(text_.substr(start, std::min(end, text_.size()) - start));
    }

private:
    const platform::rope::Rope* rope_ = nullptr;
    std::string_view text_;
};

// A quantified capture can hold several nodes in one match, and only the first is tested. Null
// means that the capture took no part in the match, as with an optional node.
const TSNode* first_node_of(const TSQueryMatch& match, uint32_t capture) {
    for (uint16_t i = 0; i < match.capture_count; ++i) {
        if (match.captures[i].index == capture) return &match.captures[i].node;
    }
    return nullptr;
}

// Reads the predicates of one pattern from the query's step list. Predicates this highlighter
// does not know (such as "is?") are ignored, as the standard evaluation ignores them.
PatternInfo read_pattern(const TSQuery* query, uint32_t pattern) {
    PatternInfo info;
    uint32_t count = 0;
    // The steps of all predicates lie in one flat list, each predicate closed by a Done step. For
    // example (#eq? @a "x") arrives as the string "eq?", the capture a, the string "x", then Done.
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &count);
    uint32_t i = 0;
    while (i < count) {
        uint32_t end = i;
        while (end < count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
        // The span leaves out the Done step and the next predicate begins one past it: with steps
        // 0 to 2 and Done at 3, reading resumes at 4.
        std::span<const TSQueryPredicateStep> predicate(steps + i, end - i);
        i = end + 1;
        if (predicate.empty() || predicate[0].type != TSQueryPredicateStepTypeString) continue;
        std::string_view op = markup::query_string(query, predicate[0].value_id);
        // Valid only for string steps. In a capture step value_id is a capture index, which
        // belongs to a different table.
        auto string_at = [&](size_t k) { return std::string(markup::query_string(query, predicate[k].value_id)); };
        if (op == "set!") {
            if (predicate.size() >= 2 && predicate[1].type == TSQueryPredicateStepTypeString) {
                Property property{string_at(1), std::nullopt};
                if (predicate.size() >= 3 && predicate[2].type == TSQueryPredicateStepTypeString) {
                    property.value = string_at(2);
                }
                info.properties.push_back(std::move(property));
            }
            continue;
        }
        // Strips the four characters of "not-", so "not-eq?" runs through the "eq?" branch with
        // positive set to false.
        bool negated = op.starts_with("not-");
        std::string_view name = negated ? op.substr(4) : op;
        // Operator, capture and one argument are the least a text predicate needs. This check is
        // also what makes reading predicate[2] below valid.
        if (predicate.size() < 3 || predicate[1].type != TSQueryPredicateStepTypeCapture) continue;
        TextPredicate text;
        text.positive = !negated;
        text.capture = predicate[1].value_id;
        if (name == "eq?") {
            if (predicate[2].type == TSQueryPredicateStepTypeCapture) {
                text.kind = TextPredicate::Kind::EqCapture;
                text.other_capture = predicate[2].value_id;
            } else {
                text.kind = TextPredicate::Kind::EqString;
                text.value = string_at(2);
            }
        } else if (name == "match?") {
            text.kind = TextPredicate::Kind::Match;
            try {
                // Compiled once here rather than for each match. A throw skips the push_back
                // below, which keeps the rule that a stored Match predicate has a regex.
                text.regex.emplace(string_at(2), std::regex::ECMAScript);
            } catch (const std::regex_error&) {
                continue;  // a pattern that does not compile filters nothing
            }
        } else if (name == "any-of?") {
            text.kind = TextPredicate::Kind::AnyOf;
            for (size_t k = 2; k < predicate.size(); ++k) {
                // Capture arguments are left out of the list, since only literal strings are
                // compared.
                if (predicate[k].type == TSQueryPredicateStepTypeString) text.values.push_back(string_at(k));
            }
        } else {
            continue;
        }
        info.predicates.push_back(std::move(text));
    }
    return info;
}

// Tree-sitter reads the text through this callback: from an offset to the end of the rope
// chunk that holds it; empty at the end.
const char* read_rope(void* payload, uint32_t byte, TSPoint, uint32_t* length) {
    const auto* rope = static_cast<const platform::rope::Rope*>(payload);
    // A length of zero is how Tree-sitter learns that the input has ended.
    if (byte >= rope->len()) {
        *length = 0;
        return "";
    }
    platform::rope::Chunk chunk = rope->chunk_at(byte);
    // The chunk may begin before the asked byte: for byte 105 in a chunk that starts at 100, the
    // first 5 bytes are cut off. The returned pointer leads into the rope's storage, so the rope
    // must stay alive and unchanged while the parse runs.
    std::string_view rest = chunk.text.substr(byte - chunk.start);
    *length = static_cast<uint32_t>(rest.size());
    return rest.data();
}

// An old tree must already have been edited to the offsets of the new text, because its unchanged
// subtrees are reused as they are; null parses from scratch. The const_cast only serves the
// untyped payload pointer, which read_rope turns back into a const rope.
TSTree* parse_rope(TSParser* parser, const TSTree* old_tree, const platform::rope::Rope& text) {
    return ts_parser_parse(parser, old_tree, TSInput{const_cast<platform::rope::Rope*>(&text), &read_rope, TSInputEncodingUTF8});
}

TSTree* parse_text(TSParser* parser, std::string_view text) {
    return ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
}

// The nodes to run a highlight query on for `range`. The runtime's query cursor walks every
// sibling of the nodes it visits, also outside its byte range, so a query over a small window
// of a long array or object would cost as much as one over the whole text. Instead the query
// runs on the highest node around the range whose ancestors up to it are all small or, when
// the smallest node around the range is itself a long list, on each of its children that the
// range reaches. Matches rooted
// above that node are not seen: with the grammar's queries those are patterns on long arrays
// and objects, and no capture of the highlights query is such a node.
std::vector<TSNode> query_roots(TSNode root, ByteRange range) {
    // The child count above which a node is treated as a long list that the cursor should not
    // walk.
    constexpr uint32_t kSmall = 64;
    auto start = static_cast<uint32_t>(std::min<size_t>(range.start, UINT32_MAX));
    auto end = static_cast<uint32_t>(std::min<size_t>(range.end, UINT32_MAX));
    // Finds the smallest node that spans the whole range; the climb below starts from it.
    TSNode node = ts_node_descendant_for_byte_range(root, start, end);
    if (ts_node_is_null(node)) return {root};
    if (ts_node_child_count(node) <= kSmall) {
        // Climbs while the parent is small. For a number inside an object of three members that
        // sits in an array of 1000 elements, the climb passes the member, reaches the object and
        // stops there because the array exceeds the limit.
        while (true) {
            TSNode parent = ts_node_parent(node);
            if (ts_node_is_null(parent) || ts_node_child_count(parent) > kSmall) break;
            node = parent;
        }
        return {node};
    }
    std::vector<TSNode> children;
    for (TSNode child = ts_node_first_child_for_byte(node, start); !ts_node_is_null(child); child = ts_node_next_sibling(child)) {
        // The first child is kept even when it starts at or after the end, so an empty range or
        // one that falls between two children still gets a root.
        if (ts_node_start_byte(child) >= end && !children.empty()) break;
        children.push_back(child);
    }
    // No child reaches past the start of the range, so the long node itself has to serve as the
    // root.
    if (children.empty()) return {node};
    return children;
}

// For each style field, the active records that set it, by record index; the field's value
// over a segment is the one of the latest such record.
class StyleSweep {
public:
    void add(uint32_t index, const TextStyleOverride& style) { each(style, index, true); }
    // Must be given the same style as the matching add, because the style decides which sets are
    // touched. Removing an index that was never added does nothing, and the sweep relies on that
    // for empty spans.
    void remove(uint32_t index, const TextStyleOverride& style) { each(style, index, false); }

    TextStyleOverride combined(const std::vector<const TextStyleOverride*>& styles) const {
        TextStyleOverride out;
        // The sets are ordered, so rbegin is the highest and therefore latest record. If record 2
        // sets colour and weight and record 5 only colour, the colour comes from 5 and the weight
        // still from 2.
        if (!sets_[0].empty()) out.color = styles[*sets_[0].rbegin()]->color;
        if (!sets_[1].empty()) out.font_weight = styles[*sets_[1].rbegin()]->font_weight;
        if (!sets_[2].empty()) out.font_style = styles[*sets_[2].rbegin()]->font_style;
        if (!sets_[3].empty()) out.background_color = styles[*sets_[3].rbegin()]->background_color;
        if (!sets_[4].empty()) out.underline = styles[*sets_[4].rbegin()]->underline;
        if (!sets_[5].empty()) out.strikethrough = styles[*sets_[5].rbegin()]->strikethrough;
        if (!sets_[6].empty()) out.fade_out = styles[*sets_[6].rbegin()]->fade_out;
        return out;
    }

private:
    void each(const TextStyleOverride& style, uint32_t index, bool add) {
        // The position in this array is the set number that combined reads, so a new style field
        // needs the same number in both places and a larger set count.
        const bool has[7] = {style.color.has_value(),      style.font_weight.has_value(),
                             style.font_style.has_value(), style.background_color.has_value(),
                             style.underline.has_value(),  style.strikethrough.has_value(),
                             style.fade_out.has_value()};
        for (size_t f = 0; f < 7; ++f) {
            if (!has[f]) continue;
            if (add) {
                sets_[f].insert(index);
            } else {
                sets_[f].erase(index);
            }
        }
    }

    std::array<std::set<uint32_t>, 7> sets_;
};

}  // namespace

// Reads the patterns while the local handle still owns the query, and moves the handle into the
// result last. A query that does not compile is returned as its error message.
tl::expected<std::unique_ptr<SyntaxHighlighter::CompiledQuery>, std::string> SyntaxHighlighter::CompiledQuery::compile(
    const TSLanguage* language, std::string_view source) {
    auto query = markup::new_query(language, source);
    if (!query) return tl::unexpected(query.error().message());
    auto compiled = std::make_unique<CompiledQuery>();
    uint32_t patterns = ts_query_pattern_count(query->get());
    for (uint32_t i = 0; i < patterns; ++i) compiled->patterns.push_back(read_pattern(query->get(), i));
    compiled->query = std::move(*query);
    return compiled;
}

tl::expected<std::shared_ptr<const SyntaxHighlighter::CompiledQuery>, std::string> SyntaxHighlighter::CompiledQuery::shared(
    const TSLanguage* language, const std::string& source) {
    static std::mutex mutex;
    static std::map<std::pair<const TSLanguage*, std::string>, std::shared_ptr<const CompiledQuery>> cache;
    // Held through the compilation as well, so two threads asking for the same query do not both
    // compile it; a second caller waits and then finds the entry.
    std::lock_guard lock(mutex);
    // The whole source is part of the key, so a language's joined query and its highlights alone
    // are separate entries.
    auto key = std::make_pair(language, source);
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    // An error leaves the function before the emplace, so failures are not cached and the next
    // call compiles again.
    ORVANE_TRY_BIND(std::shared_ptr<const CompiledQuery> query, compile(language, source));
    cache.emplace(std::move(key), query);
    return query;
}

bool SyntaxHighlighter::CompiledQuery::accepts(const TSQueryMatch& match, const NodeText& text) const {
    if (match.pattern_index >= patterns.size()) return true;
    for (const TextPredicate& predicate : patterns[match.pattern_index].predicates) {
        const TSNode* node = first_node_of(match, predicate.capture);
        // A predicate on a capture that is absent from this match is skipped, whether it is
        // negated or not.
        if (node == nullptr) continue;
        std::string value = text(*node);
        bool holds = true;
        switch (predicate.kind) {
            case TextPredicate::Kind::EqString: holds = value == predicate.value; break;
            case TextPredicate::Kind::EqCapture: {
                const TSNode* other = first_node_of(match, predicate.other_capture);
                holds = other == nullptr || value == text(*other);
                break;
            }
            // Searches anywhere in the text, so a pattern that must cover the whole node has to
            // carry its own anchors.
            case TextPredicate::Kind::Match: holds = std::regex_search(value.begin(), value.end(), *predicate.regex); break;
            case TextPredicate::Kind::AnyOf:
                holds = std::find(predicate.values.begin(), predicate.values.end(), value) != predicate.values.end();
                break;
        }
        // For "not-eq?" with "nil" on a node reading "nil", holds is true and positive is false,
        // so the match is rejected; on any other text both are false and it passes. One failing
        // predicate is enough to reject.
        if (holds != predicate.positive) return false;
    }
    return true;
}

SyntaxHighlighter::SyntaxHighlighter(SyntaxHighlighter&&) noexcept = default;
SyntaxHighlighter& SyntaxHighlighter::operator=(SyntaxHighlighter&&) noexcept = default;
SyntaxHighlighter::~SyntaxHighlighter() = default;

tl::expected<SyntaxHighlighter, std::string> SyntaxHighlighter::build(std::string_view language,
                                                                      const LanguageRegistry& registry) {
    std::optional<LanguageConfig> config = registry.language(language);
    if (!config) {
        return tl::unexpected(fmt::format("language {} is not registered in `LanguageRegistry`", language));
    }
    auto parser = markup::new_parser(config->language);
    if (!parser) return tl::unexpected(fmt::format("parse set_language: {}", parser.error()));

    // The order of joining sets the pattern numbers: injection patterns come first and highlight
    // patterns last. It also forms the cache key, so changing it gives a different shared query.
    std::string joined = config->injections + config->locals + config->highlights;
    auto query = CompiledQuery::shared(config->language, joined);
    if (!query) return tl::unexpected(fmt::format("new query: {}", query.error()));

    SyntaxHighlighter highlighter;
    highlighter.language_name_ = std::string(language);
    highlighter.parser_ = std::move(*parser);
    // Only the address is kept, and injections look languages up through it later, so the registry
    // must outlive the highlighter.
    highlighter.registry_ = &registry;
    uint32_t captures = ts_query_capture_count((*query)->query.get());
    // Resolves the capture name to its index once, so that highlight compares integers for each
    // capture. Without such a capture content_capture_ stays unset and no injection is ever
    // collected.
    for (uint32_t i = 0; i < captures; ++i) {
        if (markup::capture_name((*query)->query.get(), i) == "injection.content") {
            highlighter.content_capture_ = i;
            break;
        }
    }
    highlighter.query_ = std::move(*query);

    // An injected language that is unregistered or whose query fails is left out, which costs only
    // the styling of those regions; the outer language still builds. Only the highlights source is
    // used, so the injected language's own injections are not followed.
    for (const std::string& name : config->injection_languages) {
        std::optional<LanguageConfig> injected = registry.language(name);
        if (!injected) continue;
        auto injected_query = CompiledQuery::shared(injected->language, injected->highlights);
        if (!injected_query) {
            platform::log::error(kHighlighterLog, "failed to build injection query for {}: {}", name, injected_query.error());
            continue;
        }
        highlighter.injection_queries_.emplace(name, std::move(*injected_query));
    }
    return highlighter;
}

// Cannot fail from the caller's view: it tries the named language, then "text", then settles for
// an object without a parser.
SyntaxHighlighter SyntaxHighlighter::create(std::string_view language, const LanguageRegistry& registry) {
    auto built = build(language, registry);
    if (built) return std::move(*built);
    platform::log::warn(kHighlighterLog, "SyntaxHighlighter init failed, fallback to use `text`, {}", built.error());
    auto text = build("text", registry);
    if (text) return std::move(*text);
    // Not even the fallback can be built: a highlighter without a parser, which yields the
    // single unstyled run for every range.
    SyntaxHighlighter empty;
    empty.language_name_ = "text";
    empty.registry_ = &registry;
    return empty;
}

namespace {

TSInputEdit ts_edit_of(const InputEdit& e) {
    return TSInputEdit{e.start_byte,
                       e.old_end_byte,
                       e.new_end_byte,
                       {e.start_point.row, e.start_point.column},
                       {e.old_end_point.row, e.old_end_point.column},
                       {e.new_end_point.row, e.new_end_point.column}};
}

}  // namespace

void SyntaxHighlighter::update(const std::optional<InputEdit>& edit, const platform::rope::Rope& text) {
    // The parser is also missing while a reparse job holds it, so an update made during a job has
    // no effect.
    if (!parser_ || text == text_) return;

    InputEdit applied = edit.value_or(InputEdit{});
    // With no edit given, the change is described as an insertion that ends at the new length: for
    // a 500-byte text new_end_byte becomes 500.
    if (!edit) applied.new_end_byte = static_cast<uint32_t>(text.len());

    markup::TreeHandle old_tree = std::move(tree_);
    // On the first update there is no tree to edit, so the tree of an empty text stands in for it.
    if (!old_tree) old_tree.reset(parse_text(parser_.get(), std::string_view()));
    if (old_tree) {
        const TSInputEdit ts_edit = ts_edit_of(applied);
        // Has to come before the parse: it shifts the old nodes to their new offsets and marks the
        // changed ones, which lets Tree-sitter reuse the others.
        ts_tree_edit(old_tree.get(), &ts_edit);
    }
    ++parse_count_;
    markup::TreeHandle tree(parse_rope(parser_.get(), old_tree.get(), text));
    // Keeping the old text matters for the retry: were text_ already replaced, the next call with
    // the same text would return at the equality check and never parse.
    if (!tree) return;  // no tree until a later update parses again; the old text stays
    tree_ = std::move(tree);
    text_ = text;
}

// Records a change without parsing. The tree's offsets are shifted so that highlight can go on
// using it against the new text, and stale_ asks for a reparse.
void SyntaxHighlighter::edit(const InputEdit& edit, const platform::rope::Rope& text) {
    const TSInputEdit applied = ts_edit_of(edit);
    if (tree_) ts_tree_edit(tree_.get(), &applied);
    // The job is parsing the text from before this edit, so the edit is queued to be applied to
    // the job's tree when it comes back.
    if (job_out_) edits_during_job_.push_back(applied);
    text_ = text;
    stale_ = true;
}

std::optional<SyntaxHighlighter::ReparseJob> SyntaxHighlighter::start_reparse() {
    // One job at a time, because the parser itself moves into the job and returns only with
    // finish_reparse.
    if (!stale_ || job_out_ || !parser_) return std::nullopt;
    // Numbered across the process rather than per highlighter, so a job handed to the wrong
    // highlighter does not match by chance.
    static std::atomic<uint64_t> next_job{0};
    job_out_ = true;
    stale_ = false;
    job_id_ = ++next_job;
    // A tree may not be used from two threads at once, so the job gets its own copy, which shares
    // its nodes and is cheap. Earlier calls of edit have already brought it to the offsets of
    // text_, as an incremental parse needs.
    markup::TreeHandle copy(tree_ ? ts_tree_copy(tree_.get()) : nullptr);
    return ReparseJob{std::move(parser_), std::move(copy), text_, job_id_};
}

// Touches only the job, so the highlighter stays readable and editable meanwhile. The old tree is
// freed by reset after the parse has returned, not before.
void SyntaxHighlighter::run(ReparseJob& job) { job.tree.reset(parse_rope(job.parser.get(), job.tree.get(), job.text)); }

void SyntaxHighlighter::finish_reparse(ReparseJob job) {
    // A job that is not the one given out last is dropped along with its parser, and the state
    // stays as it was.
    if (!job_out_ || job.id != job_id_) return;
    parser_ = std::move(job.parser);
    job_out_ = false;
    ++parse_count_;
    // After a failed parse the current tree is kept, since edit has already shifted it to match
    // text_. Setting stale_ lets the next start_reparse try again.
    if (!job.tree) {
        stale_ = true;
        edits_during_job_.clear();
        return;
    }
    tree_ = std::move(job.tree);
    // Replayed in the order they were made, because each edit's offsets refer to the text left by
    // the one before. Afterwards the new tree lines up with text_.
    for (const TSInputEdit& e : edits_during_job_) ts_tree_edit(tree_.get(), &e);
    // Shifted offsets are not a parse of the inserted text, so edits made during the job call for
    // another one.
    stale_ = stale_ || !edits_during_job_.empty();
    edits_during_job_.clear();
}

void SyntaxHighlighter::collect_injection(const TSQueryMatch&, const TSNode& content, const std::string& language,
                                          std::vector<Record>& records) const {
    size_t base = RopeExt::clip_offset(text_, ts_node_start_byte(content), Bias::Left);
    // Never below base, so the substring taken from these two offsets cannot be reversed.
    size_t limit = std::max(base, RopeExt::clip_offset(text_, ts_node_end_byte(content), Bias::Right));
    auto found = injection_queries_.find(language);
    if (found == injection_queries_.end()) return;
    std::string injected = text_.substr(base, limit);
    if (injected.empty()) return;

    std::optional<LanguageConfig> config = registry_->language(language);
    if (!config) return;
    auto parser = markup::new_parser(config->language);
    if (!parser) return;
    // The injected text is parsed on its own, so its nodes count from 0 and base is added back
    // below: with content at 40, a node at 3 to 7 becomes a record at 43 to 47.
    markup::TreeHandle tree(parse_text(parser->get(), injected));
    if (!tree) return;

    const CompiledQuery& query = *found->second;
    markup::QueryCursorHandle cursor = markup::new_query_cursor();
    ts_query_cursor_exec(cursor.get(), query.query.get(), ts_tree_root_node(tree.get()));
    size_t last = base;
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor.get(), &match)) {
        if (!query.accepts(match, NodeText(injected))) continue;
        for (uint16_t i = 0; i < match.capture_count; ++i) {
            const TSQueryCapture& capture = match.captures[i];
            size_t start = base + ts_node_start_byte(capture.node);
            size_t end = base + ts_node_end_byte(capture.node);
            // Within an injection the earlier capture wins: after one at 10 to 15, a capture at 12
            // to 14 is skipped. The outer query instead keeps overlapping records and leaves them
            // to the sweep.
            if (start < last) continue;
            // Leaves only the captures of this match; the next match is still examined.
            if (end > limit) break;
            records.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                               markup::capture_name(query.query.get(), capture.index)});
            last = end;
        }
    }
}

namespace {

// A start of a JSON text that parses as a whole text: the text up to `cut`, then `closing`.
struct ClosedStart {
    // The offset of the comma itself, which is not part of the kept text.
    size_t cut = 0;
    std::string closing;
};

// The first comma at or after `from` (and before `limit`) outside strings and comments, with the
// brackets open before it closed innermost first. What precedes such a comma is a whole value or
// member, so the parse of the closed start shifts and reduces every token before it as the parse
// of the whole text does. None for a bracket that closes another kind, or no comma in reach.
std::optional<ClosedStart> close_json_start(std::string_view text, size_t from, size_t limit) {
    enum class In : uint8_t { Code, String, LineComment, BlockComment };
    In in = In::Code;
    std::string open;  // the closing brackets, outermost first
    limit = std::min(limit, text.size());
    // Scans from 0 and not from `from`, because what precedes decides whether a position is inside
    // a string or comment and which brackets are open.
    for (size_t i = 0; i < limit; ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (in) {
            case In::String:
                // Steps over the escaped character, so an escaped quote does not end the string.
                if (c == '\\') ++i;
                else if (c == '"' || c == '\n') in = In::Code;
                break;
            case In::LineComment:
                if (c == '\n') in = In::Code;
                break;
            case In::BlockComment:
                if (c == '*' && next == '/') {
                    in = In::Code;
                    ++i;
                }
                break;
            case In::Code:
                if (c == '"') {
                    in = In::String;
                } else if (c == '/' && (next == '/' || next == '*')) {
                    in = next == '/' ? In::LineComment : In::BlockComment;
                    ++i;
                } else if (c == '[' || c == '{') {
                    open.push_back(c == '[' ? ']' : '}');
                } else if (c == ']' || c == '}') {
                    // Comparing with the last character works because the stack stores closers
                    // rather than openers.
                    if (open.empty() || open.back() != c) return std::nullopt;
                    open.pop_back();
                } else if (c == ',' && i >= from && !open.empty()) {
                    // For {"a":[1,2,3],"b":4} with from at 8, the comma at 9 is taken while the
                    // stack holds "}]"; reversed it gives "]}", and the closed start reads
                    // {"a":[1,2]}. A comma outside all brackets is passed over.
                    return ClosedStart{i, std::string(open.rbegin(), open.rend())};
                }
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

// Styles a range near the start of a JSON text by parsing only a closed prefix of it. An empty
// result means that this shortcut does not apply, and is distinct from a list of unstyled runs.
std::optional<std::vector<HighlightRun>> SyntaxHighlighter::highlight_start(std::string_view language, std::string_view text,
                                                                            ByteRange range, const HighlightTheme& theme,
                                                                            size_t reach) {
    SyntaxHighlighter highlighter = create(language);
    if (!highlighter.parser_ || ts_parser_language(highlighter.parser_.get()) != markup::json_language()) return std::nullopt;
    range.end = std::max(range.end, range.start);
    // The cut is searched for at or after the range's end, so the whole range lies in the kept
    // prefix and its offsets need no adjustment.
    const std::optional<ClosedStart> closed = close_json_start(text, range.end, range.end + reach);
    if (!closed) return std::nullopt;
    std::string start(text.substr(0, closed->cut));
    start += closed->closing;
    highlighter.update(std::nullopt, platform::rope::Rope(start));
    // With an error in the tree, the prefix can no longer be relied on to parse as the whole text
    // would, so the shortcut is given up.
    if (!highlighter.tree_ || ts_node_has_error(ts_tree_root_node(highlighter.tree_.get()))) return std::nullopt;
    return highlighter.highlight(range, theme);
}

std::vector<HighlightRun> SyntaxHighlighter::highlight(ByteRange range, const HighlightTheme& theme) const {
    range.end = std::max(range.end, range.start);
    std::vector<Record> records;

    if (tree_) {
        const TSQuery* query = query_->query.get();
        markup::QueryCursorHandle cursor = markup::new_query_cursor();
        const NodeText text(text_);
        for (const TSNode& subtree : query_roots(ts_tree_root_node(tree_.get()), range)) {
            // This only selects matches that touch the range; their captures may still reach
            // beyond it and are clamped later.
            ts_query_cursor_set_byte_range(cursor.get(), static_cast<uint32_t>(range.start),
                                           static_cast<uint32_t>(std::min<size_t>(range.end, UINT32_MAX)));
            ts_query_cursor_exec(cursor.get(), query, subtree);
            TSQueryMatch match;
            while (ts_query_cursor_next_match(cursor.get(), &match)) {
                if (!query_->accepts(match, text)) continue;

                const TSNode* content = nullptr;
                if (content_capture_) {
                    for (uint16_t i = 0; i < match.capture_count; ++i) {
                        if (match.captures[i].index == *content_capture_) content = &match.captures[i].node;
                    }
                }
                std::optional<std::string> language;
                // The first property in source order that names a language settles it.
                // "injection.self" yields this highlighter's own name, which styles something only
                // if that name is among its injection languages.
                for (const Property& property : query_->patterns[match.pattern_index].properties) {
                    if (property.key == "injection.self") {
                        language = language_name_;
                    } else if (property.key == "injection.language" && property.value) {
                        language = property.value;
                    }
                    if (language) break;
                }
                if (content && language) {
                    collect_injection(match, *content, *language, records);
                    // The captures of an injection match are not recorded themselves. If either
                    // the content or the language is missing, the match falls through and is
                    // treated as an ordinary one.
                    continue;
                }

                for (uint16_t i = 0; i < match.capture_count; ++i) {
                    const TSQueryCapture& capture = match.captures[i];
                    Record current{ts_node_start_byte(capture.node), ts_node_end_byte(capture.node),
                                   markup::capture_name(query, capture.index)};
                    // Copied rather than referenced, because the push_back below may reallocate
                    // the vector.
                    Record last = records.empty() ? Record{0, 0, {}} : records.back();
                    if (!records.empty() && last.end <= current.start && last.name == current.name) {
                        // A capture with the same name as the record before it spans from that
                        // record's start: after a "string" at 5 to 8, one at 10 to 12 is stored as
                        // 5 to 12, gap included.
                        records.push_back({last.start, current.end, current.name});
                    } else if (current.start == last.start && current.end == last.end) {
                        // For two captures in a row on the same span the first name wins:
                        // "property" and then "string" on 5 to 8 stores "property" twice.
                        records.push_back({current.start, current.end, last.name});
                    } else {
                        records.push_back(current);
                    }
                }
            }
        }
    }

    // Styles, clamped into the asked range.
    std::unordered_map<std::string_view, TextStyleOverride> style_cache;
    std::vector<ByteRange> spans;
    std::vector<const TextStyleOverride*> styles;
    spans.reserve(records.size());
    styles.reserve(records.size());
    for (const Record& record : records) {
        auto [slot, inserted] = style_cache.try_emplace(record.name);
        // A name the theme has no style for is cached as an empty override. Its record sets no
        // field, yet its end still separates runs.
        if (inserted) slot->second = theme.style_for(record.name).value_or(TextStyleOverride{});
        // With a range of 10 to 20, a record at 5 to 12 becomes 10 to 12, and one at 25 to 30
        // collapses to the empty span 20 to 20.
        size_t start = std::min(std::max<size_t>(record.start, range.start), range.end);
        size_t end = std::max(std::min<size_t>(record.end, range.end), start);
        spans.push_back({start, end});
        // Pointers to unordered_map elements survive a rehash, so adding further names does not
        // invalidate them.
        styles.push_back(&slot->second);
    }

    if (spans.empty()) return {HighlightRun{range, {}}};

    // The set of active records can change only at these offsets, so the style is constant between
    // two neighbours. The range's own ends are included so that the runs cover it without gaps.
    std::vector<size_t> bounds;
    bounds.reserve(spans.size() * 2 + 2);
    bounds.push_back(range.start);
    bounds.push_back(range.end);
    std::vector<size_t> ends;
    ends.reserve(spans.size());
    for (const ByteRange& span : spans) {
        bounds.push_back(span.start);
        bounds.push_back(span.end);
        ends.push_back(span.end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

    // Indices are sorted instead of the spans, because a record's index is also its precedence in
    // StyleSweep.
    std::vector<uint32_t> by_start(spans.size());
    std::vector<uint32_t> by_end(spans.size());
    for (uint32_t i = 0; i < spans.size(); ++i) by_start[i] = by_end[i] = i;
    std::stable_sort(by_start.begin(), by_start.end(), [&](uint32_t a, uint32_t b) { return spans[a].start < spans[b].start; });
    std::stable_sort(by_end.begin(), by_end.end(), [&](uint32_t a, uint32_t b) { return spans[a].end < spans[b].end; });

    std::vector<HighlightRun> runs;
    StyleSweep active;
    size_t next_start = 0;
    size_t next_end = 0;
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
        size_t a = bounds[b];
        // Spans are half-open, so a record ending at this offset is removed before the segment
        // that starts here is styled.
        while (next_end < by_end.size() && spans[by_end[next_end]].end <= a) {
            active.remove(by_end[next_end], *styles[by_end[next_end]]);
            ++next_end;
        }
        while (next_start < by_start.size() && spans[by_start[next_start]].start <= a) {
            uint32_t index = by_start[next_start++];
            // An empty span must not be added: the loop above has already passed its end, so
            // nothing would remove it and its style would run on to the end of the range.
            if (spans[index].end > a) active.add(index, *styles[index]);
        }
        TextStyleOverride style = active.combined(styles);
        bool ends_record = std::binary_search(ends.begin(), ends.end(), a);
        // Segments of equal style are joined unless a record ended here, so tokens at 0 to 3 and 3
        // to 5 with one style stay two runs.
        if (!runs.empty() && runs.back().style == style && !ends_record) {
            runs.back().range.end = bounds[b + 1];
        } else {
            // With a range of 0 to 10, record 0 colouring all of it A and record 1 colouring 3 to
            // 5 B, the segments become 0 to 3 in A, 3 to 5 in B and 5 to 10 in A.
            runs.push_back({{a, bounds[b + 1]}, std::move(style)});
        }
    }
    // Both range ends collapse to a single bound in that case, so the loop makes no segment, and
    // callers still get one run.
    if (runs.empty()) runs.push_back({range, {}});  // an empty range with records on it
    return runs;
}

}  // namespace quenril
