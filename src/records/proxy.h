#pragma once
// One proxy server of a core configuration: read from the nodes' JSON,
// written as an entry of the configuration's `proxies`. `type` is free text
// passed through to the core.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/proxy_options.h"
#include "records/record.h"

namespace app::records {

// What few nodes carry is boxed (the transport and plugin options, the keys
// of rarer protocols): the service sends tens of thousands of nodes, and a
// record of only what most of them use keeps the list small.
struct Proxy {
  std::string name;
  std::string type;
  std::string server;
  std::uint16_t port = 0;
  std::optional<std::string> cipher;
  Boxed<std::string> username;
  std::optional<std::string> password;
  Boxed<std::string> psk;
  std::optional<std::string> uuid;
  std::optional<std::int64_t> alter_id;
  std::optional<bool> udp;
  Boxed<std::string> interface_name;
  std::optional<std::int64_t> routing_mark;
  std::optional<bool> tls;
  std::optional<std::int64_t> version;
  std::optional<bool> skip_cert_verify;
  std::optional<std::string> servername;
  std::optional<std::string> network;
  std::optional<std::string> sni;
  std::optional<std::vector<std::string>> alpn;
  Boxed<std::string> obfs;
  Boxed<std::string> protocol;
  Boxed<std::string> obfs_param;
  Boxed<std::string> protocol_param;
  Boxed<std::string> plugin;
  Boxed<PluginOpts> plugin_opts;
  Boxed<H2Opts> h2_opts;
  Boxed<HttpOpts> http_opts;
  Boxed<WSOpts> ws_opts;
  Boxed<GRPCOpts> grpc_opts;
  Boxed<OBFSOpts> obfs_opts;
  friend bool operator==(const Proxy&, const Proxy&) = default;
};

// The keys after `name`, in order; a node carries them too.
constexpr auto proxy_fields_after_name() {
  return std::tuple{
      field("type", &Proxy::type),
      field("server", &Proxy::server),
      field("port", &Proxy::port),
      field("cipher", &Proxy::cipher),
      field("username", &Proxy::username),
      field("password", &Proxy::password),
      field("psk", &Proxy::psk),
      field("uuid", &Proxy::uuid),
      field("alterId", &Proxy::alter_id),
      field("udp", &Proxy::udp),
      field("interface-name", &Proxy::interface_name),
      field("routing-mark", &Proxy::routing_mark),
      field("tls", &Proxy::tls),
      field("version", &Proxy::version),
      field("skip-cert-verify", &Proxy::skip_cert_verify),
      field("servername", &Proxy::servername),
      field("network", &Proxy::network),
      field("sni", &Proxy::sni),
      field("alpn", &Proxy::alpn),
      field("obfs", &Proxy::obfs),
      field("protocol", &Proxy::protocol),
      field("obfs-param", &Proxy::obfs_param),
      field("protocol-param", &Proxy::protocol_param),
      field("plugin", &Proxy::plugin),
      field("plugin-opts", &Proxy::plugin_opts),
      field("h2-opts", &Proxy::h2_opts),
      field("http-opts", &Proxy::http_opts),
      field("ws-opts", &Proxy::ws_opts),
      field("grpc-opts", &Proxy::grpc_opts),
      field("obfs-opts", &Proxy::obfs_opts),
  };
}

constexpr auto describe(const Proxy*) {
  return std::apply(
      [](auto... rest) { return record("Proxy", Absent::skip, field("name", &Proxy::name), rest...); },
      proxy_fields_after_name());
}

}  // namespace app::records
