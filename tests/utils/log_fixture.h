#pragma once
// Reading the log files of the logging suites, and running the crash helper
// program, whose records are read back from a real child's log.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app::utils::fixture {

namespace fs = std::filesystem;

// The file's records with the leading "YYYY-MM-DD HH:MM:SS " checked and cut
// off; everything after it is compared byte for byte by the caller.
inline std::vector<std::string> records_without_time(const std::string& text) {
  static const std::regex time_stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < text.size()) {
    std::smatch match;
    const std::string rest = text.substr(at);
    if (!std::regex_search(rest, match, time_stamp)) {
      ADD_FAILURE() << "no time stamp at: " << rest;
      break;
    }
    // A record ends at the CRLF that is followed by the next time stamp or the end.
    std::size_t end = rest.size();
    for (std::size_t crlf = rest.find("\r\n"); crlf != std::string::npos; crlf = rest.find("\r\n", crlf + 2)) {
      const std::string after = rest.substr(crlf + 2);
      if (after.empty() || std::regex_search(after, time_stamp)) {
        end = crlf + 2;
        break;
      }
    }
    records.push_back(rest.substr(20, end - 20));
    at += end;
  }
  return records;
}

// The time stamp of every record in the file, in the order written, as a
// count of seconds that compares and subtracts (not a point of real time).
inline std::vector<std::chrono::seconds> record_times(const std::string& text) {
  static const std::regex time_stamp(R"((?:^|\r\n)(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) )");
  std::vector<std::chrono::seconds> times;
  for (std::sregex_iterator it(text.begin(), text.end(), time_stamp), end; it != end; ++it) {
    const auto& m = *it;
    const auto number = [&m](std::size_t part) { return static_cast<unsigned>(std::stoi(m[part])); };
    const std::chrono::year_month_day date{std::chrono::year(std::stoi(m[1])), std::chrono::month(number(2)),
                                           std::chrono::day(number(3))};
    times.push_back(std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(std::stoi(m[4])) +
                    std::chrono::minutes(std::stoi(m[5])) + std::chrono::seconds(std::stoi(m[6])));
  }
  return times;
}

struct Outcome {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  bool hung = false;   // still running at the limit: ended by the test
};

// Runs the helper to its end. A crash path that hangs is the fault some
// tests look for, so a helper still running after a minute is killed and
// reported as hung rather than holding the suite.
inline Outcome run_helper(const std::vector<std::string>& args) {
  std::vector<std::string> all{LOG_CRASH_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return Outcome{.hung = true};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended != pid) return {};
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

inline fs::path only_log_file(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  EXPECT_EQ(files.size(), 1U);
  return files.empty() ? fs::path() : files.front();
}

}  // namespace app::utils::fixture
