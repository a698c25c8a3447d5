#pragma once
// A stand-in for a program the client runs (pkexec, setcap, apt-get): a shell
// script that writes its arguments, one a line, to "args" in its folder,
// prints `said` on standard error and ends with `code`.
#include <filesystem>
#include <fstream>
#include <string>

namespace app::support {

inline std::filesystem::path recording_program(const std::filesystem::path& dir, const std::string& name, int code,
                                               const std::string& said) {
  const auto program = dir / name;
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir / "args").string() << "\"\n"
                         << (said.empty() ? "" : "echo '" + said + "' >&2\n") << "exit " << code << "\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

}  // namespace app::support
