#include "shell/qt/desktop/open.h"

#include <cstdlib>

#include "platform/debian_package.h"
#include "platform/executable.h"
#include "platform/opener.h"
#include "runtime/logger.h"
#include "runtime/pools.h"
#include "utils/path.h"

namespace app::shell::desktop::open {

using records::JsonValue;

namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::desktop::open">(); }

struct OpenArguments {
  std::string path;  // an http or https address, or a file in the download folder
};
constexpr auto describe(const OpenArguments*) {
  return records::record("open arguments", records::Absent::skip, records::field("path", &OpenArguments::path));
}


// The client runs as the system's package installed it: its command is the package's.
bool runs_from_package() {
  const auto program = platform::own_executable();
  return program && platform::package_command(*program).has_value();
}

}  // namespace

std::expected<void, std::string> hand_to_desktop(const OpenTarget& target) {
  // The upgrade's verified installer: a package of the installed client goes in through the
  // system's package manager, which replaces the installed files (an opener would show it in
  // whatever the desktop opens such files with, an archive viewer as likely as an installer).
  if (target.kind == OpenTarget::Kind::file && platform::is_debian_package(target.text) && runs_from_package()) {
    log().info("installing the package {} with apt-get", target.text);
    return platform::make_package_installer()->install(target.text);
  }
  auto opener = opener_program(std::getenv("MORVANE_OPENER"));
  if (!opener) return std::unexpected(opener.error());
  return platform::run_opener(*opener, target.text);
}

void register_commands(CommandTable& table) {
  table.add("shell|open", [](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<OpenArguments>(args, "shell|open");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    auto target = open_target(arguments->path, utils::path::Path::global().download_dir);
    if (!target) {
      log().warn("{}", target.error());
      return reply(std::unexpected(target.error()));
    }
    runtime::spawn_blocking([target = std::move(*target), reply] {
      auto opened = hand_to_desktop(target);
      // The target may carry a sign-in token: the log names only the failure.
      if (!opened) log().warn("an open failed: {}", opened.error());
      reply(opened ? CommandResult(JsonValue(nullptr)) : std::unexpected(opened.error()));
    });
  });
}

}  // namespace app::shell::desktop::open
