#include "core/log/progress.h"

namespace app::core::log {

std::string progress_json(std::uint64_t loaded, std::optional<std::uint64_t> total) {
  return R"({"loaded":)" + std::to_string(loaded) + R"(,"total":)" + (total ? std::to_string(*total) : "null") + "}";
}

}  // namespace app::core::log
