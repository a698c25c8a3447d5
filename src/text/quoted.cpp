/*
 * Turns arbitrary bytes into one printable, double-quoted line. The loop in quoted takes one UTF-8
 * sequence at a time: ill-formed ones are escaped byte by byte, and valid ones are copied unless
 * they need an escape.
 */
#include "text/quoted.h"

#include "text/utf8.h"

namespace app::text {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

void append_code_point_escape(std::string& out, char32_t code_point) {
  out += "\\u{";
  if (code_point >= 0x10) out += hex_digits[(code_point >> 4) & 0xF];
  out += hex_digits[code_point & 0xF];
  out += '}';
}

void append_byte_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xF];
}

}  // namespace

std::string quoted(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = utf8::next(bytes, at);
    if (!sequence.valid) {
      // Only the broken part is escaped, and reading resumes right after it: the bytes E2 82 41
      // give \xe2\x82A.
      for (std::size_t i = 0; i < sequence.length; ++i) append_byte_escape(out, static_cast<unsigned char>(bytes[at + i]));
      at += sequence.length;
      continue;
    }
    const char32_t code_point = utf8::code_point(bytes, at, sequence.length);
    switch (code_point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_control(code_point))
          append_code_point_escape(out, code_point);
        else
          out.append(bytes.substr(at, sequence.length));
    }
    at += sequence.length;
  }
  out += '"';
  return out;
}

}  // namespace app::text
