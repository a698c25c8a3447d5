#pragma once
// The page's command endpoint without the web engine: which command goes
// where, and the texts the page gets back.
#include <expected>
#include <string>
#include <string_view>

#include "records/json/value.h"

namespace app::shell {

// What the bridge offers the page: a call of a native method and the page's
// answer to a call of a page method. Each takes the wrapper's JSON text.
class CommandBridge {
 public:
  virtual ~CommandBridge() = default;
  virtual std::expected<void, std::string> on_j2n(std::string_view wrapper) = 0;
  virtual std::expected<void, std::string> on_n2j_callback(std::string_view wrapper) = 0;
};

inline constexpr std::string_view js_interface_command = "js_interface";
inline constexpr std::string_view native_callback_command = "native_callback";

// Runs one of the bridge's two commands with the invoke's arguments, whose
// "wrapper" must be text. Any other name fails with "command <name> not found".
std::expected<void, std::string> run_bridge_command(std::string_view command, const records::JsonValue& args,
                                                    CommandBridge& bridge);

bool is_bridge_command(std::string_view command);

}  // namespace app::shell
