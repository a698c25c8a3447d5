#include "core/hybrid/wire.h"

#include <cstdio>

namespace app::core::hybrid::wire {
// TEMPORARY until the record machinery lands.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
      out += escaped;
    } else out += c;
  }
  out += '"';
}
namespace {
void append_id(std::string& out, std::uint64_t id) {
  out += "{\"callbackId\":";
  out += std::to_string(id);
}
}  // namespace

std::expected<Call, std::string> read_call(std::string_view) { return std::unexpected(std::string("no reader")); }
std::expected<Answer, std::string> read_answer(std::string_view) { return std::unexpected(std::string("no reader")); }

std::string call_payload(std::uint64_t callback_id, std::string_view name, const NativeValue& param) {
  std::string out;
  append_id(out, callback_id);
  out += ",\"name\":";
  append_json_string(out, name);
  out += ",\"param\":";
  out += param ? param->to_json() : "null";
  out += '}';
  return out;
}

std::string call_log_text(std::uint64_t callback_id, std::string_view name) {
  return "CallWrapper { callback_id: " + std::to_string(callback_id) + ", name: " + quoted_text(name) + " }";
}

std::string reply_payload(std::uint64_t callback_id, const NativeValue& data) {
  std::string out;
  append_id(out, callback_id);
  if (data) out += ",\"data\":" + data->to_json();
  out += '}';
  return out;
}

std::string error_payload(std::uint64_t callback_id, std::string_view error) {
  std::string out;
  append_id(out, callback_id);
  out += ",\"error\":";
  append_json_string(out, error);
  out += '}';
  return out;
}

std::string progress_payload(std::uint64_t callback_id, const NativeValue& progress) {
  std::string out;
  append_id(out, callback_id);
  if (progress) out += ",\"progress\":" + progress->to_json();
  out += '}';
  return out;
}

}  // namespace app::core::hybrid::wire

namespace app::core::hybrid {
std::string HybridValue::to_json() const {
  switch (kind()) {
    case Kind::Number: {
      const auto text = number_text(*as_number());
      return (text == "NaN" || text == "inf" || text == "-inf") ? "null" : text;
    }
    case Kind::Boolean: return *as_boolean() ? "true" : "false";
    case Kind::String: {
      std::string out;
      wire::append_json_string(out, *as_string());
      return out;
    }
  }
  return {};
}
}  // namespace app::core::hybrid
