#include "runtime/logger.h"

#include <atomic>
#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace app::runtime {
namespace {

std::mutex registry_mutex;
std::atomic<spdlog::level::level_enum> app_level = spdlog::level::info;

// Never destroyed: threads may log while the process's statics are torn down.
const std::shared_ptr<BufferedSink>& shared_sink() {
  static const auto* sink = new std::shared_ptr<BufferedSink>(std::make_shared<BufferedSink>());
  return *sink;
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name) {
  if (!is_app_target(name)) {
    auto dropped = std::make_shared<spdlog::logger>(name);
    dropped->set_level(spdlog::level::off);
    return dropped;
  }
  auto created = std::make_shared<spdlog::logger>(name, shared_sink());
  // The shared sink writes warnings and errors out at once and the rest
  // within a second; see BufferedSink.
  created->set_level(app_level.load());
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

void set_app_level(spdlog::level::level_enum level) {
  const std::lock_guard lock(registry_mutex);
  app_level = level;
  spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& existing) {
    if (is_app_target(existing->name())) existing->set_level(level);
  });
}

BufferedSink& app_sink() { return *shared_sink(); }

}  // namespace app::runtime
