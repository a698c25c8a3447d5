#pragma once
// Reading and writing records as YAML text.
#include <expected>
#include <string>
#include <string_view>

#include "records/yaml/codec.h"

namespace app::records {

// Reads the text's one document as a T. A failure text ends with its line and
// column where the place is known and begins with the path of a nested value;
// the values it met are shown, or named by their kind only.
template <class T>
std::expected<T, std::string> from_yaml(std::string_view text,
                                        yaml::FoundValues values = yaml::FoundValues::shown) {
  auto doc = yaml::parse(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  yaml::Reader reader(*doc, values);
  T value{};
  if (!yaml::read(reader, doc->root, value)) return std::unexpected(reader.error());
  return value;
}

// The block-style YAML text of a value: keys in declaration order, no
// document markers, ending with a line feed.
template <class T>
std::string to_yaml(const T& value) {
  yaml::Writer writer;
  yaml::write(writer, value);
  return writer.finish();
}

}  // namespace app::records
