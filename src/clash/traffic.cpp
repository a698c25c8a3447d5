/*
 * Follows a core's traffic stream over a WebSocket and passes its figures to listeners.
 * watch_traffic replaces the stream whenever the core starts or stops; messages then go through
 * on_traffic_message to update_traffic, which stores the figures and notifies. Errors go to
 * on_traffic_error, which reconnects until the retry limit is passed. stream_mutex_ guards the
 * stream and value_mutex_ the latest figures, so reading the figures never waits for a restart.
 */
#include "clash/traffic.h"

#include "clash/rest_api_common.h"
#include "runtime/logger.h"
#include "runtime/process_wide.h"
#include "runtime/task_guard.h"
#include "runtime/timed_lock.h"

namespace app::clash::traffic {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::clash::traffic">(); }

std::shared_ptr<TrafficMonitor> make_global_monitor() {
  return std::make_shared<TrafficMonitor>(
      []() -> std::expected<std::string, std::string> {
        // Asked at each start of a stream rather than once, so an earlier failure to get the info
        // does not stick.
        auto info = core::clash_info();
        if (!info) return std::unexpected(info.error());
        return traffic_url(*info);
      },
      TrafficMonitor::Settings{});
}

// The main core's monitor, which follows the core's controller info.
constinit runtime::ProcessWide<TrafficMonitor> global_monitor{"the traffic monitor", make_global_monitor};

}  // namespace

std::string traffic_url(const core::ClashInfo& info) {
  return "ws://" + info.server + "/traffic?token=" + rest_api_common::percent_encode(info.secret);
}

TrafficMonitor::TrafficMonitor(UrlSource url_source, Settings settings)
    : url_source_(std::move(url_source)), settings_(settings) {}

std::shared_ptr<TrafficMonitor> TrafficMonitor::global() { return global_monitor.shared(); }

void TrafficMonitor::watch_traffic(bool started) {
  // Held until the function returns, so two state changes can't interleave and leave the wrong
  // stream behind. update_traffic at the end also runs under it, so a listener must not call
  // watch_traffic.
  auto guard = runtime::lock_within(stream_mutex_, "the traffic stream");
  if (!guard) {
    log().error("{}", guard.error());
    return;
  }
  stream_.reset();  // the tasks of a running stream end at their next step
  if (started) {
    auto url = url_source_();
    if (!url) {
      log().error("{}", url.error());
    } else {
      auto attempts = std::make_shared<utils::websocket::AttemptCounter>(0);
      auto slot = std::make_shared<utils::websocket::TokenSlot>();
      // The callbacks hold the monitor weakly: a running stream does not keep it alive, and events
      // arriving after its end are dropped.
      const std::weak_ptr<TrafficMonitor> weak = weak_from_this();
      utils::websocket::WebSocketClient client{
          *url,
          [weak](const utils::websocket::Message& message) {
            if (auto self = weak.lock()) self->on_traffic_message(message);
          },
          attempts,
          slot,
          settings_.retry_limit,
          settings_.reconnect_interval,
          [weak](const utils::websocket::WebSocketClient& failed, const std::string& text) {
            if (auto self = weak.lock()) self->on_traffic_error(failed, text);
          }};
      // The local shared pointers keep the counter and slot alive during connect; stream_ then
      // takes them over, and resetting it is what ends the stream.
      utils::websocket::WebSocketClient::connect(client);
      stream_.emplace(std::move(attempts), std::move(slot));
    }
  }
  update_traffic({});
}

void TrafficMonitor::update_traffic(const records::Traffic& traffic) {
  {
    // The inner block releases value_mutex_ before the listeners run, so a listener may call
    // get_traffic. If the lock can't be had, the listeners still get the new figures.
    auto guard = runtime::lock_within(value_mutex_, "the latest traffic");
    if (!guard) {
      log().error("{}", guard.error());
    } else {
      latest_ = traffic;
    }
  }
  if (auto notified = listeners_.notify(traffic); !notified) log().error("{}", notified.error());
}

void TrafficMonitor::add_traffic_listener(TrafficListener listener) {
  if (auto added = listeners_.add(std::move(listener)); !added) log().error("{}", added.error());
}

records::Traffic TrafficMonitor::get_traffic() {
  auto guard = runtime::lock_within(value_mutex_, "the latest traffic");
  if (!guard) {
    log().error("{}", guard.error());
    return {};
  }
  return latest_;
}

void TrafficMonitor::on_traffic_message(const utils::websocket::Message& message) {
  if (message.kind != utils::websocket::MessageKind::text) return;
  auto traffic = records::from_json<records::Traffic>(message.data);
  if (!traffic) {
    log().error("Receive unknown text msg. {}", traffic.error());
    return;
  }
  update_traffic(*traffic);
}

void TrafficMonitor::on_traffic_error(const utils::websocket::WebSocketClient& client, const std::string& text) {
  const auto attempts = client.attempts.lock();
  // The client holds the counter weakly. Once watch_traffic has dropped the stream the counter may
  // be gone, and an error from that old stream must neither reconnect nor reset the figures of a
  // new one.
  if (!attempts) return;
  // fetch_add returns the old value, hence the + 1. With a limit of 4, errors one to four
  // reconnect and the fifth gives up. Messages do not reset the count, so it covers the stream's
  // whole life.
  const auto count = attempts->fetch_add(1) + 1;
  if (count <= client.retry_limit) {
    utils::websocket::WebSocketClient::reconnect(client);
    return;
  }
  log().error("{}", text);
  // Listeners would otherwise keep showing the last speed of a dead stream.
  update_traffic({});
}

CoreStateListener watch_traffic_listener() {
  return [](bool started) { TrafficMonitor::global()->watch_traffic(started); };
}

}  // namespace app::clash::traffic
