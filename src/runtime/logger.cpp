#include "runtime/logger.h"

#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace app::runtime {
namespace {

std::mutex registry_mutex;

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
  created->set_level(spdlog::level::info);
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

BufferedSink& app_sink() { return *shared_sink(); }

}  // namespace app::runtime
