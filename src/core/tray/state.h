#pragma once
// The tray's copy of the page's connection state. The page owns that state;
// the tray only keeps what was last reported, to show it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/clash_mode.h"
#include "records/server_list.h"

namespace app::core::tray {

// Delay codes of a server item besides a delay in milliseconds.
inline constexpr std::int64_t delay_none = -3;
inline constexpr std::int64_t delay_testing = -2;
inline constexpr std::int64_t delay_failed = -1;

// One server item.
struct TrayNode {
  records::ServerNode node;  // as the page reported it; sent back unchanged on a click
  std::int64_t shown_delay = delay_none;
  bool selected = false;  // the active server's node
  friend bool operator==(const TrayNode&, const TrayNode&) = default;
};

// One label of the server list as the tray shows it.
struct LabelMenu {
  std::string name;  // the title of its submenu
  std::string code;  // part of each of its items' ids
  std::vector<TrayNode> nodes;
  friend bool operator==(const LabelMenu&, const LabelMenu&) = default;
};

// Each member has its own lock, taken with the 1 s limit.
struct TrayState {
  std::timed_mutex server_labels_mutex;
  std::optional<records::ServerLabels> server_labels;
  std::timed_mutex label_menus_mutex;
  std::vector<LabelMenu> label_menus;
  std::timed_mutex active_mutex;
  std::optional<records::ActiveServer> active;
  std::timed_mutex started_mutex;
  bool started = false;
  std::timed_mutex mode_mutex;
  std::optional<records::ClashMode> mode;
  std::timed_mutex enable_tun_mutex;
  bool enable_tun = false;
};

}  // namespace app::core::tray
