#pragma once
// The language of the native side's own texts (the tray's): picked once at
// start from the system locale, with four text tables and a fixed fallback.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::utils::locale {

// Indexed by ui_locale_index.
inline constexpr std::array<std::string_view, 4> ui_languages{"zh", "zh-HK", "zh-TW", "en"};

using EnvLookup = std::function<const char*(const char*)>;

// A POSIX locale value as a language tag: "zh_TW.UTF-8" gives "zh-TW", the
// first entry of a list "zh_CN:en" gives "zh-CN"; "C", "POSIX" and empty give none.
std::optional<std::string> language_tag(std::string_view value);

// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set (not empty), as a tag.
std::optional<std::string> locale_from_environment(const EnvLookup& lookup);

// Writes the locale cell once; a second write is refused and keeps the first.
std::expected<void, std::string> store_system_locale(std::optional<std::string> locale);

// Reads the system locale from the process environment and stores it.
std::expected<void, std::string> system_locale();

// The cell's value (none when the system gave none or it was never written).
std::optional<std::string> stored_system_locale();

// 3 without a locale, for one shorter than 2 bytes or not beginning with "zh";
// else 1 when it ends with "HK", 2 when it ends with "TW", otherwise 0.
std::uint8_t ui_locale_index(const std::optional<std::string>& locale);
std::uint8_t ui_locale_index();

// The store's process-wide current locale ("en" until start-up sets it).
void set_current_locale(std::string_view locale);
std::string current_locale();

// Start-up's first step: system_locale, then the current locale from the UI language table.
void apply_system_locale();

using Arguments = std::vector<std::pair<std::string_view, std::string_view>>;

// The key's text in locale, else in the locale cut at its last "-" (again and
// again, "-x" endings dropped), else in "en", else the key itself; then every
// "%{name}" whose name is an argument is replaced by its value.
std::string translate_in(std::string_view locale, std::string_view key, const Arguments& arguments = {});

// translate_in with the current locale.
std::string translate(std::string_view key, const Arguments& arguments = {});

}  // namespace app::utils::locale
