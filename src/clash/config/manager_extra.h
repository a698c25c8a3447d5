#pragma once
// The extra core's configuration: every node, plain DNS, no groups, and one
// rule that sends everything direct, so that delay tests never touch the main
// core's selection.
#include <expected>
#include <optional>
#include <string>

#include "clash/config/files.h"
#include "core/clash_info.h"
#include "records/clash_config.h"
#include "records/node.h"

namespace app::clash::config::manager_extra {

records::ClashConfig extra_config(const std::optional<records::Servers>& servers, bool route,
                                  const core::ClashInfo& info);
// The same without its proxies: the update writes those straight from the nodes.
records::ClashConfig extra_config_without_proxies(bool route, const core::ClashInfo& info);

// Writes, checks and puts in force the extra core's file (blocking).
std::expected<void, std::string> update_extra_config(const std::optional<records::Servers>& servers, bool route,
                                                     const files::ConfigTarget& target);

// The extra core of the application as the pipeline sees it.
std::expected<files::ConfigTarget, std::string> extra_target();

// The extra core's first file of a start: no nodes, the first nameserver set (blocking).
std::expected<void, std::string> write_first_extra_config();

// Start-up: ends an extra core left from an earlier run, creates the extra
// core manager and, without waiting, writes the first file and starts the core.
void init_extra_core();

}  // namespace app::clash::config::manager_extra
