#include "runtime/logger.h"

#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace app::runtime {
namespace {

std::mutex registry_mutex;

const std::shared_ptr<spdlog::sinks::dist_sink_mt>& shared_sink() {
  static const auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sink;
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name) {
  if (!is_app_target(name)) {
    auto dropped = std::make_shared<spdlog::logger>(name);
    dropped->set_level(spdlog::level::off);
    return dropped;
  }
  auto created = std::make_shared<spdlog::logger>(name, shared_sink());
  created->set_level(spdlog::level::info);
  // Every record reaches the file whole before the call returns, so the file
  // is complete up to the last record when the process ends abruptly.
  created->flush_on(spdlog::level::trace);
  return created;
}

}  // namespace

bool is_app_target(std::string_view target) { return target == "app" || target.starts_with("app::"); }

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  const std::lock_guard lock(registry_mutex);
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto created = make_logger(name);
  spdlog::register_logger(created);
  return created;
}

spdlog::sinks::dist_sink_mt& app_sink() { return *shared_sink(); }

}  // namespace app::runtime
