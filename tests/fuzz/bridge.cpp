// Feeds arbitrary bytes to the readers of what the page sends: the bridge's
// call and answer wrappers, each native method's parameter record as the
// method reads it, and a command's named arguments. Whatever reads must not
// crash, a failure must have a text, and what was read must write and read
// back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hybrid/wire.h"
#include "records/arguments.h"
#include "records/json.h"
#include "records/params.h"
#include "records/server_list.h"
#include "records/wrappers.h"

namespace fuzz {

namespace wire = app::core::hybrid::wire;
namespace records = app::records;

void require(bool holds) {
  if (!holds) std::abort();
}

// A call that reads writes as the native side's own call and reads back equal.
void check_call(std::string_view wrapper) {
  auto call = wire::read_call(wrapper);
  if (!call) return require(!call.error().empty());
  if (!call->param_representable) return;
  auto again = wire::read_call(wire::call_payload(call->callback_id, call->name, call->param));
  require(again && again->callback_id == call->callback_id && again->name == call->name && again->param == call->param);
}

void check_answer(std::string_view wrapper) {
  auto answer = wire::read_answer(wrapper);
  if (!answer) return require(!answer.error().empty());
  const auto& outcome = answer->outcome;
  auto again = wire::read_answer(outcome ? wire::reply_payload(answer->callback_id, *outcome)
                                         : wire::error_payload(answer->callback_id, outcome.error()));
  require(again && again->callback_id == answer->callback_id && again->outcome.has_value() == outcome.has_value());
  if (outcome) require(*again->outcome == *outcome);
  // A reply whose data is null reads as the failure "Wrong data type null", not as that text.
  else if (!outcome.error().starts_with("Wrong data type"))
    require(again->outcome.error() == outcome.error());
}

// A method's parameter: the record inside a String parameter, read as the
// methods read it (record_param of hybrid/param.h, whose task machinery
// this build leaves out).
template <class Record>
void check_param(const std::string& text) {
  auto read = records::from_json<Record>(text);
  if (!read) return require(!read.error().empty());
  const auto written = records::to_json(*read);
  auto back = records::from_json<Record>(written);
  require(back && records::to_json(*back) == written);
}

void check_params(const std::string& text) {
  check_param<records::UpdateConfigParams>(text);
  check_param<records::ChangeProxyParams>(text);
  check_param<records::DelayTestParams>(text);
  check_param<records::DelayTestResultParams>(text);
  check_param<records::DownloadParams>(text);
  check_param<records::UploadParams>(text);
  check_param<records::ServerLabels>(text);
  check_param<records::ActiveServer>(text);
}

// Named arguments of the kinds the page's commands take.
struct Arguments {
  std::string path;
  std::optional<std::string> query;
  std::optional<records::JsonValue::Array> values;
  std::optional<std::uint16_t> port;
  std::optional<bool> recursive;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::vector<std::string>> extensions;
};
constexpr auto describe(const Arguments*) {
  using records::field;
  return records::record("arguments", records::Absent::skip, field("path", &Arguments::path),
                         field("query", &Arguments::query), field("values", &Arguments::values),
                         field("port", &Arguments::port), field("recursive", &Arguments::recursive),
                         field("headers", &Arguments::headers), field("extensions", &Arguments::extensions));
}

void check_arguments(std::string_view text) {
  auto args = records::from_json<records::JsonValue>(text);
  if (!args) return;
  auto read = records::read_arguments<Arguments>(*args, "fuzz|command");
  if (!read) require(read.error().starts_with("invalid argument "));
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::check_call(text);
  fuzz::check_answer(text);
  fuzz::check_params(text);
  fuzz::check_arguments(text);
  // A call's own text parameter goes through the method readers as well.
  if (auto call = app::core::hybrid::wire::read_call(text); call && call->param && call->param->as_string())
    fuzz::check_params(*call->param->as_string());
  return 0;
}
