#pragma once
// The two messages of the bridge between the page and the native side: a call
// (CallWrapper) and the answer to a call (DataWrapper), with the payloads the
// native side writes and the one-line renderings the log uses.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/json.h"
#include "records/record.h"

namespace app::records {

struct CallWrapper {
  std::uint64_t callback_id = 0;
  std::string name;
  std::optional<JsonValue> param;
};

// A call is always written with its parameter: null when it has none.
constexpr auto describe(const CallWrapper*) {
  return record("CallWrapper", Absent::null, field("callbackId", &CallWrapper::callback_id),
                field("name", &CallWrapper::name), field("param", &CallWrapper::param));
}

struct DataWrapper {
  std::uint64_t callback_id = 0;
  std::optional<JsonValue> data;
  std::optional<std::string> error;
};

// An answer leaves out what it does not carry.
constexpr auto describe(const DataWrapper*) {
  return record("DataWrapper", Absent::skip, field("callbackId", &DataWrapper::callback_id),
                field("data", &DataWrapper::data), field("error", &DataWrapper::error));
}

struct ProgressPayload {
  std::uint64_t callback_id = 0;
  std::optional<JsonValue> progress;
};

constexpr auto describe(const ProgressPayload*) {
  return record("ProgressPayload", Absent::skip, field("callbackId", &ProgressPayload::callback_id),
                field("progress", &ProgressPayload::progress));
}

// Whether the wrapper text, in the object form, gives key an explicit null.
// The records hold a null and an absent key alike; the bridge tells them apart.
// In the array form a null is the only way to leave a value out, so it counts as absent.
bool gives_null(std::string_view wrapper, std::string_view key);

// Payloads of the native side: {"callbackId":N,"data":v} or {"callbackId":N};
// {"callbackId":N,"error":text}; {"callbackId":N,"progress":v} or {"callbackId":N}.
std::string reply_payload(std::uint64_t callback_id, std::optional<JsonValue> data);
std::string error_payload(std::uint64_t callback_id, std::string_view error);
std::string progress_payload(std::uint64_t callback_id, std::optional<JsonValue> progress);

// A JSON value with its kind: Null, Bool(true), Number(5), String("a"), Array([1]), Object({"a":1}).
std::string debug_text(const JsonValue& value);

// One-line renderings for the log, fields by their names:
// CallWrapper { callback_id: 12, name: "app::x", param: Some(String("rule")) }
// DataWrapper { callback_id: 7, data: None, error: Some("bad") }
std::string debug_text(const CallWrapper& call);
std::string debug_text(const DataWrapper& answer);
// The call without its parameter, which never goes to the log.
std::string identity_text(const CallWrapper& call);

}  // namespace app::records
