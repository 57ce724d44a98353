/*
 * Filters log records by target and level, prints those that pass to standard output through
 * spdlog, and copies records to any live captures. Environment text is parsed into a Filter inside
 * a Config, and install turns that into one Output, published through an atomic pointer that
 * writers read without a lock. Records written before install go through a default Output instead.
 * Live captures sit in a mutex-guarded list with an atomic count beside it, so a write takes the
 * list's lock only when that count is above zero.
 */
#include "platform/log/log.hpp"

#include "platform/log/capture.hpp"
#include "platform/text/ascii.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform::log {

namespace {

// LevelFlag::format picks these by fixed index, so the order must stay as it is.
constexpr std::string_view kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};

// Returns a view into the argument, not a copy. Once a first non-space character exists, a last
// one does too, so the subtraction cannot wrap: " a=b " has first 1 and last 3, giving length 3.
std::string_view trim_ascii(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Neither '=' nor inner white space is accepted, so "a b=info" fails as a directive.
bool valid_target(std::string_view target) {
    if (target.empty()) return false;
    return std::all_of(target.begin(), target.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' ||
               c == '.';
    });
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::trace: return spdlog::level::trace;
        case Level::debug: return spdlog::level::debug;
        case Level::info: return spdlog::level::info;
        case Level::warn: return spdlog::level::warn;
        case Level::error: return spdlog::level::err;
        case Level::off: break;
    }
    // Reached by Level::off, which breaks out of the switch.
    return spdlog::level::off;
}

// Upper-case level name, right-aligned to five columns ("  INFO", " WARN").
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view name = "?";
        switch (message.level) {
            case spdlog::level::trace: name = kLevelNames[0]; break;
            case spdlog::level::debug: name = kLevelNames[1]; break;
            case spdlog::level::info: name = kLevelNames[2]; break;
            case spdlog::level::warn: name = kLevelNames[3]; break;
            case spdlog::level::err: name = kLevelNames[4]; break;
            default: break;
        }
        // Pads by the missing width: "WARN" has four letters and gets one space. A level outside
        // the switch prints as "?" after four spaces.
        for (std::size_t i = name.size(); i < 5; ++i) dest.push_back(' ');
        dest.append(name.data(), name.data() + name.size());
    }
    // spdlog clones custom flags when it clones the formatter; the flag holds no state, so a new
    // one is equivalent.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// The filter is kept beside the logger because the filter, not spdlog's own level, decides what is
// printed.
struct Output {
    Filter filter;
    std::shared_ptr<spdlog::logger> logger;
};

std::unique_ptr<Output> make_output(Config config) {
    auto mode = config.color ? spdlog::color_mode::automatic : spdlog::color_mode::never;
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag must be added before set_pattern, which looks up custom flags while it compiles the
    // pattern. The literal Z is true only because the formatter was built for UTC.
    formatter->add_flag<LevelFlag>('L').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%L%$ %v");
    sink->set_formatter(std::move(formatter));
    auto logger = std::make_shared<spdlog::logger>("orvane", std::move(sink));
    // A new spdlog logger starts at info and would drop debug and trace records the filter had let
    // through.
    logger->set_level(spdlog::level::trace);
    return std::make_unique<Output>(Output{std::move(config.filter), std::move(logger)});
}

// The installed output lives for the rest of the process once set; records written before
// `install` use a plain default one.
std::atomic<Output*> g_installed{nullptr};
// Makes the check and the store in install one step, so two concurrent calls cannot both succeed.
std::mutex g_install_mutex;

Output& current_output() {
    // Pairs with the release store in install, so a thread that sees the pointer also sees the
    // finished Output behind it.
    if (auto* installed = g_installed.load(std::memory_order_acquire)) return *installed;
    // Built once, on first use, and never deleted, so the returned reference stays valid until the
    // process ends.
    static Output* fallback = make_output(Config{Filter::default_filter(), false}).release();
    return *fallback;
}

// write holds this while it calls Capture::add, which then takes the capture's own mutex; taking
// the two in the opposite order elsewhere could deadlock.
std::mutex g_capture_mutex;
std::vector<Capture*> g_captures;
// Changes together with g_captures under the mutex. It is read without the lock only to skip work;
// the list itself is read under the lock.
std::atomic<int> g_capture_count{0};

}  // namespace

// Does not trim, so callers pass trimmed text. "off" is a real level, distinct from the nullopt
// for an unknown word.
std::optional<Level> parse_level(std::string_view text) {
    constexpr std::pair<std::string_view, Level> names[] = {{"trace", Level::trace}, {"debug", Level::debug},
                                                            {"info", Level::info},   {"warn", Level::warn},
                                                            {"error", Level::error}, {"off", Level::off}};
    for (auto [name, level] : names) {
        if (platform::text::equals_ignoring_ascii_case(text, name)) return level;
    }
    return std::nullopt;
}

tl::expected<Filter, std::string> Filter::parse(std::string_view text) {
    Filter filter;
    bool any = false;
    while (true) {
        auto comma = text.find(',');
        // Without a comma the count is npos and the rest of the text is taken. Empty pieces are
        // skipped, so "info,," equals "info".
        auto directive = trim_ascii(text.substr(0, comma));
        if (!directive.empty()) {
            any = true;
            auto equals = directive.find('=');
            if (equals != std::string_view::npos) {
                auto target = trim_ascii(directive.substr(0, equals));
                auto level = parse_level(trim_ascii(directive.substr(equals + 1)));
                if (!valid_target(target) || !level) {
                    return tl::unexpected(fmt::format("invalid log directive \"{}\"", directive));
                }
                // A later directive replaces an earlier one for the same target: "a=info,a=warn"
                // keeps only warn.
                std::erase_if(filter.directives_, [&](const Directive& d) { return d.target == target; });
                filter.directives_.push_back({std::string(target), *level});
            } else if (auto level = parse_level(directive)) {
                // A bare word is tried as a level before it is tried as a target, so a target
                // named "warn" has to be written "warn=trace".
                filter.default_level_ = *level;
            } else if (valid_target(directive)) {
                std::erase_if(filter.directives_, [&](const Directive& d) { return d.target == directive; });
                filter.directives_.push_back({std::string(directive), Level::trace});
            } else {
                return tl::unexpected(fmt::format("invalid log directive \"{}\"", directive));
            }
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (!any) return tl::unexpected(std::string("empty log filter"));
    // enabled stops at the first match, so longer targets must come first: "orvane::data" before
    // "orvane". Distinct targets of equal length cannot both prefix one record, so their order is
    // harmless.
    std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                     [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
    return filter;
}

Filter Filter::default_filter() {
    Filter filter;
    filter.directives_.push_back({"orvane", Level::info});
    return filter;
}

bool Filter::enabled(std::string_view target, Level level) const {
    // Needed because off has the highest value and would otherwise pass every threshold.
    if (level == Level::off) return false;
    for (const auto& directive : directives_) {
        // The first matching directive decides even when it rejects: with
        // "orvane::data=error,orvane=debug", a warn record under orvane::data gives 3 >= 4 and is
        // dropped.
        if (target.starts_with(directive.target)) return level >= directive.level;
    }
    return level >= default_level_;
}

Config config_from_env(std::optional<std::string_view> filter_variable, std::optional<std::string_view> no_color) {
    Config config;
    if (filter_variable) {
        // On a parse error the default filter already in config stays.
        if (auto parsed = Filter::parse(*filter_variable)) config.filter = std::move(*parsed);
    }
    config.color = !(no_color && !no_color->empty());
    return config;
}

Config config_from_process_env() {
    // The views point into the environment's own storage; they are used at once, and the filter
    // copies the targets it keeps.
    auto read = [](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string_view(value);
    };
    return config_from_env(read("ORVANE_LOG"), read("NO_COLOR"));
}

tl::expected<void, std::string> install(Config config) {
    std::lock_guard lock(g_install_mutex);
    if (g_installed.load(std::memory_order_acquire)) {
        return tl::unexpected(std::string("a log output is already installed"));
    }
    g_installed.store(make_output(std::move(config)).release(), std::memory_order_release);
    return {};
}

bool enabled(std::string_view target, Level level) {
    // Captures take records the filter would reject, so the log helpers must not skip formatting
    // while one exists.
    if (g_capture_count.load(std::memory_order_relaxed) > 0 && level != Level::off) return true;
    return current_output().filter.enabled(target, level);
}

void write(std::string_view target, Level level, std::string_view message) {
    if (level == Level::off) return;
    if (g_capture_count.load(std::memory_order_relaxed) > 0) {
        std::lock_guard lock(g_capture_mutex);
        for (auto* capture : g_captures) capture->add({std::string(target), level, std::string(message)});
    }
    auto& output = current_output();
    // Checked again because enabled may have said yes only on account of a capture.
    if (!output.filter.enabled(target, level)) return;
    // The message goes in as an argument, not as the format, so braces inside it print unchanged.
    output.logger->log(to_spdlog(level), "{}: {}", target, message);
}

Capture::Capture() {
    std::lock_guard lock(g_capture_mutex);
    g_captures.push_back(this);
    g_capture_count.fetch_add(1, std::memory_order_relaxed);
}

// Waits for a write that is walking the list, so no add can reach this object once it is removed.
Capture::~Capture() {
    std::lock_guard lock(g_capture_mutex);
    std::erase(g_captures, this);
    g_capture_count.fetch_sub(1, std::memory_order_relaxed);
}

// Returns a copy, so the caller can iterate while other threads keep logging.
std::vector<Record> Capture::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

bool Capture::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(records_.begin(), records_.end(),
                       [&](const Record& r) { return r.message.find(text) != std::string::npos; });
}

// Runs with g_capture_mutex held by write; logging from here would lock that mutex twice.
void Capture::add(Record record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

}  // namespace platform::log
