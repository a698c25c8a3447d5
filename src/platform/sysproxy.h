#pragma once
// The desktop's system proxy: pointed at our local core while it runs and
// back to direct connections when it does not.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app::platform {

struct ProxyPlan {
  bool enable = false;
  std::string host;
  std::uint16_t port = 0;
  // Semicolon-separated hosts that bypass the proxy, such as "localhost;127.*;<local>".
  std::string bypass;
};

class SystemProxy {
 public:
  virtual ~SystemProxy() = default;
  // Enabled: every protocol goes to host:port except the bypass list.
  // Disabled: only the mode goes back to direct; host, port and bypass stay.
  virtual std::expected<void, std::string> apply(const ProxyPlan& plan) = 0;
};

// The bypass list in the form GNOME's ignore-hosts matches: trailing IPv4
// wildcards become address ranges ("127.*" is "127.0.0.0/8"), everything else
// passes unchanged. Entries GNOME cannot express ("<local>", a lone "*", a
// wildcard anywhere but at the start of a name or the end of an address) go
// to `dropped`, in their order.
struct IgnoreHosts {
  std::vector<std::string> hosts;
  std::vector<std::string> dropped;
};
IgnoreHosts gnome_ignore_hosts(std::string_view bypass);

// The GNOME adapter where the schema "org.gnome.system.proxy" is installed;
// else an adapter that logs once and leaves the desktop alone.
std::unique_ptr<SystemProxy> make_system_proxy();

}  // namespace app::platform
