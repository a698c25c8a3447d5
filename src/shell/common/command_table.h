#pragma once
// The page's service commands ("fs|read_file", "http|fetch", ...): a table of
// handlers by exact name, each answering once with a JSON value or a failure
// text. Handlers may answer later and from any thread.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "records/arguments.h"
#include "records/json/value.h"
#include "shell/common/page_answer.h"

namespace app::shell {

using records::JsonValue;
using CommandResult = std::expected<JsonValue, std::string>;

// The answer channel of one invoke. Copies share one answer: the first call
// counts, later ones are ignored. When the last copy goes without an answer,
// the page gets a failure instead of waiting for ever.
class Reply {
 public:
  // Receives the answer as a value (callers inside the process).
  using Sink = std::function<void(CommandResult)>;
  // Receives the answer as the page reads it (page_answer.h), written and
  // bounded on the thread that answers.
  using TextSink = std::function<void(std::string)>;
  explicit Reply(Sink sink);
  static Reply as_text(TextSink sink);

  void operator()(CommandResult result) const;
  // An answer whose value is already JSON text.
  void written(std::expected<JsonText, std::string> result) const;

 private:
  Reply() = default;
  struct State;
  std::shared_ptr<State> state_;
};

using CommandHandler = std::function<void(const JsonValue& args, Reply reply)>;

class CommandTable {
 public:
  // A second handler for a name replaces the first.
  void add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;

  // Runs the named command; an unknown name fails with "command <name> not found".
  void run(std::string_view name, const JsonValue& args, Reply reply) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, CommandHandler, Hash, std::equal_to<>> handlers_;
};

// Commands read their arguments as declared records (records/arguments.h).
using records::argument_error;
using records::read_arguments;

}  // namespace app::shell
