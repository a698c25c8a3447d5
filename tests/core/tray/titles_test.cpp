/*
 * Checks the text the tray shows and the ids it gives to server items, as pure functions from
 * values to strings and back. Speeds, delays and node names become titles in the process-wide
 * locale, which a scope object switches for part of a test. Ids go out as a prefix plus JSON and
 * must read back to the same label and node. Numbers from the page become whole delay codes, where
 * small negative values stand for states instead of times.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/tray/titles.h"
#include "utils/locale.h"

namespace app::core::tray {
namespace {

// Switches the process-wide text locale for one test.
class LocaleScope {
 public:
  // The old locale is saved in the initializer list, before the body replaces it.
  explicit LocaleScope(std::string_view locale) : previous_(utils::locale::current_locale()) {
    utils::locale::set_current_locale(locale);
  }
  // Restoring in the destructor also covers a test that an ASSERT ends early, so later tests don't
  // inherit the locale.
  ~LocaleScope() { utils::locale::set_current_locale(previous_); }

 private:
  // An owned string, so the saved name doesn't depend on the locale that gets replaced.
  std::string previous_;
};

TEST(TrayTitles, FormatSpeedStepsBy1024WithThreeSignificantDigits) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // The unit changes at 1024 and not at 1000, so 1000 stays "1000B". 12345 / 1024 is 12.06, shown
  // with three digits as 12.1, and trailing zeros are dropped. From 1000 up the fraction is cut
  // instead of rounded: 1048575 / 1024 is 1023.999 and stays 1023KB, where rounding would show
  // 1024KB.
  for (const auto& c : {
           Case{0, "0B"},
           Case{999, "999B"},
           Case{1000, "1000B"},
           Case{1023, "1023B"},
           Case{1024, "1KB"},
           Case{1536, "1.5KB"},
           Case{12345, "12.1KB"},
           Case{1000000, "977KB"},
           Case{1048575, "1023KB"},
           Case{1048576, "1MB"},
           Case{5542880, "5.29MB"},
           Case{1031, "1.01KB"},
           Case{10239, "10KB"},         // 9.999 rounds up to two places first
           Case{1023 * 1024 + 1023, "1023KB"},
           // Just below 1024^5 the exponent must not be rounded up to the next unit.
           Case{(std::uint64_t{1} << 50) - 1, "1023TB"},
           Case{std::uint64_t{1} << 50, "1PB"},
           Case{std::numeric_limits<std::uint64_t>::max(), "16EB"},
       }) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(format_speed(c.bytes), c.text);
  }
}

TEST(TrayTitles, TrafficTitleFillsBothSpeedsInTheUsersLanguage) {
  EXPECT_EQ(traffic_title({1536, 0}), "Upload: 1.5KB/s Download: 0B/s");
  // The scope starts after the first check, which relies on the English default.
  LocaleScope zh_hk("zh-HK");
  EXPECT_EQ(traffic_title({0, 1048576}), "上傳0B/s 下載1MB/s");
}

TrayNode tray_node(std::string name, std::int64_t delay, records::NodeStatus status = records::NodeStatus::available) {
  // The node's own delay stays empty; the title takes its delay from the separate field set here.
  // The display name is fixed, so the name argument can vary without changing the visible text.
  return {{std::nullopt, "Tokyo 01", std::move(name), status, std::nullopt}, delay, false};
}

TEST(TrayTitles, ServerTitleShowsTheDelayCodeAndTheLockedMark) {
  struct Case {
    TrayNode node;
    const char* title;
  };
  using records::NodeStatus;
  // The codes -3, -2 and -1 mean no delay, checking and failed. Other values are printed as
  // milliseconds, even -7. The locked mark is appended with no space and doesn't depend on the
  // delay. The automatic selection is recognized by its node name, as its display name here is the
  // same as the others'.
  for (const auto& c : {
           Case{tray_node("jp1", -3), "\u2068Tokyo 01\u2069\t      "},
           Case{tray_node("jp1", -2), "\u2068Tokyo 01\u2069\t      Delay Checking…"},
           Case{tray_node("jp1", -1), "\u2068Tokyo 01\u2069\t      Delay Check Failed"},
           Case{tray_node("jp1", 0), "\u2068Tokyo 01\u2069\t      0ms"},
           Case{tray_node("jp1", 123), "\u2068Tokyo 01\u2069\t      123ms"},
           Case{tray_node("jp1", -7), "\u2068Tokyo 01\u2069\t      -7ms"},
           Case{tray_node("jp1", 120, NodeStatus::locked), "\u2068Tokyo 01\u2069\t      120ms(Locked)"},
           Case{tray_node("jp1", -3, NodeStatus::locked), "\u2068Tokyo 01\u2069\t      (Locked)"},
           Case{tray_node("jp1", 88, NodeStatus::unavailable), "\u2068Tokyo 01\u2069\t      88ms"},
           // The automatic selection never shows a delay.
           Case{tray_node("PROXY-url-test", 120), "\u2068Tokyo 01\u2069\t      "},
           Case{tray_node("PROXY-url-test", -2), "\u2068Tokyo 01\u2069\t      "},
       }) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(server_item_title(c.node), c.title);
  }
  LocaleScope zh_tw("zh-TW");
  EXPECT_EQ(server_item_title(tray_node("jp1", -2, records::NodeStatus::locked)), "\u2068Tokyo 01\u2069\t      測速中…(待解鎖)");
}

TEST(TrayTitles, ServerTitleIsolatesTheNameAndCutsALongOne) {
  auto node = tray_node("x", 2);
  // An override in the name cannot reverse the delay: the isolate ends it.
  node.node.display_name = "\u202eevil 01";
  EXPECT_EQ(server_item_title(node), "\u2068\u202eevil 01\u2069\t      2ms");
  node.node.display_name = std::string(10000, 'L');
  // The ellipsis counts towards the limit, so one letter fewer than shown_name_length is left. The
  // delay after the name is not cut.
  EXPECT_EQ(server_item_title(node),
            "\u2068" + std::string(shown_name_length - 1, 'L') + "\u2026\u2069\t      2ms");
}

TEST(TrayTitles, ServerItemIdsReadBackToTheirLabelAndNode) {
  EXPECT_EQ(proxy_menu_id("JP", "jp1"), R"(proxy_{"label_code":"JP","proxy_name":"jp1"})");
  // Quotes, backslashes and control characters would break the id if it were joined together
  // unescaped. Empty names are valid and must come back as empty, not as a failed parse.
  for (const auto& [code, name] : {std::pair<std::string, std::string>{"JP", "jp1"},
                                   {R"(a"b)", R"(c\d)"},
                                   {"香港", "日本 東京 01"},
                                   {"", ""},
                                   {"tab\there", "line\nbreak"}}) {
    SCOPED_TRACE(code + " " + name);
    const auto parsed = parse_proxy_menu_id(proxy_menu_id(code, name));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->label_code, code);
    EXPECT_EQ(parsed->proxy_name, name);
  }
}

TEST(TrayTitles, OtherIdsAreNoServerItems) {
  // The prefix is case-sensitive, both fields must be present as strings, and text after the
  // closing brace makes the id invalid.
  for (const char* id : {"", "proxy", "proxy_", "proxy_{", "proxy_{}", R"(proxy_{"label_code":"JP"})",
                         R"(proxy_{"label_code":"JP","proxy_name":1})", R"(proxy_{"label_code":"JP","proxy_name":"a"} x)",
                         R"(Proxy_{"label_code":"JP","proxy_name":"a"})", "mode_rule", "quit"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(parse_proxy_menu_id(id).has_value());
  }
}

TEST(TrayTitles, DelayNumbersBecomeDelayCodes) {
  struct Case {
    double number;
    std::int64_t code;
  };
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Fractions are cut towards zero, so -1.9 becomes -1, the failed code. NaN gives 0, and values
  // out of range stop at the limits, because converting them directly is undefined behaviour.
  // 0x1p63 is the tight case: it is one above the largest 64-bit value, which itself rounds to
  // 0x1p63 as a double.
  for (const auto& c : {Case{123.9, 123}, Case{-1.9, -1}, Case{-2, -2}, Case{0.4, 0},
                        Case{std::numeric_limits<double>::quiet_NaN(), 0}, Case{1e30, max}, Case{0x1p63, max},
                        Case{-1e30, min}, Case{std::numeric_limits<double>::infinity(), max},
                        Case{-std::numeric_limits<double>::infinity(), min}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(delay_from_number(c.number), c.code);
  }
}

}  // namespace
}  // namespace app::core::tray
