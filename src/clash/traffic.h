#pragma once
// The main core's live traffic: while the core runs, its controller's traffic
// stream is read, the latest figures are kept and every new pair goes to the
// traffic listeners. A stream reconnects a few times in its life, then gives
// up until the core starts again.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "clash/core.h"
#include "core/clash_info.h"
#include "records/replies.h"
#include "runtime/listener_list.h"
#include "utils/websocket.h"

namespace app::clash::traffic {

using TrafficListener = std::function<void(const records::Traffic&)>;

// "ws://" + controller + "/traffic?token=" + the percent-encoded secret.
std::string traffic_url(const core::ClashInfo& info);

class TrafficMonitor : public std::enable_shared_from_this<TrafficMonitor> {
 public:
  struct Settings {
    std::uint64_t retry_limit = 4;
    std::chrono::milliseconds reconnect_interval{2500};
  };
  // Where the stream of the core that just started is.
  using UrlSource = std::function<std::expected<std::string, std::string>()>;

  TrafficMonitor(UrlSource url_source, Settings settings);

  // The process-wide monitor, created on first use; it watches the main core.
  static std::shared_ptr<TrafficMonitor> global();

  // The core-state listener: a new stream on true, none on false; then 0/0.
  void watch_traffic(bool started);
  void update_traffic(const records::Traffic& traffic);
  void add_traffic_listener(TrafficListener listener);
  records::Traffic get_traffic();

 private:
  void on_traffic_message(const utils::websocket::Message& message);
  void on_traffic_error(const utils::websocket::WebSocketClient& client, const std::string& text);

  UrlSource url_source_;
  Settings settings_;
  runtime::ListenerList<records::Traffic> listeners_{"the traffic listeners"};
  std::timed_mutex value_mutex_;
  records::Traffic latest_;
  std::timed_mutex stream_mutex_;
  std::optional<std::pair<std::shared_ptr<utils::websocket::AttemptCounter>,
                          std::shared_ptr<utils::websocket::TokenSlot>>>
      stream_;
};

// The global monitor's core-state listener, for the main core manager.
CoreStateListener watch_traffic_listener();

}  // namespace app::clash::traffic
