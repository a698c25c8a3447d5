/*
 * Signed numbers are normalised on construction, and object members are found by a linear scan in
 * member order.
 */
#include "records/json/value.h"

namespace app::records {

JsonValue::JsonValue(std::int64_t value) : value_(nullptr) {
  if (value >= 0) {
    value_ = static_cast<std::uint64_t>(value);
  } else {
    value_ = value;
  }
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (const auto* object = as_object()) {
    for (const auto& member : *object) {
      // With duplicate keys the first one wins, here and in set.
      if (member.key == key) return &member.value;
    }
  }
  return nullptr;
}

void JsonValue::set(std::string key, JsonValue value) {
  auto* object = as_object();
  if (object == nullptr) {
    // Whatever was held before is discarded.
    value_ = Object{};
    object = as_object();
  }
  for (auto& member : *object) {
    if (member.key == key) {
      member.value = std::move(value);
      return;
    }
  }
  object->push_back(Member{std::move(key), std::move(value)});
}

// Kinds are compared first, so unsigned 1 differs from floating 1.0, and member order counts.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.value_ == b.value_; }

}  // namespace app::records
