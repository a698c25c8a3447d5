#pragma once
// The parameter classes of the native methods. A method checks its parameter
// before it does anything; the failure texts are what the page shows and logs.
#include <expected>
#include <string>
#include <string_view>

#include "hybrid/handler.h"
#include "records/json.h"

namespace app::hybrid {

// "Wrong param type. Expect: <expected>, get: <None, or the value's debug text>".
std::string wrong_param_type(std::string_view expected, const NativeValue& got);

// The text class: a String parameter's text; no value or another kind fails.
std::expected<std::string, std::string> text_param(NativeValue param);

// The flag class: a Boolean parameter; no value or another kind fails.
std::expected<bool, std::string> flag_param(const NativeValue& param);

// A text-class parameter holding a record's JSON: the record, or the
// parameter-class failure, or the JSON reader's text unchanged.
template <class Record>
std::expected<Record, std::string> record_param(NativeValue param) {
  auto text = text_param(std::move(param));
  if (!text) return std::unexpected(std::move(text.error()));
  return records::from_json<Record>(*text);
}

}  // namespace app::hybrid
