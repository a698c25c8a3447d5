/*
 * Owns at most one child process with its pid file, and turns the child's output events into log
 * lines. The mutex guards the slot and the closed flag; spawn does its slow work without it and so
 * looks at the flag twice. A child stays in the slot until it is replaced, taken out by one of the
 * take functions or close, or ended by the destructor.
 */
#include "clash/core_sidecar.h"

#include "clash/core_log.h"
#include "clash/pid_file.h"
#include "runtime/timed_lock.h"

namespace app::clash {

CoreSidecar::CoreSidecar(CoreLaunch launch, spdlog::logger& log, std::string_view name)
    : launch_(std::move(launch)), log_(log), what_(std::string(name) + "'s child slot") {}

CoreSidecar::~CoreSidecar() {
  if (child_) kill_child(child_);
}

// The command is built here just for its program path, which lets the pid file's process be
// compared with our core. If it cannot be built, no process is touched.
void CoreSidecar::kill_leftover() const {
  const auto command = launch_.command();
  if (!command) {
    log_.error("{}", command.error());
    return;
  }
  kill_leftover_core(launch_.pid_file, command->program, log_);
}

// The pid file is removed even when the kill reports an error, for instance for a child that has
// already ended.
void CoreSidecar::kill_child(const std::shared_ptr<platform::Child>& child) {
  if (auto killed = child->kill(); !killed) log_.error("{}", killed.error());
  remove_pid_file(launch_.pid_file, log_);
}

std::expected<std::shared_ptr<platform::Child>, std::string> CoreSidecar::spawn() {
  static constexpr std::string_view exiting = "no core is started while the app exits";
  {
    // This first look refuses early, before the configuration is written. The block releases the
    // lock so that occupied and close need not wait for prepare and the process start.
    auto slot = runtime::lock_within(mutex_, what_);
    if (!slot) return std::unexpected(slot.error());
    if (closed_) return std::unexpected(std::string(exiting));
  }
  if (launch_.prepare) {
    if (auto prepared = launch_.prepare(); !prepared) return std::unexpected(prepared.error());
  }
  const auto command = launch_.command();
  if (!command) return std::unexpected(command.error());
  auto spawned = platform::spawn_process(*command);
  if (!spawned) return std::unexpected(spawned.error());
  auto child = std::move(*spawned);
  write_pid_file(launch_.pid_file, child->pid(), log_);
  auto slot = runtime::lock_within(mutex_, what_);
  // close may have run since the first look. The new child is not in the slot yet, so it has to be
  // ended here or nothing else would end it.
  if (!slot || closed_) {
    kill_child(child);
    return std::unexpected(slot ? std::string(exiting) : slot.error());
  }
  if (child_) {
    // Kills without kill_child on purpose: the pid file already names the new child, and removing
    // it would leave that one unrecorded.
    if (auto killed = child_->kill(); !killed) log_.error("{}", killed.error());
  }
  child_ = child;
  return child;
}

std::expected<bool, std::string> CoreSidecar::take_and_kill() {
  auto slot = runtime::lock_within(mutex_, what_);
  if (!slot) return std::unexpected(slot.error());
  if (!child_) return false;
  kill_child(std::exchange(child_, nullptr));
  return true;
}

std::expected<CoreSidecar::End, std::string> CoreSidecar::take_ended(std::uint32_t pid) {
  auto slot = runtime::lock_within(mutex_, what_);
  if (!slot) return std::unexpected(slot.error());
  if (closed_) return End::Closed;
  if (!child_) return End::AlreadyEmpty;
  // With process 812 in the slot, a late report for 640 stops here, and 812 keeps running with its
  // pid file.
  if (child_->pid() != pid) return End::OlderChild;
  kill_child(std::exchange(child_, nullptr));
  return End::Taken;
}

std::expected<bool, std::string> CoreSidecar::occupied() {
  auto slot = runtime::lock_within(mutex_, what_);
  if (!slot) return std::unexpected(slot.error());
  return child_ != nullptr;
}

void CoreSidecar::close() {
  auto slot = runtime::lock_within(mutex_, what_);
  if (!slot) {
    log_.error("{}", slot.error());
    return;
  }
  // Set under the same lock as the emptying, so a spawn still under way meets it at its second
  // look and ends its own child.
  closed_ = true;
  if (child_) kill_child(std::exchange(child_, nullptr));
}

platform::ProcessEventHandler relay_output(spdlog::logger& log, RelayStyle style, std::function<void()> on_end) {
  // The handler keeps a reference to the logger and string views in style, so the logger and those
  // texts must outlive it.
  return [&log, style, on_end = std::move(on_end)](const platform::ProcessEvent& event) {
    using Kind = platform::ProcessEvent::Kind;
    switch (event.kind) {
      case Kind::Stdout: {
        // A line starting with time=, a quoted 25-character stamp and a blank loses 33 bytes; if
        // level=warning follows, it is logged as a warning.
        const auto line = strip_core_log_prefix(event.text);
        log.log(core_line_level(line, style.unmarked_stdout), "{}{}", style.prefix, line);
        break;
      }
      case Kind::Stderr:
        // Stripping serves to find the level here; the text itself is logged whole.
        log.log(core_line_level(strip_core_log_prefix(event.text), spdlog::level::err), "{}{}", style.prefix,
                event.text);
        break;
      case Kind::Error:
        log.error("{}{}", style.prefix, event.text);
        break;
      case Kind::Terminated:
        log.info("{}", style.terminated);
        on_end();
        break;
    }
  };
}

}  // namespace app::clash
