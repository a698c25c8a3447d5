/*
 * Starts the opener as a child and judges it by how it ends. The child's events fill a Verdict
 * under its mutex while the calling thread waits on the condition variable, until the exit status
 * arrives or the limit passes. Only a failing status seen in time becomes an error, built from the
 * last lines of standard error.
 */
#include "platform/opener.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/process.h"

namespace app::platform {
namespace {

// The last lines of standard error say why an opener gave up; a browser that
// goes on running may print far more, and only these few are kept.
constexpr std::size_t kept_error_lines = 3;
constexpr std::size_t kept_line_length = 300;

struct Verdict {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<ExitStatus> status;
  std::deque<std::string> error_lines;
};

std::string reason(const std::deque<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

// A link may carry a secret (a sign-in link, the dashboard's): the reason
// names it without quoting it.
std::string without_target(std::string line, const std::string& target) {
  constexpr std::string_view named = "(the link)";
  if (target.empty()) return line;
  // The search resumes behind the inserted text, so a target that occurs in "(the link)" itself,
  // such as "link", cannot loop forever.
  for (auto at = line.find(target); at != std::string::npos; at = line.find(target, at + named.size()))
    line.replace(at, target.size(), named);
  return line;
}

}  // namespace

std::expected<void, std::string> run_opener(const std::filesystem::path& opener, const std::string& target,
                                            std::chrono::milliseconds limit) {
  auto child = spawn_process({opener, {target}}, {.own_session = true, .outlives_client = true});
  if (!child) return std::unexpected(child.error());
  // Shared with the handler, because events may still arrive after a timeout has ended this call.
  auto verdict = std::make_shared<Verdict>();
  (*child)->watch([verdict, target](const ProcessEvent& event) {
    const std::lock_guard lock(verdict->mutex);
    if (event.kind == ProcessEvent::Kind::Stderr && !event.text.empty()) {
      // The target is replaced before the cut: cutting first could leave part of a link that no
      // longer matches.
      verdict->error_lines.push_back(without_target(event.text, target).substr(0, kept_line_length));
      if (verdict->error_lines.size() > kept_error_lines) verdict->error_lines.pop_front();
    } else if (event.kind == ProcessEvent::Kind::Terminated) {
      verdict->status = event.status;
      verdict->ended.notify_all();
    }
  });
  std::unique_lock lock(verdict->mutex);
  // The predicate also catches a child that ended before the wait began.
  if (!verdict->ended.wait_for(lock, limit, [&] { return verdict->status.has_value(); })) return {};
  if (verdict->status->success()) return {};
  // Without an exit code, a signal ended the child.
  const auto how = verdict->status->code ? "exit code " + std::to_string(*verdict->status->code)
                                         : "signal " + std::to_string(verdict->status->signal.value_or(0));
  const auto said = reason(verdict->error_lines);
  return std::unexpected(opener.filename().string() + " could not open it (" + how + ")" +
                         (said.empty() ? std::string() : ": " + said));
}

}  // namespace app::platform
