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

std::string config_text(const ClashConfig& config, const std::vector<Node>& nodes) {
  yaml::Writer writer;
  write_config(writer, config, nodes);
  return writer.finish();
}

void write_config(yaml::Writer& writer, const ClashConfig& config, const std::vector<Node>& nodes) {
  writer.begin_mapping();
  detail::for_each_field<ClashConfig>([&](auto i) {
    const auto& field = detail::field_at<ClashConfig, decltype(i)::value>();
    const auto& member = config.*(field.member);
    if constexpr (std::same_as<std::remove_cvref_t<decltype(member)>, std::optional<std::vector<Proxy>>>) {
      if (nodes.empty()) return;
      writer.word(field.key);
      writer.begin_sequence();
      for (const Node& node : nodes) yaml::write(writer, static_cast<const Proxy&>(node));
      writer.end_sequence();
    } else {
      static_assert(layout_of<ClashConfig>.absent == Absent::skip);
      if constexpr (is_optional<std::remove_cvref_t<decltype(member)>>) {
        if (!member) return;
      }
      writer.word(field.key);
      yaml::write(writer, member);
    }
  });
  writer.end_mapping();
}

std::expected<Rules, std::string> read_rules(std::string_view yaml) {
  return from_yaml<Rules>(yaml, yaml::FoundValues::kind_only);
}

}  // namespace app::records
