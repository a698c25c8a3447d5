// The system proxy on GNOME-style desktops: the GSettings schema
// "org.gnome.system.proxy", which the desktop's proxy resolver and most
// browsers follow.
#include <gio/gio.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>

#include "platform/sysproxy.h"
#include "runtime/logger.h"

namespace app::platform {
namespace {

constexpr const char* schema_id = "org.gnome.system.proxy";

spdlog::logger& log() { return runtime::logger_of<"app::platform::sysproxy">(); }

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

std::unexpected<std::string> not_written(const char* schema, const char* key) {
  return std::unexpected(std::string("system call failed: ") + schema + " " + key + " is not writable");
}

class GnomeSystemProxy final : public SystemProxy {
 public:
  explicit GnomeSystemProxy(GSettingsSchema* schema)
      : proxy_(g_settings_new_full(schema, nullptr, nullptr)),
        http_(g_settings_get_child(proxy_.get(), "http")),
        https_(g_settings_get_child(proxy_.get(), "https")),
        socks_(g_settings_get_child(proxy_.get(), "socks")) {}

  // Only what differs from the desktop's settings is written: reading them costs nothing (the
  // backend's database is mapped into the process), while every write is a round trip to the
  // desktop's settings service, which the client's periodic re-apply made every ten seconds.
  std::expected<void, std::string> apply(const ProxyPlan& plan) override {
    const std::lock_guard lock(mutex_);
    written_ = false;
    auto applied = plan.enable ? enable(plan) : set_mode("none");
    // Writes reach the backend (dconf, or the key file) before we report them done.
    if (written_) g_settings_sync();
    return applied;
  }

 private:
  bool set_string(GSettings* settings, const char* key, const char* value) {
    gchar* current = g_settings_get_string(settings, key);
    const bool same = std::string_view(current) == value;
    g_free(current);
    if (same) return true;
    written_ = true;
    return g_settings_set_string(settings, key, value);
  }

  bool set_int(GSettings* settings, const char* key, int value) {
    if (g_settings_get_int(settings, key) == value) return true;
    written_ = true;
    return g_settings_set_int(settings, key, value);
  }

  bool set_strv(GSettings* settings, const char* key, const char* const* value) {
    gchar** current = g_settings_get_strv(settings, key);
    bool same = true;
    std::size_t at = 0;
    for (; same && value[at] != nullptr; ++at) same = current[at] != nullptr && std::string_view(current[at]) == value[at];
    same = same && current[at] == nullptr;
    g_strfreev(current);
    if (same) return true;
    written_ = true;
    return g_settings_set_strv(settings, key, value);
  }

  std::expected<void, std::string> enable(const ProxyPlan& plan) {
    const std::array<std::pair<GSettings*, const char*>, 3> protocols{
        {{http_.get(), "http"}, {https_.get(), "https"}, {socks_.get(), "socks"}}};
    for (const auto& [settings, schema] : protocols) {
      if (!set_string(settings, "host", plan.host.c_str())) return not_written(schema, "host");
      if (!set_int(settings, "port", plan.port)) return not_written(schema, "port");
    }
    const auto ignore = gnome_ignore_hosts(plan.bypass);
    if (!ignore.dropped.empty() && plan.bypass != reported_bypass_) {
      reported_bypass_ = plan.bypass;
      std::string dropped;
      for (const auto& entry : ignore.dropped) dropped += (dropped.empty() ? "" : ";") + entry;
      log().warn("the desktop proxy cannot bypass these entries: {}", dropped);
    }
    std::vector<const char*> hosts;
    for (const auto& host : ignore.hosts) hosts.push_back(host.c_str());
    hosts.push_back(nullptr);
    if (!set_strv(proxy_.get(), "ignore-hosts", hosts.data())) return not_written(schema_id, "ignore-hosts");
    // The mode goes last: the desktop switches over only once host, port and bypass are in place.
    return set_mode("manual");
  }

  std::expected<void, std::string> set_mode(const char* mode) {
    if (!set_string(proxy_.get(), "mode", mode)) return not_written(schema_id, "mode");
    return {};
  }

  std::mutex mutex_;
  bool written_ = false;  // guarded by mutex_: this apply wrote a key
  Settings proxy_;
  Settings http_;
  Settings https_;
  Settings socks_;
  std::string reported_bypass_;
};

class AbsentSystemProxy final : public SystemProxy {
 public:
  std::expected<void, std::string> apply(const ProxyPlan&) override {
    if (!reported_.exchange(true))
      log().warn("the desktop has no {} settings; the system proxy is left alone", schema_id);
    return {};
  }

 private:
  std::atomic<bool> reported_ = false;
};

}  // namespace

std::unique_ptr<SystemProxy> make_system_proxy() {
  auto* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
  if (!schema) return std::make_unique<AbsentSystemProxy>();
  auto proxy = std::make_unique<GnomeSystemProxy>(schema);
  g_settings_schema_unref(schema);
  return proxy;
}

}  // namespace app::platform
