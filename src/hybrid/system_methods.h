#pragma once
// The small native methods the page uses as its platform: folders, log
// lines, byte conversions, the clock and the application's identity. All of
// them answer at once.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "hybrid/handler.h"
#include "utils/path.h"

namespace app::hybrid {

// {"cacheDir","tempDir","dataDir","assetsDir","downloadDir","installDir"}, compact, in that order.
std::expected<std::string, std::string> dirs_json(const utils::path::Path& path);

// The text's UTF-8 bytes as a compact JSON array of decimal numbers.
std::string bytes_json(std::string_view text);

// A JSON array of byte values decoded as UTF-8; the reader's text for anything
// but bytes, the decoder's (naming the first bad byte's index) for bad UTF-8.
std::expected<std::string, std::string> text_of_bytes(std::string_view json);

// Milliseconds since 1970-01-01 00:00 UTC (whole seconds times 1000 plus the
// truncated milliseconds of the current second); a clock set earlier fails.
std::expected<double, std::string> millis_since_epoch(std::chrono::system_clock::time_point now);

enum class PageLogLevel { info, warn, error };

HandlerResult path_dirs();
HandlerResult page_log(PageLogLevel level, NativeValue param);
HandlerResult string_to_bytes(NativeValue param);
HandlerResult bytes_to_string(NativeValue param);
HandlerResult current_time_millis();
HandlerResult bundle_identifier();

}  // namespace app::hybrid
