// The command endpoint's routing of the bridge's two commands and its answers.
#include "shell/common/bridge_commands.h"

#include <gtest/gtest.h>

namespace app::shell {
namespace {

using records::JsonValue;

// Stands in for the real bridge and notes each call with a prefix for the method reached, so a
// test can tell the two routes apart.
class RecordingBridge : public CommandBridge {
 public:
  std::expected<void, std::string> on_j2n(std::string_view wrapper) override {
    // The call is noted before the failure is returned, so a failing bridge still shows that it
    // was reached.
    calls.push_back("j2n:" + std::string(wrapper));
    return fail ? std::unexpected(std::string("reader failed")) : std::expected<void, std::string>{};
  }
  std::expected<void, std::string> on_n2j_callback(std::string_view wrapper) override {
    calls.push_back("n2j:" + std::string(wrapper));
    return fail ? std::unexpected(std::string("reader failed")) : std::expected<void, std::string>{};
  }
  std::vector<std::string> calls;
  bool fail = false;
};

// Builds the arguments object that both commands expect, with the given value under the key
// wrapper.
JsonValue wrapped(JsonValue wrapper) {
  JsonValue args = JsonValue::Object{};
  args.set("wrapper", std::move(wrapper));
  return args;
}

TEST(PageCommands, RoutesTheTwoBridgeCommandsAndRefusesOthers) {
  struct Case {
    std::string command;
    JsonValue args;
    bool bridge_fails;
    std::optional<std::string> error;
    std::vector<std::string> calls;
  };
  // The wrapper is handed on as raw text: x is not valid JSON and still reaches the bridge. A
  // missing or non-text wrapper is refused before the bridge is called, so its call list stays
  // empty. Command names must match exactly, including case, and an empty name leaves two spaces
  // in the error.
  for (const auto& c : std::vector<Case>{
           {"js_interface", wrapped("{\"callbackId\":1}"), false, std::nullopt, {"j2n:{\"callbackId\":1}"}},
           {"native_callback", wrapped("{}"), false, std::nullopt, {"n2j:{}"}},
           {"js_interface", wrapped("x"), true, "reader failed", {"j2n:x"}},
           {"js_interface",
            JsonValue::Object{},
            false,
            "invalid argument wrapper of command js_interface: expected text",
            {}},
           {"native_callback",
            wrapped(5),
            false,
            "invalid argument wrapper of command native_callback: expected text",
            {}},
           {"js_interfacf", wrapped("{}"), false, "command js_interfacf not found", {}},
           {"JS_INTERFACE", wrapped("{}"), false, "command JS_INTERFACE not found", {}},
           {"", wrapped("{}"), false, "command  not found", {}},
       }) {
    SCOPED_TRACE(c.command);
    RecordingBridge bridge;
    bridge.fail = c.bridge_fails;
    // A bridge error comes back unchanged, without the command's name added.
    const auto result = run_bridge_command(c.command, c.args, bridge);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result);
    }
    // Checked for refused commands as well, where an empty list proves that nothing was forwarded.
    EXPECT_EQ(bridge.calls, c.calls);
  }
}

}  // namespace
}  // namespace app::shell
