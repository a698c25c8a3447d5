#include "utils/logging.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <spdlog/pattern_formatter.h>

#include "platform/descriptor.h"
#include "platform/fatal_signals.h"
#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/start_marks.h"
#include "utils/log_files.h"
#include "utils/path.h"

namespace app::utils::logging {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::log">(); }

std::mutex install_mutex;
bool installed = false;  // guarded by install_mutex

// Level words in upper case, the warning level as WARN.
class LevelWord final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view word;
    switch (msg.level) {
      case spdlog::level::trace: word = "TRACE"; break;
      case spdlog::level::debug: word = "DEBUG"; break;
      case spdlog::level::info: word = "INFO"; break;
      case spdlog::level::warn: word = "WARN"; break;
      default: word = "ERROR"; break;
    }
    dest.append(word.data(), word.data() + word.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelWord>(); }
};

// A process asked to end by a signal keeps the records still buffered, then ends as the signal says.
void on_termination_signal(int signal) {
  runtime::app_sink().flush_for_crash();
  platform::reraise(signal);
}

std::unique_ptr<spdlog::formatter> record_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
  formatter->add_flag<LevelWord>('*').set_pattern("%Y-%m-%d %H:%M:%S %* [%n] - %v");
  return formatter;
}

}  // namespace

std::string log_file_name(std::chrono::system_clock::time_point start) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(start);
  std::tm local{};
  localtime_r(&seconds, &local);
  char name[64];
  const std::size_t length = std::strftime(name, sizeof name, "%Y-%m-%d-%H-%M.log", &local);
  return std::string(name, length);
}

std::expected<std::filesystem::path, std::string> init_log_at(const std::filesystem::path& log_dir,
                                                              std::string_view version,
                                                              std::chrono::system_clock::time_point start) {
  const std::filesystem::path file = log_dir / log_file_name(start);
  {
    std::lock_guard lock(install_mutex);
    if (auto dirs = path::create_private_dirs(log_dir); !dirs) return std::unexpected(dirs.error());
    // Private like the other files of the user's data; a failure carries the file system's own text.
    auto opened = platform::open_for_writing(file, platform::Creation::append_or_create, platform::private_file);
    if (!opened) return std::unexpected(opened.error());
    // A file of an earlier start in the same minute may have been made with looser rights.
    if (auto narrowed = platform::set_mode(*opened, platform::private_file); !narrowed)
      return std::unexpected(narrowed.error());
    if (installed) return std::unexpected(std::string(already_installed_text));
    auto& sink = runtime::app_sink();
    sink.set_formatter(record_formatter());
    // The file stays open for the life of the process; a record that cannot be written is lost.
    auto output = std::make_shared<platform::Descriptor>(std::move(*opened));
    if (!sink.open([output](std::string_view bytes) { (void)platform::write_all(*output, bytes); }))
      return std::unexpected(std::string(already_installed_text));
    // Records still in the buffer when the process returns from main, calls
    // exit or is asked to end by a signal.
    std::atexit(flush);
    platform::on_termination_signals(on_termination_signal);
    // Libraries that log through spdlog's default logger reach no output.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(""));
    installed = true;
  }
  log().info("AppVersion: {}", version);
  runtime::write_held_start_marks();
  runtime::spawn([log_dir, file] { log_files::log_cleanup_task(log_dir, file); });
  return file;
}

std::expected<void, std::string> init_log(std::string_view version) {
  if (const char* level = std::getenv(level_variable.data()); level != nullptr && std::string_view(level) == "debug")
    runtime::set_app_level(spdlog::level::debug);
  auto file = init_log_at(path::Path::global().log_dir, version, std::chrono::system_clock::now());
  if (!file) return std::unexpected(file.error());
  return {};
}

void flush() { runtime::app_sink().flush(); }

void flush_for_crash() { runtime::app_sink().flush_for_crash(); }

}  // namespace app::utils::logging
