/*
 * Creates and keeps the address, secret and proxy port of each core's controller. clash_info and
 * clash_extra_info go through held, which runs the matching init function on first use and
 * afterwards hands out copies of the stored value, so users of one core agree on port and secret.
 */
#include "core/clash_info.h"

#include "runtime/process_wide.h"

namespace app::core {
namespace {

using InfoHolder = runtime::ProcessWide<const ClashInfo>;
// Separate holders let one core's info exist, or fail to be made, independently of the other's.
constinit InfoHolder main_info{"the core's controller info"};
constinit InfoHolder extra_info{"the extra core's controller info"};

std::expected<ClashInfo, std::string> held(InfoHolder& holder, std::expected<ClashInfo, std::string> (*init)()) {
  auto info = holder.get_or_try([init]() -> std::expected<std::shared_ptr<const ClashInfo>, std::string> {
    auto made = init();
    // Passing the error on instead of storing a half-made value lets a later call try again.
    if (!made) return std::unexpected(made.error());
    return std::make_shared<const ClashInfo>(std::move(*made));
  });
  if (!info) return std::unexpected(info.error());
  // One dereference opens the expected, the other the shared pointer; the caller gets its own
  // copy.
  return **info;
}

}  // namespace

std::expected<ClashInfo, std::string> make_clash_info(enhance::port::PortSet& ports, CoreKind core,
                                                      const utils::crypto::RandomWords& random) {
  const bool main = core == CoreKind::main;
  auto proxy = main ? ports.get_proxy_port() : ports.get_extra_proxy_port();
  if (!proxy) return std::unexpected(proxy.error());
  auto controller = main ? ports.get_controller_port() : ports.get_extra_controller_port();
  if (!controller) return std::unexpected(controller.error());
  // The controller port goes only into the address text; the numeric port member is the proxy
  // port. Swapping them would still compile.
  return ClashInfo{"127.0.0.1:" + std::to_string(*controller), utils::crypto::random_string(secret_length, random),
                   *proxy};
}

std::expected<ClashInfo, std::string> init_clash_info() {
  return make_clash_info(enhance::port::PortSet::global(), CoreKind::main, utils::crypto::thread_rng());
}

std::expected<ClashInfo, std::string> init_clash_extra_info() {
  return make_clash_info(enhance::port::PortSet::global(), CoreKind::extra, utils::crypto::thread_rng());
}

std::expected<ClashInfo, std::string> clash_info() { return held(main_info, init_clash_info); }

std::expected<ClashInfo, std::string> clash_extra_info() { return held(extra_info, init_clash_extra_info); }

}  // namespace app::core
