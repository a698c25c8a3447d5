#pragma once
// What the cores' controllers and the object storage answer.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/clash_config.h"
#include "records/json.h"
#include "records/record.h"

namespace app::records {

// The part of a core's running configuration the page asks for; every other
// key of the controller's answer is skipped. Written as {} without a TUN section.
struct Config {
  std::optional<Tun> tun;
};

constexpr auto describe(const Config*) { return record("Config", Absent::skip, field("tun", &Config::tun)); }

// The controller's answer to a delay test.
struct DelayRes {
  std::uint64_t delay = 0;  // milliseconds
};

constexpr auto describe(const DelayRes*) { return record("DelayRes", Absent::skip, field("delay", &DelayRes::delay)); }

// One message of the traffic stream: bytes per second.
struct Traffic {
  std::uint64_t up = 0;
  std::uint64_t down = 0;
};

constexpr auto describe(const Traffic*) {
  return record("Traffic", Absent::skip, field("up", &Traffic::up), field("down", &Traffic::down));
}

// The object storage's answer to an upload.
struct UploadOSSBean {
  std::string hash;
  std::string key;
};

constexpr auto describe(const UploadOSSBean*) {
  return record("UploadOSSBean", Absent::skip, field("hash", &UploadOSSBean::hash), field("key", &UploadOSSBean::key));
}

// A peer's answer body read as T; a body that does not read fails with
// "error decoding response body: " and the reader's text.
template <class T>
std::expected<T, std::string> read_response_body(std::string_view body) {
  auto read = from_json<T>(body);
  if (!read) return std::unexpected("error decoding response body: " + read.error());
  return read;
}

}  // namespace app::records
