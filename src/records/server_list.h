/*
 * Nested value types, from a list of labels down to single nodes, each paired with a describe
 * overload that ties its members to the keys used in text. The generic readers and writers work
 * from those descriptions, so a type needs no parsing code of its own. Records here use
 * Absent::null, which writes an empty optional as null instead of dropping its key. Defaulted
 * equality goes down through the vectors, so one changed delay deep inside makes two lists
 * unequal.
 */
#pragma once
// The server list as the web UI shows it, mirrored by the tray: labels, their
// filters and the filters' nodes, the chosen server, and a tray item's identity.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace app::records {

enum class NodeStatus : std::uint8_t { locked = 0, unavailable = 1, available = 2 };
// Readers accept just these numbers, so a new enumerator must be added here as well or its value
// fails to read.
constexpr auto allowed_values(const NodeStatus*) { return std::array<std::uint8_t, 3>{0, 1, 2}; }

struct ServerNode {
  std::optional<std::string> nation_name;
  std::string display_name;
  std::string name;
  NodeStatus status = NodeStatus::locked;
  // No value and an empty list are different states, and equality tells them apart.
  std::optional<std::vector<std::uint64_t>> delay;
  friend bool operator==(const ServerNode&, const ServerNode&) = default;
};
constexpr auto describe(const ServerNode*) {
  return record("Node", Absent::null, field("nationName", &ServerNode::nation_name),
                field("displayName", &ServerNode::display_name), field("name", &ServerNode::name),
                field("status", &ServerNode::status), field("delay", &ServerNode::delay));
}

struct Filter {
  std::int64_t id = 0;
  std::string name;
  std::vector<ServerNode> nodes;
  friend bool operator==(const Filter&, const Filter&) = default;
};
constexpr auto describe(const Filter*) {
  return record("Filter", Absent::null, field("id", &Filter::id), field("name", &Filter::name),
                field("nodes", &Filter::nodes));
}

struct Label {
  std::string code;
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> icon_url;
  std::vector<Filter> filters;
  friend bool operator==(const Label&, const Label&) = default;
};
constexpr auto describe(const Label*) {
  return record("Label", Absent::null, field("code", &Label::code), field("name", &Label::name),
                field("icon", &Label::icon), field("iconUrl", &Label::icon_url), field("filters", &Label::filters));
}

struct ServerLabels {
  std::vector<Label> labels;
  friend bool operator==(const ServerLabels&, const ServerLabels&) = default;
};
constexpr auto describe(const ServerLabels*) {
  return record("Servers", Absent::null, field("labels", &ServerLabels::labels));
}

struct ActiveServer {
  // A full copy of the label with its filters and nodes, so later changes to the list do not reach
  // it, and equality also notices changes in the label's other nodes.
  Label label;
  ServerNode node;
  friend bool operator==(const ActiveServer&, const ActiveServer&) = default;
};
constexpr auto describe(const ActiveServer*) {
  return record("ActiveServer", Absent::null, field("label", &ActiveServer::label),
                field("node", &ActiveServer::node));
}

struct ProxyMenu {
  std::string label_code;
  std::string proxy_name;
  friend bool operator==(const ProxyMenu&, const ProxyMenu&) = default;
};
constexpr auto describe(const ProxyMenu*) {
  // These keys are spelt with underscores, unlike the camelCase keys above.
  return record("ProxyMenu", Absent::null, field("label_code", &ProxyMenu::label_code),
                field("proxy_name", &ProxyMenu::proxy_name));
}

}  // namespace app::records
