/*
 * Screens a node list in two passes: the first moves the usable nodes into a new list, the second
 * numbers repeated names, and the result then replaces the caller's list. Only the survivors are
 * compared, so a node left out neither holds a name nor forces a number on another.
 */
#include "clash/config/usable_nodes.h"

#include <array>
#include <string_view>
#include <unordered_set>

#include "runtime/logger.h"

namespace app::clash::config {
namespace {

// The core's own outbounds and the groups the configuration builds.
constexpr std::array<std::string_view, 5> reserved_names{"DIRECT", "REJECT", "GLOBAL", "PROXY", "PROXY-url-test"};

}  // namespace

std::string why_unusable(const records::Node& node) {
  if (node.name.empty()) return "the name is empty";
  if (node.type.empty() || node.server.empty()) return "the type or address is empty";
  if (node.port == 0) return "port 0 is outside 1 to 65535";
  // The comparison is exact, so "direct" in lower case is not held back.
  for (const auto reserved : reserved_names) {
    if (node.name == reserved) return "the name is reserved by the core";
  }
  return {};
}

NodeScreening keep_usable_nodes(std::vector<records::Node>& nodes, const std::string& log_target) {
  const auto log = runtime::logger(log_target);
  NodeScreening screening;
  std::vector<records::Node> kept;
  kept.reserve(nodes.size());
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const auto why = why_unusable(nodes[index]);
    if (why.empty()) {
      kept.push_back(std::move(nodes[index]));
      continue;
    }
    log->warn("node {} \"{}\" left out: {}", index, nodes[index].name, why);
    ++screening.left_out;
  }
  // Every name the list gives keeps its first holder; a new name never takes one the list gives.
  std::unordered_set<std::string> given;
  // All names are collected before any is changed. For "A", "A", "A (2)" the second node finds "A
  // (2)" given and becomes "A (3)", and the third keeps its own name.
  for (const auto& node : kept) given.insert(node.name);
  std::unordered_set<std::string> taken;
  for (auto& node : kept) {
    // The insert both tests the name and claims it for its first holder.
    if (taken.insert(node.name).second) continue;
    std::string unique;
    for (int count = 2;; ++count) {
      unique = node.name + " (" + std::to_string(count) + ")";
      if (!given.contains(unique) && !taken.contains(unique)) break;
    }
    log->info("node \"{}\" repeats a name and is called \"{}\"", node.name, unique);
    node.name = unique;
    taken.insert(std::move(unique));
    ++screening.renamed;
  }
  // This must precede the assignment below: nodes still has its original length here, although the
  // kept elements were moved out.
  if (screening.left_out > 0) log->warn("{} of {} nodes left out", screening.left_out, nodes.size());
  nodes = std::move(kept);
  return screening;
}

}  // namespace app::clash::config
