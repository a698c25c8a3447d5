/*
 * Translates between the JSON records and the bridge's own values, in both directions. Incoming
 * wrappers are parsed into a record, then their parameter or data is narrowed to a number, flag or
 * text; a malformed wrapper fails with the parser's text. Outgoing values are widened to JSON
 * values and put into a record that is written as text. No state is kept between calls.
 */
#include "core/hybrid/wire.h"

#include "records/json/writer.h"
#include "records/wrappers.h"

namespace app::core::hybrid::wire {
namespace {

// The bridge value of a JSON value; none for the kinds the bridge does not carry.
std::optional<HybridValue> to_hybrid(const records::JsonValue& value) {
  using Kind = records::JsonValue::Kind;
  switch (value.kind()) {
    case Kind::boolean: return HybridValue::boolean(*value.as_bool());
    // Integers become doubles, so beyond 2^53 neighbours can merge: 9007199254740993 arrives as
    // 9007199254740992.
    case Kind::unsigned_integer: return HybridValue::number(static_cast<double>(*value.as_unsigned()));
    case Kind::negative_integer: return HybridValue::number(static_cast<double>(*value.as_negative()));
    case Kind::floating: return HybridValue::number(*value.as_float());
    case Kind::string: return HybridValue::string(*value.as_string());
    case Kind::null:
    case Kind::array:
    case Kind::object: break;
  }
  return std::nullopt;
}

// No value stays none here rather than becoming a JSON null; the record writers decide how it
// appears in the payload.
std::optional<records::JsonValue> to_json_value(const NativeValue& value) {
  if (!value) return std::nullopt;
  switch (value->kind()) {
    case HybridValue::Kind::Number: return records::JsonValue(*value->as_number());
    case HybridValue::Kind::Boolean: return records::JsonValue(*value->as_boolean());
    case HybridValue::Kind::String: return records::JsonValue(*value->as_string());
  }
  return std::nullopt;
}

}  // namespace

// A parameter of an unsupported kind does not fail the read: the call comes back with its id and
// name and param_representable false, so the caller can still tell which call it was.
std::expected<Call, std::string> read_call(std::string_view wrapper) {
  auto read = records::from_json<records::CallWrapper>(wrapper);
  if (!read) return std::unexpected(std::move(read.error()));
  Call call{read->callback_id, std::move(read->name), true, std::nullopt};
  if (read->param) {
    call.param = to_hybrid(*read->param);
    call.param_representable = call.param.has_value();
  } else {
    // An explicit null is a parameter the bridge cannot carry, not a missing one.
    call.param_representable = !records::gives_null(wrapper, "param");
  }
  return call;
}

std::expected<Answer, std::string> read_answer(std::string_view wrapper) {
  auto read = records::from_json<records::DataWrapper>(wrapper);
  if (!read) return std::unexpected(std::move(read.error()));
  // The outcome starts as success without a value, and stays so when the wrapper has neither error
  // nor data. The debug text is taken here because the branches below may move the error out of
  // the record.
  Answer answer{read->callback_id, NativeValue(), records::debug_text(*read)};
  // An error wins over data when the wrapper carries both.
  if (read->error) {
    answer.outcome = std::unexpected(std::move(*read->error));
  } else if (read->data) {
    // A flag, number or text is the answer; data of [1] has no bridge value and turns into the
    // failure "Wrong data type [1]".
    if (auto value = to_hybrid(*read->data)) answer.outcome = std::move(value);
    else answer.outcome = std::unexpected("Wrong data type " + records::json::write(*read->data));
  } else if (records::gives_null(wrapper, "data")) {
    answer.outcome = std::unexpected(std::string("Wrong data type null"));
  }
  return answer;
}

std::string call_payload(std::uint64_t callback_id, std::string_view name, const NativeValue& param) {
  return records::to_json(records::CallWrapper{callback_id, std::string(name), to_json_value(param)});
}

std::string call_log_text(std::uint64_t callback_id, std::string_view name) {
  return records::identity_text(records::CallWrapper{callback_id, std::string(name), std::nullopt});
}

std::string reply_payload(std::uint64_t callback_id, const NativeValue& data) {
  return records::reply_payload(callback_id, to_json_value(data));
}

std::string error_payload(std::uint64_t callback_id, std::string_view error) {
  return records::error_payload(callback_id, error);
}

std::string progress_payload(std::uint64_t callback_id, const NativeValue& progress) {
  return records::progress_payload(callback_id, to_json_value(progress));
}

}  // namespace app::core::hybrid::wire
