// Running a program to its end and keeping what it printed.
#include <future>

#include "platform/process.h"

namespace app::platform {
namespace {

struct Collector {
  std::mutex mutex;
  CollectedOutput output;
  std::promise<void> ended;
};

// After a kill the end normally arrives at once; this only bounds a child
// whose reaping is somehow lost.
constexpr std::chrono::seconds end_after_kill_limit{5};

}  // namespace

std::expected<CollectedOutput, std::string> run_and_collect(const Command& command, std::chrono::milliseconds limit) {
  auto child = spawn_process(command);
  if (!child) return std::unexpected(child.error());
  auto collector = std::make_shared<Collector>();
  auto ended = collector->ended.get_future();
  (*child)->watch([collector](const ProcessEvent& event) {
    const std::lock_guard lock(collector->mutex);
    switch (event.kind) {
      case ProcessEvent::Kind::Stdout:
        collector->output.stdout_lines.push_back(event.text);
        break;
      case ProcessEvent::Kind::Stderr:
        collector->output.stderr_lines.push_back(event.text);
        break;
      case ProcessEvent::Kind::Error:
        break;
      case ProcessEvent::Kind::Terminated:
        collector->output.status = event.status;
        collector->ended.set_value();
        break;
    }
  });
  if (ended.wait_for(limit) != std::future_status::ready) {
    const auto killed = (*child)->kill();
    ended.wait_for(end_after_kill_limit);
    std::string text = "\"" + command.program.string() + "\" did not finish within " + std::to_string(limit.count()) +
                       " ms and was killed";
    if (!killed) text += " (" + killed.error() + ")";
    return std::unexpected(text);
  }
  const std::lock_guard lock(collector->mutex);
  return std::move(collector->output);
}

}  // namespace app::platform
