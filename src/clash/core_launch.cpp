#include "clash/core_launch.h"

#include "runtime/pools.h"

namespace app::clash {

void run_after(std::chrono::milliseconds delay, std::function<void()> action) {
  auto timer = std::make_shared<runtime::asio::steady_timer>(runtime::io(), delay);
  timer->async_wait([timer, action = std::move(action)](const boost::system::error_code& error) {
    if (!error) runtime::run_guarded(action);
  });
}

}  // namespace app::clash
