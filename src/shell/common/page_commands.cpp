/*
 * Checks the command's name before its argument, so an unknown command is reported as not found
 * even when the wrapper is missing too. The bridge's own result is returned unchanged.
 */
#include "shell/common/page_commands.h"

namespace app::shell {

std::string argument_error(std::string_view command, std::string_view key) {
  return "invalid argument " + std::string(key) + " of command " + std::string(command) + ": expected text";
}

bool is_bridge_command(std::string_view command) {
  return command == js_interface_command || command == native_callback_command;
}

std::expected<void, std::string> run_bridge_command(std::string_view command, const std::optional<std::string>& wrapper,
                                                    CommandBridge& bridge) {
  if (!is_bridge_command(command)) return std::unexpected("command " + std::string(command) + " not found");
  if (!wrapper) return std::unexpected(argument_error(command, "wrapper"));
  // The name check above leaves native_callback as the only other case.
  return command == js_interface_command ? bridge.on_j2n(*wrapper) : bridge.on_n2j_callback(*wrapper);
}

}  // namespace app::shell
