/*
 * Reads, writes and names the JSON layout files of the workspace. Layouts are addressed by paths
 * relative to the workspace root, which are joined to it and checked before a file is opened. A
 * save first reads the file already there: the result supplies the creation time and decides,
 * through why_kept_aside, whether that file is set aside before workspace_write_layout_file
 * replaces it. Creating a layout picks a free name, writes one empty pane and reads the file back.
 */
#include "src/data/layout_workspace/layout_files.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"
#include "src/data/pane_layout/pane_tree.hpp"
#include "src/data/unreadable_files.hpp"

#include <sys/stat.h>

namespace orvane::data {

namespace {

namespace json = platform::json;


// Years beyond plus or minus 262 000 are outside the times a layout may carry.
constexpr std::int64_t kMaxTimestampSeconds = 8'210'298'412'799;

// layout_text_unreadable recognises this failure by its text, because its error kind is the same
// as for a file that cannot be opened. It must therefore stay at the very end of the message.
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

std::string file_name_text(std::string_view rel) {
    const auto slash = rel.rfind('/');
    return platform::rope::utf8::sanitize(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

std::string_view strip_layout_suffix(std::string_view name) {
    // The longer suffix has to be tried first, since it ends in ".json" too: "a.orvane.json" gives
    // "a", where the shorter one would leave "a.orvane".
    if (name.ends_with(kLayoutSuffix)) return name.substr(0, name.size() - kLayoutSuffix.size());
    if (name.ends_with(".json")) return name.substr(0, name.size() - 5);
    return name;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<UtcMillis> modification_time(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Whole milliseconds: 5 s and 250 000 000 ns give 5250.
    return static_cast<UtcMillis>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

std::string_view trim_dots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

// What would not read back is never written: the file (and the dashboard in it) is kept. The
// file's object holds the tree one level down. The tree is refused as a request, not as a file
// that did not read: nothing on disk is at fault.
WorkspaceResult<void> ensure_layout_file_reads_back(const json::Value& tree) {
    if (json::nests_within(tree, json::readable_depth - 1)) return {};
    return tl::unexpected(
        AppError::invalid_request("serialize layout: the pane tree nests deeper than a layout file can hold"));
}

}  // namespace

bool looks_like_uuid(std::string_view text) {
    std::string_view body = text;
    // 45 is the 9-character prefix plus a dashed UUID of 36; 38 is the same UUID in braces. The
    // prefix is accepted all in lower or all in upper case, not mixed. The 32-digit form without
    // dashes is accepted only bare, since what is left after either wrapper is 36 long.
    if (body.size() == 45 && (body.substr(0, 9) == "urn:uuid:" || body.substr(0, 9) == "URN:UUID:")) {
        body.remove_prefix(9);
    } else if (body.size() == 38 && body.front() == '{' && body.back() == '}') {
        body = body.substr(1, 36);
    }
    if (body.size() == 32) {
        for (char c : body) {
            if (!is_hex(c)) return false;
        }
        return true;
    }
    if (body.size() != 36) return false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The dashes split the digits into groups of 8, 4, 4, 4 and 12.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? body[i] != '-' : !is_hex(body[i])) return false;
    }
    return true;
}

std::string format_layout_timestamp(UtcMillis ms) {
    const auto c = platform::time::to_civil_utc(ms);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
    // 1500 gives "1970-01-01T00:00:01.500+00:00", and 1000 gives the same form without a fraction.
    if (c.millisecond != 0) text += fmt::format(".{:03}", c.millisecond);
    return text + "+00:00";
}

std::optional<UtcMillis> parse_layout_timestamp(const json::Value* value) {
    if (!value) return std::nullopt;
    if (const std::string* text = value->as_string()) {
        auto ms = platform::time::parse_rfc3339(*text);
        if (!ms) return std::nullopt;
        return *ms;
    }
    // A number is taken as whole seconds, so 1700000000 becomes 1700000000000 ms. Fractions are
    // refused, and so are unsigned values past INT64_MAX, which are tested before the cast.
    if (const json::Number* n = value->as_number()) {
        std::int64_t seconds = 0;
        if (n->kind == json::Number::Kind::negative_integer) seconds = n->i;
        else if (n->kind == json::Number::Kind::unsigned_integer && n->u <= static_cast<std::uint64_t>(INT64_MAX))
            seconds = static_cast<std::int64_t>(n->u);
        else return std::nullopt;
        // The bound also keeps the multiplication below from overflowing: the largest product is
        // about 8.2e15, far under the 9.2e18 an int64 holds.
        if (seconds > kMaxTimestampSeconds || seconds < -kMaxTimestampSeconds) return std::nullopt;
        return seconds * 1000;
    }
    return std::nullopt;
}

std::string sanitize_entry_name(std::string_view text) {
    std::string_view trimmed = platform::text::trim(text);
    // A leading dot marks a hidden name, which keeps its dots; otherwise they are cut at both
    // ends, so "report." becomes "report".
    if (!trimmed.starts_with('.')) trimmed = trim_dots(trimmed);
    std::string cleaned;
    cleaned.reserve(trimmed.size());
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t length = platform::rope::utf8::valid_sequence_length(trimmed, at);
        if (length == 0) {  // an ill-formed byte stays as the replacement character
            cleaned += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        std::size_t cursor = at;
        const char32_t c = platform::rope::utf8::decode(trimmed, cursor);
        const bool reserved =
            c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|';
        // "A/B: 1" becomes "A-B- 1". With both slashes replaced, a name cannot add a level to the
        // path it is joined to.
        if (reserved || platform::text::is_control(c)) cleaned += '-';
        else cleaned.append(trimmed.substr(at, length));
        at += length;
    }
    std::string_view result = platform::text::trim(cleaned);
    // Cutting dots can uncover a space and the other way round, hence a second pass: "a. ." is
    // first cut to "a. ", then trimmed to "a." and cut to "a".
    if (result.empty() || !result.starts_with('.')) result = platform::text::trim(trim_dots(result));
    // "." and ".." get this far because names with a leading dot keep their dots; as path parts
    // they would mean a folder, not a file.
    if (result.empty() || result == "." || result == "..") return "Untitled";
    return std::string(result);
}

std::string layout_stem(std::string_view text) {
    // Cleaned before the suffix is cut, as trailing dots or spaces would hide it: "eth.json. "
    // becomes "eth.json" and then "eth".
    const std::string clean = sanitize_entry_name(text);
    std::string stem(strip_layout_suffix(clean));
    // A name that was only a suffix would make a nameless (hidden) file.
    return stem.empty() ? "Untitled" : stem;
}

// strip_layout_suffix returns a view into the temporary string made by file_name_text, so the copy
// has to be made within this same expression.
std::string layout_name_from_path(std::string_view rel) { return std::string(strip_layout_suffix(file_name_text(rel))); }

fs::path unique_layout_path(const fs::path& folder, std::string_view stem, std::string_view suffix) {
    fs::path candidate = folder / fmt::format("{}{}", stem, suffix);
    // Tries "BTC", "BTC 2", "BTC 3" and so on until one is free. It only picks the path; nothing
    // is created here.
    for (std::uint64_t counter = 2; entry_exists(candidate); ++counter) {
        candidate = folder / fmt::format("{} {}{}", stem, counter, suffix);
    }
    return candidate;
}

json::Value new_layout_tree() {
    return json::to_value(PaneNode{PaneNode::Pane{new_node_id(), ModuleData{"Empty", json::Object{}}}});
}

DashboardModule DashboardModule::from_layout_file(LayoutFile&& file) {
    // The values are positional and must follow the order of the struct's fields. The layout's
    // path becomes the module's id.
    return DashboardModule{std::move(file.name),
                           std::move(file.path),
                           std::nullopt,
                           format_layout_timestamp(file.created_at),
                           format_layout_timestamp(file.updated_at),
                           std::move(file.tree)};
}

// Failures differ in kind, and later decisions depend on it: a file that cannot be read or is not
// UTF-8 gives a storage error, while broken JSON or JSON without a layout gives a deserialization
// error.
WorkspaceResult<LayoutFile> read_layout_file(const fs::path& root, std::string_view rel) {
    ORVANE_TRY_BIND(auto path, workspace_join_relative(root, rel));
    ORVANE_TRY(ensure_inside_workspace(root, path));

    auto bytes = platform::os::read_file(path);
    if (!bytes)
        return tl::unexpected(
            AppError::storage(fmt::format("read {}: {}", path.string(), platform::os::error_text(bytes.error()))));
    const std::string text = std::move(*bytes);
    if (!platform::rope::utf8::is_valid(text)) {
        return tl::unexpected(AppError::storage(fmt::format("read {}: {}", path.string(), kNotUtf8)));
    }
    auto document = json::parse(text);
    if (!document) {
        return tl::unexpected(
            AppError::deserialization(fmt::format("parse {}: {}", path.string(), document.error().to_string())));
    }

    LayoutFile layout;
    layout.path = std::string(rel);
    const json::Value* tree = document->find("tree");
    const bool nested = tree && !tree->is_null();
    // Without a "tree", or with a null one, the document itself may be a bare pane tree; it must
    // then carry one of these two keys at its top level.
    if (!nested && !document->find(layout_text::kind) && !document->find("Pane"))
        return tl::unexpected(AppError::deserialization(fmt::format("{} is not a layout file", path.string())));

    std::optional<std::string> stored_name;
    // The older "module_name" is looked at only when "name" is absent; a "name" that is not a
    // string leaves the stored name empty.
    if (const json::Value* name = document->find("name")) {
        if (name->is_string()) stored_name = *name->as_string();
    } else if (const json::Value* legacy = document->find("module_name"); legacy && legacy->is_string()) {
        stored_name = *legacy->as_string();
    }

    // The file name wins over the stored one, so renaming a file renames its layout. The stored
    // name serves only when the file name looks like a UUID.
    const std::string from_path = layout_name_from_path(rel);
    // A stored name is outside text: one with a control character is not taken.
    if (looks_like_uuid(from_path) && stored_name && !platform::text::trim(*stored_name).empty() &&
        !platform::text::has_control_character(*stored_name)) {
        layout.name = *stored_name;
    } else {
        layout.name = from_path;
    }

    const auto modified = modification_time(path);
    const UtcMillis now = platform::time::now_ms();
    // Each time falls back from the stored value to the file's modification time and then to now.
    // Both are read before the tree is moved out, because for a bare tree that move empties the
    // whole document.
    layout.created_at = parse_layout_timestamp(document->find("created_at")).value_or(modified.value_or(now));
    layout.updated_at = parse_layout_timestamp(document->find("updated_at")).value_or(modified.value_or(now));
    // The tree is taken out of the document, not copied: a large layout's tree is most of it.
    layout.tree = nested ? std::move(*document->as_object()->find("tree")) : std::move(*document);
    return layout;
}

bool layout_text_unreadable(const AppError& error) {
    return error.is(AppError::Kind::Deserialization) || error.message.ends_with(kNotUtf8);
}

std::optional<std::string> why_not_a_layout(const WorkspaceResult<LayoutFile>& layout) {
    if (!layout) return layout.error().to_string();
    // Reading only finds a tree; its form is checked here, so a file can read without error and
    // still be turned down.
    if (auto tree = check_tree_value(layout->tree); !tree) return fmt::format("not a pane tree: {}", tree.error());
    return std::nullopt;
}

std::optional<std::string> why_kept_aside(const WorkspaceResult<LayoutFile>& layout) {
    // A missing file ends here too: there is nothing to set aside, and save_over goes straight on
    // to the write.
    if (!layout && !layout_text_unreadable(layout.error())) return std::nullopt;
    return why_not_a_layout(layout);
}

WorkspaceResult<void> workspace_write_layout_file(const fs::path& root, std::string_view rel, const json::Value& tree,
                                                  UtcMillis created_at) {
    ORVANE_TRY_BIND(const fs::path path, workspace_join_relative(root, rel));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : root;
    if (auto made = create_folder_inside(root, folder); !made) return made;
    // The file itself must not be a link leading out of the workspace.
    if (entry_exists(path)) {
        if (auto inside = ensure_inside_workspace(root, path); !inside) return inside;
    }

    // Checked here as well because workspace_write_layout_file can be called without going through
    // a save, and before replace_file so that a refused tree leaves the old file in place.
    ORVANE_TRY(ensure_layout_file_reads_back(tree));
    json::Object file;
    file.insert("version", 1);
    // Derived from the path, not taken from the caller: "charts/BTC.orvane.json" stores "BTC".
    file.insert("name", layout_name_from_path(rel));
    file.insert("tree", tree);
    file.insert("created_at", format_layout_timestamp(created_at));
    file.insert("updated_at", format_layout_timestamp(platform::time::now_ms()));
    ORVANE_TRY(replace_file(path, json::to_text(json::Value(std::move(file)), json::Style::pretty)));
    // The file reads again: should it break and stay unmovable later, the trader hears of it again.
    forget_unkept_file(path);
    return {};
}

namespace {

// The save into `rel` once its file was read as `existing` (checked to lie inside the workspace).
WorkspaceResult<void> save_over(const fs::path& root, std::string_view rel, const fs::path& path, const json::Value& tree,
                                const WorkspaceResult<LayoutFile>& existing) {
    // A file that reads as a layout but holds no valid pane tree still passes on its creation
    // time, although it is set aside below.
    const UtcMillis created_at = existing ? existing->created_at : platform::time::now_ms();
    if (auto problem = why_kept_aside(existing)) {
        // Gone meanwhile (another reader kept it): nothing of the trader's is lost by writing.
        if (auto kept = keep_aside_before_replacing(path, *problem, kWorkspaceLogTarget, UnkeptFile::told_by_caller); !kept)
            return tl::unexpected(AppError::not_kept_aside(std::move(kept).error()));
    }
    return workspace_write_layout_file(root, rel, tree, created_at);
}

}  // namespace

WorkspaceResult<void> workspace_save_layout(std::string_view rel, const json::Value& tree) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    ORVANE_TRY_BIND(auto path, workspace_join_relative(root, rel));
    if (auto inside = ensure_inside_workspace(root, path); !inside) return inside;
    // Refused before an unreadable file is set aside, so a refused save leaves the disk as it was.
    ORVANE_TRY(ensure_layout_file_reads_back(tree));
    // The file is read once, and save_over takes both the creation time and the decision to set it
    // aside from that result.
    return save_over(root, rel, path, tree, read_layout_file(root, rel));
}

WorkspaceResult<bool> workspace_save_over_unreadable_layout(std::string_view rel, const json::Value& tree) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    ORVANE_TRY_BIND(auto path, workspace_join_relative(root, rel));
    if (auto inside = ensure_inside_workspace(root, path); !inside) return tl::unexpected(inside.error());
    const auto existing = read_layout_file(root, rel);
    // Decided before the depth check, so a file that reads gives false whatever the new tree looks
    // like.
    if (!why_kept_aside(existing)) return false;
    ORVANE_TRY(ensure_layout_file_reads_back(tree));
    // Passes on the result already judged above, so the decision and the save rest on the same
    // reading.
    ORVANE_TRY(save_over(root, rel, path, tree, existing));
    return true;
}

WorkspaceResult<LayoutFile> workspace_create_layout(std::string_view folder_rel, std::string_view name) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    ORVANE_TRY_BIND(auto folder, workspace_join_relative(root, folder_rel));
    ORVANE_TRY(create_folder_inside(root, folder));

    const fs::path file = unique_layout_path(folder, layout_stem(name), kLayoutSuffix);
    // Taken from the chosen path and not from `name`, which may have been cleaned or given a
    // counter.
    const std::string rel = relative_to_root(root, file);
    ORVANE_TRY(workspace_write_layout_file(root, rel, new_layout_tree(), platform::time::now_ms()));
    platform::log::info(kWorkspaceLogTarget, "created layout path={}", rel);
    return read_layout_file(root, rel);
}

bool workspace_is_layout_file(std::string_view rel) {
    auto root = workspace_root();
    // Looser than why_not_a_layout: the form of the tree is not checked. A workspace root that
    // cannot be had also gives false.
    return root && read_layout_file(*root, rel).has_value();
}

}  // namespace orvane::data
