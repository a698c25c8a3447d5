/*
 * Keeps one shared port behind a mutex; posting copies the pointer under the lock and calls the
 * port after releasing it, so a slow post does not hold up other threads.
 */
#include "runtime/main_thread.h"

#include <mutex>

namespace app::runtime {
namespace {
std::mutex port_mutex;
std::shared_ptr<MainThread> installed_port;
}  // namespace

void install_main_thread(std::shared_ptr<MainThread> main_thread) {
  std::lock_guard lock(port_mutex);
  installed_port = std::move(main_thread);
}

std::expected<void, std::string> post_to_main(MainAction action) {
  std::shared_ptr<MainThread> port;
  {
    std::lock_guard lock(port_mutex);
    port = installed_port;
  }
  if (!port) return std::unexpected(std::string("the main thread is not running"));
  return port->post(std::move(action));
}

}  // namespace app::runtime
