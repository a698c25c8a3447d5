#pragma once
// The nodes the web UI sends with a configuration request: every key of a
// core proxy plus the service's own `id`, `available` and `nation`.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/proxy.h"
#include "records/record.h"

namespace app::records {

struct Node : Proxy {
  std::int64_t id = 0;
  bool available = false;
  std::optional<std::string> nation;
  friend bool operator==(const Node&, const Node&) = default;
};

constexpr auto describe(const Node*) {
  return std::apply(
      [](auto... rest) {
        return record_of<Node>("Node", Absent::null, field("id", &Node::id), field("available", &Node::available),
                               field("name", &Proxy::name), field("nation", &Node::nation), rest...);
      },
      proxy_fields_after_name());
}

struct Servers {
  std::string test_url;
  std::vector<Node> nodes;
  friend bool operator==(const Servers&, const Servers&) = default;
};
constexpr auto describe(const Servers*) {
  return record("Servers", Absent::null, field("test_url", &Servers::test_url), field("nodes", &Servers::nodes));
}

// The nodes as the core's proxies: the node list is written as JSON (every key,
// null where there is no value) and read back as proxies, so the shared keys
// carry over unchanged and the service's own keys fall away as unknown.
std::expected<std::vector<Proxy>, std::string> nodes_to_proxies(const std::vector<Node>& nodes);

}  // namespace app::records
