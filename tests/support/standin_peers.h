#pragma once
// The stand-in core's loopback peers, run as their own process for a test: an
// HTTP target answering 204 (and counting at /counts), an HTTP CONNECT node
// and a SOCKS5 node. Their ports are known once the program printed them.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "support/eventually.h"
#include "records/json.h"

namespace app::support {

class StandinPeers {
 public:
  StandinPeers() {
    const char* source = std::getenv("MORVANE_SOURCE_DIR");
    const auto script = std::filesystem::path(source ? source : ".") / "testing" / "standin-core" / "bin" / "peers";
    auto child = platform::spawn_process({"/usr/bin/env", {"node", script.string()}});
    if (!child) return;
    child_ = *child;
    child_->watch([this](const platform::ProcessEvent& event) {
      if (event.kind != platform::ProcessEvent::Kind::Stdout) return;
      std::lock_guard lock(mutex_);
      if (line_.empty()) line_ = event.text;
    });
    eventually([this] { return port("target") != 0; }, std::chrono::seconds(20));
  }
  ~StandinPeers() {
    if (child_) (void)child_->kill();
  }
  StandinPeers(const StandinPeers&) = delete;
  StandinPeers& operator=(const StandinPeers&) = delete;

  // "target", "http" or "socks"; 0 until the peers are up (or when they never came up).
  std::uint16_t port(std::string_view name) {
    std::lock_guard lock(mutex_);
    const auto ports = records::from_json<records::JsonValue>(line_).value_or(records::JsonValue{});
    const auto* value = ports.find(name);
    return value && value->as_unsigned() ? static_cast<std::uint16_t>(*value->as_unsigned()) : 0;
  }

 private:
  std::shared_ptr<platform::Child> child_;
  std::mutex mutex_;
  std::string line_;
};

}  // namespace app::support
