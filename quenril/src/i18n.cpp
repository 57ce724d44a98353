/*
 * Finds widget texts by binary search in a constant table, trying ever shorter forms of the locale
 * tag before English. The current locale sits in one atomic shared pointer: setting it swaps in a
 * new string, while a reader keeps the one it loaded for as long as it holds the pointer. Changing
 * the locale does not touch texts already handed out, so they have to be asked for again.
 */
#include "quenril/src/i18n.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

namespace quenril {

namespace {

// Only the Italian text may be absent, as in the "Input." rows; the lookup then goes on as if the
// locale were unknown and ends at English.
struct Entry {
    std::string_view key;
    std::string_view en;
    std::optional<std::string_view> it;
    std::string_view zh_cn;
    std::string_view zh_hk;
};

// Sorted by key in byte order.
constexpr Entry kTable[] = {
    {"Calendar.month.April", "April", "Aprile", "四月", "四月"},
    {"Calendar.month.August", "August", "Agosto", "八月", "八月"},
    {"Calendar.month.December", "December", "Dicembre", "十二月", "十二月"},
    {"Calendar.month.February", "February", "Febbraio", "二月", "二月"},
    {"Calendar.month.January", "January", "Gennaio", "一月", "一月"},
    {"Calendar.month.July", "July", "Luglio", "七月", "七月"},
    {"Calendar.month.June", "June", "Giugno", "六月", "六月"},
    {"Calendar.month.March", "March", "Marzo", "三月", "三月"},
    {"Calendar.month.May", "May", "Maggio", "五月", "五月"},
    {"Calendar.month.November", "November", "Novembre", "十一月", "十一月"},
    {"Calendar.month.October", "October", "Ottobre", "十月", "十月"},
    {"Calendar.month.September", "September", "Settembre", "九月", "九月"},
    {"Calendar.week.0", "Su", "Do", "日", "日"},
    {"Calendar.week.1", "Mo", "Lu", "一", "一"},
    {"Calendar.week.2", "Tu", "Ma", "二", "二"},
    {"Calendar.week.3", "We", "Me", "三", "三"},
    {"Calendar.week.4", "Th", "Gi", "四", "四"},
    {"Calendar.week.5", "Fr", "Ve", "五", "五"},
    {"Calendar.week.6", "Sa", "Sa", "六", "六"},
    {"DatePicker.placeholder", "Select date", "Seleziona data", "选择日期", "選擇日期"},
    {"Dialog.cancel", "Cancel", "Annulla", "取消", "取消"},
    {"Dialog.ok", "OK", "OK", "确定", "確定"},
    {"Dock.Close", "Close", "Chiudi", "关闭", "關閉"},
    {"Dock.Collapse", "Collapse", "Nascondi", "隐藏", "隱藏"},
    {"Dock.Expand", "Expand", "Espandi", "展开", "展開"},
    {"Dock.Unnamed", "Unnamed", "Senza nome", "未命名", "未命名"},
    {"Dock.Zoom In", "Zoom In", "Zoom In", "放大", "放大"},
    {"Dock.Zoom Out", "Zoom Out", "Zoom Out", "缩小", "縮小"},
    {"Input.Copy", "Copy", std::nullopt, "复制", "複製"},
    {"Input.Cut", "Cut", std::nullopt, "剪切", "剪切"},
    {"Input.Go to Definition", "Go to Definition", std::nullopt, "跳转到定义", "跳轉到定義"},
    {"Input.Paste", "Paste", std::nullopt, "粘贴", "貼上"},
    {"Input.Replace", "Replace", std::nullopt, "替换", "替換"},
    {"Input.Replace All", "Replace All", std::nullopt, "全部替换", "全部替換"},
    {"Input.Select All", "Select All", std::nullopt, "全选", "全選"},
    {"Input.Show Code Actions", "Show Code Actions", std::nullopt, "显示代码操作", "顯示代碼操作"},
    {"List.search_placeholder", "Search...", "Ricerca...", "搜索...", "搜索..."},
    {"Select.placeholder", "Please select", "Seleziona", "请选择", "請選擇"},
    {"Settings.Reset All", "Reset All", "Resetta Tutto", "重置全部", "重置全部"},
    {"Settings.search_placeholder", "Search...", "Ricerca...", "搜索...", "搜索..."},
};

// The text of one key in one locale, with no fallback.
std::optional<std::string_view> table_text(std::string_view locale, std::string_view key) {
    auto found =
        std::lower_bound(std::begin(kTable), std::end(kTable), key, [](const Entry& e, std::string_view k) { return e.key < k; });
    // The search stops at the first key not below the wanted one, so "Dialog.o" lands on
    // "Dialog.ok" and has to be refused here.
    if (found == std::end(kTable) || found->key != key) return std::nullopt;
    // Names are compared exactly, case included: "zh-cn" matches no column.
    if (locale == "en") return found->en;
    if (locale == "it") return found->it;
    if (locale == "zh-CN") return found->zh_cn;
    if (locale == "zh-HK") return found->zh_hk;
    return std::nullopt;
}

// The pointer is never null, since it starts at "en" and `set_locale` stores only freshly made
// strings; `translate` dereferences it unchecked for that reason.
std::atomic<std::shared_ptr<const std::string>>& locale_slot() {
    static std::atomic<std::shared_ptr<const std::string>> slot{std::make_shared<const std::string>("en")};
    return slot;
}

}  // namespace

std::optional<std::string_view> i18n_lookup(std::string_view locale, std::string_view key) {
    if (auto text = table_text(locale, key)) return text;
    std::string_view tag = locale;
    for (;;) {
        // "it-CH" is cut to "it" and finds Italian. "zh-Hant-TW" becomes "zh-Hant", then "zh", and
        // ends at English because the table has no plain "zh". "it-x-foo" is cut to "it-x", loses
        // its "-x" and finds "it" in the same round.
        std::size_t dash = tag.rfind('-');
        if (dash == std::string_view::npos) break;
        tag = tag.substr(0, dash);
        while (tag.ends_with("-x")) tag.remove_suffix(2);
        if (auto text = table_text(tag, key)) return text;
    }
    return table_text("en", key);
}

std::string translate(std::string_view key) {
    // Holding the pointer keeps the locale string alive through the lookup even if another thread
    // sets a new one meanwhile.
    auto locale = current_locale();
    return std::string(i18n_lookup(*locale, key).value_or(key));
}

std::shared_ptr<const std::string> current_locale() { return locale_slot().load(); }

void set_locale(std::string_view locale) { locale_slot().store(std::make_shared<const std::string>(locale)); }

}  // namespace quenril
