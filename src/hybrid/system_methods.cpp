/*
 * Answers small platform requests within the call itself, without a task. The conversions are
 * separate functions that return a plain value or an error text; the handlers check the parameter
 * where there is one, call a conversion and wrap its outcome as a reply. Folder maps and byte
 * lists go back as JSON inside a string value.
 */
#include "hybrid/system_methods.h"

#include <cstdint>
#include <vector>

#include "hybrid/log.h"
#include "hybrid/param.h"
#include "records/json.h"
#include "text/utf8.h"
#include "utils/app.h"

namespace app::hybrid {
namespace {

HandlerResult answer_text(std::expected<std::string, std::string> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  return HandlerReply::immediate(HybridValue::string(std::move(*text)));
}

}  // namespace

std::expected<std::string, std::string> dirs_json(const utils::path::Path& path) {
  // The pointers avoid copying the paths and stay valid because path outlives the loop. The order
  // of the rows is the order of the keys in the JSON.
  const std::pair<std::string_view, const utils::path::fs::path*> dirs[] = {
      {"cacheDir", &path.cache_dir},       {"tempDir", &path.temp_dir},         {"dataDir", &path.data_dir},
      {"assetsDir", &path.assets_dir},     {"downloadDir", &path.download_dir}, {"installDir", &path.install_dir},
  };
  records::json::Writer writer;
  writer.put('{');
  for (const auto& [key, dir] : dirs) {
    auto text = utils::path::path_to_text(*dir);
    // One folder that cannot be turned into text fails the whole answer, and the partly written
    // JSON is dropped.
    if (!text) return std::unexpected(std::move(text.error()));
    // The first row is recognised by its key, so no later row may reuse that key or its comma
    // would be missing.
    if (key != dirs[0].first) writer.put(',');
    writer.key(key);
    writer.string(*text);
  }
  writer.put('}');
  return std::move(writer.text());
}

std::string bytes_json(std::string_view text) {
  records::json::Writer writer;
  writer.put('[');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) writer.put(',');
    // The cast to unsigned char matters where plain char is signed: "é" is the bytes C3 A9 and
    // gives [195,169], while a signed -61 would widen to a huge 64-bit number.
    writer.integer(std::uint64_t{static_cast<unsigned char>(text[i])});
  }
  writer.put(']');
  return std::move(writer.text());
}

std::expected<std::string, std::string> text_of_bytes(std::string_view json) {
  auto bytes = records::from_json<std::vector<std::uint8_t>>(json);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  // Steps from one sequence to the next. For [65,195,40] the first step accepts one byte, then 195
  // lacks its continuation byte, so the error names index 1. An empty array skips the loop and
  // gives an empty text.
  for (std::size_t at = 0; at < text.size();) {
    const auto sequence = app::text::utf8::next(text, at);
    if (!sequence.valid) return std::unexpected("invalid utf-8 sequence from index " + std::to_string(at));
    at += sequence.length;
  }
  return text;
}

std::expected<double, std::string> millis_since_epoch(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero())
    return std::unexpected(std::string("the system clock is set before 1970-01-01 00:00 UTC"));
  // The cast to milliseconds drops the remainder: 1.2349 s gives 1234. A double holds whole
  // numbers exactly up to 2^53, far above today's count of about 1.8e12.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

HandlerResult path_dirs() { return answer_text(dirs_json(utils::path::Path::global())); }

HandlerResult page_log(PageLogLevel level, NativeValue param) {
  auto message = text_param(std::move(param));
  if (!message) return std::unexpected(std::move(message.error()));
  switch (level) {
    case PageLogLevel::info: log().info("{}", *message); break;
    case PageLogLevel::warn: log().warn("{}", *message); break;
    case PageLogLevel::error: log().error("{}", *message); break;
  }
  return HandlerReply::immediate();
}

HandlerResult string_to_bytes(NativeValue param) {
  auto text = text_param(std::move(param));
  if (!text) return std::unexpected(std::move(text.error()));
  return answer_text(bytes_json(*text));
}

HandlerResult bytes_to_string(NativeValue param) {
  auto json = text_param(std::move(param));
  if (!json) return std::unexpected(std::move(json.error()));
  return answer_text(text_of_bytes(*json));
}

HandlerResult current_time_millis() {
  auto millis = millis_since_epoch(std::chrono::system_clock::now());
  if (!millis) return std::unexpected(std::move(millis.error()));
  return HandlerReply::immediate(HybridValue::number(*millis));
}

HandlerResult bundle_identifier() {
  return HandlerReply::immediate(HybridValue::string(std::string(utils::app::bundle_identifier)));
}

}  // namespace app::hybrid
