#pragma once
// The standard output of a shell command, for suites that ask a reference
// implementation (python3-yaml, Node's URL reader) what it makes of their inputs.
#include <cstdio>
#include <string>

namespace app::support {

// Empty when the command cannot be started.
inline std::string command_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

}  // namespace app::support
