/*
 * Wraps a value or a failure in the object the page reads. Both forms of success are measured
 * without the wrapper, and an oversized one turns into an error answer.
 */
#include "shell/common/page_answer.h"

#include "records/json/writer.h"

namespace app::shell {
namespace {

constexpr std::string_view ok_prefix = R"({"ok":)";

}  // namespace

std::string ok_answer(const records::JsonValue& value) {
  records::json::Writer writer;
  writer.text() = ok_prefix;
  writer.value(value);
  // The size is known only once the value is written, so the prefix already in the buffer is
  // subtracted.
  if (writer.text().size() - ok_prefix.size() > max_answer_bytes) return error_answer(answer_too_large());
  writer.put('}');
  return std::move(writer.text());
}

std::string ok_answer(JsonText value) {
  if (value.text.size() > max_answer_bytes) return error_answer(answer_too_large());
  // The prefix is put in front of the text in place: no second copy of a large value.
  std::string& text = value.text;
  // Room for the six-byte prefix and the closing brace, so neither step below reallocates: 12
  // becomes {"ok":12}.
  text.reserve(text.size() + ok_prefix.size() + 1);
  text.insert(0, ok_prefix);
  text += '}';
  return std::move(text);
}

std::string error_answer(std::string_view error) {
  records::json::Writer writer;
  writer.put('{');
  writer.key("error");
  writer.string(error);
  writer.put('}');
  return std::move(writer.text());
}

std::string answer_too_large() {
  return "the answer is larger than " + std::to_string(max_answer_bytes) + " bytes, more than the page is sent";
}

}  // namespace app::shell
