/*
 * Turns the process environment into one of four UI languages and serves translated texts in it.
 * At start the environment value is cut down to a language tag, stored in a write-once cell,
 * mapped to an index into ui_languages and set as the current locale. From then on translate
 * copies the current locale, finds the text by falling back through shorter tags to "en" and then
 * the key, and fills the placeholders. The text tables need no lock once built, while the current
 * locale can change at any time and is guarded by a mutex. Run apply_system_locale before
 * translating, or texts come out in "en".
 */
#include "utils/locale.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "runtime/process_wide.h"

namespace app::utils::locale {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// One text in its four languages. The fields are positional, so a new row must keep this order.
struct Row {
  const char* key;
  const char* en;
  const char* zh;
  const char* zh_hk;
  const char* zh_tw;
};

// Built on the first lookup, read-only afterwards.
const std::map<std::string, Table, std::less<>>& tables() {
  // A function-local static is initialised once even when several threads arrive together, so the
  // later reads need no lock.
  static const auto built = [] {
    static constexpr Row rows[] = {
        {"open_window", "Dashboard", "打开面板", "打開面板", "打開面板"},
        {"mode_rule", "Rule Mode", "智能分流", "智能分流", "智慧分流"},
        {"mode_global", "Global Mode", "全局代理", "全局代理", "全局代理"},
        {"server_list", "Proxies", "服务器列表", "伺服器列表", "伺服器列表"},
        {"server_list_lock", "(Locked)", "(待解锁)", "(待解鎖)", "(待解鎖)"},
        {"server_list_delay_testing", "Delay Checking…", "测速中…", "測速中…", "測速中…"},
        {"server_list_delay_test_failed", "Delay Check Failed", "测速失败", "測速失敗", "測速失敗"},
        {"delay_test", "Delay Check", "延迟测试", "延遲測試", "延遲測試"},
        {"tun", "TUN Mode", "Tun模式", "Tun模式", "Tun模式"},
        {"auto_launch", "Auto Launch", "开机自启", "開機自啟", "開機自啟"},
        {"auto_launch_failed", "Auto Launch was not changed: %{reason}", "开机自启未能更改：%{reason}",
         "開機自啟未能更改：%{reason}", "開機自啟未能變更：%{reason}"},
        {"start_proxy", "Turn Proxy On", "开启代理", "開啟代理", "開啟代理"},
        {"stop_proxy", "Turn Proxy Off", "关闭代理", "關閉代理", "關閉代理"},
        {"traffic", "Upload: %{up}/s Download: %{down}/s", "上传%{up}/s 下载%{down}/s", "上傳%{up}/s 下載%{down}/s",
         "上傳%{up}/s 下載%{down}/s"},
        {"quit", "Quit", "退出", "退出", "退出"},
        // Told on the desktop: the window's page keeps failing, or the data or log folder cannot be
        // made or written at start.
        {"renderer_gave_up",
         "The window's page stopped working %{count} times in a short time and is not loaded again. The proxy "
         "keeps running. To get the window back, quit %{app} (tray menu or Ctrl+Q) and start it again.",
         "窗口页面在短时间内 %{count} 次停止运行，不再重新加载。代理仍在运行。如需恢复窗口，请退出 %{app}（托盘菜单或 Ctrl+Q）后重新启动。",
         "視窗頁面在短時間內 %{count} 次停止運行，不再重新載入。代理仍在運行。如需恢復視窗，請退出 %{app}（系統匣選單或 Ctrl+Q）後重新啟動。",
         "視窗頁面在短時間內 %{count} 次停止運作，不再重新載入。代理仍在執行。如需恢復視窗，請結束 %{app}（系統匣選單或 Ctrl+Q）後重新啟動。"},
        {"data_folder_failed", "%{app} cannot start: a folder for its data cannot be created (%{error}).",
         "%{app} 无法启动：无法创建其数据文件夹（%{error}）。",
         "%{app} 無法啟動：無法建立其數據資料夾（%{error}）。",
         "%{app} 無法啟動：無法建立其資料儲存資料夾（%{error}）。"},
        {"log_folder_failed", "%{app} cannot start: its log folder %{folder} cannot be written (%{error}).",
         "%{app} 无法启动：无法写入日志文件夹 %{folder}（%{error}）。",
         "%{app} 無法啟動：無法寫入日誌資料夾 %{folder}（%{error}）。",
         "%{app} 無法啟動：無法寫入記錄檔資料夾 %{folder}（%{error}）。"},
    };
    std::map<std::string, Table, std::less<>> by_locale;
    for (const Row& row : rows) {
      // Assignment through operator[] means that a key listed twice keeps the texts of its last
      // row.
      by_locale["en"][row.key] = row.en;
      by_locale["zh"][row.key] = row.zh;
      by_locale["zh-HK"][row.key] = row.zh_hk;
      by_locale["zh-TW"][row.key] = row.zh_tw;
    }
    return by_locale;
  }();
  return built;
}

// Matches locale and key exactly, case included. Null stands for an unknown locale as well as a
// missing key, and the caller falls back the same way for both. The pointer leads into the static
// tables, so it outlives the arguments.
const std::string* lookup(std::string_view locale, std::string_view key) {
  const auto& all = tables();
  const auto table = all.find(locale);
  if (table == all.end()) return nullptr;
  const auto text = table->second.find(key);
  return text == table->second.end() ? nullptr : &text->second;
}

// Works in one pass from left to right and never rescans inserted values, so an argument
// containing "%{up}" comes out literally.
std::string fill_placeholders(std::string_view text, const Arguments& arguments) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("%{", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    out.append(text.substr(at, open - at));
    const auto argument = std::ranges::find_if(arguments, [&](const auto& a) { return a.first == name; });
    if (argument != arguments.end()) {
      out.append(argument->second);
      at = close + 1;
    } else {
      // Not ours to fill: keep "%{" and look for the next placeholder after it.
      out.append("%{");
      // Steps over the two opening characters only, not to the closing brace, so a placeholder
      // inside the unmatched stretch is still found. With up=5, "%{a%{up}" first yields the
      // unknown name "a%{up", then fills "up" and gives "%{a5".
      at = open + 2;
    }
  }
  // Copies what follows the last placeholder, including a "%{" that is never closed.
  out.append(text.substr(at));
  return out;
}

// The inner optional keeps "stored, but the system gave none" apart from "not stored yet".
constinit runtime::ProcessWide<const std::optional<std::string>> system_cell{"the system locale"};
std::mutex current_mutex;
std::string current = "en";  // guarded by current_mutex

}  // namespace

std::optional<std::string> language_tag(std::string_view value) {
  // A list such as "zh_CN:en" (or ":fr") counts by its first non-empty entry.
  std::string_view first;
  // For ":fr" the first pass yields an empty entry and moves start to 1, and the second yields
  // "fr". The min turns a missing colon into the end of the value, so start then passes the size
  // and the loop ends.
  for (std::size_t start = 0; start < value.size() && first.empty();) {
    const std::size_t end = std::min(value.find(':', start), value.size());
    first = value.substr(start, end - start);
    start = end + 1;
  }
  // Cutting the encoding and modifier before the comparison makes "C.UTF-8" count as "C".
  first = first.substr(0, first.find_first_of(".@"));
  if (first.empty() || first == "C" || first == "POSIX") return std::nullopt;
  std::string tag(first);
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}

std::optional<std::string> locale_from_environment(const EnvLookup& lookup) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(name);
    // The first non-empty variable decides even when it yields no tag: LC_ALL=C gives none
    // although LANG names a language.
    if (value != nullptr && value[0] != '\0') return language_tag(value);
  }
  return std::nullopt;
}

std::expected<void, std::string> store_system_locale(std::optional<std::string> locale) {
  if (!system_cell.install(std::make_shared<const std::optional<std::string>>(std::move(locale))))
    return std::unexpected(std::string("the system locale is already stored"));
  return {};
}

std::expected<void, std::string> system_locale() {
  return store_system_locale(locale_from_environment([](const char* name) { return std::getenv(name); }));
}

std::optional<std::string> stored_system_locale() {
  if (!system_cell.installed()) return std::nullopt;
  return system_cell.get();
}

// Results must match the order of ui_languages. "zh-Hant-TW" gives 2, while "zh-CN" and a bare
// "zh" give 0.
std::uint8_t ui_locale_index(const std::optional<std::string>& locale) {
  if (!locale || locale->size() < 2 || !locale->starts_with("zh")) return 3;
  if (locale->ends_with("HK")) return 1;
  if (locale->ends_with("TW")) return 2;
  return 0;
}

std::uint8_t ui_locale_index() { return ui_locale_index(stored_system_locale()); }

void set_current_locale(std::string_view locale) {
  std::lock_guard lock(current_mutex);
  current = std::string(locale);
}

// Returns a copy made under the lock, so a later set_current_locale cannot change the string in
// the caller's hands.
std::string current_locale() {
  std::lock_guard lock(current_mutex);
  return current;
}

void apply_system_locale() {
  (void)system_locale();  // start-up writes the cell once; a repeat keeps the first value
  // Must follow the store above, because the index is computed from the stored cell.
  set_current_locale(ui_languages[ui_locale_index()]);
}

std::string translate_in(std::string_view locale, std::string_view key, const Arguments& arguments) {
  const std::string* text = lookup(locale, key);
  std::string shorter(locale);
  // Every pass shortens the tag, so the loop ends. "zh-CN" becomes "zh"; "zh-HK-x-foo" becomes
  // "zh-HK-x", loses its "-x" and matches "zh-HK".
  while (text == nullptr && shorter.find('-') != std::string::npos) {
    shorter.erase(shorter.rfind('-'));
    while (shorter.ends_with("-x")) shorter.erase(shorter.size() - 2);
    text = lookup(shorter, key);
  }
  if (text == nullptr) text = lookup("en", key);
  return fill_placeholders(text != nullptr ? std::string_view(*text) : key, arguments);
}

std::string translate(std::string_view key, const Arguments& arguments) {
  return translate_in(current_locale(), key, arguments);
}

}  // namespace app::utils::locale
