/*
 * Each struct is paired with a describe overload that ties its members to their wire keys. The
 * pointer argument only selects the overload and is null when record.h calls it, so it must not be
 * dereferenced. Proxy holds these structs boxed, which makes each section optional, and a
 * section's required keys are demanded only when that section is present.
 */
#pragma once
// The transport and plugin options of one proxy server, handed from the
// service's nodes to the core unchanged; only the kind of each value is checked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace app::records {

// Request headers: one value per name; the writing order is the map's own.
using Headers = std::map<std::string, std::string>;

// Only mode is required: it is field 0, so the required mask is 1.
struct PluginOpts {
  std::string mode;
  std::optional<std::string> host;
  std::optional<bool> tls;
  std::optional<bool> skip_cert_verify;
  std::optional<std::string> path;
  std::optional<bool> mux;
  // No value and an empty map differ: the first is left out when written, the second is still put
  // out.
  std::optional<Headers> headers;
  friend bool operator==(const PluginOpts&, const PluginOpts&) = default;
};
// The quoted keys are the wire format; members can be renamed freely, keys cannot.
constexpr auto describe(const PluginOpts*) {
  return record("PluginOpts", Absent::skip, field("mode", &PluginOpts::mode), field("host", &PluginOpts::host),
                field("tls", &PluginOpts::tls), field("skip-cert-verify", &PluginOpts::skip_cert_verify),
                field("path", &PluginOpts::path), field("mux", &PluginOpts::mux),
                field("headers", &PluginOpts::headers));
}

// Both keys are required (mask 3), but an empty host list satisfies the check.
struct H2Opts {
  std::vector<std::string> host;
  std::string path;
  friend bool operator==(const H2Opts&, const H2Opts&) = default;
};
constexpr auto describe(const H2Opts*) {
  return record("H2Opts", Absent::skip, field("host", &H2Opts::host), field("path", &H2Opts::path));
}

// Nothing is required here, so the mask is 0 and an empty object is accepted. Unlike in H2Opts and
// WSOpts, path is a list.
struct HttpOpts {
  std::optional<std::string> method;
  std::optional<std::vector<std::string>> path;
  std::optional<Headers> headers;
  friend bool operator==(const HttpOpts&, const HttpOpts&) = default;
};
constexpr auto describe(const HttpOpts*) {
  return record("HttpOpts", Absent::skip, field("method", &HttpOpts::method), field("path", &HttpOpts::path),
                field("headers", &HttpOpts::headers));
}

// Only path is required.
struct WSOpts {
  std::string path;
  std::optional<Headers> headers;
  std::optional<std::string> max_early_data;  // text as the service gives it, never a number
  std::optional<std::string> early_data_header_name;
  friend bool operator==(const WSOpts&, const WSOpts&) = default;
};
constexpr auto describe(const WSOpts*) {
  return record("WSOpts", Absent::skip, field("path", &WSOpts::path), field("headers", &WSOpts::headers),
                field("max-early-data", &WSOpts::max_early_data),
                field("early-data-header-name", &WSOpts::early_data_header_name));
}

struct GRPCOpts {
  std::string grpc_service_name;
  friend bool operator==(const GRPCOpts&, const GRPCOpts&) = default;
};
constexpr auto describe(const GRPCOpts*) {
  return record("GRPCOpts", Absent::skip, field("grpc-service-name", &GRPCOpts::grpc_service_name));
}

// Unlike in PluginOpts, host is required too; if both keys are missing, first_missing names mode,
// the earlier one.
struct OBFSOpts {
  std::string mode;
  std::string host;
  friend bool operator==(const OBFSOpts&, const OBFSOpts&) = default;
};
constexpr auto describe(const OBFSOpts*) {
  return record("OBFSOpts", Absent::skip, field("mode", &OBFSOpts::mode), field("host", &OBFSOpts::host));
}

}  // namespace app::records
