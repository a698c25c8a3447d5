#include "shell/qt/desktop/open.h"

#include <cstdlib>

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

}  // namespace

std::expected<void, std::string> hand_to_desktop(const OpenTarget& target) {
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
