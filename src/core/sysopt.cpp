/*
 * Keeps the desktop's proxy in step with the main core and the auto-start entry in step with its
 * setting. Start-up, the core-state listener and the guard loop all go through update_sysproxy(),
 * which reads the core state and the bypass afresh and passes them to set_sysproxy(). The proxy
 * setting, the guard flag and the auto-start entry each have a timed mutex, and a lock not
 * obtained in time comes back as an error. The listener and the guard task hold weak references,
 * so neither keeps the service alive.
 */
#include "core/sysopt.h"

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/process_wide.h"
#include "runtime/timed_lock.h"
#include "text/utf8.h"
#include "utils/app.h"

namespace app::core {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::sysopt">(); }

constinit runtime::ProcessWide<Sysopt> global_sysopt{"the system proxy service"};

constexpr const char* no_entry = "the auto-start entry is not available: it could not be built at start-up";

}  // namespace

Sysopt::Sysopt(Services services) : services_(std::move(services)) {}

std::shared_ptr<Sysopt> Sysopt::create(Services services) { return std::make_shared<Sysopt>(std::move(services)); }

Sysopt& Sysopt::global() { return global_sysopt.get(); }

bool Sysopt::install(std::shared_ptr<Sysopt> sysopt) { return global_sysopt.install(std::move(sysopt)); }

std::expected<void, std::string> Sysopt::set_sysproxy(bool enable, std::string bypass) {
  // Held until the desktop has answered, so two applications cannot overlap and cur_sysproxy_
  // matches the last one that succeeded.
  auto guard = runtime::lock_within(cur_mutex_, "the system proxy setting");
  if (!guard) return std::unexpected(guard.error());
  // Taken out: a failed application leaves none, and the next call starts afresh.
  auto setting = std::exchange(cur_sysproxy_, std::nullopt);
  // The port is asked for only when no setting is remembered. After a success the stored port is
  // used again, and after a failure the next call asks anew.
  if (!setting) {
    auto port = services_.proxy_port();
    if (!port) return std::unexpected(port.error());
    setting = SysProxy{.enable = enable, .host = sysproxy_host, .port = *port, .bypass = std::move(bypass)};
  } else {
    setting->enable = enable;
    setting->bypass = std::move(bypass);
  }
  if (auto applied = services_.system_proxy->apply(*setting); !applied) return applied;
  cur_sysproxy_ = std::move(setting);
  return {};
}

std::expected<void, std::string> Sysopt::update_sysproxy() {
  const auto running = services_.core_running();
  // When the core's state cannot be read, the desktop's proxy is left untouched rather than
  // switched off.
  if (!running) return std::unexpected(running.error());
  auto bypass = services_.settings->get_system_proxy_bypass();
  if (!bypass) return std::unexpected(bypass.error());
  return set_sysproxy(*running, std::move(*bypass));
}

void Sysopt::on_core_state(bool /*started*/) {
  if (auto updated = update_sysproxy(); !updated) log().error("{}", updated.error());
}

std::expected<void, std::string> Sysopt::init() {
  if (auto applied = update_sysproxy(); !applied) log().error("{}", applied.error());

  if (auto guard = runtime::lock_within(guard_enabled_mutex_, "the system proxy guard flag"); !guard) {
    log().error("{}", guard.error());
  } else if (!guard_enabled_) {
    // Set before the task is spawned, since its first pass ends the loop if it finds the flag
    // false. The check above keeps a second init() from spawning another task.
    guard_enabled_ = true;
    runtime::spawn(guard_proxy(weak_from_this(), guard_state_, services_.guard_period));
  }

  services_.add_core_listener([weak = weak_from_this()](bool started) {
    if (auto self = weak.lock()) self->on_core_state(started);
  });

  const auto enabled = services_.settings->enable_auto_launch();
  if (!enabled) return std::unexpected(enabled.error());
  // Built even when the setting is off, so that toggle_auto_launch() has an entry to write later.
  auto entry = build_auto_launch_entry();
  if (!entry) return std::unexpected(entry.error());
  // With the setting off nothing is removed: the entry may be one the user made with the desktop's own tool.
  if (*enabled) {
    if (auto written = services_.auto_start->enable(*entry); !written) return written;
  }

  auto guard = runtime::lock_within(auto_launch_mutex_, "the auto-start entry");
  if (!guard) return std::unexpected(guard.error());
  // Stored only after every step above has succeeded. Without it toggle_auto_launch() answers with
  // no_entry.
  auto_launch_entry_ = std::move(*entry);
  return {};
}

std::expected<platform::AutoLaunchEntry, std::string> Sysopt::build_auto_launch_entry() {
  auto exe = services_.current_exe();
  if (!exe) return std::unexpected(exe.error());
  auto stem = exe->stem().native();
  if (stem.empty() || !text::utf8::is_valid(stem)) return std::unexpected(std::string("failed to get file stem"));
  auto path = exe->native();
  if (!text::utf8::is_valid(path)) return std::unexpected(std::string("failed to get app_path"));
  auto icon = utils::app::icon_file(exe->parent_path()).native();
  // An unusable icon path only costs the entry its icon, whereas an unusable name or program path
  // fails the whole build.
  if (!text::utf8::is_valid(icon)) icon.clear();
  // Installed by the package, the entry starts the package's command and shows the icon of the
  // icon theme, as the menu entry does: both stay right when an upgrade moves the program.
  if (auto command = services_.package_command ? services_.package_command(*exe) : std::nullopt;
      command && text::utf8::is_valid(command->native())) {
    // Reached only when a package command is found and is valid UTF-8. Otherwise the executable's
    // own path and icon file stay.
    path = command->native();
    icon = utils::app::desktop_id;
  }
  return platform::AutoLaunchEntry{.name = std::move(stem),
                                   .path = std::move(path),
                                   .icon = std::move(icon),
                                   .title = std::string(utils::app::product_name),
                                   .window_class = std::string(utils::app::product_name)};
}

std::expected<void, std::string> Sysopt::toggle_auto_launch() {
  // Held throughout: two toggles never interleave their setting and entry changes.
  auto guard = runtime::lock_within(auto_launch_mutex_, "the auto-start entry");
  if (!guard) return std::unexpected(guard.error());
  const auto enabled = services_.settings->enable_auto_launch();
  if (!enabled) return std::unexpected(enabled.error());

  if (!*enabled) {
    // Saved before the entry is written: if saving fails, nothing has changed, and if writing
    // fails, the setting is put back below.
    if (auto saved = services_.settings->set_enable_auto_launch(true); !saved) return saved;
    auto written = auto_launch_entry_ ? services_.auto_start->enable(*auto_launch_entry_)
                                      : std::unexpected(std::string(no_entry));
    // The setting says what is in place: on only with an entry that starts us.
    if (!written) {
      // A failure to put the setting back is only logged. The caller gets the error of the entry
      // itself.
      if (auto back = services_.settings->set_enable_auto_launch(false); !back) log().error("{}", back.error());
    }
    return written;
  }
  // Off: the entry goes first, so a setting that says off never leaves one behind.
  if (auto_launch_entry_) {
    if (auto removed = services_.auto_start->disable(*auto_launch_entry_); !removed) return removed;
  }
  if (auto saved = services_.settings->set_enable_auto_launch(false); !saved) return saved;
  // The setting is already saved as off here. The error tells the caller that there was no entry
  // to remove.
  if (!auto_launch_entry_) return std::unexpected(std::string(no_entry));
  return {};
}

std::expected<void, std::string> Sysopt::stop_guard() {
  // guard_pass() holds this mutex while it writes the proxy, so this call waits for a write in
  // progress or gives up with an error. Once it has succeeded, no further write by the guard
  // follows.
  auto guard = runtime::lock_within(guard_enabled_mutex_, "the system proxy guard flag");
  if (!guard) return std::unexpected(guard.error());
  guard_enabled_ = false;
  return {};
}

std::expected<std::optional<SysProxy>, std::string> Sysopt::cur_sysproxy() {
  auto guard = runtime::lock_within(cur_mutex_, "the system proxy setting");
  if (!guard) return std::unexpected(guard.error());
  return cur_sysproxy_;
}

std::expected<bool, std::string> Sysopt::guard_pass() {
  // Stays locked during the update, which takes cur_mutex_ inside. Code that needs both must take
  // them in this order, or the two could block each other until a timeout.
  auto guard = runtime::lock_within(guard_enabled_mutex_, "the system proxy guard flag");
  if (!guard) return std::unexpected(guard.error());
  if (!guard_enabled_) return false;
  // Written every time: another program may have changed the desktop's proxy meanwhile.
  if (auto updated = update_sysproxy(); !updated) log().error("{}", updated.error());
  // A failed update does not end the guard: the next pass tries again.
  return true;
}

runtime::Task<void> Sysopt::guard_proxy(std::weak_ptr<Sysopt> self, std::shared_ptr<GuardState> state,
                                        std::chrono::milliseconds period) {
  // exchange returns the old value, so the first task reads false and goes on, and a second one
  // reads true and ends.
  if (state->running.exchange(true)) co_return;
  runtime::asio::steady_timer timer(co_await runtime::asio::this_coro::executor);
  for (;;) {
    // Counted from the end of the previous pass: with a period of 10 s and a pass of 2 s, passes
    // start 12 s apart.
    timer.expires_after(period);
    co_await timer.async_wait(runtime::asio::use_awaitable);
    auto sysopt = self.lock();
    if (!sysopt) break;
    const auto go_on = sysopt->guard_pass();
    if (!go_on) {
      log().error("{}", go_on.error());
      // A lock timeout says nothing about whether the guard is still wanted, so the loop goes on.
      continue;
    }
    if (!*go_on) break;
  }
  // The state is shared apart from the service, so this write is valid even when the service is
  // already gone.
  state->running = false;
}

}  // namespace app::core
