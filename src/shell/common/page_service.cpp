/*
 * Dispatches commands by name and reads their arguments out of a JSON value. Copies of a reply
 * share one State, which lets the first answer through and answers with a failure itself if it is
 * destroyed unanswered. The argument readers all go through member, so null counts as missing.
 * They differ in what missing means: an error for text, the fallback for a boolean, an empty
 * optional for a number.
 */
#include "shell/common/page_service.h"

#include <atomic>

namespace app::shell {

struct Reply::State {
  Sink sink;
  std::atomic<bool> answered = false;

  explicit State(Sink s) : sink(std::move(s)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // The sink runs inside a destructor here, so an exception leaving it would end the program.
    if (!answered.exchange(true) && sink) sink(std::unexpected(std::string("the command ended without an answer")));
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Reply::operator()(CommandResult result) const {
  // Setting and testing the flag is one atomic step, so two threads answering together cannot both
  // get past it.
  if (state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(result));
}

void CommandTable::add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }

const CommandHandler* CommandTable::find(std::string_view name) const {
  const auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

void CommandTable::run(std::string_view name, const JsonValue& args, Reply reply) const {
  const auto* handler = find(name);
  if (handler == nullptr) {
    // The handler is never reached, so the answer has to be given here.
    reply(std::unexpected("command " + std::string(name) + " not found"));
    return;
  }
  (*handler)(args, std::move(reply));
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view kind) {
  return "invalid argument " + std::string(key) + " of command " + std::string(command) + ": expected " +
         std::string(kind);
}

const JsonValue* member(const JsonValue& args, std::string_view key) {
  const auto* value = args.find(key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

std::expected<std::string, std::string> text_argument(const JsonValue& args, std::string_view key,
                                                      std::string_view command) {
  const auto* value = member(args, key);
  // An empty string is still text and passes.
  const auto* text = value == nullptr ? nullptr : value->as_string();
  if (text == nullptr) return std::unexpected(argument_error(command, key, "text"));
  return *text;
}

std::expected<bool, std::string> bool_argument(const JsonValue& args, std::string_view key, std::string_view command,
                                               bool fallback) {
  const auto* value = member(args, key);
  if (value == nullptr) return fallback;
  // Only a JSON boolean is taken: the text "true" fails instead of being converted or replaced by
  // the fallback.
  if (const auto* flag = value->as_bool()) return *flag;
  return std::unexpected(argument_error(command, key, "boolean"));
}

std::expected<std::optional<double>, std::string> number_argument(const JsonValue& args, std::string_view key,
                                                                  std::string_view command) {
  const auto* value = member(args, key);
  if (value == nullptr) return std::optional<double>();
  // Whole, negative and fractional numbers are stored as separate kinds, so each is tried. Whole
  // numbers beyond 2^53 may be rounded when they become a double.
  if (const auto* whole = value->as_unsigned()) return std::optional<double>(static_cast<double>(*whole));
  if (const auto* negative = value->as_negative()) return std::optional<double>(static_cast<double>(*negative));
  if (const auto* real = value->as_float()) return std::optional<double>(*real);
  return std::unexpected(argument_error(command, key, "number"));
}

}  // namespace app::shell
