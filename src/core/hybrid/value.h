#pragma once
// The values that cross the bridge as a parameter, a result or a progress
// report: a number, a flag or a text. "No value" is a state of its own and is
// carried as an empty NativeValue, never as a fourth kind.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace app::core::hybrid {

class HybridValue {
 public:
  enum class Kind { Number, Boolean, String };

  static HybridValue number(double value) { return HybridValue(Storage(std::in_place_index<0>, value)); }
  static HybridValue boolean(bool value) { return HybridValue(Storage(std::in_place_index<1>, value)); }
  static HybridValue string(std::string value) {
    return HybridValue(Storage(std::in_place_index<2>, std::move(value)));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const double* as_number() const { return std::get_if<0>(&value_); }
  const bool* as_boolean() const { return std::get_if<1>(&value_); }
  const std::string* as_string() const { return std::get_if<2>(&value_); }

  // Kind and content, as error texts and log lines show them: Number(3.0), Boolean(true), String("a\"b").
  std::string debug_text() const;

  // The value's JSON text: a number always with a fraction (3 is 3.0; not finite is null),
  // a flag as true/false, a text as an escaped JSON string.
  std::string to_json() const;

  friend bool operator==(const HybridValue&, const HybridValue&) = default;

 private:
  using Storage = std::variant<double, bool, std::string>;
  explicit HybridValue(Storage value) : value_(std::move(value)) {}
  Storage value_;
};

// A parameter, result or progress report: a value or none.
using NativeValue = std::optional<HybridValue>;

// None, or Some(...) around the value's debug text.
std::string debug_text(const NativeValue& value);

// The text of a number as the debug texts show it: shortest form that reads
// back exactly, with ".0" added to a whole number (3 -> 3.0, 0.1 -> 0.1).
std::string number_text(double value);

}  // namespace app::core::hybrid
