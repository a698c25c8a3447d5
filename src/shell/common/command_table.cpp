/*
 * Finds a command's handler by name and gives it a reply whose copies all point at one State. That
 * State holds either a value sink or a text sink, plus an atomic flag. Whoever flips the flag
 * first delivers, so threads answering at once still produce one delivery. A failed lookup is
 * answered here through the same reply.
 */
#include "shell/common/command_table.h"

#include <atomic>
#include <variant>

#include "records/json.h"

namespace app::shell {

struct Reply::State {
  std::variant<Sink, TextSink> sink;
  std::atomic<bool> answered = false;

  explicit State(std::variant<Sink, TextSink> s) : sink(std::move(s)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // Runs on whichever thread drops the last copy.
    if (!answered.exchange(true)) deliver(std::unexpected(std::string("the command ended without an answer")));
  }

  void deliver(CommandResult result) const {
    if (const auto* values = std::get_if<Sink>(&sink)) {
      // An empty std::function throws when called, so an unset sink is skipped.
      if (*values) (*values)(std::move(result));
    } else if (const auto& text = std::get<TextSink>(sink)) {
      text(result ? ok_answer(*result) : error_answer(result.error()));
    }
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

Reply Reply::as_text(TextSink sink) {
  Reply reply;
  reply.state_ = std::make_shared<State>(std::move(sink));
  return reply;
}

void Reply::operator()(CommandResult result) const {
  if (state_->answered.exchange(true)) return;
  state_->deliver(std::move(result));
}

void Reply::written(std::expected<JsonText, std::string> result) const {
  if (state_->answered.exchange(true)) return;
  if (const auto* text = std::get_if<TextSink>(&state_->sink)) {
    if (*text) (*text)(result ? ok_answer(std::move(*result)) : error_answer(result.error()));
    return;
  }
  // A caller inside the process reads the value back.
  if (!result) return state_->deliver(std::unexpected(std::move(result.error())));
  // Text that does not parse reaches the value sink as a failure, while the text sink above gets
  // it unparsed.
  auto value = records::from_json<JsonValue>(result->text);
  state_->deliver(value ? CommandResult(std::move(*value)) : CommandResult(std::unexpected(std::move(value.error()))));
}

void CommandTable::add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }

// The pointer leads into the map: adding other names leaves it valid, adding the same name changes
// the handler behind it.
const CommandHandler* CommandTable::find(std::string_view name) const {
  const auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

void CommandTable::run(std::string_view name, const JsonValue& args, Reply reply) const {
  const auto* handler = find(name);
  if (handler == nullptr) {
    reply(std::unexpected("command " + std::string(name) + " not found"));
    return;
  }
  (*handler)(args, std::move(reply));
}

}  // namespace app::shell
