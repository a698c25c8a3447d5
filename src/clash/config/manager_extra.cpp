/*
 * Builds the extra core's document and drives the shared pipeline that puts it in force: begin a
 * run, open a temporary file, write the YAML, append the fixed rules, then check, rename and
 * reload. The target carries what the pipeline needs to know about this core, such as its info,
 * final path, check, lock and log. Start-up goes through the same update with no nodes, handed as
 * a callback to the core manager.
 */
#include "clash/config/manager_extra.h"

#include "clash/config/manager.h"
#include "clash/core_extra.h"
#include "records/yaml.h"
#include "runtime/logger.h"
#include "runtime/process_wide.h"
#include "utils/path.h"

namespace app::clash::config::manager_extra {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::clash::config::manager_extra">(); }

}  // namespace

records::ClashConfig extra_config(const std::optional<records::Servers>& servers, bool route,
                                  const core::ClashInfo& info) {
  auto config = extra_config_without_proxies(route, info);
  config.proxies = manager::nodes_to_proxies(servers);
  return config;
}

records::ClashConfig extra_config_without_proxies(bool route, const core::ClashInfo& info) {
  records::ClashConfig config;
  config.mixed_port = info.port;
  config.mode = "rule";
  config.external_controller = info.server;
  config.secret = info.secret;
  config.dns = manager::default_dns(route);
  return config;
}

std::expected<void, std::string> update_extra_config(const std::optional<records::Servers>& servers, bool route,
                                                     const files::ConfigTarget& target) {
  // The run stays in scope until the function returns, so whatever it holds covers every step
  // below, the reload included.
  auto run = files::begin_run(target);
  if (!run) return std::unexpected(run.error());
  auto temp = files::open_temporary(target);
  if (!temp) return std::unexpected(temp.error());
  // The document is built without proxies because the writer takes the nodes straight from
  // servers; no second list of them is made.
  const auto config = extra_config_without_proxies(route, target.info);
  if (auto written = files::write_yaml(
          *temp, [&](auto& writer) { records::write_config(writer, config, manager::nodes_of(servers)); });
      !written)
    return written;
  // The rules are ready-made text and not part of the record, so they must follow the finished
  // YAML and come before the check, which has to see the whole file.
  if (auto appended = files::write_text(*temp, records::kExtraCoreRules); !appended) return appended;
  return files::check_rename_reload(target, *temp);
}

std::expected<files::ConfigTarget, std::string> extra_target() {
  // One update of the extra core's configuration at a time, process-wide.
  static constinit runtime::ProcessWide<std::timed_mutex> serial{"the extra configuration's update lock",
                                                                 runtime::make_default<std::timed_mutex>};
  auto info = core::clash_extra_info();
  if (!info) return std::unexpected(info.error());
  return files::ConfigTarget{*info,
                             utils::path::Path::global().clash_extra_config_path,
                             [](const std::filesystem::path& path) { return manager::test_config_with_core(path); },
                             {},
                             serial.shared(),
                             &log()};
}

std::expected<void, std::string> write_first_extra_config() {
  auto target = extra_target();
  // The target is a local copy, so the override of core_running below affects this one update and
  // no later one.
  if (!target) return std::unexpected(target.error());
  // The extra core starts only after this file is written and reads it then: no core to reload yet.
  target->core_running = []() -> std::expected<bool, std::string> { return false; };
  return update_extra_config(std::nullopt, false, *target);
}

void init_extra_core() { CoreExtraManager::kill_old_core(&write_first_extra_config); }

}  // namespace app::clash::config::manager_extra
