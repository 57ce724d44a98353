/*
 * Turns JSON text into an ordered tree by feeding the packaged parser's events to a builder.
 * Scalars and finished containers take the same step, which attaches them to the innermost open
 * container or makes them the root when none is open. A handler that returns false stops the
 * parse, and the builder then tells a syntax error from nesting that went too deep.
 */
#include "quenril/src/highlighter/theme_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quenril::theme_json {

std::string Value::describe() const {
    struct Describe {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool v) const { return fmt::format("boolean `{}`", v); }
        std::string operator()(int64_t v) const { return fmt::format("integer `{}`", v); }
        std::string operator()(uint64_t v) const { return fmt::format("integer `{}`", v); }
        std::string operator()(double v) const { return fmt::format("floating point `{}`", v); }
        std::string operator()(const std::string& v) const { return fmt::format("string \"{}\"", v); }
        std::string operator()(const Array&) const { return "sequence"; }
        std::string operator()(const Object&) const { return "map"; }
    };
    return std::visit(Describe{}, data);
}

namespace {

// Builds the tree from parser events; containers under construction sit on a stack.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return put(Value{nullptr}); }
    bool boolean(bool v) override { return put(Value{v}); }
    bool number_integer(number_integer_t v) override { return put(Value{static_cast<int64_t>(v)}); }
    bool number_unsigned(number_unsigned_t v) override { return put(Value{static_cast<uint64_t>(v)}); }
    bool number_float(number_float_t v, const string_t&) override { return put(Value{static_cast<double>(v)}); }
    bool string(string_t& v) override { return put(Value{std::move(v)}); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        stack_.push_back(Value{Object{}});
        // False for the 129th container open at once, which ends the parse without setting any
        // error text.
        return stack_.size() <= kMaxDepth;
    }
    bool key(string_t& v) override {
        // A key waits here until its value is complete: in {"a":{"b":1}} both keys are held, "b"
        // is taken with the 1 and "a" when the inner object closes.
        keys_.push_back(std::move(v));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        stack_.push_back(Value{Array{}});
        return stack_.size() <= kMaxDepth;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error_ = e.what();
        return false;
    }

    tl::expected<Value, std::string> result() {
        // Checked before `done_`, because strict parsing of `1 2` stores the root 1 first and
        // reports the error afterwards.
        if (!error_.empty()) return tl::unexpected(error_);
        if (!done_) return tl::unexpected(std::string("recursion limit exceeded"));
        return std::move(root_);
    }

private:
    static constexpr size_t kMaxDepth = 128;

    bool close() {
        // The container leaves the stack before `put` runs, so that it is attached to its parent
        // and not to itself.
        Value value = std::move(stack_.back());
        stack_.pop_back();
        return put(std::move(value));
    }

    bool put(Value value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            done_ = true;
        } else if (auto* object = std::get_if<Object>(&stack_.back().data)) {
            object->emplace_back(std::move(keys_.back()), std::move(value));
            keys_.pop_back();
        } else {
            std::get<Array>(stack_.back().data).push_back(std::move(value));
        }
        return true;
    }

    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    Value root_;
    bool done_ = false;
    std::string error_;
};

}  // namespace

tl::expected<Value, std::string> parse(std::string_view text) {
    Builder builder;
    try {
        // The final `true` makes the parser refuse anything but whitespace after the root value.
        nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return builder.result();
}

}  // namespace quenril::theme_json
