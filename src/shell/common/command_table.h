#pragma once
// The page's commands besides the bridge's two: each name maps to a handler
// that gets the invoke's argument object and answers exactly once, at once or
// later and from any thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "records/json/value.h"

namespace app::shell {

using CommandResult = std::expected<records::JsonValue, std::string>;
using Reply = std::function<void(CommandResult)>;
using CommandHandler = std::function<void(const records::JsonValue& args, Reply reply)>;

class CommandTable {
 public:
  void add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// Argument readers; a missing or mistyped argument fails with argument_error.
std::expected<std::string, std::string> text_arg(const records::JsonValue& args, std::string_view command,
                                                 std::string_view key);
std::expected<std::int64_t, std::string> integer_arg(const records::JsonValue& args, std::string_view command,
                                                     std::string_view key);
// An optional text: absent or null gives the empty text.
std::expected<std::string, std::string> optional_text_arg(const records::JsonValue& args, std::string_view command,
                                                          std::string_view key);

}  // namespace app::shell
