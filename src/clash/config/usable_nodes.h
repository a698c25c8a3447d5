#pragma once
// Keeps one node the core cannot take from failing the whole configuration:
// the core refuses a file with a nameless node, a port of 0, a node named
// after one of its own outbounds or of our groups, or two nodes of one name.
#include <cstddef>
#include <string>
#include <vector>

#include "records/node.h"

namespace app::clash::config {

struct NodeScreening {
  std::size_t left_out = 0;
  std::size_t renamed = 0;
};

// Why the core cannot take this node, or empty when it can (the name aside).
std::string why_unusable(const records::Node& node);

// Drops the nodes the core cannot take and gives a repeated name " (2)",
// " (3)", ... (a number no other node of the list holds), logging each under
// log_target. The first node of a name keeps it.
NodeScreening keep_usable_nodes(std::vector<records::Node>& nodes, const std::string& log_target);

}  // namespace app::clash::config
