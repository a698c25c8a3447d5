#include "records/clash_config.h"

#include "records/yaml.h"

namespace app::records {

// The configuration's text puts every top-level key at the start of a line,
// is block style throughout and ends with a line feed, so the rules text that
// follows it continues the same mapping with `rules` as its last key.
std::string main_core_document(const ClashConfig& config, const Rules& rules) {
  return to_yaml(config) + to_yaml(rules);
}

std::string extra_core_document(const ClashConfig& config) { return to_yaml(config) + std::string(kExtraCoreRules); }

std::expected<Rules, std::string> read_rules(std::string_view yaml) { return from_yaml<Rules>(yaml); }

}  // namespace app::records
