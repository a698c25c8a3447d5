#pragma once
// Putting a core's configuration in force: the text goes to a private
// temporary file beside the final one, the core checks it, it is renamed over
// the final file and the running core is asked to reload it. A final file is
// only ever replaced by one that passed the check. Blocking: run on the
// blocking pool.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "core/clash_info.h"
#include "platform/atomic_file.h"
#include "platform/process.h"
#include "records/yaml/writer.h"

namespace app::clash::config::files {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A check that does not end within this is killed: a hung core must not hold
// every later update back.
inline constexpr std::chrono::milliseconds core_test_limit = 30s;
// Runs of one core's pipeline wait for each other at most this long: one run,
// check and reload included, ends well within it.
inline constexpr std::chrono::milliseconds pipeline_wait_limit = 45s;

// Writes a core's whole document into the temporary file it is given.
using DocumentWriter = std::function<std::expected<void, std::string>(platform::AtomicFile&)>;

// What the pipeline last put in force for a core, as the writer of that very
// document. The core is started on a file written afresh from it, never on
// whatever the final file holds by then: another program may have changed it.
class InForce {
 public:
  void keep(DocumentWriter write);
  // None before the first run that put a file in force.
  std::shared_ptr<const DocumentWriter> writer();

 private:
  std::mutex mutex_;  // held only to copy the pointer
  std::shared_ptr<const DocumentWriter> writer_;
};

// One core as the pipeline sees it.
struct ConfigTarget {
  core::ClashInfo info;  // what the document names and where the reload goes
  fs::path config_path;  // the final file
  // The core's check of a file; success or its failure text.
  std::function<std::expected<void, std::string>(const fs::path&)> check;
  // Whether the core runs; a core that does not run is not asked to reload,
  // and a failed reload of a running core fails the run. Empty: every run asks
  // for a reload and only logs its failure.
  std::function<std::expected<bool, std::string>()> core_running;
  // Shared by every run for the same core, so that runs never interleave.
  std::shared_ptr<std::timed_mutex> serial = std::make_shared<std::timed_mutex>();
  spdlog::logger* log = nullptr;  // where a failed reload is logged; none: nowhere
  // Shared by every run for the same core: what the last successful run put in force.
  std::shared_ptr<InForce> in_force = std::make_shared<InForce>();
};

// The program and home folder of the core's check, run as "-t -d home -f file".
struct CoreTest {
  std::function<std::expected<fs::path, std::string>()> program;
  fs::path home;
  std::chrono::milliseconds limit = core_test_limit;
};

// "config.yaml" -> "config.yaml.tmp" in the same folder.
fs::path temp_path(const fs::path& final_path);

// The target's temporary file (temp_path, mode 0600), empty. It stays after a
// failure, so that what the core refused can be looked at, unless writing it
// failed (write_yaml, check_rename_reload's flush).
std::expected<platform::AtomicFile, std::string> open_temporary(const ConfigTarget& target);

// Hands the temporary file the YAML text that write gives its writer, in
// pieces as it grows: a document of tens of thousands of proxies is never held whole.
std::expected<void, std::string> write_yaml(platform::AtomicFile& temp,
                                            const std::function<void(records::yaml::Writer&)>& write);

// Hands the temporary file a text as it is (a failure removes it, as write_yaml's does).
std::expected<void, std::string> write_text(platform::AtomicFile& temp, std::string_view text);

// Runs the core's check on path: success only on exit code 0, else the
// failure text of check_failure_text.
std::expected<void, std::string> test_config_with_core(const CoreTest& test, const fs::path& path);

// Why a check failed, never empty: the core's standard output (each line with
// its line feed), or when it printed nothing there its standard error, or else
// how it ended.
std::string check_failure_text(const platform::CollectedOutput& run);

// Takes the target's serial lock for one run.
std::expected<std::unique_lock<std::timed_mutex>, std::string> begin_run(const ConfigTarget& target);

// The steps after the text is in the temporary file: check, rename, reload.
std::expected<void, std::string> check_rename_reload(const ConfigTarget& target, platform::AtomicFile& temp);

// The text that passed the check the last time, written over the final file
// again (before the core starts on it). It is the same text, so it is not
// checked again and no core is asked to reload. Fails when nothing was put in
// force yet.
std::expected<void, std::string> rewrite_in_force(const ConfigTarget& target);

inline constexpr std::string_view nothing_in_force_text = "no configuration was put in force for the core yet";

}  // namespace app::clash::config::files
