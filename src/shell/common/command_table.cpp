#include "shell/common/command_table.h"

#include <atomic>

namespace app::shell {

struct Reply::State {
  Sink sink;
  std::atomic<bool> answered = false;

  explicit State(Sink s) : sink(std::move(s)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (!answered.exchange(true) && sink) sink(std::unexpected(std::string("the command ended without an answer")));
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Reply::operator()(CommandResult result) const {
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
    reply(std::unexpected("command " + std::string(name) + " not found"));
    return;
  }
  (*handler)(args, std::move(reply));
}

}  // namespace app::shell
