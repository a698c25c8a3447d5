#pragma once
// Cuts a byte stream into lines. A line is everything before a line feed (a
// carriage return before it stays part of the line); the bytes after the last
// line feed are held until more arrive or the stream ends.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace app::platform {

class LineSplitter {
 public:
  using Sink = std::function<void(std::string line)>;

  // A child that never writes a line feed must not make us hold its whole
  // output: a pending line this long is handed on as one line.
  static constexpr std::size_t max_line = 8 * 1024 * 1024;

  explicit LineSplitter(std::size_t limit = max_line) : limit_(limit) {}

  void feed(std::string_view bytes, const Sink& sink);
  // The stream ended: hands on an unterminated last line, if any.
  void finish(const Sink& sink);

 private:
  std::size_t limit_;
  std::string pending_;
};

}  // namespace app::platform
