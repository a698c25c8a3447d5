#pragma once
// Block-style YAML writing over libyaml's emitter: one document without
// markers, keys in the order given, texts quoted as style_for decides.
#include <memory>
#include <string>
#include <string_view>

namespace app::records::yaml {

class Emitter {
 public:
  Emitter();
  ~Emitter();
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  void begin_mapping();
  void end_mapping();
  void begin_sequence();
  void end_sequence();
  // A text, quoted where a reader would otherwise take it for something else.
  void text(std::string_view value);
  // A word written as it stands: numbers, flags, null.
  void word(std::string_view value);

  // Ends the document; the text ends with a line feed.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace app::records::yaml
