#pragma once
// The records the page sends as the parameter of native methods, each as the
// JSON text of an object (or array) inside a String parameter.
#include <cstdint>
#include <optional>
#include <string>

#include "records/node.h"
#include "records/record.h"

namespace app::records {

struct UpdateConfigParams {
  std::int32_t route = 0;  // only 0 or not 0 matters: it picks the nameserver set
  std::string enhanced_mode;  // empty: no enhanced mode
  bool enable_tun = false;
  std::optional<Servers> servers;
  std::optional<std::string> rule_path;
  std::string api_server;
};

constexpr auto describe(const UpdateConfigParams*) {
  return record("UpdateConfigParams", Absent::skip, field("route", &UpdateConfigParams::route),
                field("enhancedMode", &UpdateConfigParams::enhanced_mode),
                field("enableTun", &UpdateConfigParams::enable_tun), field("servers", &UpdateConfigParams::servers),
                field("rulePath", &UpdateConfigParams::rule_path),
                field("apiServer", &UpdateConfigParams::api_server));
}

struct ChangeProxyParams {
  std::string group;
  std::string name;
};

constexpr auto describe(const ChangeProxyParams*) {
  return record("ChangeProxyParams", Absent::skip, field("group", &ChangeProxyParams::group),
                field("name", &ChangeProxyParams::name));
}

struct DelayTestParams {
  std::string name;
  std::string url;  // empty: the controller client's own check address
  std::uint64_t timeout = 0;  // milliseconds
};

constexpr auto describe(const DelayTestParams*) {
  return record("DelayTestParams", Absent::skip, field("name", &DelayTestParams::name),
                field("url", &DelayTestParams::url), field("timeout", &DelayTestParams::timeout));
}

struct DelayTestResultParams {
  std::string name;
  std::int64_t delay = 0;  // milliseconds; -1 the test failed, -2 a test is running
};

constexpr auto describe(const DelayTestResultParams*) {
  return record("DelayTestResultParams", Absent::skip, field("name", &DelayTestResultParams::name),
                field("delay", &DelayTestResultParams::delay));
}

struct DownloadParams {
  std::string url;
  std::optional<std::string> sha256;  // none: the file is not checked
  std::string path;
};

constexpr auto describe(const DownloadParams*) {
  return record("DownloadParams", Absent::skip, field("url", &DownloadParams::url),
                field("sha256", &DownloadParams::sha256), field("path", &DownloadParams::path));
}

struct UploadParams {
  std::string url;
  std::string token;
  std::string key;
};

constexpr auto describe(const UploadParams*) {
  return record("UploadParams", Absent::skip, field("url", &UploadParams::url), field("token", &UploadParams::token),
                field("key", &UploadParams::key));
}

}  // namespace app::records
