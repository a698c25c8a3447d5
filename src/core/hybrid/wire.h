#pragma once
// The bridge's messages on the wire: reading the page's calls and answers and
// writing the native side's payloads. The only part of the bridge that knows
// the JSON records.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/hybrid/value.h"

namespace app::core::hybrid::wire {

// A page call as the dispatcher needs it.
struct Call {
  std::uint64_t callback_id = 0;
  std::string name;
  // The parameter as a native value; the failure when it has none (null, an array or an object).
  bool param_representable = true;
  NativeValue param;
};

// The wrapper of js_interface, or the reader's failure text.
std::expected<Call, std::string> read_call(std::string_view wrapper);

// A page answer as the pending caller receives it.
struct Answer {
  std::uint64_t callback_id = 0;
  std::expected<NativeValue, std::string> outcome;
  std::string debug;  // the answer's debug text, for the log
};

// The wrapper of native_callback, or the reader's failure text.
std::expected<Answer, std::string> read_answer(std::string_view wrapper);

// Payload of "native_interface": the call, "param" null when there is none.
std::string call_payload(std::uint64_t callback_id, std::string_view name, const NativeValue& param);
// How a native call is logged: its id and name, never its parameter.
std::string call_log_text(std::uint64_t callback_id, std::string_view name);
// Payloads of "js_callback" and "js_progress".
std::string reply_payload(std::uint64_t callback_id, const NativeValue& data);
std::string error_payload(std::uint64_t callback_id, std::string_view error);
std::string progress_payload(std::uint64_t callback_id, const NativeValue& progress);

}  // namespace app::core::hybrid::wire
