// Feeds arbitrary bytes to the YAML reader as a rule file (the file the page
// names for the core's rules) and as a record of every scalar kind. Whatever
// reads must not crash, a failure must have a text, and what was read must
// write and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/clash_config.h"
#include "records/yaml.h"

namespace fuzz {

using namespace app::records;

void require(bool holds) {
  if (!holds) std::abort();
}

struct Item {
  std::string name;
  std::optional<std::uint16_t> port;
  std::optional<std::int64_t> id;
  std::optional<bool> flag;
  std::optional<double> ratio;
  std::optional<std::vector<std::string>> words;
  std::optional<std::map<std::string, std::string>> headers;
};
constexpr auto describe(const Item*) {
  return record("Item", Absent::skip, field("name", &Item::name), field("port", &Item::port), field("id", &Item::id),
                field("flag", &Item::flag), field("ratio", &Item::ratio), field("words", &Item::words),
                field("headers", &Item::headers));
}

void check_rules(std::string_view text) {
  auto rules = read_rules(text);
  if (!rules) return require(!rules.error().empty());
  auto again = read_rules(to_yaml(*rules));
  require(again && *again == *rules);
}

template <class T>
void check_record(std::string_view text) {
  auto value = from_yaml<T>(text);
  if (!value) return require(!value.error().empty());
  // Compared as written: a NaN read back is still the same value.
  const auto written = to_yaml(*value);
  auto again = from_yaml<T>(written);
  require(again && to_yaml(*again) == written);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_rules(text);
  fuzz::check_record<std::vector<fuzz::Item>>(text);
  return 0;
}
