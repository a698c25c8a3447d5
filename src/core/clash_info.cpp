#include "core/clash_info.h"

#include <atomic>
#include <mutex>

namespace app::core {
namespace {

// A value created at most once; readers after that take no lock.
class OnceInfo {
 public:
  using Init = std::expected<ClashInfo, std::string> (*)();
  std::expected<ClashInfo, std::string> get(Init init) {
    if (const ClashInfo* info = value_.load()) return *info;
    std::lock_guard lock(creating_);
    if (const ClashInfo* info = value_.load()) return *info;
    auto made = init();
    if (!made) return made;
    value_.store(new ClashInfo(*made));  // lives for the whole process
    return made;
  }

 private:
  std::mutex creating_;
  std::atomic<const ClashInfo*> value_{nullptr};
};

}  // namespace

std::expected<ClashInfo, std::string> make_clash_info(enhance::port::PortSet& ports, CoreKind core,
                                                      const utils::crypto::RandomWords& random) {
  const bool main = core == CoreKind::main;
  auto proxy = main ? ports.get_proxy_port() : ports.get_extra_proxy_port();
  if (!proxy) return std::unexpected(proxy.error());
  auto controller = main ? ports.get_controller_port() : ports.get_extra_controller_port();
  if (!controller) return std::unexpected(controller.error());
  return ClashInfo{"127.0.0.1:" + std::to_string(*controller), utils::crypto::random_string(secret_length, random),
                   *proxy};
}

std::expected<ClashInfo, std::string> init_clash_info() {
  return make_clash_info(enhance::port::PortSet::global(), CoreKind::main, utils::crypto::thread_rng());
}

std::expected<ClashInfo, std::string> init_clash_extra_info() {
  return make_clash_info(enhance::port::PortSet::global(), CoreKind::extra, utils::crypto::thread_rng());
}

std::expected<ClashInfo, std::string> clash_info() {
  static OnceInfo info;
  return info.get(init_clash_info);
}

std::expected<ClashInfo, std::string> clash_extra_info() {
  static OnceInfo info;
  return info.get(init_clash_extra_info);
}

}  // namespace app::core
