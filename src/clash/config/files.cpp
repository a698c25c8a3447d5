/*
 * Carries a core's configuration text from memory to the final file and then to the running core.
 * A run takes the target's serial lock, opens the temporary, streams or copies the text into it,
 * and ends in check_rename_reload. rewrite_in_force is the shorter way: it replays the writer kept
 * in InForce and renames the result, with no check or reload. Failures travel up as text. A
 * temporary is removed when its write or flush fails, but stays when the check refuses it.
 */
#include "clash/config/files.h"

#include "clash/rest_api_common.h"
#include "platform/process.h"
#include "runtime/logger.h"
#include "utils/path.h"

namespace app::clash::config::files {

fs::path temp_path(const fs::path& final_path) {
  auto temp = final_path;
  utils::path::append_extension(temp, "tmp");
  return temp;
}

std::expected<platform::AtomicFile, std::string> open_temporary(const ConfigTarget& target) {
  // The name is the same for every run of a target, so a temporary kept from an earlier failure is
  // emptied and used again. Two runs at once would write into one file, which is why the serial
  // lock must be held before this call.
  auto file = platform::AtomicFile::create_at(temp_path(target.config_path), target.config_path,
                                              platform::private_file, platform::Creation::truncate);
  if (file) file->keep_on_failure();
  return file;
}

namespace {

spdlog::logger& log() { return runtime::logger_of<"app::clash::config::files">(); }

// A temporary the text did not fully reach (a full disk) shows nothing worth
// looking at and takes room: it goes, unlike one the core refused.
std::expected<void, std::string> dropped_on_failure(platform::AtomicFile& temp, std::expected<void, std::string> done) {
  // The write's own error is what the caller gets back. A failed removal is logged and never takes
  // its place.
  if (done) return done;
  std::error_code error;
  fs::remove(temp.temporary(), error);
  if (error) log().error("{}: {}", temp.temporary().native(), error.message());
  return done;
}

std::unexpected<std::string> rename_failure(const ConfigTarget& target, const platform::AtomicFile& temp,
                                            const std::string& error) {
  return std::unexpected("Rename clash config from `" + temp.temporary().string() + "` to `" +
                         target.config_path.string() + "` failed. " + error);
}

}  // namespace

std::expected<void, std::string> write_yaml(platform::AtomicFile& temp,
                                            const std::function<void(records::yaml::Writer&)>& write) {
  std::expected<void, std::string> written;
  records::yaml::Writer writer([&](std::string_view piece) {
    // After the first failed piece the later ones are skipped: the writer runs on to its end, but
    // the first error is the one kept.
    if (written) written = temp.write(piece);
  });
  write(writer);
  writer.finish();
  // The result is read after finish, so a failure in a piece handed over that late still counts.
  return dropped_on_failure(temp, std::move(written));
}

std::expected<void, std::string> write_text(platform::AtomicFile& temp, std::string_view text) {
  return dropped_on_failure(temp, temp.write(text));
}

std::expected<void, std::string> test_config_with_core(const CoreTest& test, const fs::path& path) {
  std::error_code missing;
  // With an error code, exists does not throw: a path that cannot be looked up counts as missing
  // too.
  if (!fs::exists(path, missing)) return std::unexpected(std::string("config not exist"));
  auto program = test.program();
  if (!program) return std::unexpected(program.error());
  auto home = utils::path::path_to_text(test.home);
  if (!home) return std::unexpected(home.error());
  auto file = utils::path::path_to_text(path);
  if (!file) return std::unexpected(file.error());
  auto run = platform::run_and_collect({*program, {"-t", "-d", *home, "-f", *file}}, test.limit);
  if (!run) return std::unexpected(run.error());
  if (run->status.success()) return {};
  return std::unexpected(check_failure_text(*run));
}

std::string check_failure_text(const platform::CollectedOutput& run) {
  // The core's reason is on standard output; a core that crashed says why on standard error.
  for (const auto* lines : {&run.stdout_lines, &run.stderr_lines}) {
    // Lines "a" and "b" give "a\nb\n". A single empty line gives "\n", which is not empty and so
    // is returned as the reason.
    std::string output;
    for (const auto& line : *lines) output += line + "\n";
    if (!output.empty()) return output;
  }
  if (run.status.signal) return "the core's check was ended by signal " + std::to_string(*run.status.signal);
  if (run.status.code) {
    return "the core's check ended with exit code " + std::to_string(*run.status.code) + " and printed nothing";
  }
  return "the core's check ended in an unknown way and printed nothing";
}

std::expected<std::unique_lock<std::timed_mutex>, std::string> begin_run(const ConfigTarget& target) {
  // The constructor gives up after the limit and comes back without the lock, so ownership has to
  // be tested. The caller must keep the returned lock alive for the whole run, since its
  // destruction lets the next run in.
  std::unique_lock lock(*target.serial, pipeline_wait_limit);
  if (!lock.owns_lock()) {
    return std::unexpected(std::string("another update of this core's configuration is still running"));
  }
  return lock;
}

void InForce::keep(DocumentWriter write) {
  // Allocated before the lock is taken, to keep the locked part short. A reader that already holds
  // the previous pointer goes on with that document.
  auto shared = std::make_shared<const DocumentWriter>(std::move(write));
  std::lock_guard lock(mutex_);
  writer_ = std::move(shared);
}

std::shared_ptr<const DocumentWriter> InForce::writer() {
  std::lock_guard lock(mutex_);
  return writer_;
}

std::expected<void, std::string> rewrite_in_force(const ConfigTarget& target) {
  // Taken before the writer is read: generate_config keeps a new writer under the same lock, so
  // the document cannot be replaced halfway through.
  auto run = begin_run(target);
  if (!run) return std::unexpected(run.error());
  const auto write = target.in_force->writer();
  if (!write) return std::unexpected(std::string(nothing_in_force_text));
  auto temp = open_temporary(target);
  if (!temp) return std::unexpected(temp.error());
  // The writer may already have removed the temporary. Removing a missing file sets no error, so
  // the second attempt logs nothing.
  if (auto written = (*write)(*temp); !written) return dropped_on_failure(*temp, std::move(written));
  if (auto flushed = dropped_on_failure(*temp, temp->flush()); !flushed) return flushed;
  if (auto renamed = temp->commit(); !renamed) return rename_failure(target, *temp, renamed.error());
  return {};
}

std::expected<void, std::string> check_rename_reload(const ConfigTarget& target, platform::AtomicFile& temp) {
  // Flushed first, because the core opens the temporary by its path in a process of its own.
  if (auto flushed = dropped_on_failure(temp, temp.flush()); !flushed) return flushed;
  if (auto checked = target.check(temp.temporary()); !checked) {
    return std::unexpected("Valid clash config failed. " + checked.error());
  }
  // From here on the new file is in place: an error further down is reported but does not bring
  // the old file back.
  if (auto renamed = temp.commit(); !renamed) return rename_failure(target, temp, renamed.error());
  auto path = utils::path::path_to_text(target.config_path);
  if (!path) return std::unexpected(path.error());

  // Turns true only when the core is known to run. With no core_running, or one that fails, a
  // reload error is logged and the run still succeeds.
  bool must_succeed = false;
  if (target.core_running) {
    const auto running = target.core_running();
    if (running && !*running) return {};
    // When the core's state cannot be read the reload is still tried, and only logged.
    must_succeed = running.has_value();
  }
  const auto endpoint = rest_api_common::endpoint_for(target.info);
  // An unreadable state counts as running. This is called only when must_succeed is set, which
  // implies that core_running is not empty.
  const auto still_running = [&target] {
    const auto running = target.core_running();
    return !running || *running;
  };
  auto reloaded = must_succeed ? rest_api_common::put_configs_while_running(endpoint, *path, still_running)
                               : rest_api_common::put_configs(endpoint, *path);
  if (!reloaded) {
    if (target.log) target.log->error("{}", reloaded.error());
    if (must_succeed) return std::unexpected(reloaded.error());
  }
  return {};
}

}  // namespace app::clash::config::files
