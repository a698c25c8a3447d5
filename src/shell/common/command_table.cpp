#include "shell/common/command_table.h"

#include "shell/common/page_commands.h"

namespace app::shell {

void CommandTable::add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }

const CommandHandler* CommandTable::find(std::string_view name) const {
  auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

std::expected<std::string, std::string> text_arg(const records::JsonValue& args, std::string_view command,
                                                 std::string_view key) {
  const auto* value = args.find(key);
  if (!value || !value->as_string()) return std::unexpected(argument_error(command, key));
  return *value->as_string();
}

std::expected<std::int64_t, std::string> integer_arg(const records::JsonValue& args, std::string_view command,
                                                     std::string_view key) {
  const auto* value = args.find(key);
  if (value) {
    if (const auto* u = value->as_unsigned(); u && *u <= static_cast<std::uint64_t>(INT64_MAX))
      return static_cast<std::int64_t>(*u);
    if (const auto* i = value->as_negative()) return *i;
  }
  return std::unexpected("invalid argument " + std::string(key) + " of command " + std::string(command) +
                         ": expected an integer");
}

std::expected<std::string, std::string> optional_text_arg(const records::JsonValue& args, std::string_view command,
                                                          std::string_view key) {
  const auto* value = args.find(key);
  if (!value || value->is_null()) return std::string();
  if (!value->as_string()) return std::unexpected(argument_error(command, key));
  return *value->as_string();
}

}  // namespace app::shell
