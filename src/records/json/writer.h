#pragma once
// The compact JSON writer: no spaces or line breaks, texts as UTF-8 with only
// quotes, backslashes and control characters escaped.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/json/value.h"

namespace app::records::json {

class Writer {
 public:
  void null() { out_ += "null"; }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void integer(std::uint64_t value);
  void integer(std::int64_t value);
  // Shortest exact form, a whole value with ".0"; a value that is not finite as null.
  void floating(double value);
  void string(std::string_view value);
  void key(std::string_view name) {
    string(name);
    out_ += ':';
  }
  void value(const JsonValue& value);
  void put(char c) { out_ += c; }

  std::string& text() { return out_; }

 private:
  std::string out_;
};

// The compact text of any value.
std::string write(const JsonValue& value);

}  // namespace app::records::json
