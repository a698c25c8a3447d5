/*
 * Turns bridge messages into text, as JSON payloads for the page and as one-line renderings for
 * the log. The payload functions fill a record and let its description decide which keys appear,
 * while the renderings are assembled by hand and share the helpers for JSON values and optionals.
 * gives_null goes back to the wrapper's raw text, because the parsed record no longer holds that
 * distinction.
 */
#include "records/wrappers.h"

#include "records/json/writer.h"
#include "records/text.h"
#include "text/quoted.h"

namespace app::records {
namespace {

// Keeps a missing value, "None", apart from a JSON null that is present, "Some(Null)".
std::string debug_text(const std::optional<JsonValue>& value) {
  return value ? "Some(" + debug_text(*value) + ")" : "None";
}

}  // namespace

bool gives_null(std::string_view wrapper, std::string_view key) {
  // Most wrappers hold no null at all: spare them the second reading.
  if (wrapper.find("null") == std::string_view::npos) return false;
  // The search above may have hit a string such as "null" in a name, so only a real parse decides.
  // Text that does not parse, or is not an object, gives false.
  const auto whole = from_json<JsonValue>(wrapper);
  if (!whole || !whole->as_object()) return false;
  const auto* value = whole->find(key);
  return value && value->is_null();
}

std::string reply_payload(std::uint64_t callback_id, std::optional<JsonValue> data) {
  // The empty error is left out of the text, since DataWrapper skips absent members.
  return to_json(DataWrapper{callback_id, std::move(data), std::nullopt});
}

std::string error_payload(std::uint64_t callback_id, std::string_view error) {
  return to_json(DataWrapper{callback_id, std::nullopt, std::string(error)});
}

std::string progress_payload(std::uint64_t callback_id, std::optional<JsonValue> progress) {
  return to_json(ProgressPayload{callback_id, std::move(progress)});
}

std::string debug_text(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null: return "Null";
    case JsonValue::Kind::boolean: return *value.as_bool() ? "Bool(true)" : "Bool(false)";
    case JsonValue::Kind::unsigned_integer:
    case JsonValue::Kind::negative_integer:
    // The three number kinds share one name, so the rendering does not show which of them was
    // stored.
    case JsonValue::Kind::floating: return "Number(" + json::write(value) + ")";
    case JsonValue::Kind::string: return "String(" + app::text::quoted(*value.as_string()) + ")";
    case JsonValue::Kind::array: return "Array(" + json::write(value) + ")";
    case JsonValue::Kind::object: return "Object(" + json::write(value) + ")";
  }
  return {};
}

std::string debug_text(const CallWrapper& call) {
  return "CallWrapper { callback_id: " + std::to_string(call.callback_id) + ", name: " + app::text::quoted(call.name) +
         ", param: " + debug_text(call.param) + " }";
}

std::string debug_text(const DataWrapper& answer) {
  return "DataWrapper { callback_id: " + std::to_string(answer.callback_id) + ", data: " + debug_text(answer.data) +
         ", error: " + (answer.error ? "Some(" + app::text::quoted(*answer.error) + ")" : std::string("None")) + " }";
}

// Spells out its fields instead of trimming debug_text, so a field added there does not appear
// here by itself.
std::string identity_text(const CallWrapper& call) {
  return "CallWrapper { callback_id: " + std::to_string(call.callback_id) + ", name: " + app::text::quoted(call.name) +
         " }";
}

}  // namespace app::records
