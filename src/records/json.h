#pragma once
// Reading and writing records (and any field kind) as JSON text.
#include <expected>
#include <string>
#include <string_view>

#include "records/json/codec.h"
#include "records/json/value.h"

namespace app::records {

// Reads the whole text as one T: a record (object or array form), a list of
// records, any JSON value... The failure text ends with its line and column.
template <class T>
std::expected<T, std::string> from_json(std::string_view text) {
  json::Reader reader(text);
  T value{};
  if (!json::read(reader, value) || !reader.end_text()) return std::unexpected(reader.error());
  return value;
}

// The compact JSON text of a value.
template <class T>
std::string to_json(const T& value) {
  json::Writer writer;
  json::write(writer, value);
  return std::move(writer.text());
}

// The value as an owned JSON value, for embedding in a larger message; its
// object keys keep the writing order.
template <class T>
JsonValue to_json_value(const T& value) {
  if constexpr (std::same_as<T, JsonValue>) {
    return value;
  } else {
    // Our own compact text always reads back; this keeps one writing rule for both forms.
    return from_json<JsonValue>(to_json(value)).value_or(JsonValue{});
  }
}

}  // namespace app::records
