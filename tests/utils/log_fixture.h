#pragma once
// Reading the log files of the logging suites, and running the crash helper
// program, whose records are read back from a real child's log.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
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

struct Outcome {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
};

inline Outcome run_helper(const std::vector<std::string>& args) {
  std::vector<std::string> all{LOG_CRASH_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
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
