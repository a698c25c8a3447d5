/*
 * Appends JSON text to one growing string. A whole value goes through value(), which dispatches on
 * the held kind and calls itself for elements and members. Commas are placed only there, so a
 * caller using the single-token methods puts its own brackets and commas with put().
 */
#include "records/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "records/text.h"

namespace app::records::json {

void Writer::integer(std::uint64_t value) {
  // The largest value has 20 digits, so the buffer always suffices and ec needs no check.
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out_.append(buffer.data(), end);
}

void Writer::integer(std::int64_t value) {
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out_.append(buffer.data(), end);
}

void Writer::floating(double value) {
  // JSON has no spelling for NaN or infinity.
  if (!std::isfinite(value)) {
    null();
    return;
  }
  out_ += text::format_float(value);
}

void Writer::string(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  out_ += '"';
  // Start of the bytes not yet copied; plain stretches are appended whole rather than byte by
  // byte.
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Bytes from 0x80 up pass through unchecked, so the input must already be UTF-8.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(value.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += hex[c >> 4];
        out_ += hex[c & 0xf];
    }
  }
  out_.append(value.data() + run, value.size() - run);
  out_ += '"';
}

void Writer::value(const JsonValue& value) {
  value.visit([this](const auto& held) {
    using H = std::remove_cvref_t<decltype(held)>;
    if constexpr (std::is_same_v<H, std::nullptr_t>) {
      null();
    } else if constexpr (std::is_same_v<H, bool>) {
      boolean(held);
    } else if constexpr (std::is_same_v<H, std::uint64_t> || std::is_same_v<H, std::int64_t>) {
      integer(held);
    } else if constexpr (std::is_same_v<H, double>) {
      floating(held);
    } else if constexpr (std::is_same_v<H, std::string>) {
      string(held);
    } else if constexpr (std::is_same_v<H, JsonValue::Array>) {
      out_ += '[';
      for (std::size_t i = 0; i < held.size(); ++i) {
        if (i > 0) out_ += ',';
        // The parameter hides the method's name, hence this->. Each nesting level uses stack.
        this->value(held[i]);
      }
      out_ += ']';
    } else {
      out_ += '{';
      for (std::size_t i = 0; i < held.size(); ++i) {
        if (i > 0) out_ += ',';
        key(held[i].key);
        this->value(held[i].value);
      }
      out_ += '}';
    }
  });
}

std::string write(const JsonValue& value) {
  Writer writer;
  writer.value(value);
  // text() returns a reference, so without the move the string would be copied.
  return std::move(writer.text());
}

}  // namespace app::records::json
