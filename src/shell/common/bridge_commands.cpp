/*
 * Routes two commands to the bridge. The JSON arguments are read into a single wrapper string,
 * which is handed on unparsed; an unknown command, unreadable arguments and the bridge's own
 * failure all come back as error text.
 */
#include "shell/common/bridge_commands.h"

#include "records/arguments.h"

namespace app::shell {
namespace {

struct BridgeArguments {
  std::string wrapper;  // the JSON text of the call or answer
};
constexpr auto describe(const BridgeArguments*) {
  return records::record("bridge arguments", records::Absent::skip, records::field("wrapper", &BridgeArguments::wrapper));
}

}  // namespace

bool is_bridge_command(std::string_view command) {
  return command == js_interface_command || command == native_callback_command;
}

std::expected<void, std::string> run_bridge_command(std::string_view command, const records::JsonValue& args,
                                                    CommandBridge& bridge) {
  if (!is_bridge_command(command)) return std::unexpected("command " + std::string(command) + " not found");
  auto arguments = records::read_arguments<BridgeArguments>(args, command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // The check above admits just two names, so the else branch means native_callback_command; a
  // third name accepted there would also land in on_n2j_callback.
  return command == js_interface_command ? bridge.on_j2n(arguments->wrapper) : bridge.on_n2j_callback(arguments->wrapper);
}

}  // namespace app::shell
