#include "core/hybrid/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace app::core::hybrid {

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // A whole number still shows that it is a floating-point value.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
          out += escaped;
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

std::string HybridValue::debug_text() const {
  switch (kind()) {
    case Kind::Number: return "Number(" + number_text(*as_number()) + ")";
    case Kind::Boolean: return *as_boolean() ? "Boolean(true)" : "Boolean(false)";
    case Kind::String: return "String(" + quoted_text(*as_string()) + ")";
  }
  return {};
}

std::string debug_text(const NativeValue& value) {
  return value ? "Some(" + value->debug_text() + ")" : "None";
}

}  // namespace app::core::hybrid
