#pragma once
// The child slot that both core managers keep: starting a core into it,
// taking it out again, its pid file and the relay of its output to the log.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "clash/core_launch.h"
#include "platform/process.h"

namespace app::clash {

class CoreSidecar {
 public:
  CoreSidecar(CoreLaunch launch, spdlog::logger& log, std::string_view name);
  CoreSidecar(const CoreSidecar&) = delete;
  CoreSidecar& operator=(const CoreSidecar&) = delete;
  // A core still in the slot ends with its manager.
  ~CoreSidecar();

  const CoreLaunch& launch() const { return launch_; }

  // Ends the core an earlier run left behind, as its pid file names it.
  void kill_leftover() const;

  // Writes the core's file (the launch's prepare), starts the core, records
  // its pid and puts it in the slot (a child still there is killed, not
  // leaked). Nothing watches it yet: the caller starts the relay once the
  // child is in place, so an end that comes at once finds it.
  std::expected<std::shared_ptr<platform::Child>, std::string> spawn();

  // Takes the child out, kills it and removes the pid file. False: the slot was empty.
  std::expected<bool, std::string> take_and_kill();

  enum class End { Taken, AlreadyEmpty, OlderChild, Closed };
  // The child with this pid has ended: takes it out when it is the one in the
  // slot. Closed: the app is exiting and nothing is to be brought back.
  std::expected<End, std::string> take_ended(std::uint32_t pid);

  std::expected<bool, std::string> occupied();

  // Empties the slot and refuses every later spawn (the app is exiting).
  void close();

 private:
  void kill_child(const std::shared_ptr<platform::Child>& child);

  CoreLaunch launch_;
  spdlog::logger& log_;
  std::string what_;
  std::timed_mutex mutex_;
  std::shared_ptr<platform::Child> child_;
  bool closed_ = false;
};

// How a core's output reaches the log.
struct RelayStyle {
  std::string_view prefix;      // before every line
  std::string_view terminated;  // logged at the end
  // Every line is logged at the level it states (core_line_level); a
  // standard-output line that states none at this one, a standard-error line at error.
  spdlog::level::level_enum unmarked_stdout;
};

platform::ProcessEventHandler relay_output(spdlog::logger& log, RelayStyle style, std::function<void()> on_end);

}  // namespace app::clash
