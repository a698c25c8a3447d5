#include "utils/logging.h"

#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace app::utils::logging {
namespace {
std::mutex registry_mutex;

spdlog::sink_ptr& console_sink() {
  static spdlog::sink_ptr sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  return sink;
}
}  // namespace

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  std::lock_guard lock(registry_mutex);
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto created = std::make_shared<spdlog::logger>(name, console_sink());
  spdlog::register_logger(created);
  return created;
}

}  // namespace app::utils::logging
