/*
 * Converts nodes through JSON text; a reading failure comes back as the error string.
 */
#include "records/node.h"

#include "records/json.h"

namespace app::records {

std::expected<std::vector<Proxy>, std::string> nodes_to_proxies(const std::vector<Node>& nodes) {
  return from_json<std::vector<Proxy>>(to_json(nodes));
}

}  // namespace app::records
