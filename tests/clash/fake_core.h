#pragma once
// A scripted stand-in for the core program in a temporary folder: it records
// every start and then behaves as its mode file says ("stay" runs until
// killed, "exit" ends at once, "script" runs on as the script itself rather
// than as the program it hands over to).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clash/core_launch.h"

namespace app::clash::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morvane-core-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline bool process_alive(std::uint32_t pid) {
  // A zombie still answers kill(0); its state letter tells it apart.
  const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class FakeCore {
 public:
  explicit FakeCore(std::string mode = "stay") {
    write_file(dir_.path() / "mode", mode);
    install();
  }

  void set_mode(const std::string& mode) { write_file(dir_.path() / "mode", mode); }
  void install() {
    write_file(program(), "#!/bin/sh\n"
                          "dir=$(dirname \"$0\")\n"
                          "echo $$ >> \"$dir/starts\"\n"
                          "echo 'time=\"2026-12-16T12:00:00+08:00\" level=info msg=\"core started\"'\n"
                          "echo '12:00:00 ERR something failed'\n"
                          "echo 'to stderr' >&2\n"
                          "[ \"$(cat \"$dir/mode\")\" = exit ] && exit 1\n"
                          "[ \"$(cat \"$dir/mode\")\" = script ] && while :; do sleep 0.1; done\n"
                          "exec sleep 600\n");
    fs::permissions(program(), fs::perms::owner_all);
  }
  void uninstall() { fs::remove(program()); }

  fs::path program() const { return dir_.path() / "core"; }
  fs::path pid_file() const { return dir_.path() / "clash.pid"; }
  const fs::path& dir() const { return dir_.path(); }

  CoreLaunch launch(std::chrono::milliseconds recover_delay = std::chrono::milliseconds(300)) const {
    return {[program = program(), home = dir_.path()]() -> std::expected<platform::Command, std::string> {
              return platform::Command{program, {"-d", home.string(), "-f", (home / "config.yaml").string()}};
            },
            pid_file(), recover_delay};
  }

  // The pid of every start so far, in order.
  std::vector<std::uint32_t> starts() const {
    std::vector<std::uint32_t> pids;
    std::istringstream lines(read_file(dir_.path() / "starts"));
    for (std::uint32_t pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
  }

 private:
  TempDir dir_;
};

// Polls condition until it holds or limit passes.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace app::clash::testing
