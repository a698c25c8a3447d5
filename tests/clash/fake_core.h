#pragma once
// A scripted stand-in for the core program in a temporary folder: it records
// every start and then behaves as its mode file says ("stay" runs until
// killed, "exit" ends at once, "script" runs on as the script itself rather
// than as the program it hands over to).
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clash/core_launch.h"
#include "support/temp_dir.h"

namespace app::clash::fixture {

namespace fs = std::filesystem;
using support::read_file;
using support::write_file;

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
    write_file(program(),
               "#!/bin/sh\n"
               "dir=$(dirname \"$0\")\n"
               "echo $$ >> \"$dir/starts\"\n"
               "echo 'time=\"2026-12-16T12:00:00+08:00\" level=info msg=\"core started\"'\n"
               "echo '12:00:00 ERR something failed'\n"
               "echo 'stack of a crash'\n"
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
  support::TempDir dir_;
};

}  // namespace app::clash::fixture
