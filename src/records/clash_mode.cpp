/*
 * Converts the proxy mode to and from text; parsing compares the input with what clash_mode_text
 * returns for each mode, so the names are spelled only in its switch.
 */
#include "records/clash_mode.h"

namespace app::records {

std::expected<ClashMode, std::string> clash_mode_from_text(std::string_view text) {
  for (const auto mode : {ClashMode::Rule, ClashMode::Global, ClashMode::Direct}) {
    if (text == clash_mode_text(mode)) return mode;
  }
  return std::unexpected("unknown mode: " + std::string(text));
}

std::string_view clash_mode_text(ClashMode mode) {
  switch (mode) {
    case ClashMode::Rule: return "rule";
    case ClashMode::Global: return "global";
    case ClashMode::Direct: return "direct";
  }
  return "rule";
}

}  // namespace app::records
