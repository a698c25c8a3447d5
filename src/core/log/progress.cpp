/*
 * Formats transfer progress as JSON text and passes such text to the bridge: 50 of 200 becomes
 * {"loaded":50,"total":200}, an unknown total null.
 */
#include "core/log/progress.h"

namespace app::core::log {

ProgressSink to_bridge(hybrid::ProgressCallback callback) {
  return [callback = std::move(callback)](const std::string& report) { callback(hybrid::HybridValue::string(report)); };
}

std::string progress_json(std::uint64_t loaded, std::optional<std::uint64_t> total) {
  return R"({"loaded":)" + std::to_string(loaded) + R"(,"total":)" + (total ? std::to_string(*total) : "null") + "}";
}

}  // namespace app::core::log
