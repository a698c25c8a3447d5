// Feeds arbitrary bytes to the JSON reader, as any value and as a record.
// Whatever reads must not crash, must write, and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json/codec.h"

namespace fuzz {

using namespace app::records;

// A member left out of describe() is never read and stays at its default in both copies, so the
// defaulted equality would pass without testing it. Add new members in both places, here and in
// Item.
struct Opts {
  std::string mode;
  std::optional<std::map<std::string, std::string>> headers;
  friend bool operator==(const Opts&, const Opts&) = default;
};
constexpr auto describe(const Opts*) {
  return record("Opts", Absent::skip, field("mode", &Opts::mode), field("headers", &Opts::headers));
}

// A new enumerator also needs its number in allowed_values, which lists 0, 1 and 2 by hand.
enum class Status : std::uint8_t { locked = 0, unavailable = 1, available = 2 };
constexpr auto allowed_values(const Status*) { return std::array<std::uint8_t, 3>{0, 1, 2}; }

struct Item {
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::int64_t> id;
  std::optional<bool> flag;
  std::optional<double> ratio;
  std::optional<std::vector<std::uint64_t>> delays;
  std::optional<Opts> opts;
  std::optional<JsonValue> extra;
  std::optional<Status> status;
  friend bool operator==(const Item&, const Item&) = default;
};
constexpr auto describe(const Item*) {
  return record("Item", Absent::null, field("name", &Item::name), field("port", &Item::port), field("id", &Item::id),
                field("flag", &Item::flag), field("ratio", &Item::ratio), field("delays", &Item::delays),
                field("opts", &Item::opts), field("extra", &Item::extra), field("status", &Item::status));
}

// Reads the text into a T, writes that value and reads the written text into a second T, which
// must equal the first. Text left over after a complete value counts as a failed read, which is
// why end_text() is part of both conditions. A refused input ends the check quietly, but a refusal
// of the writer's own output aborts.
template <class T>
void round_trip(std::string_view text) {
  json::Reader reader(text);
  T value{};
  if (!json::read(reader, value) || !reader.end_text()) {
    if (reader.error().empty()) std::abort();  // a failure always has a text
    return;
  }
  json::Writer writer;
  json::write(writer, value);
  json::Reader again(writer.text());
  T back{};
  if (!json::read(again, back) || !again.end_text()) std::abort();
  if (!(back == value)) std::abort();
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::round_trip<app::records::JsonValue>(text);
  // Runs on the same bytes whatever the first pass made of them; only a JSON array can get as far
  // as the Item fields.
  fuzz::round_trip<std::vector<fuzz::Item>>(text);
  return 0;
}
