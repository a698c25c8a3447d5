#pragma once
// An owned JSON value of any kind, held exactly as read: integers keep their
// integer form, floats their floating form, and objects their member order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace app::records {

class JsonValue {
 public:
  struct Member;
  using Array = std::vector<JsonValue>;
  using Object = std::vector<Member>;

  enum class Kind { null, boolean, unsigned_integer, negative_integer, floating, string, array, object };

  // Constructors are defined below, once Member is complete.
  JsonValue();
  JsonValue(std::nullptr_t);      // NOLINT(google-explicit-constructor)
  JsonValue(bool value);          // NOLINT(google-explicit-constructor)
  JsonValue(std::uint64_t value);  // NOLINT(google-explicit-constructor)
  // A non-negative signed value is held as unsigned, so that equal numbers compare equal.
  JsonValue(std::int64_t value);  // NOLINT(google-explicit-constructor)
  JsonValue(int value);           // NOLINT(google-explicit-constructor)
  JsonValue(double value);        // NOLINT(google-explicit-constructor)
  JsonValue(std::string value);   // NOLINT(google-explicit-constructor)
  JsonValue(std::string_view value);  // NOLINT(google-explicit-constructor)
  JsonValue(const char* value);   // NOLINT(google-explicit-constructor)
  JsonValue(Array value);         // NOLINT(google-explicit-constructor)
  JsonValue(Object value);        // NOLINT(google-explicit-constructor)

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::null; }

  // Typed views; nullptr when the value is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&value_); }
  const std::int64_t* as_negative() const { return std::get_if<std::int64_t>(&value_); }
  const double* as_float() const { return std::get_if<double>(&value_); }
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  const Array* as_array() const { return std::get_if<Array>(&value_); }
  const Object* as_object() const { return std::get_if<Object>(&value_); }
  Array* as_array() { return std::get_if<Array>(&value_); }
  Object* as_object() { return std::get_if<Object>(&value_); }

  // The member of an object with this key, or nullptr.
  const JsonValue* find(std::string_view key) const;
  // Sets a member of an object: an existing key keeps its place and takes the
  // new value, a new key is appended. A value of another kind becomes an object first.
  void set(std::string key, JsonValue value);

  // Calls fn with the held alternative: nullptr, bool, std::uint64_t,
  // std::int64_t, double, std::string, Array or Object.
  template <class Fn>
  decltype(auto) visit(Fn&& fn) const {
    return std::visit(std::forward<Fn>(fn), value_);
  }

  friend bool operator==(const JsonValue&, const JsonValue&);

 private:
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> value_;
};

struct JsonValue::Member {
  std::string key;
  JsonValue value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline JsonValue::JsonValue() : value_(nullptr) {}
inline JsonValue::JsonValue(std::nullptr_t) : value_(nullptr) {}
inline JsonValue::JsonValue(bool value) : value_(value) {}
inline JsonValue::JsonValue(std::uint64_t value) : value_(value) {}
inline JsonValue::JsonValue(int value) : JsonValue(static_cast<std::int64_t>(value)) {}
inline JsonValue::JsonValue(double value) : value_(value) {}
inline JsonValue::JsonValue(std::string value) : value_(std::move(value)) {}
inline JsonValue::JsonValue(std::string_view value) : value_(std::string(value)) {}
inline JsonValue::JsonValue(const char* value) : value_(std::string(value)) {}
inline JsonValue::JsonValue(Array value) : value_(std::move(value)) {}
inline JsonValue::JsonValue(Object value) : value_(std::move(value)) {}

}  // namespace app::records
