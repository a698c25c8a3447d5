#include "utils/logging.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <spdlog/pattern_formatter.h>

#include "platform/descriptor.h"
#include "platform/fatal_signals.h"
#include "platform/signal_safe_text.h"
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

// Every record: "%Y-%m-%d %H:%M:%S <LEVEL> [<target>] - <message>" and CRLF, in local time.
// write_crash_record lays its record out the same way by hand.
constexpr std::string_view record_pattern = "%&%Y-%m-%d %H:%M:%S %* [%n] - %v";
constexpr std::string_view line_end = "\r\n";

// Level words in upper case, the warning level as WARN.
std::string_view level_word(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    default: return "ERROR";
  }
}

class LevelWord final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string_view word = level_word(msg.level);
    dest.append(word.data(), word.data() + word.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelWord>(); }
};

// A crash record cannot ask the C library for the local time (that takes a
// lock and may allocate): it uses the offset from UTC that the last record
// was written with, kept by a flag of the pattern that writes nothing.
std::atomic<long> utc_offset_seconds{0};

class KeepsUtcOffset final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm& time, spdlog::memory_buf_t&) override {
    // Read first: the threads that log would otherwise write one shared line on every record.
    if (utc_offset_seconds.load(std::memory_order_relaxed) != time.tm_gmtoff)
      utc_offset_seconds.store(time.tm_gmtoff, std::memory_order_relaxed);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<KeepsUtcOffset>(); }
};

long utc_offset_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

// "YYYY-MM-DD HH:MM:SS" of the time at the UTC offset, by arithmetic alone.
void append_local_time(platform::SignalSafeText& text, std::chrono::system_clock::time_point time, long offset) {
  using namespace std::chrono;
  const auto local = floor<seconds>(time) + seconds(offset);
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss clock(local - day);
  text.append_decimal(static_cast<std::uintmax_t>(static_cast<int>(date.year())), 4).append('-');
  text.append_decimal(static_cast<unsigned>(date.month()), 2).append('-');
  text.append_decimal(static_cast<unsigned>(date.day()), 2).append(' ');
  text.append_decimal(static_cast<std::uintmax_t>(clock.hours().count()), 2).append(':');
  text.append_decimal(static_cast<std::uintmax_t>(clock.minutes().count()), 2).append(':');
  text.append_decimal(static_cast<std::uintmax_t>(clock.seconds().count()), 2);
}

// A process asked to end by a signal keeps the records still buffered, then ends as the signal says.
void on_termination_signal(int signal) {
  runtime::app_sink().flush_for_crash();
  platform::reraise(signal);
}

std::unique_ptr<spdlog::formatter> record_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, std::string(line_end));
  formatter->add_flag<LevelWord>('*').add_flag<KeepsUtcOffset>('&').set_pattern(std::string(record_pattern));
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
    utc_offset_seconds.store(utc_offset_now(), std::memory_order_relaxed);
    // Crash handlers write through this too: the write allocates nothing.
    if (!sink.open([output](std::string_view bytes) { (void)platform::write_all_signal_safe(*output, bytes); }))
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

void write_crash_record(std::string_view target, std::string_view message) {
  constexpr std::size_t message_capacity = 64 * 1024;
  // Static: nothing may be allocated, and a crash handler's stack may be small. One record at a time.
  static std::array<char, message_capacity + 256> storage;
  static std::atomic<bool> in_use{false};
  if (in_use.exchange(true, std::memory_order_acquire)) return;
  platform::SignalSafeText record(storage);
  append_local_time(record, std::chrono::system_clock::now(), utc_offset_seconds.load(std::memory_order_relaxed));
  record.append(' ').append(level_word(spdlog::level::err)).append(" [").append(target).append("] - ");
  record.append(message.substr(0, message_capacity)).append(line_end);
  runtime::app_sink().flush_for_crash(record.view());
  in_use.store(false, std::memory_order_release);
}

}  // namespace app::utils::logging
